/*
 * Queues creation requests for render-target textures and depth-stencil surfaces, then creates
 * them all in one pass. A batch opens with StartRT_DSList, which empties the global list, and each
 * AllocateDeferredRT_DS overload adds a heap request. A request records the requester's output
 * variable and a weight base of row width times format bits. If a request cannot be stored, a
 * shared flag fails the whole batch before anything is created. Otherwise EndRT_DSList sorts by
 * weight, heaviest first, and writes each new object straight into its requester's variable. It
 * stops at the first failed creation and empties the list only after every creation succeeds.
 */
#include "rt_pool.h"

#include "debug_log.h"

#include <algorithm>
#include <cstdint>
#include <new>

std::vector<DeferredRT_DS*> g_DeferredRT_DSList;
HRESULT g_hrLastRT_DS = 0;

namespace {

// Set when a request could not be queued; the batch then fails instead of
// leaving a requester without its target.
bool g_bLostRequest = false;

// An address printed as a number shows its low 32 bits.
int AddressNumber(const void* p) {
    // Only the low 32 bits survive on 64-bit builds, which is enough to tell requests apart in the
    // log.
    return (int)(uint32_t)(uintptr_t)p;
}

// Weight of a request in double precision; a priority that is not a number
// weighs nothing, so the order stays well defined.
double Weight(const DeferredRT_DS* drt) {
    // The weight is dwPitch times priority. Example: a 512-wide A8R8G8B8 texture has dwPitch 512 *
    // 32 = 16384, and priority 0.5 gives weight 8192. The self-comparison maps NaN to 0, so
    // std::sort gets a strict weak ordering.
    double weight = (double)drt->dwPitch * (double)drt->fPriority;
    return weight == weight ? weight : 0.0;
}

void Append(DeferredRT_DS* request) {
    try {
        // If push_back throws, the request is deleted so it does not leak, and the lost flag makes
        // the rest of the batch report E_OUTOFMEMORY.
        g_DeferredRT_DSList.push_back(request);
    } catch (const std::bad_alloc&) {
        delete request;
        g_bLostRequest = true;
    }
}

} // namespace

// The value only feeds the weight. A format that is not listed returns 0, which makes its request
// weigh 0, so it sorts after every weighted one.
DWORD GetFormatBits(D3DFORMAT format) {
    switch (format) {
    case D3DFMT_A32B32G32R32F:
        return 128;
    case D3DFMT_A16B16G16R16:
    case D3DFMT_Q16W16V16U16:
    case D3DFMT_A16B16G16R16F:
    case D3DFMT_G32R32F:
    case D3DFMT_MULTI2_ARGB8:
        return 64;
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_A2B10G10R10:
    case D3DFMT_A8B8G8R8:
    case D3DFMT_X8B8G8R8:
    case D3DFMT_G16R16:
    case D3DFMT_A2R10G10B10:
    case D3DFMT_X8L8V8U8:
    case D3DFMT_Q8W8V8U8:
    case D3DFMT_V16U16:
    case D3DFMT_A2W10V10U10:
    case D3DFMT_D32:
    case D3DFMT_D24S8:
    case D3DFMT_D24X8:
    case D3DFMT_D24X4S4:
    case D3DFMT_D32F_LOCKABLE:
    case D3DFMT_D24FS8:
    case D3DFMT_VERTEXDATA:
    case D3DFMT_INDEX32:
    case D3DFMT_G16R16F:
    case D3DFMT_R32F:
    case D3DFMT_YUY2:
    case D3DFMT_G8R8_G8B8:
    case D3DFMT_R8G8_B8G8:
    case D3DFMT_UYVY:
        return 32;
    case D3DFMT_R8G8B8:
        return 24;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_A8R3G3B2:
    case D3DFMT_X4R4G4B4:
    case D3DFMT_A8P8:
    case D3DFMT_A8L8:
    case D3DFMT_V8U8:
    case D3DFMT_L6V5U5:
    case D3DFMT_D16_LOCKABLE:
    case D3DFMT_D15S1:
    case D3DFMT_D16:
    case D3DFMT_L16:
    case D3DFMT_INDEX16:
    case D3DFMT_R16F:
    case D3DFMT_CxV8U8:
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
    case D3DFMT_DXT4:
    case D3DFMT_DXT5:
        return 16;
    case D3DFMT_R3G3B2:
    case D3DFMT_A8:
    case D3DFMT_P8:
    case D3DFMT_L8:
    case D3DFMT_A4L4:
    case D3DFMT_DXT1:
        return 8;
    default:
        return 0;
    }
}

// This deletes only the request records; objects already created belong to their requesters.
// Clearing the lost flag here is the only way to recover after a failed batch.
void StartRT_DSList() {
    DebugLog("StartRT_DSList\n");
    for (DeferredRT_DS* request : g_DeferredRT_DSList)
        delete request;
    g_DeferredRT_DSList.clear();
    g_bLostRequest = false;
}

HRESULT AllocateDeferredRT_DS(DWORD dwWidth, DWORD dwHeight, DWORD dwMipMaps, DWORD dwUsage, D3DFORMAT Format,
                              float fPriority, IDirect3DTexture9** ppTexture) {
    DebugLog("AllocateDeferredRT_DS\n");
    // The trailing () value-initialises every field to zero, so the depth-stencil-only fields of a
    // texture request read as 0 in the log.
    auto* request = new (std::nothrow) DeferredRT_DS();
    if (!request) {
        g_bLostRequest = true;
        return E_OUTOFMEMORY;
    }
    request->bRT = 1;
    request->dwWidth = dwWidth;
    request->dwHeight = dwHeight;
    request->dwMipMaps = dwMipMaps;
    request->dwUsage = dwUsage;
    request->Format = Format;
    request->fPriority = fPriority;
    request->lplpRT_DS = reinterpret_cast<void**>(ppTexture);
    // Example: width 1024 in D3DFMT_R32F gives 1024 * 32 = 32768.
    request->dwPitch = dwWidth * GetFormatBits(Format);
    Append(request);
    // The flag persists until StartRT_DSList, so this also returns E_OUTOFMEMORY when an earlier
    // request in the same batch was lost, even if this one was stored.
    return g_bLostRequest ? E_OUTOFMEMORY : S_OK;
}

