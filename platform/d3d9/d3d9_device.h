// The Direct3D 9 device on OpenGL 4.5. Implementation split by concern:
//   d3d9_device.cpp            creation, reset, lifetime, presentation parameters, cursor, budget
//   d3d9_device_state.cpp      render / sampler / texture-stage states, transforms, constants
//   d3d9_device_resources.cpp  resource creation, targets, copies and read-back, Clear
//   d3d9_device_draw.cpp       vertex input, programs and the draw calls
//   d3d9_device_present.cpp    Present, gamma ramp, frames in flight, front buffer
#pragma once

#include "d3d9_gl_state.h"
#include "d3d9_shader.h"

#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <unordered_map>

namespace wsi {
struct Context;
}

namespace d3d9 {

class Direct3D;

// Dirty groups of device state, applied to GL at the next draw.
enum DirtyBits : uint32_t {
    kDirtyBlend = 1u << 0,
    kDirtyDepth = 1u << 1,
    kDirtyStencil = 1u << 2,
    kDirtyRaster = 1u << 3,
    kDirtyColorMask = 1u << 4,
    kDirtyScissor = 1u << 5,
    kDirtyFramebuffer = 1u << 6, // attachments (also sRGB write, which picks views)
    kDirtyViewport = 1u << 7,
    kDirtyDeviceBlock = 1u << 8,
    kDirtyFixedPixel = 1u << 9, // texture-stage program
    kDirtyProgram = 1u << 10,
    kDirtyVertexInput = 1u << 11,
    kDirtyVsConstants = 1u << 12,
    kDirtyPsConstants = 1u << 13,
    kDirtyAll = 0xffffffffu,
};

constexpr int kSamplerSlots = GLIMMER_MAX_SAMPLER_BINDINGS; // 16 pixel + 4 vertex
constexpr int kSamplerStates = 14;
constexpr int kTextureStages = 8;
constexpr int kStageStates = 33;
constexpr int kMaxRenderTargets = 4;
constexpr int kStreams = 16;
constexpr int kConstantRegisters = 256;

// A streaming GL buffer for per-draw data (UP vertices, uniform blocks).
class StreamBuffer {
  public:
    void Init(GLsizeiptr size);
    void Destroy();
    // Copies bytes in and returns their offset (aligned to align).
    GLintptr Write(const void* data, GLsizeiptr bytes, GLsizeiptr align);
    GLuint buffer() const { return buffer_; }
    uint64_t serial() const { return serial_; }
    // Changes whenever the store is replaced (ranges bound earlier then read the new store).
    GLuint64 generation() const { return generation_; }

  private:
    GLuint buffer_ = 0;
    uint64_t serial_ = 0;
    GLuint64 generation_ = 0;
    GLsizeiptr size_ = 0;
    GLsizeiptr head_ = 0;
};

class Device final : public IDirect3DDevice9 {
  public:
    Device(Direct3D* d3d, UINT adapter, D3DDEVTYPE type, HWND focus, DWORD flags);
    ~Device() override;
    HRESULT Init(D3DPRESENT_PARAMETERS* params);

    // IUnknown
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;

    // Device and presentation (d3d9_device.cpp, d3d9_device_present.cpp)
    HRESULT TestCooperativeLevel() override;
    UINT GetAvailableTextureMem() override;
    HRESULT EvictManagedResources() override;
    HRESULT GetDirect3D(IDirect3D9** ppD3D9) override;
    HRESULT GetDeviceCaps(D3DCAPS9* pCaps) override;
    HRESULT GetDisplayMode(UINT iSwapChain, D3DDISPLAYMODE* pMode) override;
    HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* pParameters) override;
    HRESULT SetCursorProperties(UINT XHotSpot, UINT YHotSpot, IDirect3DSurface9* pCursorBitmap) override;
    void SetCursorPosition(int X, int Y, DWORD Flags) override;
    BOOL ShowCursor(BOOL bShow) override;
    HRESULT Reset(D3DPRESENT_PARAMETERS* pPresentationParameters) override;
    HRESULT Present(const RECT* pSourceRect, const RECT* pDestRect, HWND hDestWindowOverride,
                    const RGNDATA* pDirtyRegion) override;
    HRESULT GetBackBuffer(UINT iSwapChain, UINT iBackBuffer, D3DBACKBUFFER_TYPE Type,
                          IDirect3DSurface9** ppBackBuffer) override;
    void SetGammaRamp(UINT iSwapChain, DWORD Flags, const D3DGAMMARAMP* pRamp) override;
    void GetGammaRamp(UINT iSwapChain, D3DGAMMARAMP* pRamp) override;

