// DeviceEnumerator: lists what the machine offers that the benchmark can use —
// per adapter its identifier and display modes, per device type its caps, and
// per format combination the depth/stencil formats, multisample types, their
// conflicts, vertex-processing types and present intervals. Also the texts that
// show Direct3D values in the launch dialog and the frame statistics.
#pragma once

#include <d3d9.h>
#include <windows.h>

#include "growable_array.h"

enum VertexProcessingType {
    SOFTWARE_VP = 0,
    MIXED_VP = 1,
    HARDWARE_VP = 2,
    PURE_HARDWARE_VP = 3,
};

// Asked about every vertex-processing type before it is listed.
typedef bool (*AcceptDeviceCallback)(const D3DCAPS9* pCaps, VertexProcessingType vertexProcessing,
                                     D3DFORMAT adapterFormat, D3DFORMAT backBufferFormat);

// One adapter/device type/adapter format/back-buffer format/windowed set with
// the settings that work on it. Lists hold values.
struct DeviceCombination {
    DeviceCombination();
    ~DeviceCombination();
    DeviceCombination(const DeviceCombination&) = delete;
    DeviceCombination& operator=(const DeviceCombination&) = delete;

    UINT nAdapterOrdinal = 0;
    D3DDEVTYPE DevType = D3DDEVTYPE_HAL;
    D3DFORMAT AdapterFormat = D3DFMT_UNKNOWN;
    D3DFORMAT BackBufferFormat = D3DFMT_UNKNOWN;
    bool bWindowed = false;
    GrowableArray* pDepthStencilFormats;   // D3DFORMAT
    GrowableArray* pMultiSampleTypes;      // D3DMULTISAMPLE_TYPE
    GrowableArray* pMultiSampleQualities;  // DWORD quality-level counts, parallel to the types
    GrowableArray* pConflicts;             // DepthStencilMultiSampleConflict
    GrowableArray* pVertexProcessingTypes; // VertexProcessingType
    GrowableArray* pPresentIntervals;      // DWORD D3DPRESENT_INTERVAL_*

    // True when every list could be allocated.
    bool Valid() const;
};

// A depth/stencil format and a multisample type that cannot be used together.
struct DepthStencilMultiSampleConflict {
    D3DFORMAT DepthStencilFormat;
    D3DMULTISAMPLE_TYPE MultiSampleType;
};

// One device type (HAL, SW, REF) of an adapter. Owns its combinations.
struct DeviceTypeRecord {
    DeviceTypeRecord();
    ~DeviceTypeRecord();
    DeviceTypeRecord(const DeviceTypeRecord&) = delete;
    DeviceTypeRecord& operator=(const DeviceTypeRecord&) = delete;

    UINT nAdapterOrdinal = 0;
    D3DDEVTYPE DevType = D3DDEVTYPE_HAL;
    D3DCAPS9 Caps = {};
    GrowableArray* pCombinations; // DeviceCombination*
};

// One adapter. Owns its device types; its display modes are sorted by width,
// height, format, refresh rate.
struct AdapterRecord {
    AdapterRecord();
    ~AdapterRecord();
    AdapterRecord(const AdapterRecord&) = delete;
    AdapterRecord& operator=(const AdapterRecord&) = delete;

    UINT nAdapterOrdinal = 0;
    D3DADAPTER_IDENTIFIER9 Identifier = {};
    GrowableArray* pDisplayModes; // D3DDISPLAYMODE
    GrowableArray* pDeviceTypes;  // DeviceTypeRecord*
};

class DeviceEnumerator {
  public:
    DeviceEnumerator();
    ~DeviceEnumerator();
    DeviceEnumerator(const DeviceEnumerator&) = delete;
    DeviceEnumerator& operator=(const DeviceEnumerator&) = delete;

    // E_FAIL without a Direct3D object, E_OUTOFMEMORY when a list or record
    // cannot be made, the first failing list operation's result, else S_OK.
    // Enumerating again replaces the previous result.
    HRESULT Enumerate();
    // Deletes the adapter records and the lists (also done by the destructor).
    void Clear();

    int AdapterCount() const { return pAdapters ? pAdapters->Count() : 0; }
    AdapterRecord* Adapter(int index) const { return static_cast<AdapterRecord*>(pAdapters->GetAt(index)); }

    HRESULT hrLast = S_OK;
    IDirect3D9* pDirect3D = nullptr;
    GrowableArray* pAdapters = nullptr; // AdapterRecord*
    AcceptDeviceCallback pfnAcceptDevice = nullptr;
    UINT nMinFullscreenWidth = 320;
    UINT nMinFullscreenHeight = 200;
    UINT nMinColorChannelBits = 5;
    UINT nMinAlphaChannelBits = 0;
    UINT nMinDepthBits = 15;
    UINT nMinStencilBits = 0;
    bool bUsesDepthBuffer = false;
    bool bUsesMixedVP = false;
    bool bRequiresWindowed = false;
    bool bRequiresFullscreen = false;
    GrowableArray* pAllowedAdapterFormats = nullptr; // D3DFORMAT

  private:
    HRESULT EnumerateDeviceTypes(AdapterRecord* pAdapter, const GrowableArray* pAdapterFormats);
    HRESULT EnumerateCombinations(DeviceTypeRecord* pDeviceType, const GrowableArray* pAdapterFormats);
    HRESULT BuildDepthStencilList(DeviceCombination* pCombination);
    HRESULT BuildMultiSampleList(DeviceCombination* pCombination);
    HRESULT BuildConflictList(DeviceCombination* pCombination);
    HRESULT BuildVertexProcessingList(DeviceTypeRecord* pDeviceType, DeviceCombination* pCombination);
    HRESULT BuildPresentIntervalList(DeviceTypeRecord* pDeviceType, DeviceCombination* pCombination);
};

// Channel and depth/stencil bit counts used for filtering (0 for other formats).
UINT ColorChannelBits(D3DFORMAT format);
UINT AlphaChannelBits(D3DFORMAT format);
UINT DepthBits(D3DFORMAT format);
UINT StencilBits(D3DFORMAT format);

// Display names of Direct3D values (constant texts).
const char* D3DFormatToString(D3DFORMAT format, bool withPrefix = true);
const char* D3DDevTypeToString(D3DDEVTYPE devType);
const char* MultisampleTypeToString(D3DMULTISAMPLE_TYPE msType);
const char* VertexProcessingTypeToString(VertexProcessingType vpt);
const char* PresentIntervalToString(UINT interval);
