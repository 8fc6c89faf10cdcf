/*
 * Measures how many significand and exponent bits each pixel-shader version keeps, by repeated
 * draws into a 4 x 4 float target, and stores the counts in the precision globals.
 * InitHighPriority checks formats and requests the target, and AcquireSurfaces takes its level-0
 * surface. Init then compiles the probe effect at full and partial precision and builds the quad
 * and value textures; it must come last because it reads the target size set earlier. Render
 * switches to the float target and calls RunPrecisionTests, which drives SignificandTest and
 * ExponentTest. Each round fills the value textures, draws through Draw and reads the first texel
 * back with MeasurePrecision.
 */
#include "precision.h"

#include <cmath>

#include "debug_log.h"
#include "display_modes.h"
#include "rt_pool.h"

namespace {

constexpr const char* kPrecisionFile = "hlsl_precision.fx";
// Full and partial precision compile flags of the probe effect.
constexpr DWORD kProbeFlagsFull = D3DXSHADER_SKIPOPTIMIZATION | D3DXSHADER_AVOID_FLOW_CONTROL;
constexpr DWORD kProbeFlagsPartial = kProbeFlagsFull | D3DXSHADER_PARTIALPRECISION;
// These are the m_apEffects slots that hold the two probes. Slot 0 is also the one
// SelectProfile(1) makes current, so after Init m_pEffect is the full-precision probe.
constexpr int kFullEntry = 0;
constexpr int kPartialEntry = 4;

// Pre-transformed position and two texture-coordinate pairs.
struct ProbeVertex {
    float x, y, z, rhw;
    float u0, v0, u1, v1;
};
// Both the SetStreamSource stride and the vertex buffer size rely on this 32-byte layout of eight
// floats.
static_assert(sizeof(ProbeVertex) == 32);
constexpr DWORD kProbeFVF = D3DFVF_XYZRHW | D3DFVF_TEX3;

} // namespace

precision::precision(FeatureSet features) : shaderbase(features) {
    m_vLightDir = D3DXVECTOR4(-0.86175f, -0.16353f, 0.48026f, 0.0f);
    m_pQuadVB2 = nullptr;
    m_pQuadVB = nullptr;
}

bool precision::InitHighPriority(IDirect3DDevice9* device, ID3DXEffectStateManager*, UINT, UINT,
                                 shaderbase*) {
    // Adds the two 32-bit float formats to the base requirements and drops ps_2_0 and vs_2_0. The
    // DXT1 requirement from the base constructor stays.
    m_Required.Txt_A32B32G32R32F = 1;
    m_Required.RT_A32B32G32R32F = 1;
    m_Required.PS_20 = 0;
    m_Required.VS_20 = 0;
    // An unsupported device still returns true, so the test is skipped rather than failing. Every
    // later step checks m_bSupported and returns early.
    if (!CheckRequirements(device)) return true;
    // A 4 x 4 target is enough because MeasurePrecision reads only the first texel.
    m_nTargetWidth = 4;
    m_nTargetHeight = 4;
    // The result is kept only in m_hrLast. A missing texture surfaces in AcquireSurfaces, which
    // then returns false.
    m_hrLast = AllocateDeferredRT_DS(m_nTargetWidth, m_nTargetHeight, 1, D3DUSAGE_RENDERTARGET,
                                     D3DFMT_A32B32G32R32F, 1.0f, &m_cHighPrecRT);
    return true;
}

bool precision::AcquireSurfaces(shaderbase*) {
    if (!m_bSupported) return true;
    // This surface is the one Render binds as target and the one MeasurePrecision copies from.
    if (!m_cHighPrecRT || FAILED(m_hrLast = m_cHighPrecRT->GetSurfaceLevel(0, &m_sHighPrecRT))) {
        DebugLog("%s GetSurfaceLevel failed!\n", LogName());
        return false;
    }
    return true;
}