    // Resources (d3d9_device_resources.cpp)
    HRESULT CreateTexture(UINT Width, UINT Height, UINT Levels, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                          IDirect3DTexture9** ppTexture, HANDLE* pSharedHandle) override;
    HRESULT CreateVolumeTexture(UINT Width, UINT Height, UINT Depth, UINT Levels, DWORD Usage,
                                D3DFORMAT Format, D3DPOOL Pool, IDirect3DVolumeTexture9** ppVolumeTexture,
                                HANDLE* pSharedHandle) override;
    HRESULT CreateCubeTexture(UINT EdgeLength, UINT Levels, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                              IDirect3DCubeTexture9** ppCubeTexture, HANDLE* pSharedHandle) override;
    HRESULT CreateVertexBuffer(UINT Length, DWORD Usage, DWORD FVF, D3DPOOL Pool,
                               IDirect3DVertexBuffer9** ppVertexBuffer, HANDLE* pSharedHandle) override;
    HRESULT CreateIndexBuffer(UINT Length, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                              IDirect3DIndexBuffer9** ppIndexBuffer, HANDLE* pSharedHandle) override;
    HRESULT CreateRenderTarget(UINT Width, UINT Height, D3DFORMAT Format, D3DMULTISAMPLE_TYPE MultiSample,
                               DWORD MultisampleQuality, BOOL Lockable, IDirect3DSurface9** ppSurface,
                               HANDLE* pSharedHandle) override;
    HRESULT CreateDepthStencilSurface(UINT Width, UINT Height, D3DFORMAT Format,
                                      D3DMULTISAMPLE_TYPE MultiSample, DWORD MultisampleQuality, BOOL Discard,
                                      IDirect3DSurface9** ppSurface, HANDLE* pSharedHandle) override;
    HRESULT CreateOffscreenPlainSurface(UINT Width, UINT Height, D3DFORMAT Format, D3DPOOL Pool,
                                        IDirect3DSurface9** ppSurface, HANDLE* pSharedHandle) override;
    HRESULT UpdateSurface(IDirect3DSurface9* pSourceSurface, const RECT* pSourceRect,
                          IDirect3DSurface9* pDestinationSurface, const POINT* pDestPoint) override;
    HRESULT UpdateTexture(IDirect3DBaseTexture9* pSourceTexture,
                          IDirect3DBaseTexture9* pDestinationTexture) override;
    HRESULT GetRenderTargetData(IDirect3DSurface9* pRenderTarget, IDirect3DSurface9* pDestSurface) override;
    HRESULT GetFrontBufferData(UINT iSwapChain, IDirect3DSurface9* pDestSurface) override;
    HRESULT StretchRect(IDirect3DSurface9* pSourceSurface, const RECT* pSourceRect,
                        IDirect3DSurface9* pDestSurface, const RECT* pDestRect,
                        D3DTEXTUREFILTERTYPE Filter) override;
    HRESULT ColorFill(IDirect3DSurface9* pSurface, const RECT* pRect, D3DCOLOR color) override;
    HRESULT SetRenderTarget(DWORD RenderTargetIndex, IDirect3DSurface9* pRenderTarget) override;
    HRESULT GetRenderTarget(DWORD RenderTargetIndex, IDirect3DSurface9** ppRenderTarget) override;
    HRESULT SetDepthStencilSurface(IDirect3DSurface9* pNewZStencil) override;
    HRESULT GetDepthStencilSurface(IDirect3DSurface9** ppZStencilSurface) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Clear(DWORD Count, const D3DRECT* pRects, DWORD Flags, D3DCOLOR Color, float Z,
                  DWORD Stencil) override;

