// shaderbase: the abstract class of every shader test and of the sky dome.
// The application drives the tests only through this interface: two-phase
// initialisation, profile switching, per-frame matrices, drawing, the stage
// hooks of the post-processing tests, names for the results, release.
#pragma once

#include <d3d9.h>
#include <d3dx9.h>
#include <windows.h>

#include "capability.h"

// Number of compiled variants of a test's effect: four pixel-shader profiles,
// each in default, partial (fp16) and full (fp32) precision.
constexpr int kEffectVariantCount = 12;

// ShaderProfileCode of each effect-table entry, in table order.
extern const DWORD kEffectTableCodes[kEffectVariantCount];
// Profile name of each effect-table entry, in table order.
extern const char* const kEffectTableProfiles[kEffectVariantCount];
// Table index of a ShaderProfileCode, or -1 for a code outside the table.
int EffectTableIndex(DWORD code);

// The archive every test reads its textures from, in the working directory.
constexpr const char* kDataArchive = "data.dat";

class shaderbase {
  public:
    explicit shaderbase(FeatureSet features);

    // Virtual operations, in slot order.
    virtual ~shaderbase();
    virtual bool SetMatricesEx(IDirect3DDevice9* device, D3DXMATRIX world, D3DXMATRIX view, D3DXMATRIX proj,
                               D3DXMATRIX world2, D3DXMATRIX lightView, D3DXMATRIX lightProj,
                               D3DXVECTOR3 lightPos);
    virtual bool SetMatrices(IDirect3DDevice9* device, D3DXMATRIX world, D3DXMATRIX view, D3DXMATRIX proj,
                             D3DXVECTOR3 eye) = 0;
    virtual bool Init(IDirect3DDevice9* device, ID3DXEffectStateManager* stateMgr, UINT width, UINT height,
                      shaderbase* partner) = 0;
    virtual bool InitHighPriority(IDirect3DDevice9* device, ID3DXEffectStateManager* stateMgr, UINT width,
                                  UINT height, shaderbase* partner);
    virtual bool AcquireSurfaces(shaderbase* partner);
    virtual bool Release(IDirect3DDevice9* device) = 0;
    virtual void Render(IDirect3DDevice9* device, ID3DXMesh* mesh, void* extra) = 0;
    virtual void GetHandles() = 0;
    virtual const char* GetDescription() = 0;
    virtual void ReservedA(DWORD value);
    virtual void ToggleMode();
    virtual int ReservedB();
    virtual bool Downsample(IDirect3DDevice9* device);
    virtual bool AfterScene(IDirect3DDevice9* device);
    virtual bool BeginShadowPass(IDirect3DDevice9* device);
    virtual bool EndShadowPass(IDirect3DDevice9* device);
    virtual bool BeforeScene(IDirect3DDevice9* device);
    virtual bool BeforeSecondScene(IDirect3DDevice9* device);
    virtual bool AfterFirstScene(IDirect3DDevice9* device);
    virtual bool FilterPass2(IDirect3DDevice9* device);
    virtual bool FilterPass1(IDirect3DDevice9* device);
    virtual bool FinalPass(IDirect3DDevice9* device);
    virtual void RunPrecisionTests(DWORD a, DWORD b);
    virtual float MeasurePrecision(DWORD a, DWORD b, DWORD c, DWORD d, DWORD e, DWORD f);

    // The feature check: raises PS_2X / VS_2X from the device's profiles, then
    // compares every requirement flag with the feature flags. Sets m_bSupported.
    bool CheckRequirements(IDirect3DDevice9* device);
    // Makes the variant of a ShaderProfileCode current and calls GetHandles.
    void SelectProfile(DWORD code);
    // S_OK when the device can run the code's profile, else E_FAIL.
    HRESULT CheckProfile(DWORD code, IDirect3DDevice9* device);
    bool IsProfileSupported(IDirect3DDevice9* device);
    // The profile name to report; may return a buffer shared by all tests,
    // valid until the next call.
    const char* GetProfileName(IDirect3DDevice9* device);
    void GetCommonHandles();
    void ReleaseEffects();

    // Compiles the twelve variants of an effect file (those the device can run).
    bool BuildEffects(IDirect3DDevice9* device, const char* fileName);
    void AttachStateManager();
    // An effect without any technique (an empty effect file compiles) would
    // draw nothing and report a nameless result: shows the compile-error
    // message naming the file and returns false.
    bool RequireTechnique(const char* fileName, ID3DXEffect* effect);

    // Cached texture binders: bind only when the effect declares the parameter
    // and the texture differs from the one bound last.
    void SetBaseMap(IDirect3DTexture9* texture);
    void SetNormalMap(IDirect3DTexture9* texture);
    void SetNoiseVolumeMap(IDirect3DVolumeTexture9* texture);
    void SetEnvironmentMaps(IDirect3DCubeTexture9* environment, IDirect3DCubeTexture9* diffuseEnvironment);
    void SetSharedRenderTarget(IDirect3DTexture9* texture, IDirect3DSurface9* surface);
    void SetSharedDepthBuffer(IDirect3DSurface9* surface);
    void SetLightDirection(const D3DXVECTOR3& direction);