bool precision::Init(IDirect3DDevice9* device, ID3DXEffectStateManager* stateMgr, UINT, UINT, shaderbase*) {
    if (!m_bSupported) return true;
    // Init does not go through BeginInit, so it stores the state manager itself. CheckRequirements
    // already ran in InitHighPriority.
    m_pStateMgr = stateMgr;
    DebugLog("%s shader init start!\n", LogName());
    ID3DXBuffer* errors = nullptr;
    // The same file is compiled twice: round 0 with kProbeFlagsFull into slot 0, round 1 with the
    // partial-precision flag added into slot 4.
    const DWORD flags[2] = {kProbeFlagsFull, kProbeFlagsPartial};
    const int entries[2] = {kFullEntry, kPartialEntry};
    for (int i = 0; i < 2; ++i) {
        m_hrLast = D3DXCreateEffectFromFileA(device, kPrecisionFile, m_pProbeDefines, nullptr, flags[i],
                                             nullptr, &m_apEffects[entries[i]], &errors);
        // Compiler output is logged when there is any. The error buffer is released on both paths,
        // and the first failure ends Init.
        if (FAILED(m_hrLast)) {
            DebugLog("%s: %s\n", kPrecisionFile,
                     errors ? static_cast<const char*>(errors->GetBufferPointer()) : "cannot be compiled");
            SafeRelease(errors);
            return false;
        }
        SafeRelease(errors);
        if (!RequireTechnique(kPrecisionFile, m_apEffects[entries[i]])) return false;
    }

    // The -0.5 shift lines pixel centres up with texel centres under Direct3D 9 rules. With the 4
    // x 4 target the quad spans -0.5 to 3.5 on both axes, covering all 16 pixels, with texture
    // coordinates running 0 to 1.
    const float w = static_cast<float>(m_nTargetWidth) - 0.5f, h = static_cast<float>(m_nTargetHeight) - 0.5f;
    // The vertex order is top-left, top-right, bottom-left, bottom-right, which forms the
    // two-triangle strip that Draw issues with a primitive count of 2.
    const ProbeVertex quad[4] = {{-0.5f, -0.5f, 0, 1, 0, 0, 0, 0},
                                 {w, -0.5f, 0, 1, 1, 0, 1, 0},
                                 {-0.5f, h, 0, 1, 0, 1, 0, 1},
                                 {w, h, 0, 1, 1, 1, 1, 1}};
    m_hrLast = device->CreateVertexBuffer(sizeof quad, D3DUSAGE_WRITEONLY, kProbeFVF, D3DPOOL_DEFAULT,
                                          &m_pQuadVB2, nullptr);
    if (FAILED(m_hrLast)) return false;
    void* data = nullptr;
    // Offset 0 and size 0 lock the whole buffer.
    if (FAILED(m_hrLast = m_pQuadVB2->Lock(0, 0, &data, 0))) return false;
    memcpy(data, quad, sizeof quad);
    if (FAILED(m_hrLast = m_pQuadVB2->Unlock())) return false;

    // The textures are dynamic so FillValues can lock and rewrite them before every draw.
    // m_cValues feeds both tests; m_cValues2 feeds only the exponent pass.
    for (IDirect3DTexture9** t : {&m_cValues, &m_cValues2}) {
        m_hrLast = device->CreateTexture(m_nTargetWidth, m_nTargetHeight, 1, D3DUSAGE_DYNAMIC,
                                         D3DFMT_A32B32G32R32F, D3DPOOL_DEFAULT, t, nullptr);
        if (FAILED(m_hrLast)) return false;
    }
    // Default-pool render targets cannot be locked, so results come back through this
    // system-memory copy using GetRenderTargetData.
    m_hrLast = device->CreateTexture(m_nTargetWidth, m_nTargetHeight, 1, 0, D3DFMT_A32B32G32R32F,
                                     D3DPOOL_SYSTEMMEM, &m_cReadback, nullptr);
    if (FAILED(m_hrLast)) return false;
    if (FAILED(m_hrLast = m_cReadback->GetSurfaceLevel(0, &m_sReadback))) return false;

    // Code 1 maps to slot 0, so m_pEffect and m_szProfile follow the full-precision probe.
    // GetHandles does nothing in this class.
    SelectProfile(1);
    // The state manager is set on both probes, not only on the current one.
    AttachStateManager();
    DebugLog("%s shader init complete!\n", LogName());
    return true;
}

