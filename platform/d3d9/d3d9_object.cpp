// IDirect3D9 of the layer.
#include "d3d9_object.h"

#include "d3d9_device.h"
#include "d3d9_format.h"
#include "wsi/wsi.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace d3d9 {
namespace {

// The desktop of every adapter is a 32-bit X8R8G8B8 mode.
constexpr D3DFORMAT kDisplayFormat = D3DFMT_X8R8G8B8;

// Only the two 32-bit RGB layouts count as back buffers, so CheckDeviceType accepts no other
// format except D3DFMT_UNKNOWN.
bool IsBackBufferFormat(D3DFORMAT format) {
    return format == D3DFMT_X8R8G8B8 || format == D3DFMT_A8R8G8B8;
}

// The window system's modes that a back buffer can have: full-screen renders at
// the mode's size, so a mode beyond the GL driver's limits is of no use.
std::vector<wsi::DisplayMode> RenderableModes(UINT adapter) {
    // The modes are fetched again and filtered on every call. EnumAdapterModes indexes the same
    // filtered list that GetAdapterModeCount counts, so the two agree only while the window system
    // reports the same modes between calls.
    std::vector<wsi::DisplayMode> modes = wsi::AdapterModes(adapter);
    const GlLimits* limits = Limits();
    // Without GL limits the bound is 0, so every mode is removed and the adapter lists no modes.
    // With a limit of 8192, for example, a 3840x2160 mode stays and a 16384x8192 mode is dropped.
    const UINT most = limits ? (UINT)limits->maxRenderSize : 0;
    modes.erase(
        std::remove_if(modes.begin(), modes.end(),
                       [most](const wsi::DisplayMode& m) { return m.width > most || m.height > most; }),
        modes.end());
    return modes;
}

} // namespace

