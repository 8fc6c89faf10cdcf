// The launch dialog: lists filled from the device enumeration through a chain
// of posted selection changes, the clip from the data archive, Run and Exit,
// and the two link areas.
#include "launch_dialog.h"

#include <commctrl.h>

#include "archive.h"
#include "archive_password.h"
#include "debug_log.h"

#include <glimmer_files.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// DialogProc is static and has no instance of its own, so every message reaches the dialog object
// through this pointer, which the constructor sets before DialogBoxParamA can send WM_INITDIALOG.
LaunchDialog* g_pLaunchDialog = nullptr;
// Set by OnMouseMove from the last WM_MOUSEMOVE and read by OnLButtonDown, so a click acts on
// where the cursor was last seen moving.
bool g_bOverInfoLink = false;
bool g_bOverBannerLink = false;

namespace {

// The pages the dialog links to are this program's own documentation, shipped
// beside the executable.
const char kHomePage[] = "README.md";
// All four pages name the same document, so each link opens it; OnLButtonDown compares
// kProductPage with kHomePage to avoid opening it twice.
const char kProductPage[] = "README.md";
const char kSponsorPage[] = "README.md";
const char kDonatePage[] = "README.md";

// The name of the archive entry that holds the clip shown in the animation control.
const char kClipEntry[] = "Default.dat";
// The clip's file: "tmp-" + six unique characters + ".dat", created new for
// each dialog (no name can be planted in advance).
std::string g_sClipFile;

// Builds "<current directory>\<page>" and hands it to the shell's "open" verb, so the document
// opens in whatever program is registered for it.
void OpenPage(HWND owner, const char* page) {
    // The document beside the program, named by its full path.
    char path[MAX_PATH * 2];
    // GetCurrentDirectoryA returns the length without the terminator, or the size it would need
    // when MAX_PATH is too small. That second case is refused here, and so is a failing call (0).
    // The doubled buffer leaves room for the backslash and the page name.
    DWORD n = GetCurrentDirectoryA(MAX_PATH, path);
    if (n == 0 || n >= MAX_PATH) return;
    snprintf(path + n, sizeof path - n, "\\%s", page);
    ShellExecuteA(owner, "open", path, nullptr, nullptr, SW_SHOWNORMAL);
}

// Copies out the element stored at index; the list must hold values of type T there.
template <typename T> T ValueAt(const GrowableArray* list, int index) {
    return *static_cast<const T*>(list->GetAt(index));
}

// Uses GetAt's result directly as the address of the T record; nothing is copied.
template <typename T> T* PointerAt(const GrowableArray* list, int index) {
    return static_cast<T*>(list->GetAt(index));
}

// A null list counts as empty, so the fill loops below simply add nothing when an enumeration list
// is absent.
int CountOf(const GrowableArray* list) {
    return list ? list->Count() : 0;
}

// Whether a point lies in a window's screen rectangle, edges included.
bool InsideWindow(HWND hwnd, POINT p) {
    RECT r;
    // A null window or a failed GetWindowRect counts as outside.
    if (!hwnd || !GetWindowRect(hwnd, &r)) return false;
    return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom;
}

} // namespace

// The dialog edits its own copy of the settings; the caller's object is not changed by anything in
// this file.
LaunchDialog::LaunchDialog(DeviceEnumerator* enumerator, const DeviceSettings& settings)
    : pEnumerator(enumerator), Settings(settings) {
    bExit = false;
    g_pLaunchDialog = this;
}

LaunchDialog::~LaunchDialog() {
    // Clears the global only if no later dialog has taken it over, so destroying an older object
    // cannot cut off a newer one.
    if (g_pLaunchDialog == this) g_pLaunchDialog = nullptr;
}

int LaunchDialog::Show(HINSTANCE instance, HWND owner) {
    hInstance = instance;
    hOwner = owner;
    // Blocks until EndDialog in CloseDialog, whose 1 (Run) or 2 (Exit) becomes the result; -1
    // means the dialog could not be created.
    INT_PTR result = DialogBoxParamA(hInstance, MAKEINTRESOURCEA(IDD_LAUNCH_DIALOG), hOwner, DialogProc, 0);
    DebugLog("DialogBox retuned %d\n", static_cast<int>(result));
    return static_cast<int>(result);
}

INT_PTR CALLBACK LaunchDialog::DialogProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    // Before a dialog object exists, FALSE hands every message to the default dialog handling.
    return g_pLaunchDialog ? g_pLaunchDialog->HandleDialogMessage(hDlg, uMsg, wParam, lParam) : FALSE;
}

