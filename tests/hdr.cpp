/*
 * Runs the HDR post-process tests. hdr owns the render targets, screen quads and filter tap
 * tables, and hdr_linear_fb and hdr_linear_ps borrow them through Resources. Each test keeps an
 * HdrStages that drives the shared chain with its HdrVariant's effect and technique names. The
 * chain copies the rendered scene, draws a second scene into a fifth-size target, builds a
 * luminance image, blurs it six times each way, optionally downsamples, then composites at full
 * size. A linear test's Init copies hdr's resources, so hdr must be set up first; without a
 * supported hdr partner, a linear test marks itself unsupported.
 */
#include "hdr.h"

#include <cmath>
#include <typeinfo>

#include "debug_log.h"
#include "display_modes.h"
#include "rt_pool.h"

namespace {

constexpr DWORD kNoSave = D3DXFX_DONOTSAVESTATE | D3DXFX_DONOTSAVESHADERSTATE | D3DXFX_DONOTSAVESAMPLERSTATE;

// Each variant names its effect file, tap-table parameter and blur techniques and picks one tap
// table. The lengths 14, 10 and 26 are the 13, 9 and 25 taps plus the trailing entry of texel
// sizes that BuildTapTables writes.
const HdrVariant kHdrVariant = {"hlsl_hdr.fx",
                                "FilterTaps_and_Weights13_point",
                                14,
                                &HdrResources::pTaps13Point,
                                "hdr_blur_X_lq",
                                "hdr_blur_Y_lq",
                                false,
                                true,
                                false};
const HdrVariant kHdrLinearFbVariant = {"hlsl_hdr_linear_fb.fx",
                                        "FilterTaps_and_Weights_bilinear",
                                        10,
                                        &HdrResources::pTapsBilinear,
                                        "hdr_blur_X_fb",
                                        "hdr_blur_Y_fb",
                                        true,
                                        false,
                                        true};
const HdrVariant kHdrLinearPsVariant = {"hlsl_hdr_linear_ps.fx",
                                        "FilterTaps_and_Weights_point",
                                        26,
                                        &HdrResources::pTapsPoint,
                                        "hdr_blur_X_hq",
                                        "hdr_blur_Y_hq",
                                        false,
                                        true,
                                        false};

const double kPi = 3.14159265358979323846;
// The Gaussian with rho = 1; its constant factor cancels in the normalisation.
double Gauss(double x, double y) {
    // Only the 1/sqrt(2 pi) factor is applied: about 0.3989 at the centre, 0.2420 at distance 1
    // and 0.0540 at distance 2 on an axis.
    return std::exp(-(x * x + y * y) / 2.0) / std::sqrt(2.0 * kPi);
}

} // namespace

// Builds a triangle-strip quad over width x height pixels in pre-transformed coordinates, in the
// order top-left, top-right, bottom-left, bottom-right. The -0.5 shift lines pixel centres up with
// texel centres under D3D9 rasterisation: for width 640, x runs from -0.5 to 639.5 while u runs
// from 0 to 1.
void BuildScreenQuad(float width, float height, QuadVertex out[4]) {
    out[0] = {-0.5f, -0.5f, 0.0f, 1.0f, 0.0f, 0.0f};
    out[1] = {width - 0.5f, -0.5f, 0.0f, 1.0f, 1.0f, 0.0f};
    out[2] = {-0.5f, height - 0.5f, 0.0f, 1.0f, 0.0f, 1.0f};
    out[3] = {width - 0.5f, height - 0.5f, 0.0f, 1.0f, 1.0f, 1.0f};
}

// Creates a write-only default-pool buffer for one such quad and fills it through a whole-buffer
// lock. A failed create or lock returns its HRESULT at once.
HRESULT CreateScreenQuad(IDirect3DDevice9* device, UINT width, UINT height, IDirect3DVertexBuffer9** ppVB) {
    QuadVertex quad[4];
    BuildScreenQuad(static_cast<float>(width), static_cast<float>(height), quad);
    HRESULT hr =
        device->CreateVertexBuffer(sizeof quad, D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, ppVB, nullptr);
    if (FAILED(hr)) return hr;
    void* data = nullptr;
    if (FAILED(hr = (*ppVB)->Lock(0, 0, &data, 0))) return hr;
    memcpy(data, quad, sizeof quad);
    return (*ppVB)->Unlock();
}

