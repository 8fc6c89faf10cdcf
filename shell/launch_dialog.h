// LaunchDialog: the modal dialog in which the user picks adapter, device type
// and the full-screen settings from the enumerator's lists, watches the clip
// from the data archive, and starts the benchmark (Run) or leaves (Exit).
// Every list change runs through a posted CBN_SELCHANGE, so a selection made
// by the program runs the same handler as one made by the user.
#pragma once

#include <windows.h>

#include "device_enumeration.h"
#include "device_settings.h"

// Control ids of dialog 144.
#define IDD_LAUNCH_DIALOG 144
#define IDC_RUN 1
#define IDC_EXIT 2
#define IDC_DONATE 4
#define IDC_DEVICE_COMBO 1000
#define IDC_ADAPTER_COMBO 1002
#define IDC_ADAPTERFORMAT_COMBO 1003
#define IDC_RESOLUTION_COMBO 1004
#define IDC_MULTISAMPLE_TYPE_COMBO 1005
#define IDC_REFRESHRATE_COMBO 1006
#define IDC_BACKBUFFERFORMAT_COMBO 1007
#define IDC_DEPTHSTENCILBUFFERFORMAT_COMBO 1008
#define IDC_VERTEXPROCESSING_COMBO 1009
#define IDC_PRESENTINTERVAL_COMBO 1010
#define IDC_MULTISAMPLE_QUALITY_COMBO 1011
#define IDC_INFO_GROUP 1027
#define IDC_BANNER_BITMAP 1029
#define IDC_BANNER_LINK 1033
#define IDC_ANIMATION 1035

class LaunchDialog {
  public:
    LaunchDialog(DeviceEnumerator* pEnumerator, const DeviceSettings& settings);
    ~LaunchDialog();
    LaunchDialog(const LaunchDialog&) = delete;
    LaunchDialog& operator=(const LaunchDialog&) = delete;

    // Runs dialog 144 modally; 1 after Run, 2 after Exit (-1: no dialog).
    int Show(HINSTANCE hInstance, HWND hOwner);
    static INT_PTR CALLBACK DialogProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);
    // TRUE for the messages handled here; the dialog manager handles the rest.
    INT_PTR HandleDialogMessage(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);

    HWND hDlg = nullptr;
    HWND hAnimation = nullptr;
    DeviceEnumerator* pEnumerator;
    DeviceSettings Settings;
    bool bExit = false;
    HINSTANCE hInstance = nullptr;
    HWND hOwner = nullptr;

    // Combo-box helpers on the controls of hDlg.
    void AddComboItem(int id, LPARAM datum, const char* text);
    void SelectComboData(int id, LPARAM datum);
    void SelectComboIndex(int id, int index);
    LPARAM GetComboSelection(int id);
    bool ComboHasSelection(int id);
    int GetComboCount(int id);
    void ClearCombo(int id);
    bool ComboHasText(int id, const char* text);

  private:
    BOOL OnInitDialog(HWND hwnd);
    void OnCommand(int id, int code);
    void OnMouseMove(LPARAM lParam);
    void OnLButtonDown();
    void CloseDialog(bool run);

    void OnAdapterChanged();
    void OnDeviceChanged();
    void FillAdapterFormats();
    void OnAdapterFormatChanged();
    void OnResolutionChanged();
    void OnRefreshRateChanged();
    void OnBackBufferFormatChanged();
    void OnDepthStencilChanged();
    void OnMultiSampleTypeChanged();
    void OnMultiSampleQualityChanged();
    void OnVertexProcessingChanged();
    void OnPresentIntervalChanged();
};

// The dialog being shown (set by the constructor, used by DialogProc).
extern LaunchDialog* g_pLaunchDialog;
// Where the mouse was at its last move over the dialog.
extern bool g_bOverInfoLink;
extern bool g_bOverBannerLink;
