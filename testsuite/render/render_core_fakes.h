// Test doubles of the render-core tests: a device that records every state
// call that reaches it, and a Direct3D object whose format answers and
// capabilities come from a script.
#pragma once

#include "fake_device.h"

#include <cstdio>
#include <set>
#include <string>
#include <tuple>
#include <vector>

// Records each Set call that reaches it ("RS 7=1", "TX 0 null", "SS 3 5=2", ...),
// keeps the values like FakeDevice, and fails the next call when asked.
struct RecordingDevice : FakeDevice {
    // Holds one formatted line per Set call in arrival order, failed calls included; tests clear
    // it to isolate the calls of one step.
    std::vector<std::string> calls;
    // Consumed by the very next Record call. That call returns this value and it resets to S_OK,
    // so exactly one call fails, and Forward then skips the FakeDevice update for it.
    HRESULT failNext = S_OK;
    IDirect3D9* d3d = nullptr; // handed out by GetDirect3D (not owned)
    // Reported by GetCreationParameters, and displayFormat by GetDisplayMode, so tests can steer
    // the device type and adapter format that later reach ScriptedD3D::CheckDeviceFormat.
    D3DDEVTYPE deviceType = D3DDEVTYPE_HAL;
    D3DFORMAT displayFormat = D3DFMT_X8R8G8B8;

    // Formats up to three unsigned values into a 64-byte buffer, which truncates longer text;
    // formats with fewer specifiers ignore the rest. For example, "RS %u=%u" with D3DRS_ZENABLE
    // (7) and 1 gives "RS 7=1". Returns the pending failNext and clears it.
    HRESULT Record(const char* fmt, unsigned a = 0, unsigned b = 0, unsigned c = 0) {
        char text[64];
        snprintf(text, sizeof(text), fmt, a, b, c);
        calls.push_back(text);
        HRESULT hr = failNext;
        failNext = S_OK;
        return hr;
    }
    // Runs the base FakeDevice call only when the recorded result succeeded, so a failed call is
    // logged but leaves the stored state untouched; otherwise the base call's result is returned.
    template <class Apply> HRESULT Forward(HRESULT recorded, Apply apply) {
        if (FAILED(recorded)) return recorded;
        return apply();
    }

    HRESULT SetRenderState(D3DRENDERSTATETYPE s, DWORD v) override {
        return Forward(Record("RS %u=%u", s, v), [&] { return FakeDevice::SetRenderState(s, v); });
    }
    HRESULT SetSamplerState(DWORD n, D3DSAMPLERSTATETYPE s, DWORD v) override {
        return Forward(Record("SS %u %u=%u", n, s, v), [&] { return FakeDevice::SetSamplerState(n, s, v); });
    }
    HRESULT SetTextureStageState(DWORD n, D3DTEXTURESTAGESTATETYPE s, DWORD v) override {
        return Forward(Record("TSS %u %u=%u", n, s, v),
                       [&] { return FakeDevice::SetTextureStageState(n, s, v); });
    }
    HRESULT SetTexture(DWORD n, IDirect3DBaseTexture9* t) override {
        // Only whether a texture was given is recorded, never its address; with a null texture the
        // second format is chosen and prints "TX 0 null".
        return Forward(Record(t ? "TX %u" : "TX %u null", n), [&] { return FakeDevice::SetTexture(n, t); });
    }
    HRESULT SetVertexShader(IDirect3DVertexShader9* s) override {
        return Forward(Record(s ? "VS" : "VS null"), [&] { return FakeDevice::SetVertexShader(s); });
    }
    HRESULT SetPixelShader(IDirect3DPixelShader9* s) override {
        return Forward(Record(s ? "PS" : "PS null"), [&] { return FakeDevice::SetPixelShader(s); });
    }
    HRESULT SetVertexShaderConstantF(UINT r, const float* f, UINT n) override {
        // Records the start register and count only; the float values are forwarded but never
        // logged.
        return Forward(Record("VSC %u+%u", r, n),
                       [&] { return FakeDevice::SetVertexShaderConstantF(r, f, n); });
    }
    HRESULT SetPixelShaderConstantF(UINT r, const float* f, UINT n) override {
        return Forward(Record("PSC %u+%u", r, n),
                       [&] { return FakeDevice::SetPixelShaderConstantF(r, f, n); });
    }
    // Only recorded, never passed to FakeDevice, so the result is just the pending failNext.
    HRESULT SetFVF(DWORD fvf) override { return Record("FVF %u", fvf); }
    // Record still consumes failNext, but its result is dropped: the caller always gets E_NOTIMPL.
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE s, const D3DMATRIX*) override {
        Record("XFORM %u", s);
        return E_NOTIMPL;
    }

    // Adds a reference for the caller, who must release it; with no d3d set, the call fails with
    // nothing written to out.
    HRESULT GetDirect3D(IDirect3D9** out) override {
        if (!d3d) return D3DERR_INVALIDCALL;
        d3d->AddRef();
        *out = d3d;
        return S_OK;
    }
    // Always a 640x480, 60 Hz mode; only the format can be changed.
    HRESULT GetDisplayMode(UINT, D3DDISPLAYMODE* mode) override {
        *mode = {640, 480, 60, displayFormat};
        return S_OK;
    }
    // Adapter 0, no focus window and hardware vertex processing are fixed; only deviceType varies.
    HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* p) override {
        *p = {0, deviceType, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING};
        return S_OK;
    }
};

