/*
 * Implements ID3DXEffectStateManager so that an effect routes its state changes through these
 * objects instead of the device. ForwardingStateManager holds a device reference, counts every
 * call and forwards each one unchanged. FilteringStateManager adds shadow copies of render,
 * sampler and texture-stage states, textures and shaders. It drops a call whose value matches its
 * copy and counts that call as redundant. Both report through GetFrameStats, which resets the
 * counts, so each result covers the calls since the previous one. CreateStateManager builds the
 * filtering kind, and ApplyDefaultDeviceState pushes the program's defaults through a manager and
 * then checks them with ValidateValues.
 */
#include "state_manager.h"

#include "debug_log.h"

#include <cstdio>
#include <cstring>
#include <new>

// ---------------------------------------------------------------------------
// ForwardingStateManager

ForwardingStateManager::ForwardingStateManager(IDirect3DDevice9* pDevice) : m_pDevice(pDevice) {
    // The manager holds its own device reference for its whole life; the destructor releases it.
    m_pDevice->AddRef();
}

ForwardingStateManager::~ForwardingStateManager() {
    m_pDevice->Release();
}

// Only IUnknown and ID3DXEffectStateManager are answered, and each success adds a reference that
// the caller must release.
HRESULT ForwardingStateManager::QueryInterface(REFIID riid, void** ppvObj) {
    if (!ppvObj) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_ID3DXEffectStateManager) {
        AddRef();
        *ppvObj = this;
        return S_OK;
    }
    *ppvObj = nullptr;
    return E_NOINTERFACE;
}

ULONG ForwardingStateManager::AddRef() {
    return ++m_nRefs;
}

ULONG ForwardingStateManager::Release() {
    // The count is copied before the possible delete, so the return value does not read freed
    // memory.
    ULONG refs = --m_nRefs;
    if (refs == 0) delete this;
    return refs;
}

HRESULT ForwardingStateManager::SetTransform(D3DTRANSFORMSTATETYPE State, const D3DMATRIX* pMatrix) {
    // Every set method counts the call, whether or not it reaches the device; GetFrameStats
    // reports and resets the count.
    ++m_nTotalChanges;
    return m_pDevice->SetTransform(State, pMatrix);
}

HRESULT ForwardingStateManager::SetMaterial(const D3DMATERIAL9* pMaterial) {
    ++m_nTotalChanges;
    return m_pDevice->SetMaterial(pMaterial);
}

HRESULT ForwardingStateManager::SetLight(DWORD Index, const D3DLIGHT9* pLight) {
    ++m_nTotalChanges;
    return m_pDevice->SetLight(Index, pLight);
}

HRESULT ForwardingStateManager::LightEnable(DWORD Index, BOOL Enable) {
    ++m_nTotalChanges;
    return m_pDevice->LightEnable(Index, Enable);
}

HRESULT ForwardingStateManager::SetRenderState(D3DRENDERSTATETYPE State, DWORD Value) {
    ++m_nTotalChanges;
    return m_pDevice->SetRenderState(State, Value);
}

HRESULT ForwardingStateManager::SetTexture(DWORD Stage, LPDIRECT3DBASETEXTURE9 pTexture) {
    ++m_nTotalChanges;
    return m_pDevice->SetTexture(Stage, pTexture);
}

HRESULT ForwardingStateManager::SetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type,
                                                     DWORD Value) {
    ++m_nTotalChanges;
    return m_pDevice->SetTextureStageState(Stage, Type, Value);
}

HRESULT ForwardingStateManager::SetSamplerState(DWORD Sampler, D3DSAMPLERSTATETYPE Type, DWORD Value) {
    ++m_nTotalChanges;
    return m_pDevice->SetSamplerState(Sampler, Type, Value);
}

HRESULT ForwardingStateManager::SetNPatchMode(FLOAT NumSegments) {
    ++m_nTotalChanges;
    return m_pDevice->SetNPatchMode(NumSegments);
}

