// The launch dialog driven in-process without a display: the dialog is made
// from its template, its messages are pumped, selections are made as the
// combo box makes them (CB_SETCURSEL, then WM_COMMAND CBN_SELCHANGE), and the
// lists and settings are read back. Runs in a private directory with the
// built data.dat.
#include <gtest/gtest.h>

#include <commctrl.h>
#include <windows.h>

#include "launch_dialog.h"
#include "scripted_enumerator.h"
#include "temp_dir.h"

#include <signal.h>
#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

namespace fs = std::filesystem;

namespace {

// Whether the dialog's clip file ("tmp-XXXXXX.dat", a new unique name for each
// dialog) exists in the working directory.
bool ClipFileExists() {
    // Any entry whose name starts with "tmp" counts (rfind at position 0 is a prefix test),
    // directories included, so a stray "tmp.dat" directory would also make this return true.
    for (const auto& entry : std::filesystem::directory_iterator("."))
        if (entry.path().filename().string().rfind("tmp", 0) == 0) return true;
    return false;
}

// The comma expression calls setenv during static initialization, before any test runs, and
// overwrites any GLIMMER_WSI already set; the int only gives the call a place to run and always
// holds 0.
const int kHeadless = (setenv("GLIMMER_WSI", "headless", 1), 0);

class LaunchDialogTest : public ::testing::Test {
  public:
    void SetUp() override {
        (void)kHeadless;
        // The archive is copied into the private directory because the dialog reads it from the
        // working directory; the missing-archive test deletes this copy before opening.
        fs::copy_file(fs::path(GLIMMER_RUN_DIR) / "data.dat", dir.path() / "data.dat");
    }
    void TearDown() override {
        // The window is destroyed before the LaunchDialog object is deleted; IsWindow skips
        // handles that a test has already destroyed, and deleting a null dialog does nothing.
        if (dlg && IsWindow(dlg)) DestroyWindow(dlg);
        delete dialog;
    }

    // Makes the dialog on the settings and runs its messages until none is left.
    void Open(const DeviceSettings& settings) {
        // The LaunchDialog object exists before the window is created, and lParam is 0, so
        // DialogProc is not handed this object through WM_INITDIALOG.
        dialog = new LaunchDialog(&scripted.enumerator, settings);
        dlg = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(IDD_LAUNCH_DIALOG), nullptr,
                                 LaunchDialog::DialogProc, 0);
        ASSERT_NE(dlg, nullptr);
        // Pumping here runs the messages that creation posted, so the lists are filled before a
        // test reads them.
        Pump();
    }

    void Pump() {
        MSG msg;
        // The guard caps one pump at 10000 messages so a source that keeps posting cannot hang the
        // test; IsDialogMessageA goes first so Tab, Enter and Esc get dialog handling as in a
        // modeless dialog loop.
        for (int guard = 0; guard < 10000 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++guard)
            if (!IsDialogMessageA(dlg, &msg)) {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
    }

    // A choice of the user: the combo box selects and notifies its dialog.
    void Choose(int id, const std::string& text) {
        auto texts = ComboTexts(dlg, id);
        auto it = std::find(texts.begin(), texts.end(), text);
        ASSERT_NE(it, texts.end()) << text << " is not in list " << id;
        HWND combo = GetDlgItem(dlg, id);
        // CB_SETCURSEL does not notify the parent, so the CBN_SELCHANGE that a user's pick would
        // cause is sent by hand. For example, "Default Rate" in {"Default Rate", "60 Hz", "75 Hz"}
        // gives index 0.
        SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(it - texts.begin()), 0);
        SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
        Pump();
    }