// A Direct3D object that answers CheckDeviceFormat from a list of supported
// (usage, resource type, format) triples and records every query.
struct ScriptedD3D : CountedObject<IDirect3D9> {
    using Query = std::tuple<DWORD, D3DRESOURCETYPE, D3DFORMAT>;
    // Triples are ordered by tuple comparison, so adding the same triple twice keeps one entry.
    std::set<Query> supported;
    // Every query in call order, duplicates kept; queriedDevices at the same index holds the same
    // call's adapter, device type and adapter format.
    std::vector<Query> queries;
    std::vector<std::tuple<UINT, D3DDEVTYPE, D3DFORMAT>> queriedDevices;

    void Support(DWORD usage, D3DRESOURCETYPE type, D3DFORMAT format) {
        supported.insert({usage, type, format});
    }
    // Erasing a triple that was never added does nothing.
    void Remove(DWORD usage, D3DRESOURCETYPE type, D3DFORMAT format) {
        supported.erase({usage, type, format});
    }
    // True if any recorded query matched the triple exactly, whatever answer it got.
    bool Asked(DWORD usage, D3DRESOURCETYPE type, D3DFORMAT format) const {
        for (const Query& q : queries)
            if (q == Query{usage, type, format}) return true;
        return false;
    }

    // The answer depends only on usage, resource type and format. For example, after
    // Support(D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_A16B16G16R16F), that query returns
    // D3D_OK for any adapter or adapter format. The other arguments are only logged.
    HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                              D3DRESOURCETYPE rtype, D3DFORMAT format) override {
        queries.push_back({usage, rtype, format});
        queriedDevices.push_back({adapter, type, adapterFormat});
        return supported.count({usage, rtype, format}) ? D3D_OK : D3DERR_NOTAVAILABLE;
    }

    // One adapter. Every other query below reports E_NOTIMPL, zero or null, so code that depends
    // on them sees failure.
    UINT GetAdapterCount() override { return 1; }
    HRESULT GetAdapterIdentifier(UINT, DWORD, D3DADAPTER_IDENTIFIER9*) override { return E_NOTIMPL; }
    UINT GetAdapterModeCount(UINT, D3DFORMAT) override { return 0; }
    HRESULT EnumAdapterModes(UINT, D3DFORMAT, UINT, D3DDISPLAYMODE*) override { return E_NOTIMPL; }
    HRESULT GetAdapterDisplayMode(UINT, D3DDISPLAYMODE*) override { return E_NOTIMPL; }
    HRESULT CheckDeviceType(UINT, D3DDEVTYPE, D3DFORMAT, D3DFORMAT, BOOL) override { return E_NOTIMPL; }
    HRESULT CheckDeviceMultiSampleType(UINT, D3DDEVTYPE, D3DFORMAT, BOOL, D3DMULTISAMPLE_TYPE,
                                       DWORD*) override {
        return E_NOTIMPL;
    }
    HRESULT CheckDepthStencilMatch(UINT, D3DDEVTYPE, D3DFORMAT, D3DFORMAT, D3DFORMAT) override {
        return E_NOTIMPL;
    }
    HRESULT CheckDeviceFormatConversion(UINT, D3DDEVTYPE, D3DFORMAT, D3DFORMAT) override { return E_NOTIMPL; }
    HRESULT GetDeviceCaps(UINT, D3DDEVTYPE, D3DCAPS9*) override { return E_NOTIMPL; }
    HMONITOR GetAdapterMonitor(UINT) override { return nullptr; }
    HRESULT CreateDevice(UINT, D3DDEVTYPE, HWND, DWORD, D3DPRESENT_PARAMETERS*, IDirect3DDevice9**) override {
        return E_NOTIMPL;
    }
};