HRESULT ForwardingStateManager::SetFVF(DWORD FVF) {
    ++m_nTotalChanges;
    return m_pDevice->SetFVF(FVF);
}

HRESULT ForwardingStateManager::SetVertexShader(LPDIRECT3DVERTEXSHADER9 pShader) {
    ++m_nTotalChanges;
    return m_pDevice->SetVertexShader(pShader);
}

HRESULT ForwardingStateManager::SetVertexShaderConstantF(UINT RegisterIndex, const FLOAT* pConstantData,
                                                         UINT RegisterCount) {
    ++m_nTotalChanges;
    return m_pDevice->SetVertexShaderConstantF(RegisterIndex, pConstantData, RegisterCount);
}

HRESULT ForwardingStateManager::SetVertexShaderConstantI(UINT RegisterIndex, const INT* pConstantData,
                                                         UINT RegisterCount) {
    ++m_nTotalChanges;
    return m_pDevice->SetVertexShaderConstantI(RegisterIndex, pConstantData, RegisterCount);
}

HRESULT ForwardingStateManager::SetVertexShaderConstantB(UINT RegisterIndex, const BOOL* pConstantData,
                                                         UINT RegisterCount) {
    ++m_nTotalChanges;
    return m_pDevice->SetVertexShaderConstantB(RegisterIndex, pConstantData, RegisterCount);
}

HRESULT ForwardingStateManager::SetPixelShader(LPDIRECT3DPIXELSHADER9 pShader) {
    ++m_nTotalChanges;
    return m_pDevice->SetPixelShader(pShader);
}

HRESULT ForwardingStateManager::SetPixelShaderConstantF(UINT RegisterIndex, const FLOAT* pConstantData,
                                                        UINT RegisterCount) {
    ++m_nTotalChanges;
    return m_pDevice->SetPixelShaderConstantF(RegisterIndex, pConstantData, RegisterCount);
}

HRESULT ForwardingStateManager::SetPixelShaderConstantI(UINT RegisterIndex, const INT* pConstantData,
                                                        UINT RegisterCount) {
    ++m_nTotalChanges;
    return m_pDevice->SetPixelShaderConstantI(RegisterIndex, pConstantData, RegisterCount);
}

HRESULT ForwardingStateManager::SetPixelShaderConstantB(UINT RegisterIndex, const BOOL* pConstantData,
                                                        UINT RegisterCount) {
    ++m_nTotalChanges;
    return m_pDevice->SetPixelShaderConstantB(RegisterIndex, pConstantData, RegisterCount);
}

void ForwardingStateManager::DirtyCachedValues() {
    // The forwarding manager keeps no cache, so there is nothing to reset and it only logs.
    DebugLog("DirtyCachedValues\n");
}

LPCSTR ForwardingStateManager::GetFrameStats() {
    // The text is rebuilt only when the total differs from the last one reported; otherwise the
    // previous string is returned. Example: 120 changes in two frames in a row format the text
    // once.
    if (m_nTotalChanges != m_nLastReportedTotal) {
        snprintf(m_szStats, sizeof(m_szStats), "Frame Stats:\nTotal State Changes (Per Frame): %d",
                 (int)m_nTotalChanges);
        m_szStats[sizeof(m_szStats) - 1] = '\0';
        m_nLastReportedTotal = m_nTotalChanges;
    }
    // The counter restarts on every call, so the total covers only the calls since the previous
    // GetFrameStats.
    m_nTotalChanges = 0;
    return m_szStats;
}

void ForwardingStateManager::ValidateValues() {
    DebugLog("ValidateValues\n");
}

INT ForwardingStateManager::GetUsedTextures() {
    // The forwarding manager tracks no textures, so it logs and reports 0.
    DebugLog("GetUsedTextures\n");
    return 0;
}

// ---------------------------------------------------------------------------
// FilteringStateManager

