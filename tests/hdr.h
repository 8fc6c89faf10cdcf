// The HDR bloom tests: the scene is captured at full size, a second scene pass
// with half-float environment maps is rendered at one fifth of the size,
// turned into a luminance map, blurred with a separable Gaussian in six X/Y
// iterations and composited with the scene copy and an exposure factor.
//   hdr            point sampling, 13-tap diamond; owns every target, quad
//                  and tap table;
//   hdr_linear_fb  bilinear 9-tap filter, needs half-float blending;
//   hdr_linear_ps  point sampling, 25 taps, needs an extended 2.0 profile.
// The two linear tests use the resources of hdr (their partner).
#pragma once

#include "scene_copy.h"
#include "shaderbase.h"

// One screen-quad vertex in the shaderbase quad layout.
struct QuadVertex {
    float x, y, z, w;
    float u, v;
};
static_assert(sizeof(QuadVertex) == 24);

// The four vertices of a triangle-strip quad covering a W x H target, shifted
// by half a pixel so that texel and pixel centres meet.
void BuildScreenQuad(float width, float height, QuadVertex out[4]);
// Creates a 96-byte write-only vertex buffer holding that quad.
HRESULT CreateScreenQuad(IDirect3DDevice9* device, UINT width, UINT height, IDirect3DVertexBuffer9** ppVB);

// What the linear tests copy from hdr.
struct HdrResources {
    IDirect3DTexture9 *cBlurA = nullptr, *cBlurB = nullptr, *cComposite = nullptr, *cSceneCopy = nullptr;
    IDirect3DSurface9 *sDepthSmall = nullptr, *sBlurA = nullptr, *sBlurB = nullptr, *sComposite = nullptr,
                      *sSceneCopy = nullptr;
    IDirect3DVertexBuffer9 *pQuadVB = nullptr, *pQuadVB2 = nullptr;
    const D3DXVECTOR4 *pTapsPoint = nullptr, *pTaps13Point = nullptr, *pTapsBilinear = nullptr,
                      *pTaps64_16 = nullptr, *pTaps16_4 = nullptr, *pTaps4_1 = nullptr;
};

// The differences between the three tests.
struct HdrVariant {
    const char* effectFile;
    const char* blurTable; // uploaded blur tap table
    UINT blurTableSize;
    const D3DXVECTOR4* HdrResources::*blurTaps;
    const char* blurX;
    const char* blurY;
    bool linearSource;  // blur reads tcRenderTargetQuad_Linear
    bool hasDownsample; // effect has hdr_downsample; FilterPass2 copies when needed
    bool compositeAlwaysBlurA;
};

// Handles and drawing shared by the three tests.
class HdrStages {
  public:
    HdrStages(shaderbase& test, const HdrVariant& variant) : m_Test(test), m_Variant(variant) {}

    void GetHandles();
    bool AfterFirstScene(IDirect3DDevice9* device);
    bool BeforeSecondScene(IDirect3DDevice9* device);
    bool Downsample(IDirect3DDevice9* device);
    bool Blur(IDirect3DDevice9* device);
    bool FilterPass2(IDirect3DDevice9* device);
    bool FinalPass(IDirect3DDevice9* device);
    // The texture the composite reads the bloom from.
    IDirect3DTexture9* CompositeSource() const;
    const HdrVariant& Variant() const { return m_Variant; }

    HdrResources m_Res;
    D3DXHANDLE m_hDownsample = nullptr, m_hBlurX = nullptr, m_hBlurY = nullptr, m_hBuildLuminance = nullptr,
               m_hComposite = nullptr;
    D3DXHANDLE m_hRenderTargetQuadLinear = nullptr, m_hRenderTargetQuad = nullptr,
               m_hRenderTargetQuad2 = nullptr, m_hRenderTargetQuad3 = nullptr, m_hExposureLevel = nullptr;

  private:
    void DrawQuad(IDirect3DDevice9* device, IDirect3DVertexBuffer9* quad, D3DXHANDLE technique);
    shaderbase& m_Test;
    const HdrVariant& m_Variant;
};

// Declares the HDR stage hooks a test provides.
#define HDR_STAGE_HOOKS                                                                                      \
    bool Downsample(IDirect3DDevice9* device) override;                                                      \
    bool BeforeScene(IDirect3DDevice9* device) override;                                                     \
    bool BeforeSecondScene(IDirect3DDevice9* device) override;                                               \
    bool AfterFirstScene(IDirect3DDevice9* device) override;                                                 \
    bool FilterPass2(IDirect3DDevice9* device) override;                                                     \
    bool FilterPass1(IDirect3DDevice9* device) override;                                                     \
    bool FinalPass(IDirect3DDevice9* device) override;

class hdr : public shaderbase, public SceneCopyOwner {
  public:
    explicit hdr(FeatureSet features);
    SHADER_TEST_OPERATIONS
    HDR_STAGE_HOOKS
    bool InitHighPriority(IDirect3DDevice9* device, ID3DXEffectStateManager* stateMgr, UINT width,
                          UINT height, shaderbase* partner) override;
    bool AcquireSurfaces(shaderbase* partner) override;
    IDirect3DTexture9* SceneCopyTexture() const override { return m_cSceneCopy; }
    IDirect3DSurface9* SceneCopySurface() const override { return m_sSceneCopy; }

    // Fills the six tap tables for a back buffer of W x H.
    void BuildTapTables(UINT width, UINT height);
    // The pointers and tables the linear tests take over.
    HdrResources Resources() const;

    bool m_bSharedSceneCopy = false;
    IDirect3DTexture9 *m_cBlurA = nullptr, *m_cBlurB = nullptr, *m_cComposite = nullptr,
                      *m_cSceneCopy = nullptr;
    IDirect3DSurface9* m_sDepthSmall = nullptr;
    IDirect3DSurface9 *m_sBlurA = nullptr, *m_sBlurB = nullptr, *m_sComposite = nullptr,
                      *m_sSceneCopy = nullptr;
    D3DXVECTOR4 m_avTapsPoint[26] = {};
    D3DXVECTOR4 m_avTaps13Point[14] = {};
    D3DXVECTOR4 m_avTapsBilinear[10] = {};
    D3DXVECTOR4 m_avTaps64_16[16] = {};
    D3DXVECTOR4 m_avTaps16_4[16] = {};
    D3DXVECTOR4 m_avTaps4_1[4] = {};
    int m_nSmallWidth = 0;
    int m_nSmallHeight = 0;
    HdrStages m_Stages;

  private:
    SceneCopyOwner* m_pLender = nullptr;
};

// The two tests that run on hdr's resources.
class hdr_linear : public shaderbase {
  public:
    hdr_linear(FeatureSet features, const HdrVariant& variant);
    SHADER_TEST_OPERATIONS
    HDR_STAGE_HOOKS
    bool InitHighPriority(IDirect3DDevice9* device, ID3DXEffectStateManager* stateMgr, UINT width,
                          UINT height, shaderbase* partner) override;

    HdrStages m_Stages;

  protected:
    virtual void RaiseRequirements() = 0;
};

class hdr_linear_fb : public hdr_linear {
  public:
    explicit hdr_linear_fb(FeatureSet features);

  protected:
    void RaiseRequirements() override;
};

class hdr_linear_ps : public hdr_linear {
  public:
    explicit hdr_linear_ps(FeatureSet features);

  protected:
    void RaiseRequirements() override;
};

// The requirement flags every HDR test raises.
void RaiseHdrRequirements(FeatureSet& required);