// No transforms are needed because the quad vertices are already in screen space.
bool precision::SetMatrices(IDirect3DDevice9*, D3DXMATRIX, D3DXMATRIX, D3DXMATRIX, D3DXVECTOR3) {
    return true;
}

void precision::GetHandles() {}

const char* precision::GetDescription() {
    // Reads the full-precision probe's string. It returns an empty string before Init or when the
    // effect lacks the key.
    ID3DXEffect* effect = m_apEffects[kFullEntry];
    if (!effect) return "";
    LPCSTR text = nullptr;
    if (FAILED(effect->GetString("PrecisionShader_desc", &text)) || !text) return "";
    m_pszDesc = text;
    return m_pszDesc;
}

bool precision::Release(IDirect3DDevice9*) {
    // m_pEffect only aliases slot 0, so it is cleared rather than released.
    for (ID3DXEffect*& e : m_apEffects)
        SafeRelease(e);
    m_pEffect = nullptr;
    SafeRelease(m_sHighPrecRT);
    SafeRelease(m_sReadback);
    SafeRelease(m_cHighPrecRT);
    SafeRelease(m_cReadback);
    SafeRelease(m_cValues);
    SafeRelease(m_cValues2);
    SafeRelease(m_pQuadVB2);
    return true;
}

void precision::Render(IDirect3DDevice9* device, ID3DXMesh*, void*) {
    if (!m_bSupported) return;
    // Clears the current target to black before switching away from it.
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00000000, 1.0f, 0);
    IDirect3DSurface9* savedTarget = nullptr;
    IDirect3DSurface9* savedDepth = nullptr;
    // GetRenderTarget and GetDepthStencilSurface each add a reference, which the SafeRelease calls
    // on both exit paths give back.
    if (FAILED(m_hrLast = device->GetRenderTarget(0, &savedTarget))) return;
    device->GetDepthStencilSurface(&savedDepth); // none is fine
    // The probe draws run without a depth surface. If either call fails, the saved bindings are
    // put back and released before returning.
    if (FAILED(m_hrLast = device->SetRenderTarget(0, m_sHighPrecRT)) ||
        FAILED(m_hrLast = device->SetDepthStencilSurface(nullptr))) {
        device->SetRenderTarget(0, savedTarget);
        device->SetDepthStencilSurface(savedDepth);
        SafeRelease(savedTarget);
        SafeRelease(savedDepth);
        return;
    }
    // sRGB conversion on write is turned off so the float results land unchanged. The white clear
    // then sets every texel to 1.0 before the first draw.
    m_pStateMgr->SetRenderState(D3DRS_SRGBWRITEENABLE, FALSE);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0);

    // The device reaches RunPrecisionTests and MeasurePrecision only through m_pDevice, and only
    // for the length of this call. Outside it, MeasurePrecision returns 0.
    m_pDevice = device;
    RunPrecisionTests(0, 0);
    m_pDevice = nullptr;

    // Restores sRGB write from the global gamma setting and turns depth testing back on before the
    // saved target and depth surface return.
    m_pStateMgr->SetRenderState(D3DRS_SRGBWRITEENABLE, g_bGammaFbw);
    m_pStateMgr->SetRenderState(D3DRS_ZENABLE, TRUE);
    device->SetRenderTarget(0, savedTarget);
    device->SetDepthStencilSurface(savedDepth);
    SafeRelease(savedTarget);
    SafeRelease(savedDepth);
}

