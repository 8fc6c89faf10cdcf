// A Direct3D object that answers from a script: adapters with desktop mode and
// mode list, device types with caps, and which format, depth/stencil and
// multisample checks succeed. Device creation is not scripted (fails).
#pragma once

#include <d3d9.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <tuple>
#include <vector>

// A device type as reported by one adapter. GetDeviceCaps copies only these fields into an
// otherwise zeroed D3DCAPS9.
struct ScriptedDeviceType {
    D3DDEVTYPE type = D3DDEVTYPE_HAL;
    DWORD devCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_PUREDEVICE;
    DWORD presentationIntervals = D3DPRESENT_INTERVAL_ONE | D3DPRESENT_INTERVAL_IMMEDIATE;
    // GetDeviceCaps reports this value as both MaxTextureWidth and MaxTextureHeight.
    DWORD maxTextureSize = 4096; // also the largest back buffer
};

// By default there is no mode list, so every mode count is 0. There is one HAL type, and the three
// depth formats pass.
struct ScriptedAdapter {
    std::string description = "scripted adapter";
    D3DDISPLAYMODE desktop = {1280, 1024, 60, D3DFMT_X8R8G8B8};
    // Modes of every format share this one list; ModesOf filters it by Format, so mode counts and
    // indices are per format.
    std::vector<D3DDISPLAYMODE> modes;
    std::vector<ScriptedDeviceType> deviceTypes = {ScriptedDeviceType{}};
    // CheckDeviceType succeeds for (adapter format, back-buffer format) pairs
    // listed here, windowed or not; empty: for back buffer == adapter format
    // and A8R8G8B8 on X8R8G8B8.
    std::vector<std::pair<D3DFORMAT, D3DFORMAT>> bufferPairs;
    // This list is read by both CheckDeviceFormat (for depth-stencil usage) and
    // CheckDepthStencilMatch.
    std::vector<D3DFORMAT> depthFormats = {D3DFMT_D16, D3DFMT_D24X8, D3DFMT_D24S8};
    // Multisample types offered for every render-target format, windowed or not.
    std::vector<int> multiSampleTypes = {0};
    // Depth formats that refuse multisampling (conflicts with every type > 0).
    std::vector<D3DFORMAT> depthWithoutMultisample;
};

// Every answer comes from adapters_ by adapter index. An index with no adapter gives
// D3DERR_INVALIDCALL, D3DERR_NOTAVAILABLE or an empty mode list, depending on the method.
class ScriptedDirect3D final : public IDirect3D9 {
  public:
    explicit ScriptedDirect3D(std::vector<ScriptedAdapter> adapters) : adapters_(std::move(adapters)) {}