HRESULT AllocateDeferredRT_DS(DWORD dwWidth, DWORD dwHeight, D3DFORMAT Format, DWORD dwFSAA, DWORD dwFSAAQ,
                              INT bDiscard, float fPriority, IDirect3DSurface9** ppSurface) {
    DebugLog("AllocateDeferredRT_DS\n");
    auto* request = new (std::nothrow) DeferredRT_DS();
    if (!request) {
        g_bLostRequest = true;
        return E_OUTOFMEMORY;
    }
    request->bRT = 0;
    request->dwWidth = dwWidth;
    request->dwHeight = dwHeight;
    request->Format = Format;
    request->dwFSAA = dwFSAA;
    request->dwFSAAQ = dwFSAAQ;
    request->bDiscard = bDiscard;
    request->fPriority = fPriority;
    request->lplpRT_DS = reinterpret_cast<void**>(ppSurface);
    request->dwPitch = dwWidth * GetFormatBits(Format);
    // A non-zero multisample type multiplies the pitch by type plus quality. Example: 1024 wide,
    // D24S8 (32 bits), dwFSAA 4 and quality 0 give 32768 * 4 = 131072. A dwFSAA of 0 leaves the
    // pitch unchanged.
    if (dwFSAA >= 1) request->dwPitch *= dwFSAA + dwFSAAQ;
    Append(request);
    return g_bLostRequest ? E_OUTOFMEMORY : S_OK;
}

HRESULT EndRT_DSList(IDirect3DDevice9* pDevice) {
    DebugLog("EndRT_DSList - start\n");
    // This check comes before any creation, so a lost request leaves every requester variable as
    // it was. The list stays queued until the next StartRT_DSList.
    if (g_bLostRequest) {
        // A requester would be left without its target: fail the batch.
        g_hrLastRT_DS = E_OUTOFMEMORY;
        return E_OUTOFMEMORY;
    }
    // Heaviest first; requests of equal weight come in no fixed order.
    std::sort(g_DeferredRT_DSList.begin(), g_DeferredRT_DSList.end(),
              [](const DeferredRT_DS* a, const DeferredRT_DS* b) { return Weight(a) > Weight(b); });
    for (DeferredRT_DS* drt : g_DeferredRT_DSList) {
        HRESULT hr;
        if (drt->bRT) {
            // The texture is written through the stored pointer into the requester's variable, so
            // that variable must still exist when the batch is created.
            hr = pDevice->CreateTexture(drt->dwWidth, drt->dwHeight, drt->dwMipMaps, drt->dwUsage,
                                        drt->Format, D3DPOOL_DEFAULT,
                                        reinterpret_cast<IDirect3DTexture9**>(drt->lplpRT_DS), nullptr);
            DebugLog("\nRT: %d\ndrt->dwWidth: %d\ndrt->dwHeight: %d\ndrt->dwMipMaps: %d\ndrt->Format: "
                     "%d\ndrt->fPriority: %f\ndrt->lplpRT_DS: %d\ndrt->dwPitch: %d\nfailed: %d\n",
                     drt->bRT, (int)drt->dwWidth, (int)drt->dwHeight, (int)drt->dwMipMaps, (int)drt->Format,
                     (double)drt->fPriority, AddressNumber(drt->lplpRT_DS), (int)drt->dwPitch,
                     FAILED(hr) ? 1 : 0);
        } else {
            hr = pDevice->CreateDepthStencilSurface(
                drt->dwWidth, drt->dwHeight, drt->Format, (D3DMULTISAMPLE_TYPE)drt->dwFSAA, drt->dwFSAAQ,
                drt->bDiscard, reinterpret_cast<IDirect3DSurface9**>(drt->lplpRT_DS), nullptr);
            DebugLog("\nRT: %d\ndrt->dwWidth: %d\ndrt->dwHeight: %d\ndrt->dwFSAA: %d\ndrt->dwFSAAQ: "
                     "%d\ndrt->Format: %d\ndrt->bDiscard: %d\ndrt->fPriority: %f\ndrt->lplpRT_DS: "
                     "%d\ndrt->dwPitch: %d\nfailed: %d\n",
                     drt->bRT, (int)drt->dwWidth, (int)drt->dwHeight, (int)drt->dwFSAA, (int)drt->dwFSAAQ,
                     (int)drt->Format, drt->bDiscard, (double)drt->fPriority, AddressNumber(drt->lplpRT_DS),
                     (int)drt->dwPitch, FAILED(hr) ? 1 : 0);
        }
        // Each result is recorded as it happens. On failure the function returns at once: objects
        // created earlier stay with their requesters, and the list, including those requests,
        // stays queued.
        g_hrLastRT_DS = hr;
        if (FAILED(hr)) return hr;
    }
    // The list is emptied only after every creation succeeded. On an empty list g_hrLastRT_DS
    // keeps whatever value it had before.
    StartRT_DSList();
    DebugLog("EndRT_DSList - complete %d\n", (int)g_hrLastRT_DS);
    return S_OK;
}
