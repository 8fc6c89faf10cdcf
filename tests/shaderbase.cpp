/*
 * Base of the shader tests: it decides whether a test runs on the device, picks one compiled
 * effect variant by code, and supplies shared steps that concrete tests chain. CheckRequirements
 * raises feature bits from the device's shader profiles, compares them with m_Required, and sets
 * m_bSupported, which the shared steps check. BeginInit then compiles the effects and FinishInit
 * selects code 1. SelectProfile makes one slot of m_apEffects current as m_pEffect and calls the
 * test's GetHandles, which looks up parameter handles through GetCommonHandles. The Set* binders,
 * SetCommonMatrices and RenderMesh all work on whichever effect is current.
 */
#include "shaderbase.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <typeinfo>

#include "archive.h"
#include "archive_password.h"
#include "archive_problem.h"
#include "debug_log.h"

// A code's position in this table is its effect slot, and the same position in the next table
// gives the variant's profile. For example, code 127 is slot 2 with ps_2_b, and code 3 is slot 4
// with ps_2_0. The codes are distinct, so a lookup finds at most one slot.
const DWORD kEffectTableCodes[kEffectVariantCount] = {1, 15, 127, 1023, 3, 2047, 31, 255, 7, 4095, 63, 511};
const char* const kEffectTableProfiles[kEffectVariantCount] = {"ps_2_0", "ps_2_a", "ps_2_b", "ps_3_0",
                                                               "ps_2_0", "ps_3_0", "ps_2_a", "ps_2_b",
                                                               "ps_2_0", "ps_3_0", "ps_2_a", "ps_2_b"};

// This is a linear search. A code missing from the table, such as 0 or 2, returns -1.
int EffectTableIndex(DWORD code) {
    for (int i = 0; i < kEffectVariantCount; ++i)
        if (kEffectTableCodes[i] == code) return i;
    return -1;
}

namespace {

// A null on either side counts as no match, so a device with no reported profile matches nothing.
bool Is(const char* a, const char* b) {
    return a && b && strcmp(a, b) == 0;
}

// The device's best pixel-shader profile and its ps_2_0 instruction slots.
struct PixelProfile {
    const char* name = nullptr;
    DWORD slots = 0;
};

PixelProfile QueryPixelProfile(IDirect3DDevice9* device) {
    PixelProfile p;
    D3DCAPS9 caps;
    // slots stays 0 when GetDeviceCaps fails, so such a device never qualifies through the
    // 512-slot rule.
    if (SUCCEEDED(device->GetDeviceCaps(&caps))) p.slots = DWORD(caps.PS20Caps.NumInstructionSlots);
    p.name = D3DXGetPixelShaderProfile(device);
    return p;
}

// A ps_2_0 device with 512 or more instruction slots runs ps_2_b code.
bool RunsPs2b(const PixelProfile& p) {
    return Is(p.name, "ps_2_b") || (Is(p.name, "ps_2_0") && p.slots >= 512);
}

// Backing store for GetProfileName's result. Eight bytes hold the longest name, seven characters
// including the terminator, and each call overwrites the previous string.
char g_szReportedProfile[8];

} // namespace

// Default requirements are DXT1 textures and 2.0 pixel and vertex shaders. Derived tests change
// them before requirements are checked.
shaderbase::shaderbase(FeatureSet features) : m_Features(features) {
    m_Required.Txt_DXT1 = 1;
    m_Required.PS_20 = 1;
    m_Required.VS_20 = 1;
    m_vLightDir = D3DXVECTOR4(-0.86175f, -0.16353f, 0.48026f, 0.0f);
}

shaderbase::~shaderbase() {}