// Both IUnknown and IDirect3D9 return this same object with one more reference. Any other
// interface clears *ppv, so a failed query never leaves a stale pointer.
HRESULT Direct3D::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDirect3D9) {
        AddRef();
        *ppv = this;
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG Direct3D::AddRef() {
    return ++refs_;
}

// The count is read into a local before delete, so the returned value never touches freed memory.
// The object starts with one reference.
ULONG Direct3D::Release() {
    ULONG refs = --refs_;
    if (refs == 0) delete this;
    return refs;
}

// This checks only the window system's adapter count, not GL availability. Each caller tests
// Limits() on its own after this check.
bool Direct3D::ValidAdapter(UINT adapter) const {
    return adapter < wsi::AdapterCount();
}

UINT Direct3D::GetAdapterCount() {
    // Reports zero adapters when no GL limits are available, even though ValidAdapter would still
    // accept indices below the window system's count.
    return Limits() ? wsi::AdapterCount() : 0;
}

HRESULT Direct3D::GetAdapterIdentifier(UINT Adapter, DWORD, D3DADAPTER_IDENTIFIER9* id) {
    if (!id || !ValidAdapter(Adapter)) return D3DERR_INVALIDCALL;
    const GlLimits* limits = Limits();
    if (!limits) return D3DERR_NOTAVAILABLE;
    // The struct is zeroed first, so fields that are not set below, such as the rest of
    // DeviceIdentifier and SubSysId, read as zero.
    memset(id, 0, sizeof(*id));
    snprintf(id->Driver, sizeof id->Driver, "%s", limits->vendor.c_str());
    snprintf(id->Description, sizeof id->Description, "%s", limits->renderer.c_str());
    // Adapter 0 is named DISPLAY1, adapter 1 DISPLAY2, and so on.
    snprintf(id->DeviceName, sizeof id->DeviceName, "\\\\.\\DISPLAY%u", Adapter + 1);
    // Driver version from the GL version string "4.5 (Core Profile) Mesa 22.3.6".
    unsigned a = 0, b = 0, c = 0;
    const char* mesa = strstr(limits->version.c_str(), "Mesa ");
    // With "Mesa 22.3.6", a=22, b=3 and c=6. If no "Mesa " appears, or the parse stops early, the
    // missing parts stay 0.
    if (mesa) sscanf(mesa + 5, "%u.%u.%u", &a, &b, &c);
    // The major version goes in the high 16 bits and the minor in the low 16. For 22.3.6 this is
    // (22<<16)|3 = 1441795, and LowPart holds 6.
    id->DriverVersion.u.HighPart = (LONG)((a << 16) | b);
    id->DriverVersion.u.LowPart = c;
    // A stable identifier derived from the renderer text.
    uint32_t hash = 2166136261u;
    // A multiply-xor hash over each byte of the renderer string, so the same renderer text always
    // yields the same Data1. Data2 then separates adapters that share a renderer.
    for (char ch : limits->renderer)
        hash = (hash ^ (uint8_t)ch) * 16777619u;
    id->DeviceIdentifier.Data1 = hash;
    id->DeviceIdentifier.Data2 = (uint16_t)Adapter;
    id->WHQLLevel = 0;
    return D3D_OK;
}

UINT Direct3D::GetAdapterModeCount(UINT Adapter, D3DFORMAT Format) {
    // Modes are listed only for the single desktop format. Any other format reports zero modes
    // rather than an error.
    if (!ValidAdapter(Adapter) || Format != kDisplayFormat) return 0;
    return (UINT)RenderableModes(Adapter).size();
}

HRESULT Direct3D::EnumAdapterModes(UINT Adapter, D3DFORMAT Format, UINT Mode, D3DDISPLAYMODE* pMode) {
    if (!pMode || !ValidAdapter(Adapter)) return D3DERR_INVALIDCALL;
    if (Format != kDisplayFormat) return D3DERR_NOTAVAILABLE;
    std::vector<wsi::DisplayMode> modes = RenderableModes(Adapter);
    // Mode is an index into the filtered list, so valid values run from 0 to
    // GetAdapterModeCount-1.
    if (Mode >= modes.size()) return D3DERR_INVALIDCALL;
    *pMode = {modes[Mode].width, modes[Mode].height, modes[Mode].refreshRate, kDisplayFormat};
    return D3D_OK;
}

HRESULT Direct3D::GetAdapterDisplayMode(UINT Adapter, D3DDISPLAYMODE* pMode) {
    if (!pMode || !ValidAdapter(Adapter)) return D3DERR_INVALIDCALL;
    // The current mode is reported without the GL size filter, so it may be a mode that
    // EnumAdapterModes does not list.
    wsi::DisplayMode mode = wsi::CurrentMode(Adapter);
    *pMode = {mode.width, mode.height, mode.refreshRate, kDisplayFormat};
    return D3D_OK;
}

HRESULT Direct3D::CheckDeviceType(UINT Adapter, D3DDEVTYPE DevType, D3DFORMAT AdapterFormat,
                                  D3DFORMAT BackBufferFormat, BOOL) {
    if (!ValidAdapter(Adapter)) return D3DERR_INVALIDCALL;
    if (DevType != D3DDEVTYPE_HAL || !Limits()) return D3DERR_NOTAVAILABLE;
    if (AdapterFormat != kDisplayFormat) return D3DERR_NOTAVAILABLE;
    // D3DFMT_UNKNOWN passes, so asking only about the adapter format succeeds.
    if (BackBufferFormat != D3DFMT_UNKNOWN && !IsBackBufferFormat(BackBufferFormat))
        return D3DERR_NOTAVAILABLE;
    return D3D_OK;
}

HRESULT Direct3D::CheckDeviceFormat(UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT AdapterFormat, DWORD Usage,
                                    D3DRESOURCETYPE RType, D3DFORMAT CheckFormat) {
    if (!ValidAdapter(Adapter)) return D3DERR_INVALIDCALL;
    if (DeviceType != D3DDEVTYPE_HAL || !Limits()) return D3DERR_NOTAVAILABLE;
    if (AdapterFormat != kDisplayFormat) return D3DERR_NOTAVAILABLE;
    // Buffers have no FormatInfo entry. Vertex buffers accept only D3DFMT_VERTEXDATA, and index
    // buffers accept only INDEX16 or INDEX32.
    if (RType == D3DRTYPE_VERTEXBUFFER || RType == D3DRTYPE_INDEXBUFFER) {
        bool ok = (RType == D3DRTYPE_VERTEXBUFFER && CheckFormat == D3DFMT_VERTEXDATA) ||
                  (RType == D3DRTYPE_INDEXBUFFER &&
                   (CheckFormat == D3DFMT_INDEX16 || CheckFormat == D3DFMT_INDEX32));
        return ok ? D3D_OK : D3DERR_NOTAVAILABLE;
    }
    const FormatInfo* info = FindFormat(CheckFormat);
    if (!info) return D3DERR_NOTAVAILABLE;
    // need accumulates the capability bits the request implies. The format passes only if every
    // one of them is set in caps.
    uint32_t caps = SupportedCaps(*info);
    uint32_t need = 0;
    switch (RType) {
    case D3DRTYPE_SURFACE:
    case D3DRTYPE_TEXTURE:
        // A depth format checked as a surface or texture needs depth-stencil capability, not
        // texture capability. For example, D24S8 as D3DRTYPE_SURFACE with D3DUSAGE_DEPTHSTENCIL
        // needs only kFmtDepthStencil.
        need = info->depth ? kFmtDepthStencil : kFmtTexture;
        break;
    case D3DRTYPE_CUBETEXTURE:
        need = kFmtCube;
        break;
    case D3DRTYPE_VOLUME:
    case D3DRTYPE_VOLUMETEXTURE:
        need = kFmtVolume;
        break;
    // Resource types other than surfaces, textures, cubes and volumes, and the buffers handled
    // above, are rejected as invalid calls.
    default:
        return D3DERR_INVALIDCALL;
    }
    if (Usage & D3DUSAGE_RENDERTARGET) need |= kFmtRenderTarget;
    if (Usage & D3DUSAGE_DEPTHSTENCIL) need |= kFmtDepthStencil;
    if (Usage & D3DUSAGE_QUERY_FILTER) need |= kFmtFilter;
    // Post-blend queries imply render-target use, so both bits are required.
    if (Usage & D3DUSAGE_QUERY_POSTPIXELSHADER_BLENDING) need |= kFmtBlend | kFmtRenderTarget;
    if (Usage & (D3DUSAGE_QUERY_SRGBREAD | D3DUSAGE_QUERY_SRGBWRITE)) need |= kFmtSrgb;
    // sRGB write also implies rendering to the format, while sRGB read needs only the sRGB bit.
    if (Usage & D3DUSAGE_QUERY_SRGBWRITE) need |= kFmtRenderTarget;
    if (Usage & D3DUSAGE_QUERY_VERTEXTEXTURE) need |= kFmtVertexTexture;
    // Displacement maps and legacy bump-map queries are never reported as supported.
    if (Usage & (D3DUSAGE_DMAP | D3DUSAGE_QUERY_LEGACYBUMPMAP)) return D3DERR_NOTAVAILABLE;
    // Depth formats are textures only as 2D shadow maps; render targets of volumes do not exist.
    if (info->depth && RType != D3DRTYPE_SURFACE && RType != D3DRTYPE_TEXTURE) return D3DERR_NOTAVAILABLE;
    // A depth texture is accepted only when the caller also asks for depth-stencil usage. Plain
    // sampling of a depth format as a texture is refused.
    if (info->depth && RType == D3DRTYPE_TEXTURE && !(Usage & D3DUSAGE_DEPTHSTENCIL))
        return D3DERR_NOTAVAILABLE;
    if ((Usage & D3DUSAGE_RENDERTARGET) && RType == D3DRTYPE_VOLUMETEXTURE) return D3DERR_NOTAVAILABLE;
    if ((caps & need) != need) return D3DERR_NOTAVAILABLE;
    if (Usage & D3DUSAGE_AUTOGENMIPMAP) {
        // Automatic mipmaps make no sense for a single surface, so that case is an invalid call
        // rather than a missing capability.
        if (RType == D3DRTYPE_SURFACE) return D3DERR_INVALIDCALL;
        // Generation renders each level, so the format must filter and be renderable.
        if ((caps & (kFmtFilter | kFmtRenderTarget)) != (kFmtFilter | kFmtRenderTarget))
            return D3DOK_NOAUTOGEN;
    }
    // D3DOK_NOAUTOGEN above is a success code: the format is usable, but mipmaps will not be
    // generated automatically.
    return D3D_OK;
}

// On success, *samples holds the GL sample count for the D3D type and quality pair. On failure it
// is left untouched, except for MULTISAMPLE_NONE, which always writes 1.
bool Direct3D::SampleCount(D3DFORMAT format, D3DMULTISAMPLE_TYPE type, DWORD quality, UINT* samples) {
    const FormatInfo* info = FindFormat(format);
    if (!info) return false;
    if (type == D3DMULTISAMPLE_NONE) {
        *samples = 1;
        // Without multisampling, only quality 0 exists.
        return quality == 0;
    }
    if (!(SupportedCaps(*info) & (kFmtRenderTarget | kFmtDepthStencil))) return false;
    GLint counts[16];
    // n is the number of sample counts the format supports. The array holds at most 16 entries.
    int n = SampleCounts(*info, counts, 16);
    // For NONMASKABLE, the quality picks an entry of the count list. If the list is {2, 4, 8},
    // quality 1 gives 4 samples, and quality 3 is refused.
    if (type == D3DMULTISAMPLE_NONMASKABLE) {
        if ((int)quality >= n) return false;
        *samples = (UINT)counts[quality];
        return true;
    }
    // Maskable types have only quality 0, and the type's value must equal a supported count. For
    // example, D3DMULTISAMPLE_4_SAMPLES is accepted only if 4 is in the list.
    if (quality != 0) return false;
    for (int i = 0; i < n; ++i)
        if (counts[i] == (GLint)type) {
            *samples = (UINT)type;
            return true;
        }
    return false;
}

HRESULT Direct3D::CheckDeviceMultiSampleType(UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT SurfaceFormat,
                                             BOOL, D3DMULTISAMPLE_TYPE MultiSampleType,
                                             DWORD* pQualityLevels) {
    // Types above 16 fall outside the range of D3D sample types and are an invalid call, not an
    // unsupported one.
    if (!ValidAdapter(Adapter) || (UINT)MultiSampleType > 16) return D3DERR_INVALIDCALL;
    if (DeviceType != D3DDEVTYPE_HAL || !Limits()) return D3DERR_NOTAVAILABLE;
    const FormatInfo* info = FindFormat(SurfaceFormat);
    // A surface that can be neither a render target nor depth-stencil has no multisample modes,
    // not even MULTISAMPLE_NONE.
    if (!info || !(SupportedCaps(*info) & (kFmtRenderTarget | kFmtDepthStencil))) return D3DERR_NOTAVAILABLE;
    DWORD qualities = 0;
    if (MultiSampleType == D3DMULTISAMPLE_NONE) {
        qualities = 1;
    } else {
        GLint counts[16];
        int n = SampleCounts(*info, counts, 16);
        // NONMASKABLE reports one quality level per supported count. A maskable type reports 1 if
        // its count is supported and 0 if not.
        if (MultiSampleType == D3DMULTISAMPLE_NONMASKABLE)
            qualities = (DWORD)n;
        else
            for (int i = 0; i < n; ++i)
                if (counts[i] == (GLint)MultiSampleType) qualities = 1;
    }
    if (pQualityLevels) *pQualityLevels = qualities;
    // pQualityLevels is optional. When given, it receives 0 on the not-available path as well.
    return qualities ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT Direct3D::CheckDepthStencilMatch(UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT AdapterFormat,
                                         D3DFORMAT RenderTargetFormat, D3DFORMAT DepthStencilFormat) {
    if (!ValidAdapter(Adapter)) return D3DERR_INVALIDCALL;
    if (DeviceType != D3DDEVTYPE_HAL || !Limits() || AdapterFormat != kDisplayFormat)
        return D3DERR_NOTAVAILABLE;
    const FormatInfo* rt = FindFormat(RenderTargetFormat);
    const FormatInfo* ds = FindFormat(DepthStencilFormat);
    // The depth format must really be a depth format. Any render-target format pairs with any
    // depth-stencil format; only each one's own capability is checked.
    if (!rt || !ds || !ds->depth) return D3DERR_NOTAVAILABLE;
    if (!(SupportedCaps(*rt) & kFmtRenderTarget) || !(SupportedCaps(*ds) & kFmtDepthStencil))
        return D3DERR_NOTAVAILABLE;
    return D3D_OK;
}

HRESULT Direct3D::CheckDeviceFormatConversion(UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT SourceFormat,
                                              D3DFORMAT TargetFormat) {
    if (!ValidAdapter(Adapter)) return D3DERR_INVALIDCALL;
    if (DeviceType != D3DDEVTYPE_HAL || !Limits()) return D3DERR_NOTAVAILABLE;
    const FormatInfo* src = FindFormat(SourceFormat);
    const FormatInfo* dst = FindFormat(TargetFormat);
    // StretchRect converts between colour render-target formats by blitting.
    if (!src || !dst || src->depth || dst->depth || src->compressed || dst->compressed)
        return D3DERR_NOTAVAILABLE;
    // Only the destination's render-target capability decides the result. The source needs only to
    // be a known, uncompressed colour format.
    return (SupportedCaps(*dst) & kFmtRenderTarget) ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT Direct3D::GetDeviceCaps(UINT Adapter, D3DDEVTYPE DeviceType, D3DCAPS9* pCaps) {
    if (!pCaps || !ValidAdapter(Adapter)) return D3DERR_INVALIDCALL;
    if (DeviceType != D3DDEVTYPE_HAL || !Limits()) return D3DERR_NOTAVAILABLE;
    FillCaps(Adapter, pCaps);
    return D3D_OK;
}

HMONITOR Direct3D::GetAdapterMonitor(UINT Adapter) {
    // One opaque token per adapter; the window layer has no monitor objects.
    return ValidAdapter(Adapter) ? reinterpret_cast<HMONITOR>((uintptr_t)(Adapter + 1)) : nullptr;
}

HRESULT Direct3D::CreateDevice(UINT Adapter, D3DDEVTYPE DeviceType, HWND hFocusWindow, DWORD BehaviorFlags,
                               D3DPRESENT_PARAMETERS* params, IDirect3DDevice9** ppDevice) {
    if (!ppDevice) return D3DERR_INVALIDCALL;
    *ppDevice = nullptr;
    if (!params || !ValidAdapter(Adapter)) return D3DERR_INVALIDCALL;
    if (DeviceType != D3DDEVTYPE_HAL || !Limits()) return D3DERR_NOTAVAILABLE;
    // Exactly one vertex-processing flag must be set. None set, or a combination such as
    // HARDWARE|MIXED, masks to a value equal to no single flag and is rejected.
    DWORD vp = BehaviorFlags & (D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_HARDWARE_VERTEXPROCESSING |
                                D3DCREATE_MIXED_VERTEXPROCESSING);
    if (vp != D3DCREATE_SOFTWARE_VERTEXPROCESSING && vp != D3DCREATE_HARDWARE_VERTEXPROCESSING &&
        vp != D3DCREATE_MIXED_VERTEXPROCESSING)
        return D3DERR_INVALIDCALL;
    // The device is built before validation of the present parameters. Init checks them, and on
    // failure the device's own Release tears it down.
    auto* device = new Device(this, Adapter, DeviceType, hFocusWindow, BehaviorFlags);
    HRESULT hr = device->Init(params);
    if (FAILED(hr)) {
        device->Release();
        return hr;
    }
    *ppDevice = device;
    return D3D_OK;
}

} // namespace d3d9

IDirect3D9* WINAPI Direct3DCreate9(UINT SDKVersion) {
    // The top bit of the version is ignored, and the remaining bits must equal the SDK version
    // compiled in. A mismatch returns null instead of an object.
    if ((SDKVersion & 0x7fffffffu) != D3D_SDK_VERSION) return nullptr;
    return new d3d9::Direct3D();
}
