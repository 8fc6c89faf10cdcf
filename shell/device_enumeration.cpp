/*
 * Builds a tree of what Direct3D reports as usable. Each kept adapter record holds its sorted
 * display modes and its device-type records, each device type holds its format combinations, and
 * each combination holds the settings lists that passed the checks. Enumerate walks top down, from
 * adapters through EnumerateDeviceTypes to EnumerateCombinations, which fills a combination's
 * lists in a fixed order. A record whose lower level comes out empty is dropped, while an
 * allocation or list Add failure stops the walk and returns its result. The filter fields (minimum
 * sizes and bit counts, the windowed or full-screen requirement, the accept callback) must be set
 * before Enumerate runs.
 */
#include "device_enumeration.h"

#include <algorithm>
#include <new>
#include <vector>

// ---- Records -------------------------------------------------------------------

DeviceCombination::DeviceCombination()
    : pDepthStencilFormats(new (std::nothrow) GrowableArray(false, sizeof(D3DFORMAT))),
      pMultiSampleTypes(new (std::nothrow) GrowableArray(false, sizeof(D3DMULTISAMPLE_TYPE))),
      pMultiSampleQualities(new (std::nothrow) GrowableArray(false, sizeof(DWORD))),
      pConflicts(new (std::nothrow) GrowableArray(false, sizeof(DepthStencilMultiSampleConflict))),
      pVertexProcessingTypes(new (std::nothrow) GrowableArray(false, sizeof(VertexProcessingType))),
      pPresentIntervals(new (std::nothrow) GrowableArray(false, sizeof(DWORD))) {}

// Each list was made with nothrow new, so any of them may be null here; deleting a null pointer
// does nothing. The lists hold plain values, so deleting them frees everything.
DeviceCombination::~DeviceCombination() {
    delete pDepthStencilFormats;
    delete pMultiSampleTypes;
    delete pMultiSampleQualities;
    delete pConflicts;
    delete pVertexProcessingTypes;
    delete pPresentIntervals;
}

// EnumerateCombinations treats a combination that fails this as out of memory and deletes it
// before touching any list.
bool DeviceCombination::Valid() const {
    return pDepthStencilFormats && pMultiSampleTypes && pMultiSampleQualities && pConflicts &&
           pVertexProcessingTypes && pPresentIntervals;
}

// The combination list holds DeviceCombination pointers owned by this record; the destructor
// deletes each one before the list.
DeviceTypeRecord::DeviceTypeRecord() : pCombinations(new (std::nothrow) GrowableArray(true, 4)) {}

DeviceTypeRecord::~DeviceTypeRecord() {
    // A record whose list could not be allocated has nothing to free beyond itself.
    if (!pCombinations) return;
    for (int i = 0; i < pCombinations->Count(); ++i)
        delete static_cast<DeviceCombination*>(pCombinations->GetAt(i));
    delete pCombinations;
}

AdapterRecord::AdapterRecord()
    : pDisplayModes(new (std::nothrow) GrowableArray(false, sizeof(D3DDISPLAYMODE))),
      pDeviceTypes(new (std::nothrow) GrowableArray(true, 4)) {}

// The display modes are stored by value and go with their list; the device types are owned
// pointers and are deleted one by one first.
AdapterRecord::~AdapterRecord() {
    delete pDisplayModes;
    if (!pDeviceTypes) return;
    for (int i = 0; i < pDeviceTypes->Count(); ++i)
        delete static_cast<DeviceTypeRecord*>(pDeviceTypes->GetAt(i));
    delete pDeviceTypes;
}

// ---- Bit tables ----------------------------------------------------------------

UINT ColorChannelBits(D3DFORMAT format) {
    // Returns the narrowest color channel: R5G6B5 gives 5 although green has 6, and R3G3B2 gives
    // 2. Enumerate compares it with nMinColorChannelBits, so at the default 5 a mode in A4R4G4B4
    // (4) is skipped.
    switch (format) {
    case D3DFMT_R8G8B8:
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
        return 8;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
        return 5;
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4:
        return 4;
    case D3DFMT_R3G3B2:
    case D3DFMT_A8R3G3B2:
        return 2;
    case D3DFMT_A2B10G10R10:
    case D3DFMT_A2R10G10B10:
        return 10;
    default:
        return 0;
    }
}