    // Members, in declaration order. Public: the application, the scene
    // objects and the tests' own checks read them.
    D3DVERTEXELEMENT9 m_QuadDecl[3] = {};
    IDirect3DVertexDeclaration9* m_pQuadDecl = nullptr;
    HRESULT m_hrLast = S_OK;
    FeatureSet m_Features;
    FeatureSet m_Required;
    bool m_bSupported = false;
    DWORD m_dwProfile = 0;
    char m_szProfile[8] = {};
    ID3DXEffect* m_pEffect = nullptr;
    ID3DXEffect* m_apEffects[kEffectVariantCount] = {};
    D3DXVECTOR4 m_vLightDir;
    IDirect3DVertexBuffer9* m_pQuadVB2 = nullptr;
    IDirect3DVertexBuffer9* m_pQuadVB = nullptr;
    IDirect3DSurface9* m_pSharedDepth = nullptr;
    IDirect3DSurface9* m_pSharedRTSurface = nullptr;
    IDirect3DTexture9* m_pSharedRTTexture = nullptr;
    IDirect3DBaseTexture9* m_pBoundEnvironmentMap = nullptr;
    IDirect3DBaseTexture9* m_pBoundDiffuseEnvironmentMap = nullptr;
    IDirect3DBaseTexture9* m_pBoundBaseMap = nullptr;
    IDirect3DBaseTexture9* m_pBoundNormalMap = nullptr;
    IDirect3DBaseTexture9* m_pBoundNoiseVolumeMap = nullptr;
    IDirect3DBaseTexture9* m_pBoundRenderTargetFull = nullptr;
    IDirect3DSurface9* m_pBoundDepthBuffer = nullptr;
    D3DXHANDLE m_hLightVector = nullptr;
    D3DXHANDLE m_hEyeVector = nullptr;
    D3DXHANDLE m_hWorldViewProj = nullptr;
    D3DXHANDLE m_hWorld = nullptr;
    D3DXHANDLE m_hWorldIT = nullptr;
    D3DXHANDLE m_hEnvironmentMap = nullptr;
    D3DXHANDLE m_hDiffuseEnvironmentMap = nullptr;
    D3DXHANDLE m_hBaseMap = nullptr;
    D3DXHANDLE m_hNormalMap = nullptr;
    D3DXHANDLE m_hRenderTargetFull = nullptr;
    D3DXHANDLE m_hNoiseVolumeMap = nullptr;
    const char* m_pszDesc = "";
    ID3DXEffectStateManager* m_pStateMgr = nullptr;

  protected:
    // Shared steps of the concrete tests' operations.

    // Init's common path: the feature check (true and nothing else when it
    // fails), the start line, BuildEffects; the caller then loads its own
    // resources and calls FinishInit. Returns false on a failure; *pSupported
    // tells whether the caller goes on.
    bool BeginInit(IDirect3DDevice9* device, ID3DXEffectStateManager* stateMgr, const char* fileName,
                   bool* pSupported);
    // SelectProfile(1) and the end line.
    bool FinishInit();
    // The common matrix parameters; normaliseLight for the tests that
    // normalise the light direction before negating it.
    bool SetCommonMatrices(const D3DXMATRIX& world, const D3DXMATRIX& view, const D3DXMATRIX& proj,
                           const D3DXVECTOR3& eye, bool normaliseLight);
    // Draws every subset of the mesh in every pass of the technique.
    void RenderMesh(D3DXHANDLE technique, ID3DXMesh* mesh);
    // Builds a texture from an archive entry (A8R8G8B8 and the usual defaults
    // unless given). False, with m_hrLast set, when the entry or the texture fails.
    bool LoadArchiveTexture(const char* entry, IDirect3DTexture9** ppTexture, IDirect3DDevice9* device,
                            UINT height = D3DX_DEFAULT, UINT mipLevels = D3DX_DEFAULT, DWORD usage = 0,
                            D3DFORMAT format = D3DFMT_A8R8G8B8);
    // Binds a texture to a parameter named by string, when the effect is present.
    void BindTexture(const char* name, IDirect3DBaseTexture9* texture);
    // The description string parameter of the current variant, or "" without one.
    const char* ReadDescription(const char* key);
    // The technique of the current variant by name (null without a variant).
    D3DXHANDLE FindTechnique(const char* name) const;
    // The pointer-type name used in the init lines ("class diffuse *").
    const char* LogName() const;

  private:
    bool BindCached(D3DXHANDLE handle, IDirect3DBaseTexture9* texture, IDirect3DBaseTexture9** cache);
    bool CompileVariant(IDirect3DDevice9* device, const char* file, DWORD flags, int index);
    bool CompileGroup(IDirect3DDevice9* device, const char* source, int defaultIndex, int partialIndex,
                      int fullIndex);
};

// Declares the operations every concrete test provides.
#define SHADER_TEST_OPERATIONS                                                                               \
    bool SetMatrices(IDirect3DDevice9* device, D3DXMATRIX world, D3DXMATRIX view, D3DXMATRIX proj,           \
                     D3DXVECTOR3 eye) override;                                                              \
    bool Init(IDirect3DDevice9* device, ID3DXEffectStateManager* stateMgr, UINT width, UINT height,          \
              shaderbase* partner) override;                                                                 \
    bool Release(IDirect3DDevice9* device) override;                                                         \
    void Render(IDirect3DDevice9* device, ID3DXMesh* mesh, void* extra) override;                            \
    void GetHandles() override;                                                                              \
    const char* GetDescription() override;

// Releases a COM object and sets the pointer to null.
template <class T> inline void SafeRelease(T*& p) {
    if (p) {
        p->Release();
        p = nullptr;
    }
}