// Default hooks: each one does nothing and succeeds, so a test overrides only the steps it uses.
// ReservedB reports 1 and MeasurePrecision reports 0.0.
bool shaderbase::SetMatricesEx(IDirect3DDevice9*, D3DXMATRIX, D3DXMATRIX, D3DXMATRIX, D3DXMATRIX, D3DXMATRIX,
                               D3DXMATRIX, D3DXVECTOR3) {
    return true;
}
bool shaderbase::InitHighPriority(IDirect3DDevice9*, ID3DXEffectStateManager*, UINT, UINT, shaderbase*) {
    return true;
}
bool shaderbase::AcquireSurfaces(shaderbase*) {
    return true;
}
void shaderbase::ReservedA(DWORD) {}
void shaderbase::ToggleMode() {}
int shaderbase::ReservedB() {
    return 1;
}
bool shaderbase::Downsample(IDirect3DDevice9*) {
    return true;
}
bool shaderbase::AfterScene(IDirect3DDevice9*) {
    return true;
}
bool shaderbase::BeginShadowPass(IDirect3DDevice9*) {
    return true;
}
bool shaderbase::EndShadowPass(IDirect3DDevice9*) {
    return true;
}
bool shaderbase::BeforeScene(IDirect3DDevice9*) {
    return true;
}
bool shaderbase::BeforeSecondScene(IDirect3DDevice9*) {
    return true;
}
bool shaderbase::AfterFirstScene(IDirect3DDevice9*) {
    return true;
}
bool shaderbase::FilterPass2(IDirect3DDevice9*) {
    return true;
}
bool shaderbase::FilterPass1(IDirect3DDevice9*) {
    return true;
}
bool shaderbase::FinalPass(IDirect3DDevice9*) {
    return true;
}
void shaderbase::RunPrecisionTests(DWORD, DWORD) {}
float shaderbase::MeasurePrecision(DWORD, DWORD, DWORD, DWORD, DWORD, DWORD) {
    return 0.0f;
}

// Device profiles can only add PS_2X and VS_2X to m_Features, never remove them. The check then
// fails on the first feature marked required (value 1) that the set lacks; without a device, only
// the stored features are compared. For example, a test requiring PS_2X on a ps_2_0 device with
// 256 slots is unsupported, while the same device with 512 slots passes.
bool shaderbase::CheckRequirements(IDirect3DDevice9* device) {
    if (device) {
        if (RunsPs2b(QueryPixelProfile(device)) || Is(D3DXGetPixelShaderProfile(device), "ps_2_a") ||
            Is(D3DXGetPixelShaderProfile(device), "ps_3_0"))
            m_Features.PS_2X = 1;
        const char* vs = D3DXGetVertexShaderProfile(device);
        if (Is(vs, "vs_2_a") || Is(vs, "vs_3_0")) m_Features.VS_2X = 1;
    }
    for (int i = 0; i < FeatureSet::kCount; ++i) {
        if (m_Required[i] == 1 && m_Features[i] == 0) {
            m_bSupported = false;
            return false;
        }
    }
    m_bSupported = true;
    return true;
}

// The cached bindings are cleared first because they describe the previous effect, so the next
// Set* call binds again even for the same texture. An unknown code still stores m_dwProfile but
// keeps the current effect, profile name and handles.
void shaderbase::SelectProfile(DWORD code) {
    m_pBoundEnvironmentMap = nullptr;
    m_pBoundDiffuseEnvironmentMap = nullptr;
    m_pBoundBaseMap = nullptr;
    m_pBoundNormalMap = nullptr;
    m_pBoundNoiseVolumeMap = nullptr;
    m_pBoundRenderTargetFull = nullptr;
    m_dwProfile = code;
    const int index = EffectTableIndex(code);
    if (index < 0) return;
    m_pEffect = m_apEffects[index];
    strcpy(m_szProfile, kEffectTableProfiles[index]);
    GetHandles();
}

HRESULT shaderbase::CheckProfile(DWORD code, IDirect3DDevice9* device) {
    if (!device) return E_FAIL;
    const PixelProfile p = QueryPixelProfile(device);
    const bool ps2a = Is(p.name, "ps_2_a"), ps30 = Is(p.name, "ps_3_0");
    bool ok = false;
    // The cases follow the profile table: 1, 3 and 7 are ps_2_0 variants, accepted on all four
    // profiles; 15, 31 and 63 are ps_2_a variants, accepted on ps_2_a or ps_3_0 but not ps_2_b.
    // 127, 255 and 511 are ps_2_b variants; 1023, 2047 and 4095 are ps_3_0 only. Any other code
    // fails.
    switch (code) {
    case 1:
    case 3:
    case 7:
        ok = Is(p.name, "ps_2_0") || Is(p.name, "ps_2_b") || ps2a || ps30;
        break;
    case 15:
    case 31:
    case 63:
        ok = ps2a || ps30;
        break;
    case 127:
    case 255:
    case 511:
        ok = RunsPs2b(p) || ps2a || ps30;
        break;
    case 1023:
    case 2047:
    case 4095:
        ok = ps30;
        break;
    default:
        break;
    }
    return ok ? S_OK : E_FAIL;
}