    void Command(int id) {
        // This has the same effect as a click: the control id goes in the low word, BN_CLICKED in
        // the high word, and the button's handle in lParam.
        SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dlg, id)));
        Pump();
    }

    std::string Selected(int id) { return ComboSelected(dlg, id); }
    std::vector<std::string> Texts(int id) { return ComboTexts(dlg, id); }

    // Settings of a previous run: REF on adapter A, 800 x 600 at 75 Hz,
    // nothing at the first entry of its list.
    DeviceSettings PreviousRun() {
        DeviceSettings s;
        s.bWindowed = false;
        DeviceSettingsHalf& f = s.Fullscreen;
        f.pAdapter = scripted.adapterA;
        f.pDeviceType = scripted.refA;
        f.pCombination = scripted.Combination(scripted.refA, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8);
        f.DisplayMode = D3DDISPLAYMODE{800, 600, 75, D3DFMT_X8R8G8B8};
        f.DepthStencilFormat = D3DFMT_D24X8;
        f.MultiSampleType = D3DMULTISAMPLE_2_SAMPLES;
        f.MultiSampleQuality = 2;
        f.VertexProcessing = SOFTWARE_VP;
        f.PresentInterval = D3DPRESENT_INTERVAL_ONE;
        return s;
    }

    ScopedTempDir dir;
    ScriptedEnumerator scripted;
    LaunchDialog* dialog = nullptr;
    HWND dlg = nullptr;
};

// The halves are compared field by field. The adapter, device type and combination are compared as
// pointers, so they match only when they are the same objects of the scripted enumerator.
bool SameHalf(const DeviceSettingsHalf& a, const DeviceSettingsHalf& b) {
    return a.pAdapter == b.pAdapter && a.pDeviceType == b.pDeviceType && a.pCombination == b.pCombination &&
           a.DisplayMode.Width == b.DisplayMode.Width && a.DisplayMode.Height == b.DisplayMode.Height &&
           a.DisplayMode.RefreshRate == b.DisplayMode.RefreshRate &&
           a.DisplayMode.Format == b.DisplayMode.Format && a.DepthStencilFormat == b.DepthStencilFormat &&
           a.MultiSampleType == b.MultiSampleType && a.MultiSampleQuality == b.MultiSampleQuality &&
           a.VertexProcessing == b.VertexProcessing && a.PresentInterval == b.PresentInterval;
}

TEST_F(LaunchDialogTest, PreviousSettingsAreSelectedInEveryListAndRunKeepsThem) {
    const DeviceSettings previous = PreviousRun();
    Open(previous);
    EXPECT_EQ(Selected(IDC_ADAPTER_COMBO), "Scripted Adapter A");
    EXPECT_EQ(Selected(IDC_DEVICE_COMBO), "D3DDEVTYPE_REF");
    EXPECT_EQ(Selected(IDC_ADAPTERFORMAT_COMBO), "D3DFMT_X8R8G8B8");
    EXPECT_EQ(Selected(IDC_RESOLUTION_COMBO), "800 by 600");
    EXPECT_EQ(Selected(IDC_REFRESHRATE_COMBO), "75 Hz");
    EXPECT_EQ(Selected(IDC_BACKBUFFERFORMAT_COMBO), "D3DFMT_X8R8G8B8");
    EXPECT_EQ(Selected(IDC_DEPTHSTENCILBUFFERFORMAT_COMBO), "D3DFMT_D24X8");
    EXPECT_EQ(Selected(IDC_MULTISAMPLE_TYPE_COMBO), "D3DMULTISAMPLE_2_SAMPLES");
    EXPECT_EQ(Selected(IDC_MULTISAMPLE_QUALITY_COMBO), "2");
    EXPECT_EQ(Selected(IDC_VERTEXPROCESSING_COMBO), "SOFTWARE_VP");
    EXPECT_EQ(Selected(IDC_PRESENTINTERVAL_COMBO), "D3DPRESENT_INTERVAL_ONE");
    // The clip file exists exactly while the dialog is up.
    EXPECT_TRUE(ClipFileExists());
    // No configuration exists until Run is pressed.
    EXPECT_FALSE(fs::exists("config_DX.ini"));

    Command(IDC_RUN);
    EXPECT_FALSE(dialog->bExit);
    EXPECT_FALSE(dialog->Settings.bWindowed);
    EXPECT_TRUE(SameHalf(dialog->Settings.Fullscreen, previous.Fullscreen));
    EXPECT_FALSE(ClipFileExists());
    // GetPrivateProfileIntA returns UINT, so the default -1 reads as 4294967295 when the key is
    // absent; 0 means the key was written with the value 0.
    EXPECT_EQ(GetPrivateProfileIntA("Glimmerfen", "ModShaders", -1, (dir.path() / "config_DX.ini").c_str()),
              0u);
}