// Only sets flags to 1 and never clears one, so it adds to whatever a test already requires.
void RaiseHdrRequirements(FeatureSet& required) {
    required.RT_A16B16G16R16F = 1;
    required.Cube_A16B16G16R16F = 1;
    required.RT_R32F = 1;
    required.PS_20 = 1;
    required.VS_20 = 1;
    required.NonPOW2RTs = 1;
    required.NonSQUARETextures = 1;
}

// ---------------------------------------------------------------------------
// Stages shared by the three tests.

void HdrStages::GetHandles() {
    ID3DXEffect* e = m_Test.m_pEffect;
    if (!e) return;
    // m_Res.*m_Variant.blurTaps picks the variant's table through a member pointer. A null table,
    // as after Release clears m_Res, leaves the parameter untouched. The counts match the filled
    // tables: 16, 16 and 4.
    if (const D3DXVECTOR4* blur = m_Res.*m_Variant.blurTaps)
        e->SetVectorArray(m_Variant.blurTable, blur, m_Variant.blurTableSize);
    if (m_Res.pTaps64_16) e->SetVectorArray("FilterTaps_and_Weights64_16", m_Res.pTaps64_16, 16);
    if (m_Res.pTaps16_4) e->SetVectorArray("FilterTaps_and_Weights16_4", m_Res.pTaps16_4, 16);
    if (m_Res.pTaps4_1) e->SetVectorArray("FilterTaps_and_Weights4_1", m_Res.pTaps4_1, 4);
    // Only hdr and hdr_linear_fb read a bilinear source.
    m_hRenderTargetQuadLinear = m_Variant.blurTaps != &HdrResources::pTapsPoint
                                    ? e->GetParameterByName(nullptr, "tcRenderTargetQuad_Linear")
                                    : nullptr;
    m_hRenderTargetQuad = e->GetParameterByName(nullptr, "tcRenderTargetQuad");
    m_hRenderTargetQuad2 = e->GetParameterByName(nullptr, "tcRenderTargetQuad2");
    m_hRenderTargetQuad3 = e->GetParameterByName(nullptr, "tcRenderTargetQuad3");
    m_hExposureLevel = e->GetParameterByName(nullptr, "fExposureLevel");
    // hdr_downsample is looked up only for variants that use FilterPass2's extra step; otherwise
    // the handle stays null.
    m_hDownsample = m_Variant.hasDownsample ? e->GetTechniqueByName("hdr_downsample") : nullptr;
    m_hBlurX = e->GetTechniqueByName(m_Variant.blurX);
    m_hBlurY = e->GetTechniqueByName(m_Variant.blurY);
    m_hBuildLuminance = e->GetTechniqueByName("hdr_build_luminance_map");
    m_hComposite = e->GetTechniqueByName("hdr_composite");
}

// Draws the quad with every pass of the technique. A pass that fails to begin is skipped, and a
// failed Begin draws nothing. The stride matches the 24-byte declaration that BuildEffects makes.
void HdrStages::DrawQuad(IDirect3DDevice9* device, IDirect3DVertexBuffer9* quad, D3DXHANDLE technique) {
    ID3DXEffect* e = m_Test.m_pEffect;
    device->SetStreamSource(0, quad, 0, sizeof(QuadVertex));
    device->SetVertexDeclaration(m_Test.m_pQuadDecl);
    e->SetTechnique(technique);
    UINT passes = 0;
    if (FAILED(e->Begin(&passes, kNoSave))) return;
    for (UINT p = 0; p < passes; ++p) {
        if (FAILED(e->BeginPass(p))) continue;
        device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
        e->EndPass();
    }
    e->End();
}