INT_PTR LaunchDialog::HandleDialogMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    switch (uMsg) {
    case WM_INITDIALOG:
        return OnInitDialog(hwnd);
    case WM_COMMAND:
        // Every WM_COMMAND is reported as handled, including ids that OnCommand ignores.
        OnCommand(LOWORD(wParam), HIWORD(wParam));
        return TRUE;
    case WM_MOUSEMOVE:
        OnMouseMove(lParam);
        return TRUE;
    case WM_LBUTTONDOWN:
        OnLButtonDown();
        return TRUE;
    default:
        return FALSE;
    }
}

// ---- Combo-box helpers -------------------------------------------------------------

void LaunchDialog::AddComboItem(int id, LPARAM datum, const char* text) {
    HWND combo = GetDlgItem(hDlg, id);
    // CB_ADDSTRING returns the index the text actually went to, which differs from the last index
    // in a sorted combo. The datum is attached at that index so it stays with its text.
    LRESULT index = SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    SendMessageA(combo, CB_SETITEMDATA, static_cast<WPARAM>(index), datum);
}

// CB_SETCURSEL sends no CBN_SELCHANGE, so one is posted to run the same handler a user's pick
// would. Because it is posted, the handler runs only after the current fill loop has added every
// item. If no item carries datum, nothing is selected and nothing is posted.
void LaunchDialog::SelectComboData(int id, LPARAM datum) {
    HWND combo = GetDlgItem(hDlg, id);
    int count = static_cast<int>(SendMessageA(combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        if (SendMessageA(combo, CB_GETITEMDATA, static_cast<WPARAM>(i), 0) == datum) {
            SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
            PostMessageA(hDlg, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
            return;
        }
    }
}

// Always posts the change, even when the index does not exist.
void LaunchDialog::SelectComboIndex(int id, int index) {
    HWND combo = GetDlgItem(hDlg, id);
    SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    PostMessageA(hDlg, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
}

LPARAM LaunchDialog::GetComboSelection(int id) {
    HWND combo = GetDlgItem(hDlg, id);
    LRESULT index = SendMessageA(combo, CB_GETCURSEL, 0, 0);
    // No selection gives 0, which cannot be told apart from an item whose datum is 0. Handlers
    // whose lists can hold 0 (formats, rates, levels) check ComboHasSelection first.
    if (index < 0) return 0;
    return SendMessageA(combo, CB_GETITEMDATA, static_cast<WPARAM>(index), 0);
}

bool LaunchDialog::ComboHasSelection(int id) {
    return SendMessageA(GetDlgItem(hDlg, id), CB_GETCURSEL, 0, 0) >= 0;
}

int LaunchDialog::GetComboCount(int id) {
    return static_cast<int>(SendMessageA(GetDlgItem(hDlg, id), CB_GETCOUNT, 0, 0));
}

void LaunchDialog::ClearCombo(int id) {
    SendMessageA(GetDlgItem(hDlg, id), CB_RESETCONTENT, 0, 0);
}

bool LaunchDialog::ComboHasText(int id, const char* text) {
    HWND combo = GetDlgItem(hDlg, id);
    int count = static_cast<int>(SendMessageA(combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        LRESULT length = SendMessageA(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0);
        // Deduplication is by the displayed text, so two entries with the same label but different
        // data keep only the first. Texts of 200 characters or more never match.
        if (length < 0 || length >= 200) continue; // long entries are not compared
        char entry[200];
        SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(entry));
        if (strcmp(entry, text) == 0) return true;
    }
    return false;
}

// ---- Messages ----------------------------------------------------------------------

BOOL LaunchDialog::OnInitDialog(HWND hwnd) {
    // Must be set first: every combo helper below looks its controls up through hDlg.
    hDlg = hwnd;
    // ACS_CENTER: the control keeps the placeholder's size and shows the
    // clip's frames in its middle.
    hAnimation =
        CreateWindowExA(0, ANIMATE_CLASSA, "", WS_CHILD | WS_BORDER | ACS_CENTER, 0, 0, 0, 0, hDlg,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_ANIMATION)), hInstance, nullptr);

    BYTE* pClip = nullptr;
    DWORD clipSize = 0;
    // On failure the message box appears and WM_CLOSE is posted. The dialog manager turns WM_CLOSE
    // into IDCANCEL, which equals IDC_EXIT (2), so the dialog ends as if Exit had been pressed,
    // before any list is filled.
    if (!LoadFromArchive(&pClip, &clipSize, kClipEntry, "data.dat", ArchivePassword())) {
        MessageBoxA(nullptr, "File <data.dat> is corrupt or missing. Please reinstall Glimmerfen.",
                    "Glimmerfen", MB_ICONHAND);
        PostMessageA(hDlg, WM_CLOSE, 0, 0);
        return FALSE;
    }
    // The clip goes to a file for the animation control. A file that cannot be
    // written leaves the dialog without the animation.
    bool clipWritten = false;
    std::string reason;
    // Removes a clip file left by an earlier dialog in this process before a new unique name is
    // taken.
    if (!g_sClipFile.empty()) DeleteFileA(g_sClipFile.c_str());
    g_sClipFile.clear();
    if (GlimmerCreateUniqueFile("tmp-", ".dat", &g_sClipFile, &reason)) {
        if (FILE* f = GlimmerFopenWrite(g_sClipFile.c_str(), "wb")) {
            clipWritten = fwrite(pClip, 1, clipSize, f) == clipSize;
            // The clip counts as written only if every byte went out and fclose, which flushes,
            // also succeeded; a partial file is deleted.
            clipWritten = (fclose(f) == 0) && clipWritten;
        }
        if (!clipWritten) {
            DeleteFileA(g_sClipFile.c_str());
            g_sClipFile.clear();
        }
    }
    free(pClip);
    // The animation control reads the clip from this path, which is why the file must exist until
    // CloseDialog.
    if (clipWritten) SendMessageA(hAnimation, ACM_OPEN, 0, reinterpret_cast<LPARAM>(g_sClipFile.c_str()));

    RECT rc;
    // Converts the placeholder's screen rectangle to dialog client coordinates and puts the real
    // control at the same place and size.
    if (GetWindowRect(GetDlgItem(hDlg, IDC_ANIMATION), &rc)) {
        POINT topLeft{rc.left, rc.top};
        ScreenToClient(hDlg, &topLeft);
        SetWindowPos(hAnimation, nullptr, topLeft.x, topLeft.y, rc.right - rc.left, rc.bottom - rc.top,
                     SWP_NOZORDER | SWP_FRAMECHANGED);
    }
    // Repeat count -1 loops the clip until ACM_STOP; frames 0 to 0xFFFF cover the whole clip.
    SendMessageA(hAnimation, ACM_PLAY, static_cast<WPARAM>(-1), MAKELPARAM(0, 0xFFFF));
    ShowWindow(hAnimation, SW_SHOW);

    // Lists every adapter and selects the one the settings already name. The selection only posts
    // CBN_SELCHANGE, so OnAdapterChanged runs after this function returns.
    const UINT currentOrdinal = Settings.AdapterOrdinal();
    for (int i = 0; i < pEnumerator->AdapterCount(); ++i) {
        AdapterRecord* pAdapter = pEnumerator->Adapter(i);
        AddComboItem(IDC_ADAPTER_COMBO, reinterpret_cast<LPARAM>(pAdapter), pAdapter->Identifier.Description);
        if (pAdapter->nAdapterOrdinal == currentOrdinal)
            SelectComboData(IDC_ADAPTER_COMBO, reinterpret_cast<LPARAM>(pAdapter));
    }
    // No adapter matched the stored ordinal: the first one is chosen instead.
    if (!ComboHasSelection(IDC_ADAPTER_COMBO) && GetComboCount(IDC_ADAPTER_COMBO) > 0)
        SelectComboIndex(IDC_ADAPTER_COMBO, 0);

    // At this point the device combo is still empty (it is filled by OnAdapterChanged once the
    // posted message arrives), so this call returns at its device check. The real fill comes
    // through the chain: adapter → device → FillAdapterFormats → adapter format → resolution and
    // back buffer → refresh rate, depth stencil and the rest.
    FillAdapterFormats();
    return TRUE;
}

// Selection changes from the combo boxes go to their handler; a CBN_SELCHANGE from any other id
// falls through and is ignored, because its code is not BN_CLICKED.
void LaunchDialog::OnCommand(int id, int code) {
    if (code == CBN_SELCHANGE) {
        switch (id) {
        case IDC_ADAPTER_COMBO:
            OnAdapterChanged();
            return;
        case IDC_DEVICE_COMBO:
            OnDeviceChanged();
            return;
        case IDC_ADAPTERFORMAT_COMBO:
            OnAdapterFormatChanged();
            return;
        case IDC_RESOLUTION_COMBO:
            OnResolutionChanged();
            return;
        case IDC_REFRESHRATE_COMBO:
            OnRefreshRateChanged();
            return;
        case IDC_BACKBUFFERFORMAT_COMBO:
            OnBackBufferFormatChanged();
            return;
        case IDC_DEPTHSTENCILBUFFERFORMAT_COMBO:
            OnDepthStencilChanged();
            return;
        case IDC_MULTISAMPLE_TYPE_COMBO:
            OnMultiSampleTypeChanged();
            return;
        case IDC_MULTISAMPLE_QUALITY_COMBO:
            OnMultiSampleQualityChanged();
            return;
        case IDC_VERTEXPROCESSING_COMBO:
            OnVertexProcessingChanged();
            return;
        case IDC_PRESENTINTERVAL_COMBO:
            OnPresentIntervalChanged();
            return;
        default:
            break;
        }
    }
    if (code != BN_CLICKED) return;
    switch (id) {
    case IDC_RUN: {
        // Relative to the working directory: its path is never rebuilt with
        // separators (a directory name may itself contain a backslash).
        WritePrivateProfileStringA("Glimmerfen", "ModShaders", "0", ".\\config_DX.ini");
        // Run closes with result 1; the settings chosen stay in this object's Settings for the
        // caller to read.
        CloseDialog(true);
        return;
    }
    case IDC_EXIT:
        CloseDialog(false);
        return;
    case IDC_DONATE:
        OpenPage(hDlg, kDonatePage);
        return;
    default:
        return;
    }
}

// bExit is true only after Exit. The animation is stopped and destroyed before its clip file is
// deleted, so the control no longer plays from that file when it disappears.
void LaunchDialog::CloseDialog(bool run) {
    bExit = !run;
    SendMessageA(hAnimation, ACM_STOP, 0, 0);
    DestroyWindow(hAnimation);
    hAnimation = nullptr;
    if (!g_sClipFile.empty()) DeleteFileA(g_sClipFile.c_str());
    g_sClipFile.clear();
    EndDialog(hDlg, run ? 1 : 2);
}

void LaunchDialog::OnMouseMove(LPARAM lParam) {
    // GET_X_LPARAM and GET_Y_LPARAM keep the sign, so positions left of or above the client area
    // stay negative before conversion to screen coordinates.
    POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    ClientToScreen(hDlg, &p);
    // The info group is tested first. While the cursor is over it, the banner flag keeps its
    // previous value, but OnLButtonDown checks the info flag first, so the info link wins.
    if (InsideWindow(GetDlgItem(hDlg, IDC_INFO_GROUP), p)) {
        SetCursor(LoadCursorA(nullptr, IDC_HAND));
        g_bOverInfoLink = true;
        return;
    }
    SetCursor(LoadCursorA(nullptr, IDC_ARROW));
    g_bOverInfoLink = false;
    if (InsideWindow(GetDlgItem(hDlg, IDC_BANNER_LINK), p)) {
        SetCursor(LoadCursorA(nullptr, IDC_HAND));
        g_bOverBannerLink = true;
    } else {
        SetCursor(LoadCursorA(nullptr, IDC_ARROW));
        g_bOverBannerLink = false;
    }
}

void LaunchDialog::OnLButtonDown() {
    if (g_bOverInfoLink) {
        OpenPage(hDlg, kHomePage);
        // The product page is the same document here: it is opened once.
        if (strcmp(kProductPage, kHomePage) != 0) OpenPage(hDlg, kProductPage);
    } else if (g_bOverBannerLink) {
        OpenPage(hDlg, kSponsorPage);
    }
}

// ---- Selection chain ---------------------------------------------------------------

void LaunchDialog::OnAdapterChanged() {
    // The selected adapter goes into whichever half of the settings is active. In windowed mode
    // the adapter's current desktop format becomes the windowed display format, since a windowed
    // device must match the desktop.
    auto* pAdapter = reinterpret_cast<AdapterRecord*>(GetComboSelection(IDC_ADAPTER_COMBO));
    if (!pAdapter) return;
    if (Settings.bWindowed) {
        Settings.Windowed.pAdapter = pAdapter;
        if (IDirect3D9* pD3D = pEnumerator->pDirect3D) {
            // The Direct3D object is held by an extra reference for the duration of the query.
            pD3D->AddRef();
            D3DDISPLAYMODE mode;
            if (SUCCEEDED(pD3D->GetAdapterDisplayMode(pAdapter->nAdapterOrdinal, &mode)))
                Settings.Windowed.DisplayMode.Format = mode.Format;
            pD3D->Release();
        }
    } else {
        Settings.Fullscreen.pAdapter = pAdapter;
    }
    ClearCombo(IDC_DEVICE_COMBO);
    // The device type already in the settings is preferred; otherwise the first type is taken.
    const D3DDEVTYPE current = Settings.DevType();
    for (int i = 0; i < CountOf(pAdapter->pDeviceTypes); ++i) {
        auto* pType = PointerAt<DeviceTypeRecord>(pAdapter->pDeviceTypes, i);
        AddComboItem(IDC_DEVICE_COMBO, reinterpret_cast<LPARAM>(pType), D3DDevTypeToString(pType->DevType));
        if (pType->DevType == current) SelectComboData(IDC_DEVICE_COMBO, reinterpret_cast<LPARAM>(pType));
    }
    if (!ComboHasSelection(IDC_DEVICE_COMBO) && GetComboCount(IDC_DEVICE_COMBO) > 0)
        SelectComboIndex(IDC_DEVICE_COMBO, 0);
}

// Records the device type in the active half and rebuilds the adapter format list, which depends
// on both adapter and device type.
void LaunchDialog::OnDeviceChanged() {
    auto* pType = reinterpret_cast<DeviceTypeRecord*>(GetComboSelection(IDC_DEVICE_COMBO));
    if (!pType) return;
    Settings.Current().pDeviceType = pType;
    FillAdapterFormats();
}

void LaunchDialog::FillAdapterFormats() {
    auto* pAdapter = reinterpret_cast<AdapterRecord*>(GetComboSelection(IDC_ADAPTER_COMBO));
    auto* pType = reinterpret_cast<DeviceTypeRecord*>(GetComboSelection(IDC_DEVICE_COMBO));
    if (!pAdapter || !pType) return;
    // From here on the dialog edits the full-screen half: Current() returns it, and only
    // full-screen combinations are listed.
    Settings.bWindowed = false;
    Settings.Fullscreen.pAdapter = pAdapter;
    Settings.Fullscreen.pDeviceType = pType;
    ClearCombo(IDC_ADAPTERFORMAT_COMBO);
    for (int i = 0; i < CountOf(pType->pCombinations); ++i) {
        auto* pCombo = PointerAt<DeviceCombination>(pType->pCombinations, i);
        if (pCombo->bWindowed) continue;
        const char* text = D3DFormatToString(pCombo->AdapterFormat, true);
        // Several combinations share an adapter format with different back buffers; each format is
        // listed once.
        if (ComboHasText(IDC_ADAPTERFORMAT_COMBO, text)) continue;
        AddComboItem(IDC_ADAPTERFORMAT_COMBO, pCombo->AdapterFormat, text);
        if (pCombo->AdapterFormat == Settings.Fullscreen.DisplayMode.Format)
            SelectComboData(IDC_ADAPTERFORMAT_COMBO, pCombo->AdapterFormat);
    }
    if (!ComboHasSelection(IDC_ADAPTERFORMAT_COMBO) && GetComboCount(IDC_ADAPTERFORMAT_COMBO) > 0)
        SelectComboIndex(IDC_ADAPTERFORMAT_COMBO, 0);
    // The three full-screen-only lists are enabled in case they were disabled.
    EnableWindow(GetDlgItem(hDlg, IDC_ADAPTERFORMAT_COMBO), TRUE);
    EnableWindow(GetDlgItem(hDlg, IDC_RESOLUTION_COMBO), TRUE);
    EnableWindow(GetDlgItem(hDlg, IDC_REFRESHRATE_COMBO), TRUE);
}

// Rebuilds two lists from the chosen adapter format: the resolutions of display modes in that
// format, and the back buffer formats of combinations with this windowed state and adapter format.
void LaunchDialog::OnAdapterFormatChanged() {
    if (!ComboHasSelection(IDC_ADAPTERFORMAT_COMBO)) return;
    const auto format = static_cast<D3DFORMAT>(GetComboSelection(IDC_ADAPTERFORMAT_COMBO));
    Settings.Fullscreen.DisplayMode.Format = format;

    auto* pAdapter = reinterpret_cast<AdapterRecord*>(GetComboSelection(IDC_ADAPTER_COMBO));
    ClearCombo(IDC_RESOLUTION_COMBO);
    if (pAdapter) {
        const D3DDISPLAYMODE& wanted = Settings.Fullscreen.DisplayMode;
        for (int i = 0; i < CountOf(pAdapter->pDisplayModes); ++i) {
            auto mode = ValueAt<D3DDISPLAYMODE>(pAdapter->pDisplayModes, i);
            if (mode.Format != format) continue;
            char text[50];
            snprintf(text, sizeof text, "%d by %d", static_cast<int>(mode.Width),
                     static_cast<int>(mode.Height));
            if (ComboHasText(IDC_RESOLUTION_COMBO, text)) continue;
            // Packs the mode as height in the high 16 bits and width in the low 16: 1024 by 768
            // gives 0x03000400, which OnResolutionChanged splits back into 1024 and 768.
            const LPARAM datum = static_cast<LPARAM>((mode.Height << 16) | (mode.Width & 0xFFFF));
            AddComboItem(IDC_RESOLUTION_COMBO, datum, text);
            if (mode.Width == wanted.Width && mode.Height == wanted.Height)
                SelectComboData(IDC_RESOLUTION_COMBO, datum);
        }
        if (!ComboHasSelection(IDC_RESOLUTION_COMBO) && GetComboCount(IDC_RESOLUTION_COMBO) > 0)
            SelectComboIndex(IDC_RESOLUTION_COMBO, 0);
    }

    auto* pType = reinterpret_cast<DeviceTypeRecord*>(GetComboSelection(IDC_DEVICE_COMBO));
    if (!pType) return;
    ClearCombo(IDC_BACKBUFFERFORMAT_COMBO);
    const DeviceSettingsHalf& half = Settings.Current();
    for (int i = 0; i < CountOf(pType->pCombinations); ++i) {
        auto* pCombo = PointerAt<DeviceCombination>(pType->pCombinations, i);
        if (pCombo->bWindowed != Settings.bWindowed || pCombo->AdapterFormat != half.DisplayMode.Format)
            continue;
        const char* text = D3DFormatToString(pCombo->BackBufferFormat, true);
        if (ComboHasText(IDC_BACKBUFFERFORMAT_COMBO, text)) continue;
        AddComboItem(IDC_BACKBUFFERFORMAT_COMBO, pCombo->BackBufferFormat, text);
        // With no combination chosen yet, nothing matches and the first back buffer format is
        // selected below.
        if (half.pCombination && pCombo->BackBufferFormat == half.pCombination->BackBufferFormat)
            SelectComboData(IDC_BACKBUFFERFORMAT_COMBO, pCombo->BackBufferFormat);
    }
    if (!ComboHasSelection(IDC_BACKBUFFERFORMAT_COMBO) && GetComboCount(IDC_BACKBUFFERFORMAT_COMBO) > 0)
        SelectComboIndex(IDC_BACKBUFFERFORMAT_COMBO, 0);
}

// Ignored in windowed mode. Otherwise it stores the chosen width and height and lists the refresh
// rates of modes with this format and size; a rate of 0 is shown as "Default Rate".
void LaunchDialog::OnResolutionChanged() {
    if (Settings.bWindowed) return;
    auto* pAdapter = reinterpret_cast<AdapterRecord*>(GetComboSelection(IDC_ADAPTER_COMBO));
    if (!pAdapter || !ComboHasSelection(IDC_RESOLUTION_COMBO)) return;
    const auto datum = static_cast<DWORD>(GetComboSelection(IDC_RESOLUTION_COMBO));
    D3DDISPLAYMODE& wanted = Settings.Fullscreen.DisplayMode;
    wanted.Width = datum & 0xFFFF;
    wanted.Height = datum >> 16;
    const auto format = static_cast<D3DFORMAT>(GetComboSelection(IDC_ADAPTERFORMAT_COMBO));
    ClearCombo(IDC_REFRESHRATE_COMBO);
    for (int i = 0; i < CountOf(pAdapter->pDisplayModes); ++i) {
        auto mode = ValueAt<D3DDISPLAYMODE>(pAdapter->pDisplayModes, i);
        if (mode.Format != format || mode.Width != wanted.Width || mode.Height != wanted.Height) continue;
        char text[50];
        if (mode.RefreshRate == 0)
            snprintf(text, sizeof text, "Default Rate");
        else
            snprintf(text, sizeof text, "%d Hz", static_cast<int>(mode.RefreshRate));
        if (ComboHasText(IDC_REFRESHRATE_COMBO, text)) continue;
        AddComboItem(IDC_REFRESHRATE_COMBO, mode.RefreshRate, text);
        if (mode.RefreshRate == wanted.RefreshRate) SelectComboData(IDC_REFRESHRATE_COMBO, mode.RefreshRate);
    }
    if (!ComboHasSelection(IDC_REFRESHRATE_COMBO) && GetComboCount(IDC_REFRESHRATE_COMBO) > 0)
        SelectComboIndex(IDC_REFRESHRATE_COMBO, 0);
}

void LaunchDialog::OnRefreshRateChanged() {
    if (Settings.bWindowed || !ComboHasSelection(IDC_REFRESHRATE_COMBO)) return;
    Settings.Fullscreen.DisplayMode.RefreshRate = static_cast<UINT>(GetComboSelection(IDC_REFRESHRATE_COMBO));
}

// Finds the first combination that matches the windowed state and both chosen formats, makes it
// the active one, and refills the depth stencil, vertex processing and present interval lists from
// it. Without a match nothing changes.
void LaunchDialog::OnBackBufferFormatChanged() {
    auto* pType = reinterpret_cast<DeviceTypeRecord*>(GetComboSelection(IDC_DEVICE_COMBO));
    if (!pType || !ComboHasSelection(IDC_ADAPTERFORMAT_COMBO) ||
        !ComboHasSelection(IDC_BACKBUFFERFORMAT_COMBO))
        return;
    const auto adapterFormat = static_cast<D3DFORMAT>(GetComboSelection(IDC_ADAPTERFORMAT_COMBO));
    const auto backBufferFormat = static_cast<D3DFORMAT>(GetComboSelection(IDC_BACKBUFFERFORMAT_COMBO));
    DeviceCombination* pFound = nullptr;
    for (int i = 0; i < CountOf(pType->pCombinations) && !pFound; ++i) {
        auto* pCombo = PointerAt<DeviceCombination>(pType->pCombinations, i);
        if (pCombo->bWindowed == Settings.bWindowed && pCombo->AdapterFormat == adapterFormat &&
            pCombo->BackBufferFormat == backBufferFormat)
            pFound = pCombo;
    }
    if (!pFound) return;
    DeviceSettingsHalf& half = Settings.Current();
    half.pCombination = pFound;

    ClearCombo(IDC_DEPTHSTENCILBUFFERFORMAT_COMBO);
    if (pEnumerator->bUsesDepthBuffer) {
        for (int i = 0; i < CountOf(pFound->pDepthStencilFormats); ++i) {
            auto format = ValueAt<D3DFORMAT>(pFound->pDepthStencilFormats, i);
            AddComboItem(IDC_DEPTHSTENCILBUFFERFORMAT_COMBO, format, D3DFormatToString(format, true));
            if (format == half.DepthStencilFormat)
                SelectComboData(IDC_DEPTHSTENCILBUFFERFORMAT_COMBO, format);
        }
        if (!ComboHasSelection(IDC_DEPTHSTENCILBUFFERFORMAT_COMBO) &&
            GetComboCount(IDC_DEPTHSTENCILBUFFERFORMAT_COMBO) > 0)
            SelectComboIndex(IDC_DEPTHSTENCILBUFFERFORMAT_COMBO, 0);
    } else {
        // Without a depth buffer the list still gets one disabled "(not used)" item, and it is
        // selected by index so that the posted change still reaches OnDepthStencilChanged, which
        // fills the multisample list.
        EnableWindow(GetDlgItem(hDlg, IDC_DEPTHSTENCILBUFFERFORMAT_COMBO), FALSE);
        AddComboItem(IDC_DEPTHSTENCILBUFFERFORMAT_COMBO, 0, "(not used)");
        SelectComboIndex(IDC_DEPTHSTENCILBUFFERFORMAT_COMBO, 0);
    }

    ClearCombo(IDC_VERTEXPROCESSING_COMBO);
    for (int i = 0; i < CountOf(pFound->pVertexProcessingTypes); ++i) {
        auto vpt = ValueAt<VertexProcessingType>(pFound->pVertexProcessingTypes, i);
        AddComboItem(IDC_VERTEXPROCESSING_COMBO, vpt, VertexProcessingTypeToString(vpt));
        if (vpt == half.VertexProcessing) SelectComboData(IDC_VERTEXPROCESSING_COMBO, vpt);
    }
    if (!ComboHasSelection(IDC_VERTEXPROCESSING_COMBO) && GetComboCount(IDC_VERTEXPROCESSING_COMBO) > 0)
        SelectComboIndex(IDC_VERTEXPROCESSING_COMBO, 0);

    ClearCombo(IDC_PRESENTINTERVAL_COMBO);
    for (int i = 0; i < CountOf(pFound->pPresentIntervals); ++i) {
        auto interval = ValueAt<DWORD>(pFound->pPresentIntervals, i);
        AddComboItem(IDC_PRESENTINTERVAL_COMBO, interval, PresentIntervalToString(interval));
        if (interval == half.PresentInterval) SelectComboData(IDC_PRESENTINTERVAL_COMBO, interval);
    }
    if (!ComboHasSelection(IDC_PRESENTINTERVAL_COMBO) && GetComboCount(IDC_PRESENTINTERVAL_COMBO) > 0)
        SelectComboIndex(IDC_PRESENTINTERVAL_COMBO, 0);
}

// Lists the combination's multisample types except those recorded as conflicting with the chosen
// depth stencil format. Without a depth buffer the "(not used)" datum 0 is compared against the
// conflicts, and the stored depth format is left alone.
void LaunchDialog::OnDepthStencilChanged() {
    if (!ComboHasSelection(IDC_DEPTHSTENCILBUFFERFORMAT_COMBO)) return;
    DeviceSettingsHalf& half = Settings.Current();
    const auto depth = static_cast<D3DFORMAT>(GetComboSelection(IDC_DEPTHSTENCILBUFFERFORMAT_COMBO));
    if (pEnumerator->bUsesDepthBuffer) half.DepthStencilFormat = depth;
    DeviceCombination* pCombo = half.pCombination;
    if (!pCombo) return;
    ClearCombo(IDC_MULTISAMPLE_TYPE_COMBO);
    for (int i = 0; i < CountOf(pCombo->pMultiSampleTypes); ++i) {
        auto type = ValueAt<D3DMULTISAMPLE_TYPE>(pCombo->pMultiSampleTypes, i);
        bool conflicts = false;
        for (int k = 0; k < CountOf(pCombo->pConflicts) && !conflicts; ++k) {
            auto pair = ValueAt<DepthStencilMultiSampleConflict>(pCombo->pConflicts, k);
            conflicts = pair.DepthStencilFormat == depth && pair.MultiSampleType == type;
        }
        if (conflicts) continue;
        AddComboItem(IDC_MULTISAMPLE_TYPE_COMBO, type, MultisampleTypeToString(type));
        if (type == half.MultiSampleType) SelectComboData(IDC_MULTISAMPLE_TYPE_COMBO, type);
    }
    if (!ComboHasSelection(IDC_MULTISAMPLE_TYPE_COMBO) && GetComboCount(IDC_MULTISAMPLE_TYPE_COMBO) > 0)
        SelectComboIndex(IDC_MULTISAMPLE_TYPE_COMBO, 0);
}

void LaunchDialog::OnMultiSampleTypeChanged() {
    if (!ComboHasSelection(IDC_MULTISAMPLE_TYPE_COMBO)) return;
    DeviceSettingsHalf& half = Settings.Current();
    const auto type = static_cast<D3DMULTISAMPLE_TYPE>(GetComboSelection(IDC_MULTISAMPLE_TYPE_COMBO));
    half.MultiSampleType = type;
    // The quality counts run parallel to the multisample types, by index. A count of 4 lists
    // levels "0" to "3"; a type not found, or a missing count, leaves the quality list empty.
    DWORD qualities = 0;
    if (DeviceCombination* pCombo = half.pCombination) {
        for (int i = 0; i < CountOf(pCombo->pMultiSampleTypes); ++i)
            if (ValueAt<D3DMULTISAMPLE_TYPE>(pCombo->pMultiSampleTypes, i) == type) {
                if (i < CountOf(pCombo->pMultiSampleQualities))
                    qualities = ValueAt<DWORD>(pCombo->pMultiSampleQualities, i);
                break;
            }
    }
    ClearCombo(IDC_MULTISAMPLE_QUALITY_COMBO);
    for (DWORD level = 0; level < qualities; ++level) {
        char text[50];
        snprintf(text, sizeof text, "%d", static_cast<int>(level));
        AddComboItem(IDC_MULTISAMPLE_QUALITY_COMBO, level, text);
        if (level == half.MultiSampleQuality) SelectComboData(IDC_MULTISAMPLE_QUALITY_COMBO, level);
    }
    if (!ComboHasSelection(IDC_MULTISAMPLE_QUALITY_COMBO) && GetComboCount(IDC_MULTISAMPLE_QUALITY_COMBO) > 0)
        SelectComboIndex(IDC_MULTISAMPLE_QUALITY_COMBO, 0);
}

// Quality, vertex processing and present interval are the ends of the chain: they only store the
// choice in the active half.
void LaunchDialog::OnMultiSampleQualityChanged() {
    if (ComboHasSelection(IDC_MULTISAMPLE_QUALITY_COMBO))
        Settings.Current().MultiSampleQuality =
            static_cast<DWORD>(GetComboSelection(IDC_MULTISAMPLE_QUALITY_COMBO));
}

void LaunchDialog::OnVertexProcessingChanged() {
    if (ComboHasSelection(IDC_VERTEXPROCESSING_COMBO))
        Settings.Current().VertexProcessing =
            static_cast<VertexProcessingType>(GetComboSelection(IDC_VERTEXPROCESSING_COMBO));
}

void LaunchDialog::OnPresentIntervalChanged() {
    if (ComboHasSelection(IDC_PRESENTINTERVAL_COMBO))
        Settings.Current().PresentInterval = static_cast<UINT>(GetComboSelection(IDC_PRESENTINTERVAL_COMBO));
}