// The edge cases of the selection chain, each from the settings of a previous
// run, with the user's choices and what the lists and settings show after them.
struct ChainCase {
    const char* name;
    // The depth-buffer flag is copied to the enumerator before the dialog opens, because the lists
    // are built when it is created.
    bool usesDepthBuffer;
    // act may be null for a case with no user choice; check is always run.
    std::function<void(LaunchDialogTest&)> act;
    std::function<void(LaunchDialogTest&)> check;
};

// The test parameter is an index into kChainCases.
class LaunchDialogChain : public LaunchDialogTest, public ::testing::WithParamInterface<int> {};

const ChainCase kChainCases[] = {
    {"AdapterWithoutCurrentDeviceTypeFallsBackToFirstEntries", true,
     [](LaunchDialogTest& t) { t.Choose(IDC_ADAPTER_COMBO, "Scripted Adapter B"); },
     [](LaunchDialogTest& t) {
         auto& s = t;
         EXPECT_EQ(s.Texts(IDC_DEVICE_COMBO), std::vector<std::string>{"D3DDEVTYPE_HAL"});
         EXPECT_EQ(s.Selected(IDC_DEVICE_COMBO), "D3DDEVTYPE_HAL");
         // 800 x 600 is offered, 75 Hz is not: its list falls back to the first rate.
         EXPECT_EQ(s.Selected(IDC_RESOLUTION_COMBO), "800 by 600");
         EXPECT_EQ(s.Texts(IDC_REFRESHRATE_COMBO), std::vector<std::string>{"85 Hz"});
         const DeviceSettingsHalf& f = s.dialog->Settings.Fullscreen;
         EXPECT_EQ(f.pAdapter, s.scripted.adapterB);
         EXPECT_EQ(f.pDeviceType, s.scripted.halB);
         EXPECT_EQ(f.DisplayMode.RefreshRate, 85u);
         EXPECT_EQ(f.pCombination, s.scripted.Combination(s.scripted.halB, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8));
     }},
    {"ModesDifferingInRateGiveOneSizeAndDefaultRate", true,
     [](LaunchDialogTest& t) { t.Choose(IDC_REFRESHRATE_COMBO, "Default Rate"); },
     [](LaunchDialogTest& t) {
         auto& s = t;
         EXPECT_EQ(s.Texts(IDC_RESOLUTION_COMBO),
                   (std::vector<std::string>{"640 by 480", "800 by 600", "1024 by 768"}));
         EXPECT_EQ(s.Texts(IDC_REFRESHRATE_COMBO),
                   (std::vector<std::string>{"Default Rate", "60 Hz", "75 Hz"}));
         // Entry 0, "Default Rate", carries 0 as its item data, which matches the stored refresh
         // rate of 0.
         EXPECT_EQ(SendDlgItemMessageA(s.dlg, IDC_REFRESHRATE_COMBO, CB_GETITEMDATA, 0, 0), 0);
         EXPECT_EQ(s.dialog->Settings.Fullscreen.DisplayMode.RefreshRate, 0u);
     }},
    {"DepthBufferOffShowsDisabledNotUsed", false, nullptr,
     [](LaunchDialogTest& t) {
         auto& s = t;
         EXPECT_EQ(s.Texts(IDC_DEPTHSTENCILBUFFERFORMAT_COMBO), std::vector<std::string>{"(not used)"});
         EXPECT_EQ(s.Selected(IDC_DEPTHSTENCILBUFFERFORMAT_COMBO), "(not used)");
         EXPECT_EQ(SendDlgItemMessageA(s.dlg, IDC_DEPTHSTENCILBUFFERFORMAT_COMBO, CB_GETITEMDATA, 0, 0), 0);
         EXPECT_FALSE(IsWindowEnabled(GetDlgItem(s.dlg, IDC_DEPTHSTENCILBUFFERFORMAT_COMBO)));
         // No depth/stencil format is stored: the one of the previous run stays.
         EXPECT_EQ(s.dialog->Settings.Fullscreen.DepthStencilFormat, D3DFMT_D24X8);
         EXPECT_EQ(s.Texts(IDC_MULTISAMPLE_TYPE_COMBO),
                   (std::vector<std::string>{"D3DMULTISAMPLE_NONE", "D3DMULTISAMPLE_2_SAMPLES",
                                             "D3DMULTISAMPLE_4_SAMPLES"}));
     }},
    {"ConflictingMultisampleTypeIsFilteredAndComesBack", true,
     [](LaunchDialogTest& t) { t.Choose(IDC_DEPTHSTENCILBUFFERFORMAT_COMBO, "D3DFMT_D24S8"); },
     [](LaunchDialogTest& t) {
         auto& s = t;
         EXPECT_EQ(s.Texts(IDC_MULTISAMPLE_TYPE_COMBO),
                   (std::vector<std::string>{"D3DMULTISAMPLE_NONE", "D3DMULTISAMPLE_2_SAMPLES"}));
         // Choosing D24X8 again brings back the 4-sample entry. The 2-sample choice is in both
         // lists, so it stays selected.
         s.Choose(IDC_DEPTHSTENCILBUFFERFORMAT_COMBO, "D3DFMT_D24X8");
         EXPECT_EQ(s.Texts(IDC_MULTISAMPLE_TYPE_COMBO),
                   (std::vector<std::string>{"D3DMULTISAMPLE_NONE", "D3DMULTISAMPLE_2_SAMPLES",
                                             "D3DMULTISAMPLE_4_SAMPLES"}));
         EXPECT_EQ(s.Selected(IDC_MULTISAMPLE_TYPE_COMBO), "D3DMULTISAMPLE_2_SAMPLES");
         EXPECT_EQ(s.dialog->Settings.Fullscreen.DepthStencilFormat, D3DFMT_D24X8);
     }},
    {"MultisampleNoneListsTheSingleQualityZero", true,
     [](LaunchDialogTest& t) { t.Choose(IDC_MULTISAMPLE_TYPE_COMBO, "D3DMULTISAMPLE_NONE"); },
     [](LaunchDialogTest& t) {
         auto& s = t;
         EXPECT_EQ(s.Texts(IDC_MULTISAMPLE_QUALITY_COMBO), std::vector<std::string>{"0"});
         EXPECT_EQ(s.dialog->Settings.Fullscreen.MultiSampleType, D3DMULTISAMPLE_NONE);
         EXPECT_EQ(s.dialog->Settings.Fullscreen.MultiSampleQuality, 0u);
     }},
};