// Copies what render target 0 holds now, the first scene, into the scene-copy surface without
// filtering. GetRenderTarget adds a reference, so the surface is released before the result is
// checked.
bool HdrStages::AfterFirstScene(IDirect3DDevice9* device) {
    if (!m_Test.m_bSupported || !m_Test.m_pEffect) return true;
    IDirect3DSurface9* held = nullptr;
    if (FAILED(m_Test.m_hrLast = device->GetRenderTarget(0, &held))) return false;
    m_Test.m_hrLast = device->StretchRect(held, nullptr, m_Res.sSceneCopy, nullptr, D3DTEXF_NONE);
    held->Release();
    if (FAILED(m_Test.m_hrLast)) {
        DebugLog("StretchRect failed(%x) !\n", static_cast<unsigned>(m_Test.m_hrLast));
        return false;
    }
    return true;
}

// Points rendering at the fifth-size target B with its matching small depth buffer. Both are
// cleared, to black and depth 1.0, for the second scene.
bool HdrStages::BeforeSecondScene(IDirect3DDevice9* device) {
    if (!m_Test.m_bSupported || !m_Test.m_pEffect) return true;
    if (FAILED(m_Test.m_hrLast = device->SetRenderTarget(0, m_Res.sBlurB))) return false;
    if (FAILED(m_Test.m_hrLast = device->SetDepthStencilSurface(m_Res.sDepthSmall))) return false;
    m_Test.m_hrLast = device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    return SUCCEEDED(m_Test.m_hrLast);
}

// Runs pass 0 of the luminance technique, reading target B (the second scene) and writing target A
// through the small quad. If SetRenderTarget fails, End is still called so that Begin and End stay
// paired.
bool HdrStages::Downsample(IDirect3DDevice9* device) {
    if (!m_Test.m_bSupported || !m_Test.m_pEffect) return true;
    ID3DXEffect* e = m_Test.m_pEffect;
    e->SetTechnique(m_hBuildLuminance);
    if (FAILED(m_Test.m_hrLast = e->Begin(nullptr, kNoSave))) return false;
    e->SetTexture(m_hRenderTargetQuad, m_Res.cBlurB);
    if (FAILED(m_Test.m_hrLast = device->SetRenderTarget(0, m_Res.sBlurA))) {
        e->End();
        return false;
    }
    device->SetStreamSource(0, m_Res.pQuadVB, 0, sizeof(QuadVertex));
    device->SetVertexDeclaration(m_Test.m_pQuadDecl);
    e->BeginPass(0);
    device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
    e->EndPass();
    e->End();
    return true;
}

// The two small targets ping-pong because a texture cannot be read while it is being written: X
// blurs A into B, then Y blurs B back into A. After six rounds, twelve draws in all, the result is
// in A. Variants with a linear source read through the bilinear texture parameter.
bool HdrStages::Blur(IDirect3DDevice9* device) {
    if (!m_Test.m_bSupported || !m_Test.m_pEffect) return true;
    ID3DXEffect* e = m_Test.m_pEffect;
    const D3DXHANDLE source = m_Variant.linearSource ? m_hRenderTargetQuadLinear : m_hRenderTargetQuad;
    for (int i = 0; i < 6; ++i) {
        if (FAILED(m_Test.m_hrLast = device->SetRenderTarget(0, m_Res.sBlurB))) return false;
        e->SetTexture(source, m_Res.cBlurA);
        DrawQuad(device, m_Res.pQuadVB, m_hBlurX);
        if (FAILED(m_Test.m_hrLast = device->SetRenderTarget(0, m_Res.sBlurA))) return false;
        e->SetTexture(source, m_Res.cBlurB);
        DrawQuad(device, m_Res.pQuadVB, m_hBlurY);
    }
    return true;
}