// Formats without alpha, or with unused X bits, count 0. With nMinAlphaChannelBits set to 1, only
// A8R8G8B8, A2R10G10B10 and A1R5G5B5 remain as back-buffer formats in EnumerateCombinations.
UINT AlphaChannelBits(D3DFORMAT format) {
    switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_A8R3G3B2:
        return 8;
    case D3DFMT_A1R5G5B5:
        return 1;
    case D3DFMT_A4R4G4B4:
        return 4;
    case D3DFMT_A2B10G10R10:
    case D3DFMT_A2R10G10B10:
        return 2;
    default:
        return 0;
    }
}

// With the default nMinDepthBits of 15, every candidate in BuildDepthStencilList passes; raising
// it to 24 leaves only D24X8, D24S8, D24X4S4 and D32.
UINT DepthBits(D3DFORMAT format) {
    switch (format) {
    case D3DFMT_D16:
        return 16;
    case D3DFMT_D15S1:
        return 15;
    case D3DFMT_D24X8:
    case D3DFMT_D24S8:
    case D3DFMT_D24X4S4:
        return 24;
    case D3DFMT_D32:
        return 32;
    default:
        return 0;
    }
}

// Only the three formats with an S part count here, so any nMinStencilBits above 0 excludes D16,
// D24X8 and D32.
UINT StencilBits(D3DFORMAT format) {
    switch (format) {
    case D3DFMT_D15S1:
        return 1;
    case D3DFMT_D24S8:
        return 8;
    case D3DFMT_D24X4S4:
        return 4;
    default:
        return 0;
    }
}

// ---- Enumeration ---------------------------------------------------------------

DeviceEnumerator::DeviceEnumerator() = default;

// Clear copes with null pointers, so destruction works after Enumerate was never run or stopped
// early.
DeviceEnumerator::~DeviceEnumerator() {
    Clear();
}

// Both pointers are reset to null so that a second Clear, or the destructor after it, does not
// delete them again.
void DeviceEnumerator::Clear() {
    if (pAdapters) {
        for (int i = 0; i < pAdapters->Count(); ++i)
            delete static_cast<AdapterRecord*>(pAdapters->GetAt(i));
        delete pAdapters;
        pAdapters = nullptr;
    }
    delete pAllowedAdapterFormats;
    pAllowedAdapterFormats = nullptr;
}

