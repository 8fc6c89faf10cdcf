// Device capability check and feature report: which hardware devices the
// benchmark accepts, which optional features they have (FeatureSet), unmet
// requirements written once each to "error.log", and the feature report
// "HAL_featureset.txt".
#pragma once

#include <d3d9.h>

// 28 one-byte capability flags (0 absent, 1 present) in a fixed order; the
// names are the keys of the feature report. All 0 when constructed.
struct FeatureSet {
    static constexpr int kCount = 28;
    // Flag numbers, in member order.
    enum Index : int {
        kTxt_A32B32G32R32F,
        kTxt_A16B16G16R16F,
        kTxt_A8R8G8B8,
        kTxt_DXT1,
        kTxt_DXT5,
        kTxt_R32F,
        kCube_DXT1,
        kCube_A16B16G16R16F,
        kVolume_L16,
        kRT_A32B32G32R32F,
        kRT_A16B16G16R16F,
        kRT_A16B16G16R16F_Blending,
        kRT_A16B16G16R16,
        kRT_X8R8G8B8,
        kRT_A8R8G8B8,
        kRT_R32F,
        kRT_AUTOMIPMAP,
        kPS_20,
        kVS_20,
        kPS_2X,
        kVS_2X,
        kPS_30,
        kVS_30,
        kFullScreenGamma,
        kNonPOW2RTs,
        kNonSQUARETextures,
        kMaxTxtSize,
        kMRTs,
    };

    BYTE Txt_A32B32G32R32F = 0;
    BYTE Txt_A16B16G16R16F = 0;
    BYTE Txt_A8R8G8B8 = 0;
    BYTE Txt_DXT1 = 0;
    BYTE Txt_DXT5 = 0;
    BYTE Txt_R32F = 0;
    BYTE Cube_DXT1 = 0;
    BYTE Cube_A16B16G16R16F = 0;
    BYTE Volume_L16 = 0;
    BYTE RT_A32B32G32R32F = 0;
    BYTE RT_A16B16G16R16F = 0;
    BYTE RT_A16B16G16R16F_Blending = 0;
    BYTE RT_A16B16G16R16 = 0;
    BYTE RT_X8R8G8B8 = 0;
    BYTE RT_A8R8G8B8 = 0;
    BYTE RT_R32F = 0;
    BYTE RT_AUTOMIPMAP = 0;
    BYTE PS_20 = 0;
    BYTE VS_20 = 0;
    BYTE PS_2X = 0; // filled by each test's own profile check, never by the device check
    BYTE VS_2X = 0; // likewise
    BYTE PS_30 = 0;
    BYTE VS_30 = 0;
    BYTE FullScreenGamma = 0;
    BYTE NonPOW2RTs = 0;
    BYTE NonSQUARETextures = 0;
    BYTE MaxTxtSize = 0;
    BYTE MRTs = 0;

    // Flag i in the order above.
    BYTE& operator[](int i);
    BYTE operator[](int i) const;
    // The report key of flag i ("Txt_A32B32G32R32F" ... "MRTs").
    static LPCSTR Name(int i);
    // Sets every flag to value.
    void SetAll(BYTE value);

    // Rewrites "HAL_featureset.txt" in the current directory with these flags
    // (all but PS_2X and VS_2X). Nothing is written when it cannot be opened.
    void WriteFeatureReport() const;
};
static_assert(sizeof(FeatureSet) == FeatureSet::kCount, "FeatureSet is 28 one-byte flags");

// The NPR test's render-mode switch: nonzero = two render targets in one pass,
// 0 = one target in two passes. Set per frame by the frame code, reset to 0 by
// every hardware device check, read by the NPR test.
extern INT g_bNprTwoTargets;

// The device-acceptance check. One object holds the state that lives for a
// whole program run: the report-once table (each failing check is written to
// "error.log" at most once) and whether "error.log" was already started.
class DeviceCapabilityCheck {
  public:
    // Checks one candidate device setting. The reference rasterizer sets every
    // flag of refFeatures and is accepted; a software device is rejected; a
    // hardware device runs all checks with format queries on pD3D for
    // pCaps->AdapterOrdinal, pCaps->DeviceType and adapterFormat, raises what
    // passes in halFeatures and writes unmet requirements to "error.log".
    // bNoSuitableHal is lowered at the start of a hardware check and raised by
    // a failing required check. S_OK to accept, E_FAIL to reject.
    HRESULT AcceptDevice(IDirect3D9* pD3D, const D3DCAPS9* pCaps, D3DFORMAT adapterFormat,
                         FeatureSet& halFeatures, FeatureSet& refFeatures, bool& bNoSuitableHal);

  private:
    BYTE m_abReported[FeatureSet::kCount] = {};
    bool m_bErrorLogStarted = false;
};

// The check of this program run, as the application's AcceptDevice override
// calls it:
//   return AcceptDeviceCapabilities(m_pDirect3D, pCaps, adapterFormat, m_HalFeatures, m_RefFeatures,
//                                   m_bNoSuitableHal);
HRESULT AcceptDeviceCapabilities(IDirect3D9* pD3D, const D3DCAPS9* pCaps, D3DFORMAT adapterFormat,
                                 FeatureSet& halFeatures, FeatureSet& refFeatures, bool& bNoSuitableHal);

// The first of count candidate formats the device supports for usage and type
// (default adapter, the device's type, the display-mode format), or
// D3DFMT_UNKNOWN after a diagnostic on the debugger output.
D3DFORMAT FindSupportedFormat(IDirect3DDevice9* pDevice, const D3DFORMAT* pCandidates, UINT count,
                              DWORD usage, D3DRESOURCETYPE type);