// Runs only for variants with a downsample technique, and only on devices without half-float
// blending. It draws target A through hdr_downsample into the composite target, whose format
// InitHighPriority chose for that case.
bool HdrStages::FilterPass2(IDirect3DDevice9* device) {
    if (!m_Test.m_bSupported || !m_Test.m_pEffect || !m_Variant.hasDownsample) return true;
    if (m_Test.m_Features.RT_A16B16G16R16F_Blending) return true;
    if (FAILED(m_Test.m_hrLast = device->SetRenderTarget(0, m_Res.sComposite))) return false;
    m_Test.m_pEffect->SetTexture(m_hRenderTargetQuad, m_Res.cBlurA);
    DrawQuad(device, m_Res.pQuadVB, m_hDownsample);
    return true;
}

// Reads target A when the variant always composites from it or the device blends half floats;
// otherwise reads the composite target that FilterPass2 wrote.
IDirect3DTexture9* HdrStages::CompositeSource() const {
    if (m_Variant.compositeAlwaysBlurA || m_Test.m_Features.RT_A16B16G16R16F_Blending) return m_Res.cBlurA;
    return m_Res.cComposite;
}

// Draws the full-size quad with the composite technique, which is fed the blurred source, the
// scene copy when its handle exists, and the global exposure. ZENABLE is set to TRUE even when
// there is no effect.
bool HdrStages::FinalPass(IDirect3DDevice9* device) {
    if (!m_Test.m_bSupported) return true;
    if (ID3DXEffect* e = m_Test.m_pEffect) {
        e->SetTexture(m_hRenderTargetQuad3, CompositeSource());
        if (m_Test.m_hRenderTargetFull) e->SetTexture(m_Test.m_hRenderTargetFull, m_Res.cSceneCopy);
        e->SetFloat(m_hExposureLevel, g_fExposure);
        DrawQuad(device, m_Res.pQuadVB2, m_hComposite);
    }
    if (m_Test.m_pStateMgr) m_Test.m_pStateMgr->SetRenderState(D3DRS_ZENABLE, TRUE);
    return true;
}

// ---------------------------------------------------------------------------
// hdr

hdr::hdr(FeatureSet features) : shaderbase(features), m_Stages(*this, kHdrVariant) {
    m_vLightDir = D3DXVECTOR4(-0.86175f, -0.16353f, 0.48026f, 0.0f);
    m_pQuadVB = nullptr;
    m_pQuadVB2 = nullptr;
}

bool hdr::InitHighPriority(IDirect3DDevice9* device, ID3DXEffectStateManager* stateMgr, UINT width,
                           UINT height, shaderbase* partner) {
    RaiseHdrRequirements(m_Required);
    // An unsupported device is not an error: true comes back with nothing allocated.
    if (!CheckRequirements(device)) return true;
    m_pStateMgr = stateMgr;
    // Small targets are a fifth of the size, rounded down: 1024 x 768 gives 204 x 153.
    m_nSmallWidth = static_cast<int>(width / 5);
    m_nSmallHeight = static_cast<int>(height / 5);

    IDirect3DSurface9* backBuffer = nullptr;
    D3DSURFACE_DESC desc;
    if (FAILED(m_hrLast = device->GetRenderTarget(0, &backBuffer))) return false;
    m_hrLast = backBuffer->GetDesc(&desc);
    backBuffer->Release();
    if (FAILED(m_hrLast)) return false;

    // Borrow the partner's scene copy when it runs on this device and lends one.
    m_pLender =
        partner && partner->IsProfileSupported(device) ? dynamic_cast<SceneCopyOwner*>(partner) : nullptr;
    // Only a partner that is a SceneCopyOwner and supports this device's profile lends its copy.
    // Otherwise the copy is allocated here at full size in the back buffer's format, so
    // StretchRect needs no format conversion.
    m_bSharedSceneCopy = m_pLender != nullptr;
    if (!m_bSharedSceneCopy &&
        FAILED(m_hrLast = AllocateDeferredRT_DS(width, height, 1, D3DUSAGE_RENDERTARGET, desc.Format, 1.0f,
                                                &m_cSceneCopy)))
        return false;

    // Without half-float blending, a 16-bit integer composite target is used where the device
    // supports one. Otherwise the composite target is half float, like the blur targets.
    const D3DFORMAT composite = m_Features.RT_A16B16G16R16 && !m_Features.RT_A16B16G16R16F_Blending
                                    ? D3DFMT_A16B16G16R16
                                    : D3DFMT_A16B16G16R16F;
    const DWORD w5 = m_nSmallWidth, h5 = m_nSmallHeight;
    if (FAILED(m_hrLast = AllocateDeferredRT_DS(w5, h5, D3DFMT_D24X8, 0, 0, FALSE, 1.0f, &m_sDepthSmall)) ||
        FAILED(m_hrLast = AllocateDeferredRT_DS(w5, h5, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A16B16G16R16F, 1.0f,
                                                &m_cBlurA)) ||
        FAILED(m_hrLast = AllocateDeferredRT_DS(w5, h5, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A16B16G16R16F, 1.0f,
                                                &m_cBlurB)) ||
        FAILED(m_hrLast =
                   AllocateDeferredRT_DS(w5, h5, 1, D3DUSAGE_RENDERTARGET, composite, 1.0f, &m_cComposite)))
        return false;
    return true;
}