    // No interfaces are exposed; the out pointer is nulled before the refusal.
    HRESULT QueryInterface(REFIID, void** ppv) override {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    // Release only counts down and never deletes, so the object must outlive every user. refs_
    // starts at 1 for the test's own reference.
    ULONG Release() override { return --refs_; } // owned by the test

    UINT GetAdapterCount() override { return static_cast<UINT>(adapters_.size()); }
    HRESULT GetAdapterIdentifier(UINT a, DWORD, D3DADAPTER_IDENTIFIER9* id) override {
        if (a >= adapters_.size()) return D3DERR_INVALIDCALL;
        *id = {};
        // id is zeroed first and the copy stops one byte short, so a long description is cut off
        // but still null-terminated.
        strncpy(id->Description, adapters_[a].description.c_str(), sizeof(id->Description) - 1);
        return D3D_OK;
    }
    UINT GetAdapterModeCount(UINT a, D3DFORMAT f) override { return static_cast<UINT>(ModesOf(a, f).size()); }
    HRESULT EnumAdapterModes(UINT a, D3DFORMAT f, UINT m, D3DDISPLAYMODE* mode) override {
        // The filtered list is rebuilt on each call. With modes 640x480 X8R8G8B8 and 800x600
        // R5G6B5, index 1 for X8R8G8B8 fails, because that format has only one mode.
        auto modes = ModesOf(a, f);
        if (m >= modes.size()) return D3DERR_INVALIDCALL;
        *mode = modes[m];
        return D3D_OK;
    }
    HRESULT GetAdapterDisplayMode(UINT a, D3DDISPLAYMODE* mode) override {
        if (a >= adapters_.size()) return D3DERR_INVALIDCALL;
        *mode = adapters_[a].desktop;
        return D3D_OK;
    }
    // The windowed flag is ignored. Under the default rule, X8R8G8B8 accepts an X8R8G8B8 or
    // A8R8G8B8 back buffer, while R5G6B5 accepts only R5G6B5.
    HRESULT CheckDeviceType(UINT a, D3DDEVTYPE t, D3DFORMAT af, D3DFORMAT bf, BOOL) override {
        if (!HasType(a, t)) return D3DERR_NOTAVAILABLE;
        const auto& pairs = adapters_[a].bufferPairs;
        if (pairs.empty())
            return (bf == af || (af == D3DFMT_X8R8G8B8 && bf == D3DFMT_A8R8G8B8)) ? D3D_OK
                                                                                  : D3DERR_NOTAVAILABLE;
        // A non-empty list replaces the default rule entirely: even X8R8G8B8 on X8R8G8B8 fails
        // unless that pair is listed.
        return std::find(pairs.begin(), pairs.end(), std::make_pair(af, bf)) != pairs.end()
                   ? D3D_OK
                   : D3DERR_NOTAVAILABLE;
    }
    HRESULT CheckDeviceFormat(UINT a, D3DDEVTYPE t, D3DFORMAT, DWORD usage, D3DRESOURCETYPE,
                              D3DFORMAT f) override {
        if (!HasType(a, t)) return D3DERR_NOTAVAILABLE;
        // Any usage without the depth-stencil bit succeeds for every format, provided the device
        // type exists.
        if (usage & D3DUSAGE_DEPTHSTENCIL) return IsDepth(a, f) ? D3D_OK : D3DERR_NOTAVAILABLE;
        return D3D_OK;
    }
    HRESULT CheckDeviceMultiSampleType(UINT a, D3DDEVTYPE t, D3DFORMAT f, BOOL, D3DMULTISAMPLE_TYPE ms,
                                       DWORD* q) override {
        if (!HasType(a, t)) return D3DERR_NOTAVAILABLE;
        const auto& types = adapters_[a].multiSampleTypes;
        // The type must be offered first. The refusal below only applies to types other than NONE,
        // so a refusing depth format still passes without multisampling.
        if (std::find(types.begin(), types.end(), static_cast<int>(ms)) == types.end())
            return D3DERR_NOTAVAILABLE;
        const auto& refuse = adapters_[a].depthWithoutMultisample;
        if (ms != D3DMULTISAMPLE_NONE && std::find(refuse.begin(), refuse.end(), f) != refuse.end())
            return D3DERR_NOTAVAILABLE;
        // NONMASKABLE reports 4 quality levels and every other accepted type reports 1.
        if (q) *q = ms == D3DMULTISAMPLE_NONMASKABLE ? 4 : 1;
        return D3D_OK;
    }
    HRESULT CheckDepthStencilMatch(UINT a, D3DDEVTYPE t, D3DFORMAT, D3DFORMAT, D3DFORMAT ds) override {
        // The && short-circuits, so IsDepth only indexes adapters_ after HasType has confirmed the
        // adapter exists.
        return HasType(a, t) && IsDepth(a, ds) ? D3D_OK : D3DERR_NOTAVAILABLE;
    }
    // Format conversion is refused for every pair of formats.
    HRESULT CheckDeviceFormatConversion(UINT, D3DDEVTYPE, D3DFORMAT, D3DFORMAT) override {
        return D3DERR_NOTAVAILABLE;
    }
    HRESULT GetDeviceCaps(UINT a, D3DDEVTYPE t, D3DCAPS9* caps) override {
        if (!HasType(a, t)) return D3DERR_NOTAVAILABLE;
        *caps = {};
        // If a type is listed twice, the last matching entry's values are the ones left in caps.
        for (const auto& d : adapters_[a].deviceTypes) {
            if (d.type != t) continue;
            caps->DeviceType = t;
            caps->AdapterOrdinal = a;
            caps->DevCaps = d.devCaps;
            caps->PresentationIntervals = d.presentationIntervals;
            caps->MaxTextureWidth = caps->MaxTextureHeight = d.maxTextureSize;
        }
        return D3D_OK;
    }
    HMONITOR GetAdapterMonitor(UINT) override { return nullptr; }
    // Device creation always fails with *out set to null, so this object can serve enumeration
    // only.
    HRESULT CreateDevice(UINT, D3DDEVTYPE, HWND, DWORD, D3DPRESENT_PARAMETERS*,
                         IDirect3DDevice9** out) override {
        *out = nullptr;
        return D3DERR_NOTAVAILABLE;
    }

  private:
    std::vector<D3DDISPLAYMODE> ModesOf(UINT a, D3DFORMAT f) const {
        std::vector<D3DDISPLAYMODE> out;
        if (a >= adapters_.size()) return out;
        for (const auto& m : adapters_[a].modes)
            if (m.Format == f) out.push_back(m);
        return out;
    }
    // Every Check method and GetDeviceCaps call this before indexing adapters_, and this is where
    // the adapter index is checked.
    bool HasType(UINT a, D3DDEVTYPE t) const {
        if (a >= adapters_.size()) return false;
        for (const auto& d : adapters_[a].deviceTypes)
            if (d.type == t) return true;
        return false;
    }
    // The adapter index is not checked here; callers reach this only after HasType has passed.
    bool IsDepth(UINT a, D3DFORMAT f) const {
        const auto& d = adapters_[a].depthFormats;
        return std::find(d.begin(), d.end(), f) != d.end();
    }

    std::vector<ScriptedAdapter> adapters_;
    ULONG refs_ = 1;
};