HRESULT DeviceEnumerator::Enumerate() {
    // Returns before Clear, so a previous result stays in place.
    if (!pDirect3D) return E_FAIL;
    // Drops any earlier result so a repeated run replaces it instead of adding to it.
    Clear();
    pAdapters = new (std::nothrow) GrowableArray(true, 4);
    if (!pAdapters) return E_OUTOFMEMORY;
    pAllowedAdapterFormats = new (std::nothrow) GrowableArray(false, sizeof(D3DFORMAT));
    if (!pAllowedAdapterFormats) return E_OUTOFMEMORY;
    // Display modes are asked for in these four adapter formats only, and in this order.
    for (D3DFORMAT f : {D3DFMT_X8R8G8B8, D3DFMT_X1R5G5B5, D3DFMT_R5G6B5, D3DFMT_A2R10G10B10}) {
        if (FAILED(hrLast = pAllowedAdapterFormats->Add(&f))) return hrLast;
    }

    const UINT adapterCount = pDirect3D->GetAdapterCount();
    for (UINT ordinal = 0; ordinal < adapterCount; ++ordinal) {
        AdapterRecord* pAdapter = new (std::nothrow) AdapterRecord;
        // A record with either list missing is deleted and counts as out of memory.
        if (!pAdapter || !pAdapter->pDisplayModes || !pAdapter->pDeviceTypes) {
            delete pAdapter;
            return E_OUTOFMEMORY;
        }
        pAdapter->nAdapterOrdinal = ordinal;
        pDirect3D->GetAdapterIdentifier(ordinal, 0, &pAdapter->Identifier);

        // Collects the distinct formats of the modes that pass the filters, in first-seen order;
        // it lives only for this adapter and decides which adapter formats get combinations.
        GrowableArray adapterFormats(false, sizeof(D3DFORMAT));
        for (int f = 0; f < pAllowedAdapterFormats->Count(); ++f) {
            const D3DFORMAT format = *static_cast<D3DFORMAT*>(pAllowedAdapterFormats->GetAt(f));
            const UINT modeCount = pDirect3D->GetAdapterModeCount(ordinal, format);
            for (UINT m = 0; m < modeCount; ++m) {
                D3DDISPLAYMODE mode = {};
                if (FAILED(pDirect3D->EnumAdapterModes(ordinal, format, m, &mode))) continue;
                // With the defaults, a 640x480 mode in X1R5G5B5 (5 bits) is kept, while a 320x199
                // mode or any mode of a format with fewer than 5 bits is skipped.
                if (mode.Width < nMinFullscreenWidth || mode.Height < nMinFullscreenHeight ||
                    ColorChannelBits(mode.Format) < nMinColorChannelBits)
                    continue;
                // A failed Add of the mode or of a new format deletes the unfinished record and
                // returns that result.
                if (FAILED(hrLast = pAdapter->pDisplayModes->Add(&mode)) ||
                    (!adapterFormats.Contains(&mode.Format) &&
                     FAILED(hrLast = adapterFormats.Add(&mode.Format)))) {
                    delete pAdapter;
                    return hrLast;
                }
            }
        }

        // Sort the modes by width, height, format, refresh rate.
        GrowableArray* modes = pAdapter->pDisplayModes;
        // The modes are copied out, sorted and written back into the same slots; the count does
        // not change, so every GetAt index stays valid.
        std::vector<D3DDISPLAYMODE> sorted;
        sorted.reserve(static_cast<size_t>(modes->Count()));
        for (int i = 0; i < modes->Count(); ++i)
            sorted.push_back(*static_cast<D3DDISPLAYMODE*>(modes->GetAt(i)));
        // stable_sort keeps modes equal in all four keys in the order Direct3D listed them;
        // formats compare by their numeric enum values.
        std::stable_sort(sorted.begin(), sorted.end(), [](const D3DDISPLAYMODE& a, const D3DDISPLAYMODE& b) {
            if (a.Width != b.Width) return a.Width < b.Width;
            if (a.Height != b.Height) return a.Height < b.Height;
            if (a.Format != b.Format) return a.Format < b.Format;
            return a.RefreshRate < b.RefreshRate;
        });
        for (size_t i = 0; i < sorted.size(); ++i)
            *static_cast<D3DDISPLAYMODE*>(modes->GetAt(static_cast<int>(i))) = sorted[i];

        // An enumeration failure is fatal, but an adapter that ends up with no usable device type
        // is dropped without error.
        if (FAILED(hrLast = EnumerateDeviceTypes(pAdapter, &adapterFormats))) {
            delete pAdapter;
            return hrLast;
        }
        if (pAdapter->pDeviceTypes->Count() == 0) {
            delete pAdapter;
            continue;
        }
        // Once added, the record is owned by pAdapters and freed by Clear.
        if (FAILED(hrLast = pAdapters->Add(pAdapter))) {
            delete pAdapter;
            return hrLast;
        }
    }
    // hrLast may still hold a result from an earlier list operation, so it is set back to success
    // here.
    hrLast = S_OK;
    return S_OK;
}

HRESULT DeviceEnumerator::EnumerateDeviceTypes(AdapterRecord* pAdapter,
                                               const GrowableArray* pAdapterFormats) {
    // Device types are tried in this order, which is also their order in the adapter's list.
    for (D3DDEVTYPE type : {D3DDEVTYPE_HAL, D3DDEVTYPE_SW, D3DDEVTYPE_REF}) {
        DeviceTypeRecord* pDeviceType = new (std::nothrow) DeviceTypeRecord;
        if (!pDeviceType || !pDeviceType->pCombinations) {
            delete pDeviceType;
            return E_OUTOFMEMORY;
        }
        pDeviceType->nAdapterOrdinal = pAdapter->nAdapterOrdinal;
        pDeviceType->DevType = type;
        // A device type whose caps cannot be read is skipped, not reported.
        if (FAILED(pDirect3D->GetDeviceCaps(pAdapter->nAdapterOrdinal, type, &pDeviceType->Caps))) {
            delete pDeviceType;
            continue;
        }
        HRESULT hr = EnumerateCombinations(pDeviceType, pAdapterFormats);
        if (FAILED(hr)) {
            delete pDeviceType;
            return hr;
        }
        // A device type with no working combination is dropped like an empty adapter.
        if (pDeviceType->pCombinations->Count() == 0) {
            delete pDeviceType;
            continue;
        }
        if (FAILED(hr = pAdapter->pDeviceTypes->Add(pDeviceType))) {
            delete pDeviceType;
            return hr;
        }
    }
    return S_OK;
}