// Takes the level-0 surface of each small target and of an owned scene copy; any target that is
// still null fails the call. A shared copy's surface comes from the lender in Init instead.
bool hdr::AcquireSurfaces(shaderbase*) {
    if (!m_bSupported) return true;
    for (auto [texture, surface] : {std::pair{m_cBlurA, &m_sBlurA}, std::pair{m_cBlurB, &m_sBlurB},
                                    std::pair{m_cComposite, &m_sComposite}}) {
        if (!texture || FAILED(m_hrLast = texture->GetSurfaceLevel(0, surface))) return false;
    }
    if (!m_bSharedSceneCopy &&
        (!m_cSceneCopy || FAILED(m_hrLast = m_cSceneCopy->GetSurfaceLevel(0, &m_sSceneCopy))))
        return false;
    return true;
}

void hdr::BuildTapTables(UINT width, UINT height) {
    // w5 and h5 are truncated like m_nSmallWidth and m_nSmallHeight, so offsets step in
    // small-target texels. Every table ends with last = (1/W, 1/H, 1/w5, 1/h5), and every tap's w
    // carries 1/h5.
    const double W = width, H = height, w5 = static_cast<int>(width / 5), h5 = static_cast<int>(height / 5);
    const D3DXVECTOR4 last(static_cast<float>(1.0 / W), static_cast<float>(1.0 / H),
                           static_cast<float>(1.0 / w5), static_cast<float>(1.0 / h5));
    const float invH5 = static_cast<float>(1.0 / h5);

    // 5 x 5 point taps and the 13-tap diamond of the same loops.
    double weights[25], diamond[13], sum = 0.0, sumDiamond = 0.0;
    int k = 0, d = 0;
    // The first loop sums raw weights for normalising. The diamond keeps taps with |x| + |y| < 3,
    // which drops the 8 taps at distance 3 and the 4 corners, so 25 - 12 = 13 remain. Both loops
    // visit taps in the same order.
    for (int x = -2; x <= 2; ++x)
        for (int y = -2; y <= 2; ++y, ++k) {
            weights[k] = Gauss(x, y);
            sum += weights[k];
            if (std::abs(x) + std::abs(y) < 3) {
                diamond[d] = weights[k];
                sumDiamond += diamond[d++];
            }
        }
    k = 0;
    d = 0;
    for (int x = -2; x <= 2; ++x)
        for (int y = -2; y <= 2; ++y, ++k) {
            // Offsets become small-target texture coordinates (x / w5), and weights are divided by
            // their sum so each table adds up to 1.
            m_avTapsPoint[k] = D3DXVECTOR4(static_cast<float>(x / w5), static_cast<float>(y / h5),
                                           static_cast<float>(weights[k] / sum), invH5);
            if (std::abs(x) + std::abs(y) < 3) {
                m_avTaps13Point[d] = D3DXVECTOR4(static_cast<float>(x / w5), static_cast<float>(y / h5),
                                                 static_cast<float>(diamond[d] / sumDiamond), invH5);
                ++d;
            }
        }
    m_avTapsPoint[25] = last;
    m_avTaps13Point[13] = last;

    // 5 x 5 Gaussian read with bilinear filtering: three samples per axis.
    const double g[5] = {Gauss(-2, 0), Gauss(-1, 0), Gauss(0, 0), Gauss(1, 0), Gauss(2, 0)};
    // A bilinear read between two texels returns their weighted mix, so pairs of texels merge: -2
    // with -1, 0 with +1, and +2 alone. With g about 0.0540, 0.2420 and 0.3989, w is about
    // (0.2960, 0.6409, 0.0540).
    const double w[3] = {g[0] + g[1], g[2] + g[3], g[4]};
    // Each merged sample sits at its pair's weighted centre: about -2 + 0.2420/0.2960 = -1.182,
    // then 0.2420/0.6409 = 0.378, then 2.
    const double pos[3] = {-2.0 + g[1] / w[0], g[3] / w[1], 2.0};
    double sumBilinear = 0.0;
    // The 3 x 3 weights are products of the axis weights. Their sum, (0.2960 + 0.6409 + 0.0540)^2,
    // is about 0.982 and normalises them to 1.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            sumBilinear += w[x] * w[y];
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            m_avTapsBilinear[3 * y + x] =
                D3DXVECTOR4(static_cast<float>(pos[x] / w5), static_cast<float>(pos[y] / h5),
                            static_cast<float>(w[x] * w[y] / sumBilinear), invH5);
    m_avTapsBilinear[9] = last;

    // These are fixed 4 x 4 grids with zero weights. Offsets (j - 0.5) / 64 give about -0.0078,
    // 0.0078, 0.0234 and 0.0391 per axis; dividing by 16 gives -0.03125, 0.03125, 0.09375 and
    // 0.15625.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            m_avTaps64_16[4 * i + j] =
                D3DXVECTOR4(static_cast<float>((j - 0.5) / 64.0), static_cast<float>((i - 0.5) / 64.0), 0, 0);
            m_avTaps16_4[4 * i + j] =
                D3DXVECTOR4(static_cast<float>((j - 0.5) / 16.0), static_cast<float>((i - 0.5) / 16.0), 0, 0);
        }
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            m_avTaps4_1[2 * i + j] =
                D3DXVECTOR4(static_cast<float>((j - 1.5) * 0.25), static_cast<float>((i - 1.5) * 0.25), 0, 0);
}