FilteringStateManager::FilteringStateManager(IDirect3DDevice9* pDevice) : ForwardingStateManager(pDevice) {
    // Within this constructor's body the virtual call resolves to
    // FilteringStateManager::DirtyCachedValues, which fills every cache before any set method
    // compares against it.
    DirtyCachedValues();
}

FilteringStateManager::~FilteringStateManager() = default;

HRESULT FilteringStateManager::SetRenderState(D3DRENDERSTATETYPE State, DWORD Value) {
    ++m_nTotalChanges;
    // States at or above kStates bypass the cache and are always forwarded. Example: two
    // SetRenderState(D3DRS_ZENABLE, TRUE) calls forward and cache the first, while the second only
    // counts as redundant and returns S_OK.
    if ((DWORD)State < kStates) {
        if (m_adwRenderStates[State] == Value) {
            ++m_nRedundantChanges;
            return S_OK;
        }
        // The cached value is updated before the device call, and the device's result is returned
        // as is.
        m_adwRenderStates[State] = Value;
    }
    return m_pDevice->SetRenderState(State, Value);
}

HRESULT FilteringStateManager::SetTexture(DWORD Stage, LPDIRECT3DBASETEXTURE9 pTexture) {
    ++m_nTotalChanges;
    if (Stage < kStages) {
        // Textures are compared by pointer only, and the cache holds no reference to them.
        if (m_apCachedTextures[Stage] == pTexture) {
            ++m_nRedundantChanges;
            return S_OK;
        }
        m_apCachedTextures[Stage] = pTexture;
    }
    return m_pDevice->SetTexture(Stage, pTexture);
}

HRESULT FilteringStateManager::SetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD Value) {
    ++m_nTotalChanges;
    // The cache is used only when both the stage and the state index are in range; any other pair
    // is forwarded uncached.
    if (Stage < kStages && (DWORD)Type < kStates) {
        DWORD& cached = m_adwTextureStageStates[Stage][Type];
        if (cached == Value) {
            ++m_nRedundantChanges;
            return S_OK;
        }
        cached = Value;
    }
    return m_pDevice->SetTextureStageState(Stage, Type, Value);
}

HRESULT FilteringStateManager::SetSamplerState(DWORD Sampler, D3DSAMPLERSTATETYPE Type, DWORD Value) {
    ++m_nTotalChanges;
    // This uses the same in-range rule as texture-stage states, with the sampler index checked
    // against kStages.
    if (Sampler < kStages && (DWORD)Type < kStates) {
        DWORD& cached = m_adwSamplerStates[Sampler][Type];
        if (cached == Value) {
            ++m_nRedundantChanges;
            return S_OK;
        }
        cached = Value;
    }
    return m_pDevice->SetSamplerState(Sampler, Type, Value);
}

HRESULT FilteringStateManager::SetVertexShader(LPDIRECT3DVERTEXSHADER9 pShader) {
    ++m_nTotalChanges;
    // A null shader is cached like any other pointer. Right after DirtyCachedValues the cache is
    // null, so SetVertexShader(nullptr) then counts as redundant and is not forwarded.
    if (m_pCachedVertexShader == pShader) {
        ++m_nRedundantChanges;
        return S_OK;
    }
    m_pCachedVertexShader = pShader;
    return m_pDevice->SetVertexShader(pShader);
}

HRESULT FilteringStateManager::SetPixelShader(LPDIRECT3DPIXELSHADER9 pShader) {
    ++m_nTotalChanges;
    if (m_pCachedPixelShader == pShader) {
        ++m_nRedundantChanges;
        return S_OK;
    }
    m_pCachedPixelShader = pShader;
    return m_pDevice->SetPixelShader(pShader);
}