void precision::RunPrecisionTests(DWORD, DWORD) {
    if (!m_bSupported || !m_pDevice) return;
    // Reset at the start of each run, so a lock failure from an earlier Render does not end this
    // one.
    m_bLockFailed = false;
    ID3DXEffect* full = m_apEffects[kFullEntry];
    ID3DXEffect* partial = m_apEffects[kPartialEntry];
    // Each group: significand and exponent with partial, then with full
    // precision. A failed lock of the value textures ends the whole run.
    struct Result {
        ID3DXEffect* effect;
        bool significand;
        LONG* out;
    };
    // run measures the listed entries in order and writes each count only after checking
    // m_bLockFailed. A failed lock therefore leaves that value and every later one unchanged, and
    // run returns false.
    auto run = [&](const char* technique, std::initializer_list<Result> results) {
        for (const Result& r : results) {
            const int n =
                r.significand ? SignificandTest(r.effect, technique) : ExponentTest(r.effect, technique);
            if (m_bLockFailed) return false;
            *r.out = n;
        }
        return true;
    };

    const char* profile = D3DXGetPixelShaderProfile(m_pDevice);
    // The 3.0 group runs only when D3DX reports exactly ps_3_0 as the best profile. Otherwise its
    // four values are set to 0.
    if (!profile || strcmp(profile, "ps_3_0") != 0) {
        g_nPrecS30pp = g_nPrecE30pp = g_nPrecS30 = g_nPrecE30 = 0;
    } else if (!run("PrecisionShader30", {{partial, true, &g_nPrecS30pp},
                                          {partial, false, &g_nPrecE30pp},
                                          {full, true, &g_nPrecS30},
                                          {full, false, &g_nPrecE30}})) {
        return;
    }

    // The 2.0 group requires PrecisionShader20 to validate in the partial probe. A null probe or a
    // failed validation sets its four values to 0.
    D3DXHANDLE t20 = partial ? partial->GetTechniqueByName("PrecisionShader20") : nullptr;
    if (!partial || FAILED(partial->ValidateTechnique(t20))) {
        g_nPrecS20pp = g_nPrecE20pp = g_nPrecS20 = g_nPrecE20 = 0;
    } else if (!run("PrecisionShader20", {{partial, true, &g_nPrecS20pp},
                                          {partial, false, &g_nPrecE20pp},
                                          {full, true, &g_nPrecS20},
                                          {full, false, &g_nPrecE20}})) {
        return;
    }

    // The 1.4 and 1.1 groups have no profile check and use only the full probe. A lock failure
    // during 1.4 skips 1.1.
    if (!run("PrecisionShader14", {{full, true, &g_nPrecS14}, {full, false, &g_nPrecE14}})) return;
    run("PrecisionShader11", {{full, true, &g_nPrecS11}, {full, false, &g_nPrecE11}});
}

// Writes value into all four components of every texel, addressing rows through Pitch because a
// row may be padded; with the 4 x 4 textures that is 16 floats per row. A failed lock sets
// m_bLockFailed, which makes the test loops return 0 and run stop.
bool precision::FillValues(IDirect3DTexture9* texture, float value) {
    D3DLOCKED_RECT locked;
    if (FAILED(m_hrLast = texture->LockRect(0, &locked, nullptr, 0))) {
        m_bLockFailed = true;
        return false;
    }
    for (int y = 0; y < m_nTargetHeight; ++y) {
        float* row = reinterpret_cast<float*>(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch);
        for (int x = 0; x < m_nTargetWidth * 4; ++x)
            row[x] = value;
    }
    texture->UnlockRect(0);
    return true;
}