// Copies plain pointers with no reference-count change, so hdr stays the owner and a borrower must
// not release what it gets.
HdrResources hdr::Resources() const {
    HdrResources r;
    r.cBlurA = m_cBlurA;
    r.cBlurB = m_cBlurB;
    r.cComposite = m_cComposite;
    r.cSceneCopy = m_cSceneCopy;
    r.sDepthSmall = m_sDepthSmall;
    r.sBlurA = m_sBlurA;
    r.sBlurB = m_sBlurB;
    r.sComposite = m_sComposite;
    r.sSceneCopy = m_sSceneCopy;
    r.pQuadVB = m_pQuadVB;
    r.pQuadVB2 = m_pQuadVB2;
    r.pTapsPoint = m_avTapsPoint;
    r.pTaps13Point = m_avTaps13Point;
    r.pTapsBilinear = m_avTapsBilinear;
    r.pTaps64_16 = m_avTaps64_16;
    r.pTaps16_4 = m_avTaps16_4;
    r.pTaps4_1 = m_avTaps4_1;
    return r;
}

bool hdr::Init(IDirect3DDevice9* device, ID3DXEffectStateManager*, UINT width, UINT height, shaderbase*) {
    if (!m_bSupported) return true;
    DebugLog("%s shader init start!\n", LogName());
    // A failed effect build fails Init before any table or quad exists.
    if (!BuildEffects(device, kHdrVariant.effectFile)) return false;
    m_nSmallWidth = static_cast<int>(width / 5);
    m_nSmallHeight = static_cast<int>(height / 5);
    BuildTapTables(width, height);
    // Quad 2 spans the full screen for the composite. Quad 1 spans the fifth-size targets for the
    // luminance, blur and downsample draws.
    if (FAILED(m_hrLast = CreateScreenQuad(device, width, height, &m_pQuadVB2))) return false;
    if (FAILED(m_hrLast = CreateScreenQuad(device, m_nSmallWidth, m_nSmallHeight, &m_pQuadVB))) return false;
    // A borrowed scene copy is fetched only now, from the lender that InitHighPriority recorded.
    if (m_bSharedSceneCopy) {
        m_cSceneCopy = m_pLender->SceneCopyTexture();
        m_sSceneCopy = m_pLender->SceneCopySurface();
    }
    // The stages work from this snapshot, so it is taken after the quads and the scene copy are
    // set. GetHandles uploads the tap tables from it and finds none before Init.
    m_Stages.m_Res = Resources();
    DebugLog("%s shader init complete!\n", LogName());
    SelectProfile(1);
    return true;
}