bool shaderbase::IsProfileSupported(IDirect3DDevice9* device) {
    // Checks the stored variant code, so an unsupported test or an unknown code reports false.
    return m_bSupported && device && CheckProfile(m_dwProfile, device) == S_OK;
}

// Reports the profile a ps_2_0 variant will actually run as on this device, unless PS_30 is
// required or PS_2X is not. Traces: own ps_2_0 on a ps_2_a device gives ps_2_a; on a ps_2_0 device
// with 512 slots the result is ps_2_b whatever the own profile is; own ps_2_b stays ps_2_b. The
// early returns hand back m_szProfile itself, and the later path returns the shared buffer.
const char* shaderbase::GetProfileName(IDirect3DDevice9* device) {
    if (m_Required.PS_30) return "ps_3_0";
    if (!m_Required.PS_2X || !device) return m_szProfile;
    const PixelProfile p = QueryPixelProfile(device);
    const bool own20 = Is(m_szProfile, "ps_2_0");
    const char* name = m_szProfile;
    if ((own20 && Is(p.name, "ps_2_b")) || (Is(p.name, "ps_2_0") && p.slots >= 512))
        name = "ps_2_b";
    else if (Is(m_szProfile, "ps_2_b"))
        name = "ps_2_b";
    else if (own20 && Is(p.name, "ps_2_a"))
        name = "ps_2_a";
    else if (Is(m_szProfile, "ps_2_a"))
        name = "ps_2_a";
    else if (own20 && Is(p.name, "ps_3_0"))
        name = "ps_3_0";
    else if (Is(m_szProfile, "ps_3_0"))
        name = "ps_3_0";
    snprintf(g_szReportedProfile, sizeof(g_szReportedProfile), "%s", name);
    return g_szReportedProfile;
}

void shaderbase::GetCommonHandles() {
    // A parameter the current effect lacks gives a null handle. BindCached and SetCommonMatrices
    // skip null handles, so an effect may declare only the parameters it uses.
    if (!m_pEffect) return;
    m_hRenderTargetFull = m_pEffect->GetParameterByName(nullptr, "tcRenderTargetFull");
    m_hNormalMap = m_pEffect->GetParameterByName(nullptr, "tNormalMap");
    m_hNoiseVolumeMap = m_pEffect->GetParameterByName(nullptr, "tNoiseVolumeMap");
    m_hBaseMap = m_pEffect->GetParameterByName(nullptr, "tBaseMap");
    m_hLightVector = m_pEffect->GetParameterByName(nullptr, "LightVector");
    m_hEyeVector = m_pEffect->GetParameterByName(nullptr, "EyeVector");
    m_hWorldViewProj = m_pEffect->GetParameterByName(nullptr, "matWorldViewProj");
    m_hWorld = m_pEffect->GetParameterByName(nullptr, "matWorld");
    m_hWorldIT = m_pEffect->GetParameterByName(nullptr, "matWorldIT");
    m_hEnvironmentMap = m_pEffect->GetParameterByName(nullptr, "tEnvironmentMap");
    m_hDiffuseEnvironmentMap = m_pEffect->GetParameterByName(nullptr, "tDiffuseEnvironmentMap");
}

void shaderbase::ReleaseEffects() {
    // Releases the quad declaration as well. m_pEffect points into m_apEffects, so it is cleared
    // rather than released after the slots are emptied.
    SafeRelease(m_pQuadDecl);
    for (ID3DXEffect*& e : m_apEffects)
        SafeRelease(e);
    m_pEffect = nullptr;
}

void shaderbase::AttachStateManager() {
    // Applies to every compiled slot, not only the current one, so switching variants keeps the
    // same state manager.
    for (ID3DXEffect* e : m_apEffects)
        if (e) e->SetStateManager(m_pStateMgr);
}

bool shaderbase::BindCached(D3DXHANDLE handle, IDirect3DBaseTexture9* texture,
                            IDirect3DBaseTexture9** cache) {
    // Binds only when the handle exists and the texture differs from the cached one. The cache is
    // updated even when no effect is current. The return value tells whether a new binding was
    // recorded, which SetSharedRenderTarget relies on.
    if (!handle || texture == *cache) return false;
    *cache = texture;
    if (m_pEffect) m_pEffect->SetTexture(handle, texture);
    return true;
}