HRESULT DeviceEnumerator::EnumerateCombinations(DeviceTypeRecord* pDeviceType,
                                                const GrowableArray* pAdapterFormats) {
    // The order here sets the order of combinations within each adapter format.
    static const D3DFORMAT kBackBufferFormats[] = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_A2R10G10B10,
                                                   D3DFMT_R5G6B5,   D3DFMT_A1R5G5B5, D3DFMT_X1R5G5B5};
    // For each adapter format and back-buffer format, full-screen is tried before windowed, so a
    // device type can hold up to two combinations per format pair.
    for (int a = 0; a < pAdapterFormats->Count(); ++a) {
        const D3DFORMAT adapterFormat = *static_cast<D3DFORMAT*>(pAdapterFormats->GetAt(a));
        for (D3DFORMAT backBufferFormat : kBackBufferFormats) {
            // Skips the back-buffer format for every adapter format and both window modes at once.
            if (AlphaChannelBits(backBufferFormat) < nMinAlphaChannelBits) continue;
            for (bool windowed : {false, true}) {
                // The two requirement flags each remove one window mode; setting both leaves no
                // combinations at all.
                if (!windowed && bRequiresWindowed) continue;
                if (windowed && bRequiresFullscreen) continue;
                if (FAILED(pDirect3D->CheckDeviceType(pDeviceType->nAdapterOrdinal, pDeviceType->DevType,
                                                      adapterFormat, backBufferFormat, windowed)))
                    continue;
                DeviceCombination* pCombination = new (std::nothrow) DeviceCombination;
                if (!pCombination || !pCombination->Valid()) {
                    delete pCombination;
                    return E_OUTOFMEMORY;
                }
                pCombination->nAdapterOrdinal = pDeviceType->nAdapterOrdinal;
                pCombination->DevType = pDeviceType->DevType;
                pCombination->AdapterFormat = adapterFormat;
                pCombination->BackBufferFormat = backBufferFormat;
                pCombination->bWindowed = windowed;

                // Each step runs only while the previous ones kept the combination. Depth formats,
                // multisample types and vertex-processing types must not be empty, while conflicts
                // and present intervals may be. Without bUsesDepthBuffer the depth list stays
                // empty and the conflict step adds nothing.
                HRESULT hr = S_OK;
                bool keep = true;
                if (bUsesDepthBuffer) {
                    hr = BuildDepthStencilList(pCombination);
                    keep = SUCCEEDED(hr) && pCombination->pDepthStencilFormats->Count() > 0;
                }
                if (keep) {
                    hr = BuildMultiSampleList(pCombination);
                    keep = SUCCEEDED(hr) && pCombination->pMultiSampleTypes->Count() > 0;
                }
                if (keep) {
                    hr = BuildConflictList(pCombination);
                    keep = SUCCEEDED(hr);
                }
                if (keep) {
                    hr = BuildVertexProcessingList(pDeviceType, pCombination);
                    keep = SUCCEEDED(hr) && pCombination->pVertexProcessingTypes->Count() > 0;
                }
                if (keep) {
                    hr = BuildPresentIntervalList(pDeviceType, pCombination);
                    keep = SUCCEEDED(hr);
                }
                // A rejected combination is deleted and the loop goes on with success; a failing
                // build step or Add deletes it and returns the failure.
                if (keep) hr = pDeviceType->pCombinations->Add(pCombination);
                if (!keep || FAILED(hr)) delete pCombination;
                if (FAILED(hr)) return hr;
            }
        }
    }
    return S_OK;
}