void hdr::GetHandles() {
    if (!m_bSupported) return;
    GetCommonHandles();
    m_Stages.GetHandles();
}

bool hdr::SetMatrices(IDirect3DDevice9*, D3DXMATRIX, D3DXMATRIX, D3DXMATRIX, D3DXVECTOR3) {
    return true;
}

void hdr::Render(IDirect3DDevice9*, ID3DXMesh*, void*) {}

bool hdr::Release(IDirect3DDevice9*) {
    if (!m_bSupported) return true;
    ReleaseEffects();
    SafeRelease(m_pQuadVB);
    SafeRelease(m_pQuadVB2);
    SafeRelease(m_sBlurA);
    SafeRelease(m_sBlurB);
    SafeRelease(m_sComposite);
    // A borrowed scene copy belongs to the lender, so only an owned copy is released; the pointers
    // are cleared in either case.
    if (!m_bSharedSceneCopy) SafeRelease(m_sSceneCopy);
    SafeRelease(m_cBlurA);
    SafeRelease(m_cBlurB);
    SafeRelease(m_cComposite);
    if (!m_bSharedSceneCopy) SafeRelease(m_cSceneCopy);
    SafeRelease(m_sDepthSmall);
    m_sSceneCopy = nullptr;
    m_cSceneCopy = nullptr;
    // Clearing the snapshot leaves the stages with null pointers and no tables until the next
    // Init.
    m_Stages.m_Res = HdrResources();
    return true;
}

const char* hdr::GetDescription() {
    return ReadDescription("HDRShader_desc");
}

bool hdr::BeforeScene(IDirect3DDevice9*) {
    return true;
}
bool hdr::AfterFirstScene(IDirect3DDevice9* device) {
    return m_Stages.AfterFirstScene(device);
}
bool hdr::BeforeSecondScene(IDirect3DDevice9* device) {
    return m_Stages.BeforeSecondScene(device);
}
bool hdr::Downsample(IDirect3DDevice9* device) {
    return m_Stages.Downsample(device);
}
bool hdr::FilterPass1(IDirect3DDevice9* device) {
    return Downsample(device) && m_Stages.Blur(device);
}
bool hdr::FilterPass2(IDirect3DDevice9* device) {
    return m_Stages.FilterPass2(device);
}
bool hdr::FinalPass(IDirect3DDevice9* device) {
    return m_Stages.FinalPass(device);
}

// ---------------------------------------------------------------------------
// hdr_linear_fb, hdr_linear_ps

hdr_linear::hdr_linear(FeatureSet features, const HdrVariant& variant)
    : shaderbase(features), m_Stages(*this, variant) {
    m_pQuadVB = nullptr;
    m_pQuadVB2 = nullptr;
}

