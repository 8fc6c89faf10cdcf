/*
 * Creates and initialises the shader tests in two stages over slots owned by the application. Mode
 * tests (shadow map, HDR, NPR, sky) come first, each with an optional partner test read from
 * another slot, then the nineteen registered tests in benchmark order. The high-priority stage
 * fills any empty slot that has a factory and runs InitHighPriority. The low-priority stage later
 * runs AcquireSurfaces then Init over the same tests, reading the test count the first stage
 * wrote. Any failure stops either stage at once with E_FAIL.
 */
#include "test_registry.h"

#include <new>

#include "anisotropic.h"
#include "ashikhmin.h"
#include "bumpselfshadow.h"
#include "carshader.h"
#include "debug_log.h"
#include "diffuse.h"
#include "envmap.h"
#include "fresnel.h"
#include "fur.h"
#include "hdr.h"
#include "npr.h"
#include "phong.h"
#include "precision.h"
#include "refraction.h"
#include "shadowmap.h"
#include "stone.h"
#include "tiles.h"
#include "wood.h"

namespace {

using TestFactory = shaderbase* (*)(const FeatureSet&);

// Uses nothrow new, so a failed allocation yields null, which HighPriority turns into a failure
// instead of an exception.
template <class T> shaderbase* Make(const FeatureSet& features) {
    return new (std::nothrow) T(features);
}

struct RegisteredTest {
    const char* name;
    TestFactory create; // null: the class joins the list with its own test family
};

// The benchmark order.
const RegisteredTest kRegisteredTests[kRegisteredTestCount] = {
    {"precision", Make<precision>},
    {"diffuse", Make<diffuse>},
    {"phong", Make<phong>},
    {"phongpoint", Make<phongpoint>},
    {"phongspot", Make<phongspot>},
    {"anisotropic", Make<anisotropic>},
    {"fresnel", Make<fresnel>},
    {"carshader", Make<carshader>},
    {"envmap", Make<envmap>},
    {"envbumpmap", Make<envbumpmap>},
    {"bump", Make<bump>},
    {"bumpselfshadow", Make<bumpselfshadow>},
    {"stone", Make<stone>},
    {"wood", Make<wood>},
    {"tiles", Make<tiles>},
    {"refraction", Make<refraction>},
    {"ashikhmin", Make<ashikhmin>},
    {"fur", Make<fur>},
    {"combination", Make<combination>},
};

// The mode members, in initialisation order, with their partners.
struct ModeMember {
    // Address of the application's slot for this mode test; null when the slot is absent and the
    // mode is skipped.
    shaderbase** member;
    // Slot of the test passed as partner to both stages; null means no partner.
    shaderbase** partner;
    TestFactory create; // null: the mode test joins with its own test family
};

// Order: shadowmap, shadowmap_fc, hdr, hdr_linear_fb, hdr_linear_ps, npr, skydome.
int ModeMembers(const ShaderTestSlots& s, ModeMember* out) {
    // Writes seven entries, each partner ahead of the tests that use it (shadowmap before
    // shadowmap_fc and hdr, hdr before the linear variants and npr), so a partner already exists
    // when its dependants initialise; without apHdrTests the HDR members and those partners become
    // null.
    int n = 0;
    out[n++] = {s.ppShadowTest, nullptr, Make<shadowmap>};
    out[n++] = {s.ppShadowFcTest, s.ppShadowTest, Make<shadowmap_fc>};
    out[n++] = {s.apHdrTests ? &s.apHdrTests[1] : nullptr, s.ppShadowTest, Make<hdr>};
    out[n++] = {s.apHdrTests ? &s.apHdrTests[2] : nullptr, s.apHdrTests ? &s.apHdrTests[1] : nullptr,
                Make<hdr_linear_fb>};
    out[n++] = {s.apHdrTests ? &s.apHdrTests[3] : nullptr, s.apHdrTests ? &s.apHdrTests[1] : nullptr,
                Make<hdr_linear_ps>};
    out[n++] = {s.ppNprTest, s.apHdrTests ? &s.apHdrTests[1] : nullptr, Make<npr>};
    out[n++] = {s.ppSkyTest, nullptr, Make<skydome>};
    return n;
}

// Reads the slot at call time, not when the table was built, so it sees a partner created earlier
// in the same loop.
shaderbase* Partner(shaderbase** partner) {
    return partner ? *partner : nullptr;
}

// A missing slot is skipped, an empty slot with a factory is filled, and an existing test is
// reused as it is; an empty slot without a factory counts as success and gets no first stage.
bool HighPriority(const ShaderTestSlots& s, shaderbase** member, TestFactory create, shaderbase* partner) {
    if (!member) return true;
    if (!*member && create) {
        *member = create(*s.pFeatures);
        if (!*member) return false;
    }
    if (!*member) return true;
    return (*member)->InitHighPriority(s.pDevice, s.pStateManager, s.uWidth, s.uHeight, partner);
}

bool LowPriority(const ShaderTestSlots& s, shaderbase* test, shaderbase* partner) {
    if (!test) return true;
    // AcquireSurfaces must succeed before Init runs; the && stops at the first failure.
    return test->AcquireSurfaces(partner) &&
           test->Init(s.pDevice, s.pStateManager, s.uWidth, s.uHeight, partner);
}

} // namespace