void FilteringStateManager::DirtyCachedValues() {
    DebugLog("DirtyCachedValues\n");
    // Every state value resets to kUnknownStateValue, so the next set of each state reaches the
    // device. Shaders and textures reset to null instead, which means a null shader or texture set
    // right after this is filtered, including the ones ApplyDefaultDeviceState sends. Device state
    // changed outside the manager leaves the caches stale until this runs.
    m_pCachedPixelShader = nullptr;
    m_pCachedVertexShader = nullptr;
    for (DWORD& value : m_adwRenderStates)
        value = kUnknownStateValue;
    for (auto& sampler : m_adwSamplerStates)
        for (DWORD& value : sampler)
            value = kUnknownStateValue;
    for (auto& stage : m_adwTextureStageStates)
        for (DWORD& value : stage)
            value = kUnknownStateValue;
    for (auto*& texture : m_apCachedTextures)
        texture = nullptr;
}

LPCSTR FilteringStateManager::GetFrameStats() {
    // Like the base version, but the text is rebuilt when either count changes, and both counts
    // are reset on every call.
    if (m_nTotalChanges != m_nLastReportedTotal || m_nRedundantChanges != m_nLastReportedRedundant) {
        snprintf(m_szStats, sizeof(m_szStats),
                 "Frame Stats:\nTotal State Changes (Per Frame): %d\nRedundants Filtered (Per Frame): %d",
                 (int)m_nTotalChanges, (int)m_nRedundantChanges);
        m_szStats[sizeof(m_szStats) - 1] = '\0';
        m_nLastReportedTotal = m_nTotalChanges;
        m_nLastReportedRedundant = m_nRedundantChanges;
    }
    m_nTotalChanges = 0;
    m_nRedundantChanges = 0;
    return m_szStats;
}

void FilteringStateManager::ValidateValues() {
    // Values are printed as the 32-bit signed numbers they are on the device.
    auto asLong = [](DWORD v) { return (long)(LONG)v; };
    DebugLog("ValidateValues - begin -----------------------\n");
    // The check covers fixed ranges: 256 render states, 16 samplers of 32 states and 8 stages of
    // 64 states. Entries still at kUnknownStateValue are skipped, since the manager never set
    // them.
    for (DWORD state = 0; state < 256; ++state) {
        DWORD cached = m_adwRenderStates[state];
        if (cached == kUnknownStateValue) continue;
        DWORD current = 0;
        // A failed read counts as 0, so it is reported as a mismatch unless the cached value is
        // also 0.
        if (FAILED(m_pDevice->GetRenderState((D3DRENDERSTATETYPE)state, &current))) current = 0;
        if (current != cached)
            DebugLog("(invalid filtered value) SetRenderState: state: %li  value: %li (%li)\n", (long)state,
                     asLong(cached), asLong(current));
    }
    for (DWORD sampler = 0; sampler < 16; ++sampler)
        for (DWORD state = 0; state < 32; ++state) {
            DWORD cached = m_adwSamplerStates[sampler][state];
            if (cached == kUnknownStateValue) continue;
            DWORD current = 0;
            if (FAILED(m_pDevice->GetSamplerState(sampler, (D3DSAMPLERSTATETYPE)state, &current)))
                current = 0;
            if (current != cached)
                DebugLog(
                    "(invalid filtered value) SetSamplerState: stage: %li state: %li  value: %li (%li)\n",
                    (long)sampler, (long)state, asLong(cached), asLong(current));
        }
    for (DWORD stage = 0; stage < 8; ++stage)
        for (DWORD state = 0; state < 64; ++state) {
            DWORD cached = m_adwTextureStageStates[stage][state];
            if (cached == kUnknownStateValue) continue;
            DWORD current = 0;
            if (FAILED(m_pDevice->GetTextureStageState(stage, (D3DTEXTURESTAGESTATETYPE)state, &current)))
                current = 0;
            if (current != cached)
                DebugLog("(invalid filtered value) SetTextureStageState: stage: %li state: %li  value: %li "
                         "(%li)\n",
                         (long)stage, (long)state, asLong(cached), asLong(current));
        }
    DebugLog("ValidateValues - end -----------------------\n");
}

INT FilteringStateManager::GetUsedTextures() {
    // Unlike the base class, this reports 0 without logging.
    return 0;
}

// ---------------------------------------------------------------------------