void shaderbase::SetBaseMap(IDirect3DTexture9* texture) {
    BindCached(m_hBaseMap, texture, &m_pBoundBaseMap);
}
void shaderbase::SetNormalMap(IDirect3DTexture9* texture) {
    BindCached(m_hNormalMap, texture, &m_pBoundNormalMap);
}
void shaderbase::SetNoiseVolumeMap(IDirect3DVolumeTexture9* texture) {
    BindCached(m_hNoiseVolumeMap, texture, &m_pBoundNoiseVolumeMap);
}
void shaderbase::SetEnvironmentMaps(IDirect3DCubeTexture9* environment,
                                    IDirect3DCubeTexture9* diffuseEnvironment) {
    BindCached(m_hEnvironmentMap, environment, &m_pBoundEnvironmentMap);
    BindCached(m_hDiffuseEnvironmentMap, diffuseEnvironment, &m_pBoundDiffuseEnvironmentMap);
}
void shaderbase::SetSharedRenderTarget(IDirect3DTexture9* texture, IDirect3DSurface9* surface) {
    // The shared target pointers change only when the binding changed. A call with the texture
    // already bound, or on an effect without tcRenderTargetFull, leaves them as they were.
    if (BindCached(m_hRenderTargetFull, texture, &m_pBoundRenderTargetFull)) {
        m_pSharedRTTexture = texture;
        m_pSharedRTSurface = surface;
    }
}
void shaderbase::SetSharedDepthBuffer(IDirect3DSurface9* surface) {
    // Bypasses the cache: the surface is only stored, and no effect parameter is set here.
    m_pSharedDepth = surface;
    m_pBoundDepthBuffer = surface;
}
void shaderbase::SetLightDirection(const D3DXVECTOR3& d) {
    // w is 0, marking a direction. SetCommonMatrices negates it before sending it to the effect.
    m_vLightDir = D3DXVECTOR4(d.x, d.y, d.z, 0.0f);
}

// ---- Shared steps of the concrete tests ----

const char* shaderbase::LogName() const {
    // thread_local keeps the returned pointer valid until the next call on the same thread. The
    // dynamic type is demangled, falling back to the raw typeid name if that fails, giving results
    // such as "class phong *".
    thread_local std::string name;
    int status = 0;
    char* plain = abi::__cxa_demangle(typeid(*this).name(), nullptr, nullptr, &status);
    name = std::string("class ") + (status == 0 && plain ? plain : typeid(*this).name()) + " *";
    // __cxa_demangle allocates with malloc when given no buffer, so the result must be freed. free
    // on null does nothing.
    free(plain);
    return name.c_str();
}

bool shaderbase::BeginInit(IDirect3DDevice9* device, ID3DXEffectStateManager* stateMgr, const char* fileName,
                           bool* pSupported) {
    *pSupported = CheckRequirements(device);
    // When a required feature is missing, this returns true with *pSupported false, so the caller
    // can skip the test without failing. Otherwise the result is whether the effects built.
    if (!*pSupported) return true;
    m_pStateMgr = stateMgr;
    DebugLog("%s shader init start!\n", LogName());
    return BuildEffects(device, fileName);
}

bool shaderbase::FinishInit() {
    // Code 1 is table slot 0, a ps_2_0 variant. SelectProfile also calls GetHandles, so handles
    // exist only from this point on.
    SelectProfile(1);
    DebugLog("%s shader init complete!\n", LogName());
    return true;
}