TEST_P(LaunchDialogChain, Case) {
    const ChainCase& c = kChainCases[GetParam()];
    SCOPED_TRACE(c.name);
    // This must be set before Open, or the lists would be built with the enumerator's previous
    // flag.
    scripted.enumerator.bUsesDepthBuffer = c.usesDepthBuffer;
    Open(PreviousRun());
    if (c.act) c.act(*this);
    c.check(*this);
}

// The range runs from 0 to the array's length. For example, 5 cases give indices 0 to 4. The
// generator names each instance after its case, so failures read as
// EdgeCases/LaunchDialogChain.Case/<name>.
INSTANTIATE_TEST_SUITE_P(EdgeCases, LaunchDialogChain,
                         ::testing::Range(0, static_cast<int>(sizeof kChainCases / sizeof kChainCases[0])),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return kChainCases[info.param].name;
                         });

TEST_F(LaunchDialogTest, WindowedSettingsComeBackFullScreenWithTheFirstEntries) {
    // The framework's first settings: windowed, nothing chosen for full screen.
    DeviceSettings s;
    s.bWindowed = true;
    s.Windowed.pAdapter = scripted.adapterA;
    s.Windowed.pDeviceType = scripted.halA;
    Open(s);
    // Every list must have entries, even though the full-screen half started out empty.
    for (int id : LaunchDialogCombos())
        EXPECT_FALSE(Texts(id).empty()) << "list " << id;
    EXPECT_EQ(Selected(IDC_DEVICE_COMBO), "D3DDEVTYPE_HAL");
    EXPECT_EQ(Selected(IDC_RESOLUTION_COMBO), "640 by 480");
    EXPECT_EQ(Texts(IDC_BACKBUFFERFORMAT_COMBO),
              (std::vector<std::string>{"D3DFMT_A8R8G8B8", "D3DFMT_X8R8G8B8"}));
    // IDOK, what Enter sends, is expected to act as Run and leave the dialog in full-screen mode.
    Command(IDOK); // Enter
    EXPECT_FALSE(dialog->Settings.bWindowed);
    const DeviceSettingsHalf& f = dialog->Settings.Fullscreen;
    EXPECT_EQ(f.pAdapter, scripted.adapterA);
    EXPECT_EQ(f.pCombination, scripted.Combination(scripted.halA, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8));
    EXPECT_EQ(f.DisplayMode.Width, 640u);
    EXPECT_EQ(f.DisplayMode.Height, 480u);
    EXPECT_EQ(f.DepthStencilFormat, D3DFMT_D24S8);
    // Values the empty half already holds are offered, so they stay selected.
    EXPECT_EQ(f.VertexProcessing, SOFTWARE_VP);
    // D3DPRESENT_INTERVAL_DEFAULT is cast to UINT, the type of PresentInterval, so both sides of
    // the comparison have the same type.
    EXPECT_EQ(f.PresentInterval, static_cast<UINT>(D3DPRESENT_INTERVAL_DEFAULT));
}