hdr_linear_fb::hdr_linear_fb(FeatureSet features) : hdr_linear(features, kHdrLinearFbVariant) {}
hdr_linear_ps::hdr_linear_ps(FeatureSet features) : hdr_linear(features, kHdrLinearPsVariant) {}

// Adds half-float render-target blending to the shared HDR requirements.
void hdr_linear_fb::RaiseRequirements() {
    RaiseHdrRequirements(m_Required);
    m_Required.RT_A16B16G16R16F_Blending = 1;
}

// PS_2X also makes BuildEffects rewrite the effect's profiles to the ps_2 profile the device
// reports.
void hdr_linear_ps::RaiseRequirements() {
    RaiseHdrRequirements(m_Required);
    m_Required.PS_2X = 1;
}

bool hdr_linear::InitHighPriority(IDirect3DDevice9* device, ID3DXEffectStateManager* stateMgr, UINT, UINT,
                                  shaderbase*) {
    RaiseRequirements();
    // The state manager is kept only when CheckRequirements passes, and true comes back either
    // way.
    if (CheckRequirements(device)) m_pStateMgr = stateMgr;
    return true;
}

bool hdr_linear::Init(IDirect3DDevice9* device, ID3DXEffectStateManager*, UINT, UINT, shaderbase* partner) {
    if (!m_bSupported) return true;
    DebugLog("%s shader init start!\n", LogName());
    hdr* owner = dynamic_cast<hdr*>(partner);
    if (!owner || !owner->m_bSupported) {
        // Without a working hdr test there are no targets to run on.
        DebugLog("%s needs the hdr test as its partner\n", LogName());
        m_bSupported = false;
        return true;
    }
    // Borrows hdr's targets, quads and tables, so hdr's Init must already have run; before that
    // these pointers are null.
    m_Stages.m_Res = owner->Resources();
    m_pQuadVB = m_Stages.m_Res.pQuadVB;
    m_pQuadVB2 = m_Stages.m_Res.pQuadVB2;
    if (!BuildEffects(device, m_Stages.Variant().effectFile)) return false;
    DebugLog("%s shader init complete!\n", LogName());
    SelectProfile(1);
    return true;
}

void hdr_linear::GetHandles() {
    if (!m_bSupported) return;
    GetCommonHandles();
    m_Stages.GetHandles();
}

bool hdr_linear::SetMatrices(IDirect3DDevice9*, D3DXMATRIX, D3DXMATRIX, D3DXMATRIX, D3DXVECTOR3) {
    return true;
}

void hdr_linear::Render(IDirect3DDevice9*, ID3DXMesh*, void*) {}

bool hdr_linear::Release(IDirect3DDevice9*) {
    if (!m_bSupported) return true;
    // The targets, quads and tables belong to hdr.
    ReleaseEffects();
    // Only the borrowed pointers are dropped; hdr's own Release frees the objects.
    m_pQuadVB = nullptr;
    m_pQuadVB2 = nullptr;
    m_Stages.m_Res = HdrResources();
    return true;
}

const char* hdr_linear::GetDescription() {
    return ReadDescription("HDRShader_desc");
}

bool hdr_linear::BeforeScene(IDirect3DDevice9*) {
    return true;
}
bool hdr_linear::AfterFirstScene(IDirect3DDevice9* device) {
    return m_Stages.AfterFirstScene(device);
}
bool hdr_linear::BeforeSecondScene(IDirect3DDevice9* device) {
    return m_Stages.BeforeSecondScene(device);
}
bool hdr_linear::Downsample(IDirect3DDevice9* device) {
    return m_Stages.Downsample(device);
}
bool hdr_linear::FilterPass1(IDirect3DDevice9* device) {
    return Downsample(device) && m_Stages.Blur(device);
}
bool hdr_linear::FilterPass2(IDirect3DDevice9* device) {
    return m_Stages.FilterPass2(device);
}
bool hdr_linear::FinalPass(IDirect3DDevice9* device) {
    return m_Stages.FinalPass(device);
}