// Draws the full-target quad once: pass 0 with one value texture for SignificandTest, pass 1 with
// both textures for ExponentTest. A null effect or a failed Begin draws nothing, so the target
// keeps its previous contents.
void precision::Draw(ID3DXEffect* effect, const char* technique, UINT pass, bool twoTextures) {
    if (!effect) return;
    m_pDevice->SetStreamSource(0, m_pQuadVB2, 0, sizeof(ProbeVertex));
    // The quad is pre-transformed; its layout has to be in force for the draw.
    m_pDevice->SetFVF(kProbeFVF);
    effect->SetTexture("tHighPrecRenderTarget", m_cValues);
    if (twoTextures) effect->SetTexture("tHighPrecRenderTarget2", m_cValues2);
    effect->SetTechnique(effect->GetTechniqueByName(technique));
    UINT passes = 0;
    // These flags stop the effect from saving and restoring device state, so the states it sets
    // stay in force after End.
    if (FAILED(effect->Begin(&passes, D3DXFX_DONOTSAVESTATE | D3DXFX_DONOTSAVESHADERSTATE |
                                          D3DXFX_DONOTSAVESAMPLERSTATE)))
        return;
    if (SUCCEEDED(effect->BeginPass(pass))) {
        effect->CommitChanges();
        m_pDevice->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
        effect->EndPass();
    }
    effect->End();
}

// Round n fills m_cValues with 2^n and passes n in the values vector. The loop repeats while
// MeasurePrecision reports an exact result, for at most kPrecisionSignificandLimit rounds. The
// return is the last round before the first failure: failing at n = 24 gives 23, failing at once
// gives 0, and reaching the limit gives 63. A failed lock also returns 0.
int precision::SignificandTest(ID3DXEffect* effect, const char* technique) {
    int n = 0;
    do {
        ++n;
        const float v = static_cast<float>(std::pow(2.0, n));
        if (effect) {
            const D3DXVECTOR4 values(1.0f, static_cast<float>(n), static_cast<float>(n), 2.0f);
            effect->SetVector("values", &values);
        }
        if (!FillValues(m_cValues, v)) return 0;
        Draw(effect, technique, 0, false);
    } while (MeasurePrecision(32, 0, 0, 0, 0, 0) != 0.0f && n < kPrecisionSignificandLimit);
    return n - 1;
}

// v is squared each round, so round n uses v = 2^(2^n): 4, 16, 256, then 65536 for n = 1 to 4.
// m_cValues gets v and m_cValues2 gets 1/v^2, for example 1/16 in round 1. The count returned is
// the last round plus 2: stopping at n = 5 gives 7, and reaching the limit gives 32.
int precision::ExponentTest(ID3DXEffect* effect, const char* technique) {
    int n = 0;
    double v = 2.0;
    do {
        ++n;
        v = v * v;
        if (effect) {
            const D3DXVECTOR4 values(1.0f, static_cast<float>(v), static_cast<float>(n), 2.0f);
            effect->SetVector("values", &values);
        }
        if (!FillValues(m_cValues, static_cast<float>(v))) return 0;
        if (!FillValues(m_cValues2, static_cast<float>(1.0 / (v * v)))) return 0;
        Draw(effect, technique, 1, true);
    } while (MeasurePrecision(32, 0, 0, 0, 0, 0) != 0.0f && n < kPrecisionExponentLimit);
    return n + 2;
}

// Copies the target into the system-memory surface and checks texel 0 only. A missing device, or
// any failed copy, lock or unlock, yields 0.0, which the test loops treat as an inexact result and
// stop on. bits == 16 converts four half floats; any other value copies four 32-bit floats. Both
// callers here pass 32.
float precision::MeasurePrecision(DWORD bits, DWORD, DWORD, DWORD, DWORD, DWORD) {
    if (!m_pDevice || FAILED(m_hrLast = m_pDevice->GetRenderTargetData(m_sHighPrecRT, m_sReadback)))
        return 0.0f;
    D3DLOCKED_RECT locked;
    if (FAILED(m_hrLast = m_sReadback->LockRect(&locked, nullptr, D3DLOCK_READONLY))) return 0.0f;
    float texel[4];
    if (bits == 16)
        D3DXFloat16To32Array(texel, static_cast<const D3DXFLOAT16*>(locked.pBits), 4);
    else
        memcpy(texel, locked.pBits, sizeof texel);
    if (FAILED(m_hrLast = m_sReadback->UnlockRect())) return 0.0f;
    return texel[0] == 1.0f && texel[3] == 1.0f ? 1.0f : 0.0f;
}