TEST_F(LaunchDialogTest, CloseAndEscapeExitWithoutWritingTheConfiguration) {
    for (bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Esc" : "close");
        // The object from the previous pass is freed before reopening; on the first pass dialog is
        // null.
        delete dialog;
        dialog = nullptr;
        Open(PreviousRun());
        ASSERT_TRUE(ClipFileExists());
        if (escape) {
            // The Esc key message is built by hand for the adapter combo and given straight to
            // IsDialogMessageA, which turns it into the dialog's cancel command without real
            // input.
            MSG key{GetDlgItem(dlg, IDC_ADAPTER_COMBO), WM_KEYDOWN, VK_ESCAPE, 0, 0, {0, 0}};
            IsDialogMessageA(dlg, &key);
        } else {
            // WM_CLOSE is posted, not sent, so it is handled in the Pump below.
            PostMessageA(dlg, WM_CLOSE, 0, 0);
        }
        Pump();
        EXPECT_TRUE(dialog->bExit);
        EXPECT_FALSE(ClipFileExists());
        EXPECT_FALSE(fs::exists("config_DX.ini"));
        // The window is destroyed and dlg cleared at the end of each pass, so the next Open and
        // TearDown do not see a stale handle.
        DestroyWindow(dlg);
        dlg = nullptr;
    }
}

TEST_F(LaunchDialogTest, MissingArchiveShowsTheMessageAndExits) {
    // The archive is removed before Open because the check runs while the dialog is being created.
    fs::remove("data.dat");
    testing::internal::CaptureStderr();
    Open(PreviousRun());
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("File <data.dat> is corrupt or missing. Please reinstall Glimmerfen."),
              std::string::npos)
        << said;
    EXPECT_TRUE(dialog->bExit);
    // After the failure, every list is expected to be empty.
    for (int id : LaunchDialogCombos())
        EXPECT_TRUE(Texts(id).empty()) << "list " << id;
    EXPECT_FALSE(ClipFileExists());
    EXPECT_FALSE(fs::exists("config_DX.ini"));
}

TEST_F(LaunchDialogTest, ClipThatCannotBeWrittenLeavesTheDialogWorkingWithoutAnimation) {
    // The clip does not fit below a file-size limit (a full disk, for the dialog).
    fs::create_directory("tmp.dat"); // the old fixed name, in the way: not used
    struct rlimit previous;
    getrlimit(RLIMIT_FSIZE, &previous);
    // The soft limit on file size is 1024 bytes and the hard limit stays as it was, so the limit
    // can be restored below.
    struct rlimit limited = {1024, previous.rlim_max};
    // Writing past the limit raises SIGXFSZ, which by default ends the process; ignoring it lets
    // the write fail and return to the dialog instead.
    signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &limited);
    Open(PreviousRun());
    // The limit is restored right after creation, so the configuration written by Run is not cut
    // off.
    setrlimit(RLIMIT_FSIZE, &previous);
    signal(SIGXFSZ, SIG_DFL);
    // The directory must be gone before the check below, because its "tmp" prefix would match.
    fs::remove("tmp.dat");
    EXPECT_FALSE(ClipFileExists());
    EXPECT_EQ(Selected(IDC_RESOLUTION_COMBO), "800 by 600");
    // With no clip file, the animation control is expected not to be playing.
    EXPECT_FALSE(SendMessageA(dialog->hAnimation, ACM_ISPLAYING, 0, 0));
    Command(IDC_RUN);
    EXPECT_FALSE(dialog->bExit);
    // Run still writes the configuration, so losing the clip leaves the rest of the dialog
    // working.
    EXPECT_TRUE(fs::exists("config_DX.ini"));
}

} // namespace