bool shaderbase::SetCommonMatrices(const D3DXMATRIX& world, const D3DXMATRIX& view, const D3DXMATRIX& proj,
                                   const D3DXVECTOR3& eye, bool normaliseLight) {
    // Returns true even when the test is unsupported or no effect is current, in which case
    // nothing is set.
    if (!m_bSupported || !m_pEffect) return true;
    D3DXVECTOR3 l(m_vLightDir.x, m_vLightDir.y, m_vLightDir.z);
    if (normaliseLight) D3DXVec3Normalize(&l, &l);
    // The light is sent negated with w = 0, and the eye is sent as a point with w = 1. With the
    // default direction (-0.86175, -0.16353, 0.48026) the effect receives (0.86175, 0.16353,
    // -0.48026, 0).
    const D3DXVECTOR4 light(-l.x, -l.y, -l.z, 0.0f);
    const D3DXVECTOR4 eye4(eye.x, eye.y, eye.z, 1.0f);
    // D3DX uses row vectors, so world is applied first, then view, then projection.
    D3DXMATRIX wvp = world * view * proj;
    D3DXMATRIX worldIT;
    // The inverse transpose of world is the matrix that transforms normals.
    D3DXMatrixInverse(&worldIT, nullptr, &world);
    D3DXMatrixTranspose(&worldIT, &worldIT);
    if (m_hLightVector) m_pEffect->SetVector(m_hLightVector, &light);
    if (m_hEyeVector) m_pEffect->SetVector(m_hEyeVector, &eye4);
    if (m_hWorldViewProj) m_pEffect->SetMatrix(m_hWorldViewProj, &wvp);
    if (m_hWorld) m_pEffect->SetMatrix(m_hWorld, &world);
    if (m_hWorldIT) m_pEffect->SetMatrix(m_hWorldIT, &worldIT);
    return true;
}

void shaderbase::RenderMesh(D3DXHANDLE technique, ID3DXMesh* mesh) {
    if (!m_bSupported || !m_pEffect) return;
    // The technique is set before the mesh check, so a null mesh still changes it.
    m_pEffect->SetTechnique(technique);
    if (!mesh) return;
    DWORD subsets = 0;
    // Passing a null table asks only for the subset count.
    mesh->GetAttributeTable(nullptr, &subsets);
    UINT passes = 0;
    if (FAILED(m_pEffect->Begin(&passes, D3DXFX_DONOTSAVESTATE | D3DXFX_DONOTSAVESHADERSTATE |
                                             D3DXFX_DONOTSAVESAMPLERSTATE)))
        return;
    // Every subset is drawn in every pass. A pass that fails to begin is skipped, and a failed
    // Begin draws nothing.
    for (UINT p = 0; p < passes; ++p) {
        if (FAILED(m_pEffect->BeginPass(p))) continue;
        for (DWORD s = 0; s < subsets; ++s)
            mesh->DrawSubset(s);
        m_pEffect->EndPass();
    }
    m_pEffect->End();
}

bool shaderbase::LoadArchiveTexture(const char* entry, IDirect3DTexture9** ppTexture,
                                    IDirect3DDevice9* device, UINT height, UINT mipLevels, DWORD usage,
                                    D3DFORMAT format) {
    BYTE* data = nullptr;
    DWORD size = 0;
    // Reads the entry from the data archive. On a failed read, m_hrLast is E_FAIL and *ppTexture
    // is left untouched.
    if (!LoadFromArchive(&data, &size, entry, kDataArchive, ArchivePassword())) {
        DebugLog("Could not read %s from the data archive\n", entry);
        m_hrLast = E_FAIL;
        return false;
    }
    // The width is always chosen by D3DX; height, mip levels, usage and format come from the
    // caller, and the texture goes into the default pool.
    m_hrLast = D3DXCreateTextureFromFileInMemoryEx(device, data, size, D3DX_DEFAULT, height, mipLevels, usage,
                                                   format, D3DPOOL_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                                   nullptr, nullptr, ppTexture);
    // The archive bytes are freed whether the texture build succeeded or failed.
    free(data);
    if (FAILED(m_hrLast)) {
        DebugLog("Could not build the texture %s\n", entry);
        // A failed build reports the entry as unreadable and sets *ppTexture to null.
        NoteArchiveEntryProblem(entry, "not a readable texture");
        *ppTexture = nullptr;
        return false;
    }
    return true;
}

void shaderbase::BindTexture(const char* name, IDirect3DBaseTexture9* texture) {
    if (m_pEffect) m_pEffect->SetTexture(name, texture);
}

const char* shaderbase::ReadDescription(const char* key) {
    // m_pszDesc keeps the last string read. A missing effect or key returns an empty string and
    // leaves it unchanged.
    if (!m_pEffect) return "";
    LPCSTR text = nullptr;
    if (FAILED(m_pEffect->GetString(key, &text)) || !text) return "";
    m_pszDesc = text;
    return m_pszDesc;
}

D3DXHANDLE shaderbase::FindTechnique(const char* name) const {
    return m_pEffect ? m_pEffect->GetTechniqueByName(name) : nullptr;
}