const char* RegisteredTestClass(int index) {
    if (index < 0 || index >= kRegisteredTestCount || !kRegisteredTests[index].create) return nullptr;
    return kRegisteredTests[index].name;
}

shaderbase* CreateRegisteredTest(int index, const FeatureSet& features) {
    if (!RegisteredTestClass(index)) return nullptr;
    return kRegisteredTests[index].create(features);
}

HRESULT InitShaders_HighPriorityObjects(const ShaderTestSlots& s) {
    DebugLog("InitShaders_HighPriorityObjects\n");
    if (!s.pFeatures || !s.apTests) return E_FAIL;
    ModeMember modes[8];
    const int modeCount = ModeMembers(s, modes);
    for (int m = 0; m < modeCount; ++m) {
        if (!HighPriority(s, modes[m].member, modes[m].create, Partner(modes[m].partner))) return E_FAIL;
        // The NPR test serves both NPR modes.
        if (modes[m].member && modes[m].member == s.ppNprTest && s.ppNprTest2) *s.ppNprTest2 = *s.ppNprTest;
    }
    for (int i = 0; i < kRegisteredTestCount; ++i) {
        if (!HighPriority(s, &s.apTests[i], kRegisteredTests[i].create, nullptr)) return E_FAIL;
        if (s.pnExtraStepTest && i == 0) *s.pnExtraStepTest = 1;
        // A complete loop leaves 8 here; a failure at any index from 1 to 7 leaves 1.
        if (s.pnExtraStepTest && i == 7) *s.pnExtraStepTest = kExtraStepTestIndex;
    }
    if (s.pnTestCount) *s.pnTestCount = kRegisteredTestCount;
    return S_OK;
}

HRESULT InitShaders_LowPriorityObjects(const ShaderTestSlots& s) {
    DebugLog("InitShaders_LowPriorityObjects\n");
    if (!s.apTests) return E_FAIL;
    ModeMember modes[8];
    const int modeCount = ModeMembers(s, modes);
    for (int m = 0; m < modeCount; ++m) {
        if (!modes[m].member) continue;
        if (!LowPriority(s, *modes[m].member, Partner(modes[m].partner))) return E_FAIL;
    }
    const LONG count = s.pnTestCount ? *s.pnTestCount : 0;
    for (LONG i = 0; i < count && i < kTestSlotCount; ++i)
        if (!LowPriority(s, s.apTests[i], nullptr)) return E_FAIL;
    return S_OK;
}

// ---- combination ----

bool combination::SetMatrices(IDirect3DDevice9*, D3DXMATRIX, D3DXMATRIX, D3DXMATRIX, D3DXVECTOR3) {
    m_bSupported = true;
    return true;
}
bool combination::Init(IDirect3DDevice9*, ID3DXEffectStateManager*, UINT, UINT, shaderbase*) {
    m_bSupported = true;
    return true;
}
void combination::Render(IDirect3DDevice9*, ID3DXMesh*, void*) {
    m_bSupported = true;
}
bool combination::Release(IDirect3DDevice9*) {
    m_bSupported = true;
    return true;
}
void combination::GetHandles() {
    m_bSupported = true;
}
const char* combination::GetDescription() {
    return "Combination Effect";
}