HRESULT DeviceEnumerator::BuildDepthStencilList(DeviceCombination* c) {
    // A depth format is kept when it meets both minimum bit counts, can serve as a depth surface
    // with the adapter format, and matches the back-buffer format.
    for (D3DFORMAT ds : {D3DFMT_D16, D3DFMT_D15S1, D3DFMT_D24X8, D3DFMT_D24S8, D3DFMT_D24X4S4, D3DFMT_D32}) {
        if (DepthBits(ds) < nMinDepthBits || StencilBits(ds) < nMinStencilBits) continue;
        if (FAILED(pDirect3D->CheckDeviceFormat(c->nAdapterOrdinal, c->DevType, c->AdapterFormat,
                                                D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, ds)))
            continue;
        if (FAILED(pDirect3D->CheckDepthStencilMatch(c->nAdapterOrdinal, c->DevType, c->AdapterFormat,
                                                     c->BackBufferFormat, ds)))
            continue;
        HRESULT hr = c->pDepthStencilFormats->Add(&ds);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

HRESULT DeviceEnumerator::BuildMultiSampleList(DeviceCombination* c) {
    // t runs from 0 to 16, covering NONE, NONMASKABLE and 2 to 16 samples, each checked against
    // the back-buffer format and window mode.
    for (int t = 0; t <= 16; ++t) {
        const D3DMULTISAMPLE_TYPE type = static_cast<D3DMULTISAMPLE_TYPE>(t);
        DWORD qualities = 0;
        if (FAILED(pDirect3D->CheckDeviceMultiSampleType(c->nAdapterOrdinal, c->DevType, c->BackBufferFormat,
                                                         c->bWindowed, type, &qualities)))
            continue;
        // The quality count goes in at the same index as its type, keeping the two lists parallel;
        // if either Add fails, the error discards the combination.
        HRESULT hr = c->pMultiSampleTypes->Add(&type);
        if (SUCCEEDED(hr)) hr = c->pMultiSampleQualities->Add(&qualities);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

HRESULT DeviceEnumerator::BuildConflictList(DeviceCombination* c) {
    // Each kept depth format is paired with each kept multisample type, and a pair the depth
    // format cannot use is recorded as a conflict; for example, 3 depth formats and 2 types give 6
    // checks.
    for (int d = 0; d < c->pDepthStencilFormats->Count(); ++d) {
        const D3DFORMAT ds = *static_cast<D3DFORMAT*>(c->pDepthStencilFormats->GetAt(d));
        for (int m = 0; m < c->pMultiSampleTypes->Count(); ++m) {
            const D3DMULTISAMPLE_TYPE type =
                *static_cast<D3DMULTISAMPLE_TYPE*>(c->pMultiSampleTypes->GetAt(m));
            if (SUCCEEDED(pDirect3D->CheckDeviceMultiSampleType(c->nAdapterOrdinal, c->DevType, ds,
                                                                c->bWindowed, type, nullptr)))
                continue;
            DepthStencilMultiSampleConflict conflict = {ds, type};
            HRESULT hr = c->pConflicts->Add(&conflict);
            if (FAILED(hr)) return hr;
        }
    }
    return S_OK;
}

HRESULT DeviceEnumerator::BuildVertexProcessingList(DeviceTypeRecord* pDeviceType, DeviceCombination* c) {
    // Without a callback every type is accepted.
    auto accepts = [&](VertexProcessingType vpt) {
        return !pfnAcceptDevice ||
               pfnAcceptDevice(&pDeviceType->Caps, vpt, c->AdapterFormat, c->BackBufferFormat);
    };
    auto add = [&](VertexProcessingType vpt) { return c->pVertexProcessingTypes->Add(&vpt); };
    HRESULT hr = S_OK;
    // Pure and hardware processing are offered only with hardware transform and lighting, and
    // mixed only when bUsesMixedVP is set as well; software is tried last in every case. For
    // example, a device with transform and lighting but no pure support, and no mixed use, lists
    // HARDWARE_VP and then SOFTWARE_VP.
    if (pDeviceType->Caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) {
        if ((pDeviceType->Caps.DevCaps & D3DDEVCAPS_PUREDEVICE) && accepts(PURE_HARDWARE_VP) &&
            FAILED(hr = add(PURE_HARDWARE_VP)))
            return hr;
        if (accepts(HARDWARE_VP) && FAILED(hr = add(HARDWARE_VP))) return hr;
        if (bUsesMixedVP && accepts(MIXED_VP) && FAILED(hr = add(MIXED_VP))) return hr;
    }
    // A callback that refuses software processing can leave the list empty, which makes
    // EnumerateCombinations drop the combination.
    if (!accepts(SOFTWARE_VP)) return S_OK;
    return add(SOFTWARE_VP);
}

HRESULT DeviceEnumerator::BuildPresentIntervalList(DeviceTypeRecord* pDeviceType, DeviceCombination* c) {
    static const DWORD kIntervals[] = {D3DPRESENT_INTERVAL_IMMEDIATE, D3DPRESENT_INTERVAL_DEFAULT,
                                       D3DPRESENT_INTERVAL_ONE,       D3DPRESENT_INTERVAL_TWO,
                                       D3DPRESENT_INTERVAL_THREE,     D3DPRESENT_INTERVAL_FOUR};
    for (DWORD interval : kIntervals) {
        // Intervals of two, three and four are never offered to a windowed combination.
        if (c->bWindowed && (interval == D3DPRESENT_INTERVAL_TWO || interval == D3DPRESENT_INTERVAL_THREE ||
                             interval == D3DPRESENT_INTERVAL_FOUR))
            continue;
        // DEFAULT is kept without a caps check; every other interval needs its bit in the device
        // type's caps. For example, a windowed combination whose caps have ONE and IMMEDIATE lists
        // IMMEDIATE, DEFAULT and ONE.
        if (interval != D3DPRESENT_INTERVAL_DEFAULT && !(pDeviceType->Caps.PresentationIntervals & interval))
            continue;
        HRESULT hr = c->pPresentIntervals->Add(&interval);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

// ---- Display names -------------------------------------------------------------

const char* D3DFormatToString(D3DFORMAT format, bool withPrefix) {
    // Each macro use expands to a case that sets name to the full "D3DFMT_" text of that format.
    const char* name;
    switch (format) {
#define GLIMMER_FORMAT_NAME(f)                                                                               \
    case D3DFMT_##f:                                                                                         \
        name = "D3DFMT_" #f;                                                                                 \
        break;
        GLIMMER_FORMAT_NAME(UNKNOWN)
        GLIMMER_FORMAT_NAME(R8G8B8)
        GLIMMER_FORMAT_NAME(A8R8G8B8)
        GLIMMER_FORMAT_NAME(X8R8G8B8)
        GLIMMER_FORMAT_NAME(R5G6B5)
        GLIMMER_FORMAT_NAME(X1R5G5B5)
        GLIMMER_FORMAT_NAME(A1R5G5B5)
        GLIMMER_FORMAT_NAME(A4R4G4B4)
        GLIMMER_FORMAT_NAME(R3G3B2)
        GLIMMER_FORMAT_NAME(A8)
        GLIMMER_FORMAT_NAME(A8R3G3B2)
        GLIMMER_FORMAT_NAME(X4R4G4B4)
        GLIMMER_FORMAT_NAME(A2B10G10R10)
        GLIMMER_FORMAT_NAME(A8B8G8R8)
        GLIMMER_FORMAT_NAME(X8B8G8R8)
        GLIMMER_FORMAT_NAME(G16R16)
        GLIMMER_FORMAT_NAME(A2R10G10B10)
        GLIMMER_FORMAT_NAME(A16B16G16R16)
        GLIMMER_FORMAT_NAME(A8P8)
        GLIMMER_FORMAT_NAME(P8)
        GLIMMER_FORMAT_NAME(L8)
        GLIMMER_FORMAT_NAME(A8L8)
        GLIMMER_FORMAT_NAME(A4L4)
        GLIMMER_FORMAT_NAME(V8U8)
        GLIMMER_FORMAT_NAME(L6V5U5)
        GLIMMER_FORMAT_NAME(X8L8V8U8)
        GLIMMER_FORMAT_NAME(Q8W8V8U8)
        GLIMMER_FORMAT_NAME(V16U16)
        GLIMMER_FORMAT_NAME(A2W10V10U10)
        GLIMMER_FORMAT_NAME(D16_LOCKABLE)
        GLIMMER_FORMAT_NAME(D32)
        GLIMMER_FORMAT_NAME(D15S1)
        GLIMMER_FORMAT_NAME(D24S8)
        GLIMMER_FORMAT_NAME(D24X8)
        GLIMMER_FORMAT_NAME(D24X4S4)
        GLIMMER_FORMAT_NAME(D16)
        GLIMMER_FORMAT_NAME(L16)
        GLIMMER_FORMAT_NAME(VERTEXDATA)
        GLIMMER_FORMAT_NAME(INDEX16)
        GLIMMER_FORMAT_NAME(INDEX32)
        GLIMMER_FORMAT_NAME(Q16W16V16U16)
        GLIMMER_FORMAT_NAME(R16F)
        GLIMMER_FORMAT_NAME(G16R16F)
        GLIMMER_FORMAT_NAME(A16B16G16R16F)
        GLIMMER_FORMAT_NAME(R32F)
        GLIMMER_FORMAT_NAME(G32R32F)
        GLIMMER_FORMAT_NAME(A32B32G32R32F)
        GLIMMER_FORMAT_NAME(CxV8U8)
        GLIMMER_FORMAT_NAME(MULTI2_ARGB8)
        GLIMMER_FORMAT_NAME(DXT1)
        GLIMMER_FORMAT_NAME(DXT2)
        GLIMMER_FORMAT_NAME(DXT3)
        GLIMMER_FORMAT_NAME(DXT4)
        GLIMMER_FORMAT_NAME(DXT5)
        GLIMMER_FORMAT_NAME(YUY2)
        GLIMMER_FORMAT_NAME(UYVY)
#undef GLIMMER_FORMAT_NAME
    default:
        return "Unknown format";
    }
    // name + 7 skips the seven characters of "D3DFMT_", so D3DFMT_D24S8 gives "D24S8"; the default
    // text returns earlier and is never cut.
    return withPrefix ? name : name + 7;
}

const char* D3DDevTypeToString(D3DDEVTYPE devType) {
    switch (devType) {
    case D3DDEVTYPE_HAL:
        return "D3DDEVTYPE_HAL";
    case D3DDEVTYPE_REF:
        return "D3DDEVTYPE_REF";
    case D3DDEVTYPE_SW:
        return "D3DDEVTYPE_SW";
    default:
        return "Unknown devType";
    }
}

const char* MultisampleTypeToString(D3DMULTISAMPLE_TYPE msType) {
    static const char* const kNames[] = {
        "D3DMULTISAMPLE_NONE",       "D3DMULTISAMPLE_NONMASKABLE", "D3DMULTISAMPLE_2_SAMPLES",
        "D3DMULTISAMPLE_3_SAMPLES",  "D3DMULTISAMPLE_4_SAMPLES",   "D3DMULTISAMPLE_5_SAMPLES",
        "D3DMULTISAMPLE_6_SAMPLES",  "D3DMULTISAMPLE_7_SAMPLES",   "D3DMULTISAMPLE_8_SAMPLES",
        "D3DMULTISAMPLE_9_SAMPLES",  "D3DMULTISAMPLE_10_SAMPLES",  "D3DMULTISAMPLE_11_SAMPLES",
        "D3DMULTISAMPLE_12_SAMPLES", "D3DMULTISAMPLE_13_SAMPLES",  "D3DMULTISAMPLE_14_SAMPLES",
        "D3DMULTISAMPLE_15_SAMPLES", "D3DMULTISAMPLE_16_SAMPLES"};
    // The table index equals the enum value; the unsigned cast turns a negative value into a large
    // one, so it too fails the test and gets the fallback text.
    const unsigned index = static_cast<unsigned>(msType);
    return index <= 16 ? kNames[index] : "Unknown Multisample Type";
}

const char* VertexProcessingTypeToString(VertexProcessingType vpt) {
    switch (vpt) {
    case SOFTWARE_VP:
        return "SOFTWARE_VP";
    case MIXED_VP:
        return "MIXED_VP";
    case HARDWARE_VP:
        return "HARDWARE_VP";
    case PURE_HARDWARE_VP:
        return "PURE_HARDWARE_VP";
    default:
        return "Unknown VertexProcessingType";
    }
}

// Takes a UINT so the DWORD values stored in a combination's present-interval list can be passed
// directly.
const char* PresentIntervalToString(UINT interval) {
    switch (interval) {
    case D3DPRESENT_INTERVAL_DEFAULT:
        return "D3DPRESENT_INTERVAL_DEFAULT";
    case D3DPRESENT_INTERVAL_ONE:
        return "D3DPRESENT_INTERVAL_ONE";
    case D3DPRESENT_INTERVAL_TWO:
        return "D3DPRESENT_INTERVAL_TWO";
    case D3DPRESENT_INTERVAL_THREE:
        return "D3DPRESENT_INTERVAL_THREE";
    case D3DPRESENT_INTERVAL_FOUR:
        return "D3DPRESENT_INTERVAL_FOUR";
    case D3DPRESENT_INTERVAL_IMMEDIATE:
        return "D3DPRESENT_INTERVAL_IMMEDIATE";
    default:
        return "Unknown PresentInterval";
    }
}