StateManagerBase* CreateStateManager(IDirect3DDevice9* pDevice) {
    // A null device returns null here, since the constructor would AddRef through it. The nothrow
    // new likewise yields null when allocation fails, and the caller gives the manager up through
    // Release.
    if (!pDevice) return nullptr;
    StateManagerBase* manager = new (std::nothrow) FilteringStateManager(pDevice);
    if (manager) DebugLog("State Manager success\n");
    return manager;
}

namespace {

// Float-valued states such as fog and point sizes take the float's bit pattern in a DWORD. memcpy
// copies those bits without converting the value.
DWORD FloatBits(float f) {
    DWORD bits;
    memcpy(&bits, &f, sizeof(bits));
    return bits;
}

struct RenderStateDefault {
    D3DRENDERSTATETYPE state;
    DWORD value;
};

// The program's default render states, in ascending state order.
const RenderStateDefault kDefaultRenderStates[] = {
    {D3DRS_ZENABLE, D3DZB_TRUE},
    {D3DRS_FILLMODE, D3DFILL_SOLID},
    {D3DRS_SHADEMODE, D3DSHADE_GOURAUD},
    {D3DRS_ZWRITEENABLE, TRUE},
    {D3DRS_ALPHATESTENABLE, FALSE},
    {D3DRS_LASTPIXEL, TRUE},
    {D3DRS_SRCBLEND, D3DBLEND_ONE},
    {D3DRS_DESTBLEND, D3DBLEND_ZERO},
    {D3DRS_CULLMODE, D3DCULL_CCW},
    {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
    {D3DRS_ALPHAREF, 0},
    {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS},
    {D3DRS_DITHERENABLE, FALSE},
    {D3DRS_ALPHABLENDENABLE, FALSE},
    {D3DRS_FOGENABLE, FALSE},
    {D3DRS_SPECULARENABLE, FALSE},
    {D3DRS_FOGCOLOR, 0x00FFFFFF},
    {D3DRS_FOGTABLEMODE, D3DFOG_NONE},
    {D3DRS_FOGSTART, FloatBits(0.0f)},
    {D3DRS_FOGEND, FloatBits(1.0f)},
    {D3DRS_FOGDENSITY, FloatBits(1.0f)},
    {D3DRS_RANGEFOGENABLE, FALSE},
    {D3DRS_STENCILENABLE, FALSE},
    {D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP},
    {D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP},
    {D3DRS_STENCILPASS, D3DSTENCILOP_KEEP},
    {D3DRS_STENCILFUNC, D3DCMP_ALWAYS},
    {D3DRS_STENCILREF, 0},
    {D3DRS_STENCILMASK, 0xFFFFFFFF},
    {D3DRS_STENCILWRITEMASK, 0xFFFFFFFF},
    {D3DRS_TEXTUREFACTOR, 0xFFFFFFFF},
    {D3DRS_WRAP0, 0},
    {D3DRS_WRAP1, 0},
    {D3DRS_WRAP2, 0},
    {D3DRS_WRAP3, 0},
    {D3DRS_WRAP4, 0},
    {D3DRS_WRAP5, 0},
    {D3DRS_WRAP6, 0},
    {D3DRS_WRAP7, 0},
    {D3DRS_CLIPPING, TRUE},
    {D3DRS_LIGHTING, FALSE},
    {D3DRS_AMBIENT, 0},
    {D3DRS_FOGVERTEXMODE, D3DFOG_NONE},
    {D3DRS_COLORVERTEX, TRUE},
    {D3DRS_LOCALVIEWER, TRUE},
    {D3DRS_NORMALIZENORMALS, FALSE},
    {D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1},
    {D3DRS_SPECULARMATERIALSOURCE, D3DMCS_COLOR2},
    {D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL},
    {D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_MATERIAL},
    {D3DRS_VERTEXBLEND, D3DVBF_DISABLE},
    {D3DRS_CLIPPLANEENABLE, 0},
    {D3DRS_POINTSIZE, FloatBits(1.0f)},
    {D3DRS_POINTSIZE_MIN, FloatBits(1.0f)},
    {D3DRS_POINTSPRITEENABLE, FALSE},
    {D3DRS_POINTSCALEENABLE, FALSE},
    {D3DRS_POINTSCALE_A, FloatBits(1.0f)},
    {D3DRS_POINTSCALE_B, FloatBits(0.0f)},
    {D3DRS_POINTSCALE_C, FloatBits(0.0f)},
    {D3DRS_MULTISAMPLEANTIALIAS, TRUE},
    {D3DRS_MULTISAMPLEMASK, 0xFFFFFFFF},
    {D3DRS_PATCHEDGESTYLE, D3DPATCHEDGE_DISCRETE},
    {D3DRS_DEBUGMONITORTOKEN, D3DDMT_DISABLE},
    {D3DRS_POINTSIZE_MAX, FloatBits(64.0f)},
    {D3DRS_INDEXEDVERTEXBLENDENABLE, FALSE},
    {D3DRS_COLORWRITEENABLE, 0x0F},
    {D3DRS_TWEENFACTOR, FloatBits(0.0f)},
    {D3DRS_BLENDOP, D3DBLENDOP_ADD},
    {D3DRS_POSITIONDEGREE, D3DDEGREE_CUBIC},
    {D3DRS_NORMALDEGREE, D3DDEGREE_LINEAR},
    {D3DRS_SCISSORTESTENABLE, FALSE},
    {D3DRS_SLOPESCALEDEPTHBIAS, 0},
    {D3DRS_ANTIALIASEDLINEENABLE, FALSE},
    {D3DRS_MINTESSELLATIONLEVEL, FloatBits(1.0f)},
    {D3DRS_MAXTESSELLATIONLEVEL, FloatBits(1.0f)},
    {D3DRS_ADAPTIVETESS_X, FloatBits(0.0f)},
    {D3DRS_ADAPTIVETESS_Y, FloatBits(0.0f)},
    {D3DRS_ADAPTIVETESS_Z, FloatBits(1.0f)},
    {D3DRS_ADAPTIVETESS_W, FloatBits(0.0f)},
    {D3DRS_ENABLEADAPTIVETESSELLATION, FALSE},
    {D3DRS_TWOSIDEDSTENCILMODE, FALSE},
    {D3DRS_CCW_STENCILFAIL, D3DSTENCILOP_KEEP},
    {D3DRS_CCW_STENCILZFAIL, D3DSTENCILOP_KEEP},
    {D3DRS_CCW_STENCILPASS, D3DSTENCILOP_KEEP},
    {D3DRS_CCW_STENCILFUNC, D3DCMP_ALWAYS},
    {D3DRS_COLORWRITEENABLE1, 0x0F},
    {D3DRS_COLORWRITEENABLE2, 0x0F},
    {D3DRS_COLORWRITEENABLE3, 0x0F},
    {D3DRS_BLENDFACTOR, 0xFFFFFFFF},
    {D3DRS_SRGBWRITEENABLE, 0},
    {D3DRS_DEPTHBIAS, FloatBits(0.0f)},
    {D3DRS_WRAP8, 0},
    {D3DRS_WRAP9, 0},
    {D3DRS_WRAP10, 0},
    {D3DRS_WRAP11, 0},
    {D3DRS_WRAP12, 0},
    {D3DRS_WRAP13, 0},
    {D3DRS_WRAP14, 0},
    {D3DRS_WRAP15, 0},
    {D3DRS_SEPARATEALPHABLENDENABLE, FALSE},
    {D3DRS_SRCBLENDALPHA, D3DBLEND_ONE},
    {D3DRS_DESTBLENDALPHA, D3DBLEND_ZERO},
    {D3DRS_BLENDOPALPHA, D3DBLENDOP_ADD},
};

} // namespace

// The steps run in order: both shaders are cleared, every table render state is set, the textures
// of 8 stages are cleared, 13 states are set on each of 16 samplers and 18 states on each of 8
// stages, and the result is then validated. Individual set results are ignored, so any non-null
// manager gets S_OK; a null one gets E_FAIL.
HRESULT ApplyDefaultDeviceState(StateManagerBase* sm) {
    if (!sm) return E_FAIL;
    sm->SetVertexShader(nullptr);
    sm->SetPixelShader(nullptr);
    for (const RenderStateDefault& rs : kDefaultRenderStates)
        sm->SetRenderState(rs.state, rs.value);
    for (DWORD stage = 0; stage < 8; ++stage)
        sm->SetTexture(stage, nullptr);
    for (DWORD sampler = 0; sampler < 16; ++sampler) {
        sm->SetSamplerState(sampler, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
        sm->SetSamplerState(sampler, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
        sm->SetSamplerState(sampler, D3DSAMP_ADDRESSW, D3DTADDRESS_WRAP);
        sm->SetSamplerState(sampler, D3DSAMP_BORDERCOLOR, 0);
        sm->SetSamplerState(sampler, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
        sm->SetSamplerState(sampler, D3DSAMP_MINFILTER, D3DTEXF_POINT);
        sm->SetSamplerState(sampler, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
        sm->SetSamplerState(sampler, D3DSAMP_MIPMAPLODBIAS, FloatBits(0.0f));
        sm->SetSamplerState(sampler, D3DSAMP_MAXMIPLEVEL, 0);
        sm->SetSamplerState(sampler, D3DSAMP_MAXANISOTROPY, 1);
        sm->SetSamplerState(sampler, D3DSAMP_SRGBTEXTURE, 0);
        sm->SetSamplerState(sampler, D3DSAMP_ELEMENTINDEX, 0);
        sm->SetSamplerState(sampler, D3DSAMP_DMAPOFFSET, 256);
    }
    for (DWORD stage = 0; stage < 8; ++stage) {
        // Stage 0 modulates the texture with the current colour and takes its alpha from the
        // texture; every later stage is disabled, which ends the cascade after stage 0.
        sm->SetTextureStageState(stage, D3DTSS_COLOROP, stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE);
        sm->SetTextureStageState(stage, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        sm->SetTextureStageState(stage, D3DTSS_COLORARG2, D3DTA_CURRENT);
        sm->SetTextureStageState(stage, D3DTSS_ALPHAOP, stage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE);
        sm->SetTextureStageState(stage, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        sm->SetTextureStageState(stage, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
        sm->SetTextureStageState(stage, D3DTSS_BUMPENVMAT00, FloatBits(0.0f));
        sm->SetTextureStageState(stage, D3DTSS_BUMPENVMAT01, FloatBits(0.0f));
        sm->SetTextureStageState(stage, D3DTSS_BUMPENVMAT10, FloatBits(0.0f));
        sm->SetTextureStageState(stage, D3DTSS_BUMPENVMAT11, FloatBits(0.0f));
        // Each stage reads the texture coordinate set whose index matches the stage number.
        sm->SetTextureStageState(stage, D3DTSS_TEXCOORDINDEX, stage);
        sm->SetTextureStageState(stage, D3DTSS_BUMPENVLSCALE, FloatBits(0.0f));
        sm->SetTextureStageState(stage, D3DTSS_BUMPENVLOFFSET, FloatBits(0.0f));
        sm->SetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
        sm->SetTextureStageState(stage, D3DTSS_COLORARG0, D3DTA_CURRENT);
        sm->SetTextureStageState(stage, D3DTSS_ALPHAARG0, D3DTA_CURRENT);
        sm->SetTextureStageState(stage, D3DTSS_RESULTARG, D3DTA_CURRENT);
        sm->SetTextureStageState(stage, D3DTSS_CONSTANT, 0xFFFFFFFF);
    }
    // Through a FilteringStateManager this logs every cached state that the device reports
    // differently; the forwarding manager only logs its name.
    sm->ValidateValues();
    return S_OK;
}
