// Device enumeration and the first-settings choice against a scripted Direct3D
// object: which adapters, modes and combinations are listed, and which
// windowed and full-screen settings the framework picks from them.
#include <gtest/gtest.h>

#include "app_framework.h"
#include "device_enumeration.h"
#include "scripted_d3d9.h"

#include <functional>
#include <string>
#include <vector>

namespace {

// Builds a display mode as width, height, refresh rate and format; most modes in these tests are
// X8R8G8B8, so that is the default format.
D3DDISPLAYMODE Mode(UINT w, UINT h, UINT hz, D3DFORMAT f = D3DFMT_X8R8G8B8) {
    return D3DDISPLAYMODE{w, h, hz, f};
}

// Four X8R8G8B8 modes and one R5G6B5 mode, deliberately unsorted (1024 x 768 at 75 comes before
// 1024 x 768 at 60), so the tests also depend on the enumerator's own ordering.
std::vector<D3DDISPLAYMODE> UsualModes() {
    return {Mode(640, 480, 60), Mode(1024, 768, 75), Mode(1024, 768, 60), Mode(1280, 1024, 60),
            Mode(800, 600, 60, D3DFMT_R5G6B5)};
}

// The framework with a scripted Direct3D object; AcceptDevice follows a rule.
class ScriptedFramework : public AppFramework {
  public:
    // Installs the member scripted object as both the framework's Direct3D object and the
    // enumerator's, so every query during Enumerate reaches the script; the acceptance hook must
    // be a plain function, so it cannot capture this and instead reaches the framework through
    // g_pApp, which must point at this object while enumeration runs.
    explicit ScriptedFramework(std::vector<ScriptedAdapter> adapters) : d3d(std::move(adapters)) {
        m_pDirect3D = &d3d;
        m_Enumerator.pDirect3D = &d3d;
        // Turns the vertex-processing type into behavior flags with BehaviorFlagsOf, then turns
        // the HRESULT from AcceptDevice into the bool the enumerator expects.
        m_Enumerator.pfnAcceptDevice = [](const D3DCAPS9* caps, VertexProcessingType vpt, D3DFORMAT af,
                                          D3DFORMAT bf) {
            auto* self = static_cast<ScriptedFramework*>(g_pApp);
            return SUCCEEDED(self->AcceptDevice(caps, BehaviorFlagsOf(vpt), af, bf));
        };
    }
    // Clears the pointer to the member d3d in the derived destructor body, which runs before the
    // base destructor.
    ~ScriptedFramework() override { m_pDirect3D = nullptr; }
    // An empty accept rule accepts every device; otherwise only the device type and behavior flags
    // decide, and both formats are ignored.
    HRESULT AcceptDevice(const D3DCAPS9* caps, DWORD behavior, D3DFORMAT, D3DFORMAT) override {
        return !accept || accept(caps->DeviceType, behavior) ? S_OK : E_FAIL;
    }
    // Rule set by a test before Enumerate; left empty, it accepts everything.
    std::function<bool(D3DDEVTYPE, DWORD)> accept;
    ScriptedDirect3D d3d;
};

// Copies the adapter's display modes by value, in the order the enumerator stored them.
std::vector<D3DDISPLAYMODE> ListedModes(const AdapterRecord* a) {
    std::vector<D3DDISPLAYMODE> out;
    for (int i = 0; i < a->pDisplayModes->Count(); ++i)
        out.push_back(*static_cast<D3DDISPLAYMODE*>(a->pDisplayModes->GetAt(i)));
    return out;
}

// Copies each element of a GrowableArray by value; T must be the type the list really stores,
// because the void pointer is cast without any check.
template <typename T> std::vector<T> Values(const GrowableArray* list) {
    std::vector<T> out;
    for (int i = 0; i < list->Count(); ++i)
        out.push_back(*static_cast<T*>(list->GetAt(i)));
    return out;
}

// The i-th device type of an adapter, cast from the untyped list entry.
DeviceTypeRecord* TypeOf(const AdapterRecord* a, int i) {
    return static_cast<DeviceTypeRecord*>(a->pDeviceTypes->GetAt(i));
}
// The i-th device combination of a device type, cast from the untyped list entry.
DeviceCombination* CombinationOf(const DeviceTypeRecord* t, int i) {
    return static_cast<DeviceCombination*>(t->pCombinations->GetAt(i));
}

// Rejects modes below the minimum size and modes whose format is not an adapter format, then sorts
// what is left; 320 x 200 is kept while 320 x 199 is dropped.
TEST(DeviceEnumeration, ModesAreFilteredAndSorted) {
    ScriptedAdapter a;
    a.modes = {Mode(1024, 768, 75),
               Mode(320, 199, 60),
               Mode(320, 200, 60),
               Mode(1024, 768, 60),
               Mode(800, 600, 60, D3DFMT_R5G6B5),
               Mode(800, 600, 60),
               Mode(640, 480, 60, D3DFMT_A8R8G8B8)};
    ScriptedFramework app({a});
    // Enumerate must run before AdapterCount or Adapter return anything.
    ASSERT_EQ(app.m_Enumerator.Enumerate(), S_OK);
    ASSERT_EQ(app.m_Enumerator.AdapterCount(), 1);
    const AdapterRecord* rec = app.m_Enumerator.Adapter(0);
    EXPECT_STREQ(rec->Identifier.Description, "scripted adapter");
    // 320 x 199 is too small; A8R8G8B8 is no adapter format; order: width,
    // height, format (X8R8G8B8 22 < R5G6B5 23), refresh.
    std::vector<std::string> got;
    // Formats each mode as "WxH@Hz FORMAT" so one comparison checks both which modes are listed
    // and their order.
    for (const auto& m : ListedModes(rec))
        got.push_back(std::to_string(m.Width) + "x" + std::to_string(m.Height) + "@" +
                      std::to_string(m.RefreshRate) + " " + D3DFormatToString(m.Format, false));
    EXPECT_EQ(got,
              (std::vector<std::string>{"320x200@60 X8R8G8B8", "800x600@60 X8R8G8B8", "800x600@60 R5G6B5",
                                        "1024x768@60 X8R8G8B8", "1024x768@75 X8R8G8B8"}));
}

// A single HAL with hardware T&L and the intervals ONE, TWO and IMMEDIATE, two buffer pairs, four
// depth formats and three multisample types; checks every list hung on the combinations.
TEST(DeviceEnumeration, CombinationsAndTheirLists) {
    ScriptedAdapter a;
    a.modes = UsualModes();
    a.deviceTypes = {ScriptedDeviceType{D3DDEVTYPE_HAL, D3DDEVCAPS_HWTRANSFORMANDLIGHT,
                                        D3DPRESENT_INTERVAL_ONE | D3DPRESENT_INTERVAL_TWO |
                                            D3DPRESENT_INTERVAL_IMMEDIATE}};
    // Each adapter/back-buffer pair yields a full-screen combination and a windowed one.
    a.bufferPairs = {{D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8}, {D3DFMT_R5G6B5, D3DFMT_R5G6B5}};
    a.depthFormats = {D3DFMT_D16, D3DFMT_D15S1, D3DFMT_D24S8, D3DFMT_D32};
    // Given as plain ints; the enumerator reports them as NONE, NONMASKABLE and 4_SAMPLES.
    a.multiSampleTypes = {0, 1, 4};
    // D32 works only without multisampling, so it should produce conflict entries rather than
    // being dropped.
    a.depthWithoutMultisample = {D3DFMT_D32};
    ScriptedFramework app({a});
    // With a depth buffer required and a 24-bit minimum, D16 and D15S1 must disappear from the
    // depth list.
    app.m_Enumerator.bUsesDepthBuffer = true;
    app.m_Enumerator.nMinDepthBits = 24;
    ASSERT_EQ(app.m_Enumerator.Enumerate(), S_OK);

    const DeviceTypeRecord* hal = TypeOf(app.m_Enumerator.Adapter(0), 0);
    ASSERT_EQ(hal->DevType, D3DDEVTYPE_HAL);
    std::vector<std::string> combos;
    for (int i = 0; i < hal->pCombinations->Count(); ++i) {
        const DeviceCombination* c = CombinationOf(hal, i);
        combos.push_back(std::string(D3DFormatToString(c->AdapterFormat, false)) + "/" +
                         D3DFormatToString(c->BackBufferFormat, false) +
                         (c->bWindowed ? " windowed" : " full"));
    }
    // Combinations follow bufferPairs order, with the full-screen combination before the windowed
    // one for each pair.
    EXPECT_EQ(combos, (std::vector<std::string>{"X8R8G8B8/X8R8G8B8 full", "X8R8G8B8/X8R8G8B8 windowed",
                                                "R5G6B5/R5G6B5 full", "R5G6B5/R5G6B5 windowed"}));

    // Indexes 0 and 1 are the X8R8G8B8 full-screen and windowed combinations, per the order
    // checked above.
    const DeviceCombination* full = CombinationOf(hal, 0);
    const DeviceCombination* windowed = CombinationOf(hal, 1);
    // Only formats with at least 24 depth bits.
    EXPECT_EQ(Values<D3DFORMAT>(full->pDepthStencilFormats),
              (std::vector<D3DFORMAT>{D3DFMT_D24S8, D3DFMT_D32}));
    // The multisample types keep the order in which the script lists them.
    EXPECT_EQ(Values<D3DMULTISAMPLE_TYPE>(full->pMultiSampleTypes),
              (std::vector<D3DMULTISAMPLE_TYPE>{D3DMULTISAMPLE_NONE, D3DMULTISAMPLE_NONMASKABLE,
                                                D3DMULTISAMPLE_4_SAMPLES}));
    // One quality count per multisample type, parallel to the list above.
    EXPECT_EQ(Values<DWORD>(full->pMultiSampleQualities), (std::vector<DWORD>{1, 4, 1}));
    // D32 conflicts with every listed type except NONE, which gives exactly two entries:
    // NONMASKABLE, then 4_SAMPLES.
    auto conflicts = Values<DepthStencilMultiSampleConflict>(full->pConflicts);
    ASSERT_EQ(conflicts.size(), 2u);
    EXPECT_EQ(conflicts[0].DepthStencilFormat, D3DFMT_D32);
    EXPECT_EQ(conflicts[0].MultiSampleType, D3DMULTISAMPLE_NONMASKABLE);
    EXPECT_EQ(conflicts[1].MultiSampleType, D3DMULTISAMPLE_4_SAMPLES);
    // No pure device cap: hardware then software.
    EXPECT_EQ(Values<VertexProcessingType>(full->pVertexProcessingTypes),
              (std::vector<VertexProcessingType>{HARDWARE_VP, SOFTWARE_VP}));
    // Full screen: every interval the caps have plus DEFAULT; windowed never TWO..FOUR.
    EXPECT_EQ(Values<DWORD>(full->pPresentIntervals),
              (std::vector<DWORD>{D3DPRESENT_INTERVAL_IMMEDIATE, D3DPRESENT_INTERVAL_DEFAULT,
                                  D3DPRESENT_INTERVAL_ONE, D3DPRESENT_INTERVAL_TWO}));
    EXPECT_EQ(Values<DWORD>(windowed->pPresentIntervals),
              (std::vector<DWORD>{D3DPRESENT_INTERVAL_IMMEDIATE, D3DPRESENT_INTERVAL_DEFAULT,
                                  D3DPRESENT_INTERVAL_ONE}));
}

// An A2R10G10B10 buffer pair counts only when the adapter also offers a mode in that format: two
// combinations without the mode, four with it.
TEST(DeviceEnumeration, TenBitBackBufferOnlyWithATenBitMode) {
    for (bool tenBitMode : {false, true}) {
        ScriptedAdapter a;
        a.modes = {Mode(1024, 768, 60)};
        if (tenBitMode) a.modes.push_back(Mode(1024, 768, 60, D3DFMT_A2R10G10B10));
        a.bufferPairs = {{D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8}, {D3DFMT_A2R10G10B10, D3DFMT_A2R10G10B10}};
        ScriptedFramework app({a});
        ASSERT_EQ(app.m_Enumerator.Enumerate(), S_OK);
        const DeviceTypeRecord* hal = TypeOf(app.m_Enumerator.Adapter(0), 0);
        // Each accepted pair gives two combinations, so 2 means only the X8R8G8B8 pair survived
        // and 4 means both did.
        ASSERT_EQ(hal->pCombinations->Count(), tenBitMode ? 4 : 2);
        if (tenBitMode) {
            // The ten-bit full-screen combination comes right after the X8R8G8B8 pair's two, at
            // index 2.
            EXPECT_EQ(CombinationOf(hal, 2)->BackBufferFormat, D3DFMT_A2R10G10B10);
        }
    }
}

// What AcceptDevice rejects shapes the vertex-processing lists; a combination,
// device type or adapter left with nothing disappears.
TEST(DeviceEnumeration, AcceptanceDecidesVertexProcessing) {
    // One acceptance rule, the mixed-VP switch, and the vertex-processing list every combination
    // should end up with.
    struct Case {
        const char* name;
        std::function<bool(D3DDEVTYPE, DWORD)> accept;
        bool mixed;
        std::vector<VertexProcessingType> expected; // empty: adapter dropped
    };
    // The default scripted HAL offers a pure device, so accepting everything yields PURE_HARDWARE,
    // HARDWARE, SOFTWARE; bUsesMixedVP inserts MIXED before SOFTWARE; rejecting the software flag
    // or the pure flag removes just that entry; rejecting everything leaves no combination, so the
    // adapter is dropped.
    const Case cases[] = {
        {"everything", nullptr, false, {PURE_HARDWARE_VP, HARDWARE_VP, SOFTWARE_VP}},
        {"with mixed", nullptr, true, {PURE_HARDWARE_VP, HARDWARE_VP, MIXED_VP, SOFTWARE_VP}},
        {"no software",
         [](D3DDEVTYPE, DWORD b) { return !(b & D3DCREATE_SOFTWARE_VERTEXPROCESSING); },
         false,
         {PURE_HARDWARE_VP, HARDWARE_VP}},
        {"no pure",
         [](D3DDEVTYPE, DWORD b) { return !(b & D3DCREATE_PUREDEVICE); },
         false,
         {HARDWARE_VP, SOFTWARE_VP}},
        {"nothing", [](D3DDEVTYPE, DWORD) { return false; }, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedAdapter a;
        a.modes = UsualModes();
        ScriptedFramework app({a});
        // Must be set before Enumerate, which calls the rule through the hook.
        app.accept = c.accept;
        app.m_Enumerator.bUsesMixedVP = c.mixed;
        ASSERT_EQ(app.m_Enumerator.Enumerate(), S_OK);
        // With no adapter left, the settings choice fails with NOCOMPATIBLEDEVICES instead of
        // choosing settings.
        if (c.expected.empty()) {
            EXPECT_EQ(app.m_Enumerator.AdapterCount(), 0);
            EXPECT_EQ(app.ChooseInitialSettings(), D3DAPPERR_NOCOMPATIBLEDEVICES);
            continue;
        }
        ASSERT_EQ(app.m_Enumerator.AdapterCount(), 1);
        const DeviceTypeRecord* hal = TypeOf(app.m_Enumerator.Adapter(0), 0);
        // The rule does not depend on format, so every combination must hold the same list.
        for (int i = 0; i < hal->pCombinations->Count(); ++i)
            EXPECT_EQ(Values<VertexProcessingType>(CombinationOf(hal, i)->pVertexProcessingTypes),
                      c.expected);
    }
}

// A default-built enumerator has no Direct3D object, so Enumerate returns E_FAIL.
TEST(DeviceEnumeration, FailsWithoutDirect3D) {
    DeviceEnumerator e;
    EXPECT_EQ(e.Enumerate(), E_FAIL);
}

// The settings choice: a table of machines and requests with the windowed and
// full-screen settings the framework picks.
struct ChoiceCase {
    const char* name;
    std::vector<ScriptedAdapter> adapters;
    // Requested start size, copied into m_dwStartWidth and m_dwStartHeight.
    DWORD width, height;
    // Requested sample count, copied into m_nMultiSample; 0, 1 and 17 show how values that name no
    // usable type are handled.
    int multiSample;
    // Decides whether the full-screen half becomes the current setting.
    bool preferFullscreen;
    // Expected full-screen half (adapter -1: none found).
    int fsAdapter;
    D3DDEVTYPE fsType;
    UINT fsWidth, fsHeight, fsRefresh;
    D3DMULTISAMPLE_TYPE fsMultiSample;
    // Expected windowed half.
    int wAdapter;
    D3DDEVTYPE wType;
    D3DFORMAT wBackBuffer;
    // Expected value of m_Settings.bWindowed after the choice.
    bool currentWindowed;
};

// Defaults to multisample types 0, 2 and 4, one HAL, a 1280 x 1024 at 60 X8R8G8B8 desktop and a
// 4096 texture limit; the desktop mode steers both the windowed format and the full-screen refresh
// rate.
ScriptedAdapter Adapter(std::vector<D3DDISPLAYMODE> modes, std::vector<int> ms = {0, 2, 4},
                        std::vector<D3DDEVTYPE> types = {D3DDEVTYPE_HAL},
                        D3DDISPLAYMODE desktop = Mode(1280, 1024, 60), DWORD maxTextureSize = 4096) {
    ScriptedAdapter a;
    a.modes = std::move(modes);
    a.multiSampleTypes = std::move(ms);
    // Clears the default device types so that only the requested types exist.
    a.deviceTypes.clear();
    for (D3DDEVTYPE t : types) {
        a.deviceTypes.push_back(ScriptedDeviceType{t});
        // Applied to each device type; a small limit such as 1024 makes larger requested sizes
        // exceed the device.
        a.deviceTypes.back().maxTextureSize = maxTextureSize;
    }
    a.desktop = desktop;
    return a;
}

TEST(DeviceSettingsChoice, PicksWindowedAndFullscreenHalves) {
    // Short names keep the rows of the case table readable.
    const D3DMULTISAMPLE_TYPE NONE = D3DMULTISAMPLE_NONE, MS2 = D3DMULTISAMPLE_2_SAMPLES,
                              MS4 = D3DMULTISAMPLE_4_SAMPLES;
    const D3DDEVTYPE HAL = D3DDEVTYPE_HAL, REF = D3DDEVTYPE_REF;
    // Refresh rate: the desktop rate is taken when the chosen size offers it, otherwise the
    // highest rate of that size, as with the 85 Hz desktop, where 1024 x 768 offers 75 and 60 and
    // 75 is picked. Sizes inside the device limit are used as asked, even 1000 x 700, at the
    // desktop rate. With a 1024 limit, 1024 x 2048 falls back to the last 1024-wide mode (768 at
    // 75), and 2048 x 1536 falls back to the first mode of the format (640 x 480).
    const ChoiceCase cases[] = {
        {"exact mode and multisample",
         {Adapter(UsualModes())},
         1024,
         768,
         4,
         true,
         0,
         HAL,
         1024,
         768,
         60,
         MS4,
         0,
         HAL,
         D3DFMT_X8R8G8B8,
         false},
        {"windowed is current unless full screen is preferred",
         {Adapter(UsualModes())},
         1024,
         768,
         0,
         false,
         0,
         HAL,
         1024,
         768,
         60,
         NONE,
         0,
         HAL,
         D3DFMT_X8R8G8B8,
         true},
        {"desktop refresh not offered: highest of the exact size",
         {Adapter(UsualModes(), {0}, {HAL}, Mode(1280, 1024, 85))},
         1024,
         768,
         0,
         true,
         0,
         HAL,
         1024,
         768,
         75,
         NONE,
         0,
         HAL,
         D3DFMT_X8R8G8B8,
         false},
        {"a size no mode has is used as asked: the device renders it",
         {Adapter(UsualModes())},
         1000,
         700,
         0,
         true,
         0,
         HAL,
         1000,
         700,
         60,
         NONE,
         0,
         HAL,
         D3DFMT_X8R8G8B8,
         false},
        {"width offered, height not: the size as asked at the desktop's rate",
         {Adapter(UsualModes())},
         1024,
         600,
         0,
         true,
         0,
         HAL,
         1024,
         600,
         60,
         NONE,
         0,
         HAL,
         D3DFMT_X8R8G8B8,
         false},
        {"a later mode of the right width does not replace the exact size",
         {Adapter({Mode(1024, 768, 60), Mode(1024, 800, 60)}, {0}, {HAL}, Mode(1280, 1024, 75))},
         1024,
         768,
         0,
         true,
         0,
         HAL,
         1024,
         768,
         60,
         NONE,
         0,
         HAL,
         D3DFMT_X8R8G8B8,
         false},
        {"beyond the device: the mode rules pick the last mode of that width",
         {Adapter({Mode(640, 480, 60), Mode(1024, 768, 60), Mode(1024, 768, 75)}, {0}, {HAL},
                  Mode(1280, 1024, 60), 1024)},
         1024,
         2048,
         0,
         true,
         0,
         HAL,
         1024,
         768,
         75,
         NONE,
         0,
         HAL,
         D3DFMT_X8R8G8B8,
         false},
        {"beyond the device, width not offered: the first mode of the format",
         {Adapter(UsualModes(), {0}, {HAL}, Mode(1280, 1024, 60), 1024)},
         2048,
         1536,
         0,
         true,
         0,
         HAL,
         640,
         480,
         60,
         NONE,
         0,
         HAL,
         D3DFMT_X8R8G8B8,
         false},
        {"multisample 1 keeps the first type",
         {Adapter(UsualModes(), {2, 4})},
         1024,
         768,
         1,
         true,
         0,
         HAL,
         1024,
         768,
         60,
         MS2,
         0,
         HAL,
         D3DFMT_X8R8G8B8,
         false},
        {"multisample 16 at the top of the range",
         {Adapter(UsualModes(), {0, 16})},
         1024,
         768,
         16,
         true,
         0,
         HAL,
         1024,
         768,
         60,
         D3DMULTISAMPLE_16_SAMPLES,
         0,
         HAL,
         D3DFMT_X8R8G8B8,
         false},
        {"multisample 0 without NONE keeps the first",
         {Adapter(UsualModes(), {2, 4})},
         1024,
         768,
         0,
         true,
         0,
         HAL,
         1024,
         768,
         60,
         MS2,
         0,
         HAL,
         D3DFMT_X8R8G8B8,
         false},
        {"multisample not offered keeps the first",
         {Adapter(UsualModes(), {0, 2})},
         1024,
         768,
         4,
         true,
         0,
         HAL,
         1024,
         768,
         60,
         NONE,
         0,
         HAL,
         D3DFMT_X8R8G8B8,
         false},
        {"multisample 17 skips the search",
         {Adapter(UsualModes(), {2, 4})},
         1024,
         768,
         17,
         true,
         0,
         HAL,
         1024,
         768,
         60,
         MS2,
         0,
         HAL,
         D3DFMT_X8R8G8B8,
         false},
        {"reference rasterizer only: no HAL preference, first combination",
         {Adapter(UsualModes(), {0}, {REF})},
         1024,
         768,
         0,
         true,
         0,
         REF,
         1024,
         768,
         60,
         NONE,
         0,
         REF,
         D3DFMT_A8R8G8B8,
         false},
        {"a HAL on the second adapter wins over REF on the first",
         {Adapter(UsualModes(), {0}, {REF}), Adapter(UsualModes(), {0}, {HAL})},
         1280,
         1024,
         0,
         true,
         1,
         HAL,
         1280,
         1024,
         60,
         NONE,
         1,
         HAL,
         D3DFMT_X8R8G8B8,
         false},
        {"16-bit desktop: windowed on R5G6B5, full screen on the desktop format",
         {Adapter(UsualModes(), {0}, {HAL}, Mode(1280, 1024, 60, D3DFMT_R5G6B5))},
         800,
         600,
         0,
         false,
         0,
         HAL,
         800,
         600,
         60,
         NONE,
         0,
         HAL,
         D3DFMT_R5G6B5,
         true},
        {"desktop format without windowed combination: full screen only",
         {Adapter(UsualModes(), {0}, {HAL}, Mode(1280, 1024, 60, D3DFMT_A2R10G10B10))},
         1024,
         768,
         0,
         false,
         0,
         HAL,
         1024,
         768,
         60,
         NONE,
         -1,
         HAL,
         D3DFMT_UNKNOWN,
         false},
    };
    // Multisample: only an exact match of the requested count in the combination's list replaces
    // the first listed type, so 1, 0 without NONE, 4 when only 0 and 2 exist, and 17 all leave the
    // first type; 16 is matched. A HAL on a later adapter is preferred over REF on an earlier one.
    for (const ChoiceCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedFramework app(c.adapters);
        app.m_dwStartWidth = c.width;
        app.m_dwStartHeight = c.height;
        app.m_nMultiSample = c.multiSample;
        app.m_bPreferFullscreen = c.preferFullscreen;
        // Every case requires a depth buffer of at least 24 bits, which is why the full-screen
        // depth format is D24X8 in each case.
        app.m_Enumerator.bUsesDepthBuffer = true;
        app.m_Enumerator.nMinDepthBits = 24;
        ASSERT_EQ(app.m_Enumerator.Enumerate(), S_OK);
        ASSERT_EQ(app.ChooseInitialSettings(), S_OK);
        // A case whose windowed half is empty expects false here even when full screen is not
        // preferred.
        EXPECT_EQ(app.m_Settings.bWindowed, c.currentWindowed);

        const DeviceSettingsHalf& fs = app.m_Settings.Fullscreen;
        // Every case expects a full-screen half, including the one with no windowed combination.
        ASSERT_NE(fs.pCombination, nullptr);
        EXPECT_EQ(static_cast<int>(fs.pCombination->nAdapterOrdinal), c.fsAdapter);
        EXPECT_EQ(fs.pCombination->DevType, c.fsType);
        EXPECT_FALSE(fs.pCombination->bWindowed);
        EXPECT_EQ(fs.DisplayMode.Width, c.fsWidth);
        EXPECT_EQ(fs.DisplayMode.Height, c.fsHeight);
        EXPECT_EQ(fs.DisplayMode.RefreshRate, c.fsRefresh);
        EXPECT_EQ(fs.MultiSampleType, c.fsMultiSample);
        // Every case expects the full-screen half to use D24X8 depth and the IMMEDIATE present
        // interval.
        EXPECT_EQ(fs.DepthStencilFormat, D3DFMT_D24X8);
        EXPECT_EQ(fs.PresentInterval, static_cast<UINT>(D3DPRESENT_INTERVAL_IMMEDIATE));

        const DeviceSettingsHalf& w = app.m_Settings.Windowed;
        // The desktop format has no windowed combination, so only the full-screen half was filled.
        if (c.wAdapter < 0) {
            EXPECT_EQ(w.pCombination, nullptr);
            continue;
        }
        ASSERT_NE(w.pCombination, nullptr);
        EXPECT_EQ(static_cast<int>(w.pCombination->nAdapterOrdinal), c.wAdapter);
        EXPECT_EQ(w.pCombination->DevType, c.wType);
        EXPECT_TRUE(w.pCombination->bWindowed);
        EXPECT_EQ(w.pCombination->BackBufferFormat, c.wBackBuffer);
        // Compared with the first adapter's desktop mode; in the two-adapter case both adapters
        // share the default desktop, so this also holds when adapter 1 is chosen.
        EXPECT_EQ(w.DisplayMode.Format, c.adapters[0].desktop.Format);
        // The windowed half takes its combination's first multisample type whatever m_nMultiSample
        // asks for, as in the first case, which requests 4.
        EXPECT_EQ(w.MultiSampleType,
                  *static_cast<D3DMULTISAMPLE_TYPE*>(w.pCombination->pMultiSampleTypes->GetAt(0)));
        EXPECT_EQ(w.VertexProcessing, PURE_HARDWARE_VP);
    }
}

// The present parameters are built from whichever half bWindowed selects: the windowed half takes
// the client rectangle, and the full-screen half takes its display mode and multisample type.
TEST(DeviceSettingsChoice, PresentParametersFollowTheCurrentHalf) {
    ScriptedFramework app({Adapter(UsualModes())});
    app.m_dwStartWidth = 1024;
    app.m_dwStartHeight = 768;
    app.m_nMultiSample = 2;
    app.m_Enumerator.bUsesDepthBuffer = true;
    // Sets the windowed back-buffer size to 320 x 200, independent of the 1024 x 768 start size.
    app.m_rcClient = RECT{0, 0, 320, 200};
    ASSERT_EQ(app.m_Enumerator.Enumerate(), S_OK);
    ASSERT_EQ(app.ChooseInitialSettings(), S_OK);

    app.BuildPresentParameters();
    // A reference to m_PresentParams, so after the second build it shows the new values.
    const D3DPRESENT_PARAMETERS& pp = app.m_PresentParams;
    EXPECT_TRUE(pp.Windowed);
    EXPECT_EQ(pp.BackBufferWidth, 320u);
    EXPECT_EQ(pp.BackBufferHeight, 200u);
    // A windowed swap chain must have refresh rate 0.
    EXPECT_EQ(pp.FullScreen_RefreshRateInHz, 0u);
    EXPECT_EQ(pp.BackBufferFormat, D3DFMT_X8R8G8B8);
    EXPECT_TRUE(pp.EnableAutoDepthStencil);
    // No minimum depth is set here, so the enumerator keeps D16, and D16 is what gets chosen.
    EXPECT_EQ(pp.AutoDepthStencilFormat, D3DFMT_D16);
    EXPECT_EQ(pp.SwapEffect, D3DSWAPEFFECT_DISCARD);
    EXPECT_EQ(pp.BackBufferCount, 1u);

    // Switching halves needs no new choice; rebuilding alone picks up the full-screen half, with
    // 1024 x 768 at 60 and the requested 2 samples.
    app.m_Settings.bWindowed = false;
    app.BuildPresentParameters();
    EXPECT_FALSE(pp.Windowed);
    EXPECT_EQ(pp.BackBufferWidth, 1024u);
    EXPECT_EQ(pp.BackBufferHeight, 768u);
    EXPECT_EQ(pp.FullScreen_RefreshRateInHz, 60u);
    EXPECT_EQ(pp.MultiSampleType, D3DMULTISAMPLE_2_SAMPLES);
    EXPECT_EQ(pp.PresentationInterval, static_cast<UINT>(D3DPRESENT_INTERVAL_IMMEDIATE));
}

// Each name function returns a fixed text for an unrecognized value, such as D32F_LOCKABLE,
// NULLREF, multisample 17, vertex-processing value 4 or interval 3; the format function's flag
// chooses whether the D3DFMT_ prefix is included.
TEST(DeviceValueNames, OneTableOfAllFunctions) {
    struct Case {
        std::string got, expected;
    };
    const Case cases[] = {
        {D3DFormatToString(D3DFMT_X8R8G8B8, false), "X8R8G8B8"},
        {D3DFormatToString(D3DFMT_X8R8G8B8, true), "D3DFMT_X8R8G8B8"},
        {D3DFormatToString(D3DFMT_UNKNOWN, true), "D3DFMT_UNKNOWN"},
        {D3DFormatToString(D3DFMT_A8, true), "D3DFMT_A8"},
        {D3DFormatToString(D3DFMT_A16B16G16R16, false), "A16B16G16R16"},
        {D3DFormatToString(D3DFMT_D24S8, true), "D3DFMT_D24S8"},
        {D3DFormatToString(D3DFMT_A32B32G32R32F, false), "A32B32G32R32F"},
        {D3DFormatToString(D3DFMT_CxV8U8, true), "D3DFMT_CxV8U8"},
        {D3DFormatToString(D3DFMT_MULTI2_ARGB8, true), "D3DFMT_MULTI2_ARGB8"},
        {D3DFormatToString(D3DFMT_DXT4, false), "DXT4"},
        {D3DFormatToString(D3DFMT_UYVY, true), "D3DFMT_UYVY"},
        {D3DFormatToString(D3DFMT_D32F_LOCKABLE, true), "Unknown format"},
        {D3DFormatToString(static_cast<D3DFORMAT>(12345), false), "Unknown format"},
        {D3DDevTypeToString(D3DDEVTYPE_HAL), "D3DDEVTYPE_HAL"},
        {D3DDevTypeToString(D3DDEVTYPE_REF), "D3DDEVTYPE_REF"},
        {D3DDevTypeToString(D3DDEVTYPE_SW), "D3DDEVTYPE_SW"},
        {D3DDevTypeToString(D3DDEVTYPE_NULLREF), "Unknown devType"},
        {MultisampleTypeToString(D3DMULTISAMPLE_NONE), "D3DMULTISAMPLE_NONE"},
        {MultisampleTypeToString(D3DMULTISAMPLE_NONMASKABLE), "D3DMULTISAMPLE_NONMASKABLE"},
        {MultisampleTypeToString(D3DMULTISAMPLE_2_SAMPLES), "D3DMULTISAMPLE_2_SAMPLES"},
        {MultisampleTypeToString(D3DMULTISAMPLE_16_SAMPLES), "D3DMULTISAMPLE_16_SAMPLES"},
        {MultisampleTypeToString(static_cast<D3DMULTISAMPLE_TYPE>(17)), "Unknown Multisample Type"},
        {VertexProcessingTypeToString(SOFTWARE_VP), "SOFTWARE_VP"},
        {VertexProcessingTypeToString(MIXED_VP), "MIXED_VP"},
        {VertexProcessingTypeToString(HARDWARE_VP), "HARDWARE_VP"},
        {VertexProcessingTypeToString(PURE_HARDWARE_VP), "PURE_HARDWARE_VP"},
        {VertexProcessingTypeToString(static_cast<VertexProcessingType>(4)), "Unknown VertexProcessingType"},
        {PresentIntervalToString(D3DPRESENT_INTERVAL_DEFAULT), "D3DPRESENT_INTERVAL_DEFAULT"},
        {PresentIntervalToString(D3DPRESENT_INTERVAL_ONE), "D3DPRESENT_INTERVAL_ONE"},
        {PresentIntervalToString(D3DPRESENT_INTERVAL_TWO), "D3DPRESENT_INTERVAL_TWO"},
        {PresentIntervalToString(D3DPRESENT_INTERVAL_THREE), "D3DPRESENT_INTERVAL_THREE"},
        {PresentIntervalToString(D3DPRESENT_INTERVAL_FOUR), "D3DPRESENT_INTERVAL_FOUR"},
        {PresentIntervalToString(D3DPRESENT_INTERVAL_IMMEDIATE), "D3DPRESENT_INTERVAL_IMMEDIATE"},
        {PresentIntervalToString(3), "Unknown PresentInterval"},
        {AppErrorText(D3DAPPERR_NOCOMPATIBLEDEVICES), "Could not find any compatible Direct3D\ndevices."},
        {AppErrorText(D3DAPPERR_RESETFAILED), "Could not reset the Direct3D device."},
        {AppErrorText(static_cast<HRESULT>(0x80070002)), "Could not load required media."},
        {AppErrorText(D3DERR_OUTOFVIDEOMEMORY), "Not enough video memory."},
        {AppErrorText(E_FAIL), "Generic application error."},
    };
    // Each entry's function is called while the table is built, so this loop only compares stored
    // strings.
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.expected);
    // Every multisample name from 2 to 16 follows the pattern.
    for (int n = 2; n <= 16; ++n)
        EXPECT_EQ(MultisampleTypeToString(static_cast<D3DMULTISAMPLE_TYPE>(n)),
                  "D3DMULTISAMPLE_" + std::to_string(n) + "_SAMPLES");
}

} // namespace