    // State (d3d9_device_state.cpp)
    HRESULT SetViewport(const D3DVIEWPORT9* pViewport) override;
    HRESULT GetViewport(D3DVIEWPORT9* pViewport) override;
    HRESULT SetScissorRect(const RECT* pRect) override;
    HRESULT GetScissorRect(RECT* pRect) override;
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE State, const D3DMATRIX* pMatrix) override;
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE State, D3DMATRIX* pMatrix) override;
    HRESULT SetMaterial(const D3DMATERIAL9* pMaterial) override;
    HRESULT GetMaterial(D3DMATERIAL9* pMaterial) override;
    HRESULT SetLight(DWORD Index, const D3DLIGHT9* pLight) override;
    HRESULT GetLight(DWORD Index, D3DLIGHT9* pLight) override;
    HRESULT LightEnable(DWORD Index, BOOL Enable) override;
    HRESULT GetLightEnable(DWORD Index, BOOL* pEnable) override;
    HRESULT SetNPatchMode(float nSegments) override;
    float GetNPatchMode() override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE State, DWORD Value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE State, DWORD* pValue) override;
    HRESULT SetTexture(DWORD Stage, IDirect3DBaseTexture9* pTexture) override;
    HRESULT GetTexture(DWORD Stage, IDirect3DBaseTexture9** ppTexture) override;
    HRESULT SetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD Value) override;
    HRESULT GetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD* pValue) override;
    HRESULT SetSamplerState(DWORD Sampler, D3DSAMPLERSTATETYPE Type, DWORD Value) override;
    HRESULT GetSamplerState(DWORD Sampler, D3DSAMPLERSTATETYPE Type, DWORD* pValue) override;
    HRESULT SetVertexShaderConstantF(UINT StartRegister, const float* pConstantData,
                                     UINT Vector4fCount) override;
    HRESULT GetVertexShaderConstantF(UINT StartRegister, float* pConstantData, UINT Vector4fCount) override;
    HRESULT SetVertexShaderConstantI(UINT StartRegister, const int* pConstantData,
                                     UINT Vector4iCount) override;
    HRESULT GetVertexShaderConstantI(UINT StartRegister, int* pConstantData, UINT Vector4iCount) override;
    HRESULT SetVertexShaderConstantB(UINT StartRegister, const BOOL* pConstantData, UINT BoolCount) override;
    HRESULT GetVertexShaderConstantB(UINT StartRegister, BOOL* pConstantData, UINT BoolCount) override;
    HRESULT SetPixelShaderConstantF(UINT StartRegister, const float* pConstantData,
                                    UINT Vector4fCount) override;
    HRESULT GetPixelShaderConstantF(UINT StartRegister, float* pConstantData, UINT Vector4fCount) override;
    HRESULT SetPixelShaderConstantI(UINT StartRegister, const int* pConstantData,
                                    UINT Vector4iCount) override;
    HRESULT GetPixelShaderConstantI(UINT StartRegister, int* pConstantData, UINT Vector4iCount) override;
    HRESULT SetPixelShaderConstantB(UINT StartRegister, const BOOL* pConstantData, UINT BoolCount) override;
    HRESULT GetPixelShaderConstantB(UINT StartRegister, BOOL* pConstantData, UINT BoolCount) override;

    // Vertex input, shaders and drawing (d3d9_device_draw.cpp)
    HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* pVertexElements,
                                    IDirect3DVertexDeclaration9** ppDecl) override;
    HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* pDecl) override;
    HRESULT GetVertexDeclaration(IDirect3DVertexDeclaration9** ppDecl) override;
    HRESULT SetFVF(DWORD FVF) override;
    HRESULT GetFVF(DWORD* pFVF) override;
    HRESULT SetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer9* pStreamData, UINT OffsetInBytes,
                            UINT Stride) override;
    HRESULT GetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer9** ppStreamData, UINT* pOffsetInBytes,
                            UINT* pStride) override;
    HRESULT SetIndices(IDirect3DIndexBuffer9* pIndexData) override;
    HRESULT GetIndices(IDirect3DIndexBuffer9** ppIndexData) override;
    HRESULT CreateVertexShader(const DWORD* pFunction, IDirect3DVertexShader9** ppShader) override;
    HRESULT SetVertexShader(IDirect3DVertexShader9* pShader) override;
    HRESULT GetVertexShader(IDirect3DVertexShader9** ppShader) override;
    HRESULT CreatePixelShader(const DWORD* pFunction, IDirect3DPixelShader9** ppShader) override;
    HRESULT SetPixelShader(IDirect3DPixelShader9* pShader) override;
    HRESULT GetPixelShader(IDirect3DPixelShader9** ppShader) override;
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE PrimitiveType, UINT StartVertex, UINT PrimitiveCount) override;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE PrimitiveType, INT BaseVertexIndex, UINT MinVertexIndex,
                                 UINT NumVertices, UINT startIndex, UINT primCount) override;
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE PrimitiveType, UINT PrimitiveCount,
                            const void* pVertexStreamZeroData, UINT VertexStreamZeroStride) override;
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE PrimitiveType, UINT MinVertexIndex, UINT NumVertices,
                                   UINT PrimitiveCount, const void* pIndexData, D3DFORMAT IndexDataFormat,
                                   const void* pVertexStreamZeroData, UINT VertexStreamZeroStride) override;

    // ---- used by resources and the layer's internal hooks ----
    bool Activate();
    // Texture-memory budget: false when the bytes do not fit.
    bool Reserve(size_t bytes);
    void Unreserve(size_t bytes);
    void ChildCreated(D3DPOOL pool) {
        if (pool == D3DPOOL_DEFAULT) ++defaultPoolObjects_;
    }
    void ChildDestroyed(D3DPOOL pool) {
        if (pool == D3DPOOL_DEFAULT) --defaultPoolObjects_;
    }
    // Reads a GPU surface in D3D layout (resolving multisampling).
    void ReadSurface(SurfaceImpl* surface, void* out);
    // Copies a GPU surface region into another (StretchRect core).
    bool Blit(SurfaceImpl* src, const RECT& srcRect, SurfaceImpl* dst, const RECT& dstRect, GLenum filter);
    // Mip chain generation with a point filter (glGenerateMipmap filters linearly).
    void GeneratePointMips(Storage* storage);
    // The image last presented with the gamma ramp applied, as a display shows
    // it (at the back buffer's size), in A8R8G8B8 memory order; false when
    // nothing was presented.
    bool ReadPresented(std::vector<uint8_t>* pixels, UINT* width, UINT* height);
    // Number of Present calls that waited on the GPU because three frames were queued.
    uint64_t presentWaits() const { return presentWaits_; }
    uint64_t drawCalls() const { return drawCalls_; }
    GLuint GlTextureName(IDirect3DBaseTexture9* texture);

  private:
    friend class Direct3D;
    // d3d9_device.cpp
    HRESULT CreateSwapChain(const D3DPRESENT_PARAMETERS& params);
    void DestroySwapChain();
    void ResetState();
    void CreateGlObjects();
    void DestroyGlObjects();
    void UnbindAll();

    // d3d9_device_resources.cpp
    void AttachSurface(GLuint fbo, GLenum attachment, SurfaceImpl* surface, bool srgb);
    void AttachStorage(GLuint fbo, GLenum attachment, Storage* storage, UINT face, UINT level, bool srgb);
    bool BlitStorage(Storage* src, UINT srcFace, UINT srcLevel, const RECT& srcRect, Storage* dst,
                     UINT dstFace, UINT dstLevel, const RECT& dstRect, GLenum filter);
    void MarkTargetsWritten();

    // d3d9_device_draw.cpp
    HRESULT PrepareDraw();
    HRESULT UpdateProgram();
    void ApplyFramebuffer();
    void ApplyRenderStates(uint32_t dirty);
    // Forgets the copy of the GL state once after every Present (whose
    // passes set GL state directly); called before the copy is used.
    void TrustGlState();
    void ApplyTextures();
    void ApplyVertexInput();
    void UploadConstants();
    VertexDeclImpl* FvfDeclaration(DWORD fvf);
    GLuint Sampler(int slot, bool compare);
    GLuint FixedProgram(GLenum stage, const std::string& key, const std::string& source);

    // d3d9_device_present.cpp
    // The front buffer single-sampled (resolved when multisampled); null when
    // no storage could be made for the resolve.
    Storage* PresentedImage();
    // The one pass that puts the front buffer into the window: scaled to the
    // window with its aspect kept, gamma ramp applied; then the buffer swap.
    void ShowFrontBuffer();

    ULONG refs_ = 1;
    Direct3D* d3d_;
    UINT adapter_;
    D3DDEVTYPE type_;
    HWND focus_;
    // The window the context draws into (sdl back end); null once the context
    // has moved to a hidden window of its own because that window was destroyed.
    HWND contextWindow_ = nullptr;
    DWORD flags_;
    D3DPRESENT_PARAMETERS params_{};
    wsi::Context* context_ = nullptr;
    UINT defaultPoolObjects_ = 0;
    size_t memoryTotal_ = 0;
    size_t memoryUsed_ = 0;
    bool inScene_ = false;
    bool destroying_ = false;

    // Swap chain.
    SurfaceImpl* backBuffer_ = nullptr; // internal reference held
    SurfaceImpl* autoDepth_ = nullptr;  // internal reference held
    std::unique_ptr<Storage> front_;    // last presented frame (no gamma), shaped as the back buffer
    std::unique_ptr<Storage> resolved_; // a multisampled front buffer resolved, made when first needed
    bool frontResolved_ = false;        // resolved_ holds the current front buffer
    bool presented_ = false;
    D3DGAMMARAMP gamma_{};
    bool gammaIdentity_ = true;
    GLuint gammaTexture_ = 0;
    bool gammaDirty_ = true;
    std::deque<GLsync> framesInFlight_;
    uint64_t presentWaits_ = 0;
    uint64_t drawCalls_ = 0;
    bool cursorVisible_ = false;
    int cursorX_ = 0, cursorY_ = 0;

    // Bound objects.
    Bound<SurfaceImpl> renderTargets_[kMaxRenderTargets];
    Bound<SurfaceImpl> depthStencil_;
    Bound<TextureBase> textures_[kSamplerSlots];
    Bound<VertexBufferImpl> streams_[kStreams];
    UINT streamOffset_[kStreams] = {};
    UINT streamStride_[kStreams] = {};
    Bound<IndexBufferImpl> indices_;
    Bound<VertexDeclImpl> declaration_;
    DWORD fvf_ = 0;
    Bound<VertexShaderImpl> vertexShader_;
    Bound<PixelShaderImpl> pixelShader_;

    // State values.
    DWORD renderStates_[256] = {};
    DWORD samplerStates_[kSamplerSlots][kSamplerStates] = {};
    DWORD stageStates_[kTextureStages][kStageStates] = {};
    float vsConstF_[kConstantRegisters * 4] = {};
    float psConstF_[kConstantRegisters * 4] = {};
    int vsConstI_[16 * 4] = {};
    int psConstI_[16 * 4] = {};
    BOOL vsConstB_[16] = {};
    BOOL psConstB_[16] = {};
    std::map<DWORD, D3DMATRIX> transforms_;
    D3DMATERIAL9 material_{};
    std::map<DWORD, D3DLIGHT9> lights_;
    std::map<DWORD, BOOL> lightEnabled_;
    D3DVIEWPORT9 viewport_{};
    RECT scissor_{};
    float nPatchSegments_ = 0.0f;

    // GL side.
    uint32_t dirty_ = kDirtyAll;
    uint32_t dirtySamplers_ = 0xfffff; // sampler objects to rebind
    uint32_t dirtyTextures_ = 0xfffff; // texture names to rebind
    GLuint drawFbo_ = 0, readFbo_ = 0, blitFbo_ = 0;
    GLuint pipeline_ = 0;
    GLuint emptyVao_ = 0;
    StreamBuffer vertexStream_, indexStream_, uniformStream_;
    std::map<DWORD, VertexDeclImpl*> fvfDeclarations_; // internal references held
    struct SamplerKey {
        DWORD states[kSamplerStates];
        bool compare;
        bool operator<(const SamplerKey& o) const;
    };
    std::map<SamplerKey, GLuint> samplers_;
    GLuint boundSampler_[kSamplerSlots] = {};
    bool slotCompare_[kSamplerSlots] = {};
    uint64_t boundTexture_[kSamplerSlots] = {}; // storage serial * 2 + sRGB view
    uint32_t compareMask_ = 0;                  // sampler bindings holding a depth texture
    std::unordered_map<std::string, GLuint> fixedPrograms_;
    GLuint currentVs_ = 0, currentPs_ = 0;
    uint32_t vsGlobalsSize_ = 0, psGlobalsSize_ = 0;
    uint8_t textureTypes_[kTextureStages] = {};
    VertexDeclImpl* activeDecl_ = nullptr;
    GLuint boundVao_ = 0;
    // Applied GL state that is cheaper to compare than to set.
    bool srgbWriteApplied_ = false;
    bool framebufferSrgb_ = false;
    // GL blend state as last sent (GL defaults at context creation).
    struct Applied {
        bool blend = false;
        GLenum blendFunc[4] = {GL_ONE, GL_ZERO, GL_ONE, GL_ZERO};
        GLenum blendOp[2] = {GL_FUNC_ADD, GL_FUNC_ADD};
        DWORD blendFactor = 0;
    } applied_;
    // The rest of the fixed-function GL state as last sent, and the newest
    // frame fence it was last checked against (see TrustGlState).
    GlStateShadow glState_;
    GLsync glStateFrame_ = nullptr;
    GLsizeiptr uboAlignment_ = 256;
    uint32_t autoGenMask_ = 0; // sampler slots holding automatic mip-map textures
    struct Attached {
        uint64_t key = 0; // storage serial * 2 + sRGB view
        GLint level = 0;
        GLint layer = -1;
    } attached_[kMaxRenderTargets + 1];
    void PacePresent();
    std::chrono::steady_clock::time_point nextVblank_{};
    GLuint showProgramVs_ = 0, showProgramPs_ = 0, showPipeline_ = 0, showSampler_ = 0;
};

} // namespace d3d9
