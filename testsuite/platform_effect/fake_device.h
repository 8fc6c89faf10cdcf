// A device without GL for the effect tests: it keeps render, sampler and
// texture state, shader objects and constant registers in plain arrays, so
// tests can see exactly what an effect set. Operations the effect never uses
// fail with E_NOTIMPL.
#pragma once

#include <d3dx9.h>
#include <glimmer_shader_blob.h>

#include <atomic>
#include <map>
#include <string>
#include <vector>

// COM reference counting for the fakes. The count starts at 1, the creator's reference. Release
// deletes the object at zero and returns the local copy, so it never reads the deleted object.
// Atomic operations keep AddRef and Release from losing counts when called from several threads.
// QueryInterface always fails and clears the output pointer.
template <class Base> struct CountedObject : Base {
    std::atomic<ULONG> refs{1};
    HRESULT QueryInterface(REFIID, void** ppv) override {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override {
        ULONG n = --refs;
        if (n == 0) delete this;
        return n;
    }
};

// A texture that is only a name.
struct FakeTexture : CountedObject<IDirect3DBaseTexture9> {
    HRESULT GetDevice(IDirect3DDevice9**) override { return E_NOTIMPL; }
    DWORD SetPriority(DWORD) override { return 0; }
    DWORD GetPriority() override { return 0; }
    void PreLoad() override {}
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
    DWORD SetLOD(DWORD) override { return 0; }
    DWORD GetLOD() override { return 0; }
    DWORD GetLevelCount() override { return 1; }
    HRESULT SetAutoGenFilterType(D3DTEXTUREFILTERTYPE) override { return S_OK; }
    D3DTEXTUREFILTERTYPE GetAutoGenFilterType() override { return D3DTEXF_LINEAR; }
    void GenerateMipSubLevels() override {}
};

// Keeps a copy of the blob it was created from, so a test can inspect which shader an effect
// bound.
template <class Base> struct FakeShader : CountedObject<Base> {
    std::vector<DWORD> blob;
    HRESULT GetDevice(IDirect3DDevice9**) override { return E_NOTIMPL; }
    HRESULT GetFunction(void*, UINT*) override { return E_NOTIMPL; }
};
using FakeVertexShader = FakeShader<IDirect3DVertexShader9>;
using FakePixelShader = FakeShader<IDirect3DPixelShader9>;

// The device keeps only state: setters store values that tests read straight from these public
// fields.
struct FakeDevice : CountedObject<IDirect3DDevice9> {
    // Indexed directly by the D3DRENDERSTATETYPE value. Everything starts at zero, not at the D3D9
    // defaults.
    DWORD renderStates[256] = {};
    // Sampler numbers go through Slot before indexing. The second index is the D3DSAMPLERSTATETYPE
    // value.
    DWORD samplerStates[20][16] = {}; // by Slot(), then state
    // Indices are masked with & 7 and & 63 on every access, so any input stays in range. For
    // example, stage 9 shares the row of stage 1.
    DWORD stageStates[8][64] = {};
    // Each non-null entry holds one reference, taken in SetTexture and dropped on replacement or
    // in the destructor.
    IDirect3DBaseTexture9* textures[20] = {};
    IDirect3DVertexShader9* vs = nullptr;
    IDirect3DPixelShader9* ps = nullptr;
    // 256 four-float registers per shader stage. Register r occupies floats r*4 through r*4+3.
    float vsConstants[256 * 4] = {};
    float psConstants[256 * 4] = {};
    // Counts only blobs that passed the header check, so a test can see whether an effect created
    // shaders again.
    int shadersCreated = 0;
    // Returned as PixelShaderVersion by GetDeviceCaps. A test can lower it before creating an
    // effect to change what the caps report.
    DWORD pixelShaderVersion = D3DPS_VERSION(3, 0);

    // Drops the references held in textures, vs and ps.
    ~FakeDevice() override {
        for (auto* t : textures)
            if (t) t->Release();
        if (vs) vs->Release();
        if (ps) ps->Release();
    }
    // Samplers 0-15 and the four vertex samplers; anything else shares a
    // spare slot.
    static int Slot(DWORD sampler) {
        // A negative binding, meaning a sampler number outside the known ranges, maps to slot 19.
        int s = GlimmerSamplerBinding(sampler);
        return s < 0 ? 19 : s;
    }

    // Every cap other than the two shader versions reads as zero.
    HRESULT GetDeviceCaps(D3DCAPS9* caps) override {
        *caps = D3DCAPS9();
        caps->PixelShaderVersion = pixelShaderVersion;
        caps->VertexShaderVersion = D3DVS_VERSION(3, 0);
        return S_OK;
    }
    HRESULT SetRenderState(D3DRENDERSTATETYPE s, DWORD v) override {
        renderStates[s] = v;
        return S_OK;
    }
    HRESULT GetRenderState(D3DRENDERSTATETYPE s, DWORD* v) override {
        *v = renderStates[s];
        return S_OK;
    }
    HRESULT SetSamplerState(DWORD n, D3DSAMPLERSTATETYPE s, DWORD v) override {
        samplerStates[Slot(n)][s] = v;
        return S_OK;
    }
    HRESULT SetTextureStageState(DWORD n, D3DTEXTURESTAGESTATETYPE s, DWORD v) override {
        stageStates[n & 7][s & 63] = v;
        return S_OK;
    }
    HRESULT GetTextureStageState(DWORD n, D3DTEXTURESTAGESTATETYPE s, DWORD* v) override {
        *v = stageStates[n & 7][s & 63];
        return S_OK;
    }
    HRESULT GetSamplerState(DWORD n, D3DSAMPLERSTATETYPE s, DWORD* v) override {
        *v = samplerStates[Slot(n)][s];
        return S_OK;
    }
    // AddRef comes before Release, so setting the texture a slot already holds never drops its
    // count to zero.
    HRESULT SetTexture(DWORD n, IDirect3DBaseTexture9* t) override {
        if (t) t->AddRef();
        if (textures[Slot(n)]) textures[Slot(n)]->Release();
        textures[Slot(n)] = t;
        return S_OK;
    }
    // Follows the COM getter rule: the caller receives its own reference and must Release it. An
    // empty slot yields null.
    HRESULT GetTexture(DWORD n, IDirect3DBaseTexture9** t) override {
        *t = textures[Slot(n)];
        if (*t) (*t)->AddRef();
        return S_OK;
    }
    // GlimmerShaderBlobCheck returns the blob's header, or null when the blob is rejected.
    // totalSize counts bytes, so totalSize 64 copies 16 DWORDs. The new shader starts with a count
    // of 1, owned by the caller.
    template <class S> HRESULT Create(const DWORD* blob, S** out) {
        const GlimmerShaderBlobHeader* h = GlimmerShaderBlobCheck(blob);
        if (!h) return D3DERR_INVALIDCALL;
        auto* s = new FakeShader<S>();
        s->blob.assign(blob, blob + h->totalSize / 4);
        *out = s;
        ++shadersCreated;
        return S_OK;
    }
    HRESULT CreateVertexShader(const DWORD* blob, IDirect3DVertexShader9** s) override {
        return Create(blob, s);
    }
    HRESULT CreatePixelShader(const DWORD* blob, IDirect3DPixelShader9** s) override {
        return Create(blob, s);
    }
    // Same ordering as SetTexture, so re-binding the bound shader is harmless.
    template <class S> static void Swap(S*& slot, S* s) {
        if (s) s->AddRef();
        if (slot) slot->Release();
        slot = s;
    }
    template <class S> static HRESULT Get(S* slot, S** out) {
        *out = slot;
        if (slot) slot->AddRef();
        return S_OK;
    }
    HRESULT SetVertexShader(IDirect3DVertexShader9* s) override {
        Swap(vs, s);
        return S_OK;
    }
    HRESULT GetVertexShader(IDirect3DVertexShader9** s) override { return Get(vs, s); }
    HRESULT SetPixelShader(IDirect3DPixelShader9* s) override {
        Swap(ps, s);
        return S_OK;
    }
    HRESULT GetPixelShader(IDirect3DPixelShader9** s) override { return Get(ps, s); }
    // Copies n registers starting at register start. For example, start 2 and n 3 fill floats 8
    // through 19.
    HRESULT SetVertexShaderConstantF(UINT start, const float* f, UINT n) override {
        std::copy(f, f + n * 4, vsConstants + start * 4);
        return S_OK;
    }
    // Same layout as the vertex constants, stored in psConstants.
    HRESULT SetPixelShaderConstantF(UINT start, const float* f, UINT n) override {
        std::copy(f, f + n * 4, psConstants + start * 4);
        return S_OK;
    }

    // From here on, every HRESULT method returns E_NOTIMPL. Methods with other return types do
    // nothing or return zero or FALSE.
    HRESULT TestCooperativeLevel() override { return E_NOTIMPL; }
    UINT GetAvailableTextureMem() override { return 0; }
    HRESULT EvictManagedResources() override { return E_NOTIMPL; }
    HRESULT GetDirect3D(IDirect3D9**) override { return E_NOTIMPL; }
    HRESULT GetDisplayMode(UINT, D3DDISPLAYMODE*) override { return E_NOTIMPL; }
    HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS*) override { return E_NOTIMPL; }
    HRESULT SetCursorProperties(UINT, UINT, IDirect3DSurface9*) override { return E_NOTIMPL; }
    void SetCursorPosition(int, int, DWORD) override {}
    BOOL ShowCursor(BOOL) override { return FALSE; }
    HRESULT Reset(D3DPRESENT_PARAMETERS*) override { return E_NOTIMPL; }
    HRESULT Present(const RECT*, const RECT*, HWND, const RGNDATA*) override { return E_NOTIMPL; }
    HRESULT GetBackBuffer(UINT, UINT, D3DBACKBUFFER_TYPE, IDirect3DSurface9**) override { return E_NOTIMPL; }
    void SetGammaRamp(UINT, DWORD, const D3DGAMMARAMP*) override {}
    void GetGammaRamp(UINT, D3DGAMMARAMP*) override {}
    HRESULT CreateTexture(UINT, UINT, UINT, DWORD, D3DFORMAT, D3DPOOL, IDirect3DTexture9**,
                          HANDLE*) override {
        return E_NOTIMPL;
    }
    HRESULT CreateVolumeTexture(UINT, UINT, UINT, UINT, DWORD, D3DFORMAT, D3DPOOL, IDirect3DVolumeTexture9**,
                                HANDLE*) override {
        return E_NOTIMPL;
    }
    HRESULT CreateCubeTexture(UINT, UINT, DWORD, D3DFORMAT, D3DPOOL, IDirect3DCubeTexture9**,
                              HANDLE*) override {
        return E_NOTIMPL;
    }
    HRESULT CreateVertexBuffer(UINT, DWORD, DWORD, D3DPOOL, IDirect3DVertexBuffer9**, HANDLE*) override {
        return E_NOTIMPL;
    }
    HRESULT CreateIndexBuffer(UINT, DWORD, D3DFORMAT, D3DPOOL, IDirect3DIndexBuffer9**, HANDLE*) override {
        return E_NOTIMPL;
    }
    HRESULT CreateRenderTarget(UINT, UINT, D3DFORMAT, D3DMULTISAMPLE_TYPE, DWORD, BOOL, IDirect3DSurface9**,
                               HANDLE*) override {
        return E_NOTIMPL;
    }
    HRESULT CreateDepthStencilSurface(UINT, UINT, D3DFORMAT, D3DMULTISAMPLE_TYPE, DWORD, BOOL,
                                      IDirect3DSurface9**, HANDLE*) override {
        return E_NOTIMPL;
    }
    HRESULT CreateOffscreenPlainSurface(UINT, UINT, D3DFORMAT, D3DPOOL, IDirect3DSurface9**,
                                        HANDLE*) override {
        return E_NOTIMPL;
    }
    HRESULT UpdateSurface(IDirect3DSurface9*, const RECT*, IDirect3DSurface9*, const POINT*) override {
        return E_NOTIMPL;
    }
    HRESULT UpdateTexture(IDirect3DBaseTexture9*, IDirect3DBaseTexture9*) override { return E_NOTIMPL; }
    HRESULT GetRenderTargetData(IDirect3DSurface9*, IDirect3DSurface9*) override { return E_NOTIMPL; }
    HRESULT GetFrontBufferData(UINT, IDirect3DSurface9*) override { return E_NOTIMPL; }
    HRESULT StretchRect(IDirect3DSurface9*, const RECT*, IDirect3DSurface9*, const RECT*,
                        D3DTEXTUREFILTERTYPE) override {
        return E_NOTIMPL;
    }
    HRESULT ColorFill(IDirect3DSurface9*, const RECT*, D3DCOLOR) override { return E_NOTIMPL; }
    // Render targets, clears and draws are not implemented either, so the effect can be driven
    // through this device but nothing is drawn.
    HRESULT SetRenderTarget(DWORD, IDirect3DSurface9*) override { return E_NOTIMPL; }
    HRESULT GetRenderTarget(DWORD, IDirect3DSurface9**) override { return E_NOTIMPL; }
    HRESULT SetDepthStencilSurface(IDirect3DSurface9*) override { return E_NOTIMPL; }
    HRESULT GetDepthStencilSurface(IDirect3DSurface9**) override { return E_NOTIMPL; }
    HRESULT BeginScene() override { return E_NOTIMPL; }
    HRESULT EndScene() override { return E_NOTIMPL; }
    HRESULT Clear(DWORD, const D3DRECT*, DWORD, D3DCOLOR, float, DWORD) override { return E_NOTIMPL; }
    HRESULT SetViewport(const D3DVIEWPORT9*) override { return E_NOTIMPL; }
    HRESULT GetViewport(D3DVIEWPORT9*) override { return E_NOTIMPL; }
    HRESULT SetScissorRect(const RECT*) override { return E_NOTIMPL; }
    HRESULT GetScissorRect(RECT*) override { return E_NOTIMPL; }
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE, const D3DMATRIX*) override { return E_NOTIMPL; }
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE, D3DMATRIX*) override { return E_NOTIMPL; }
    HRESULT SetMaterial(const D3DMATERIAL9*) override { return E_NOTIMPL; }
    HRESULT GetMaterial(D3DMATERIAL9*) override { return E_NOTIMPL; }
    HRESULT SetLight(DWORD, const D3DLIGHT9*) override { return E_NOTIMPL; }
    HRESULT GetLight(DWORD, D3DLIGHT9*) override { return E_NOTIMPL; }
    HRESULT LightEnable(DWORD, BOOL) override { return E_NOTIMPL; }
    HRESULT GetLightEnable(DWORD, BOOL*) override { return E_NOTIMPL; }
    HRESULT SetNPatchMode(float) override { return E_NOTIMPL; }
    float GetNPatchMode() override { return 0.0f; }
    HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9*, IDirect3DVertexDeclaration9**) override {
        return E_NOTIMPL;
    }
    HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9*) override { return E_NOTIMPL; }
    HRESULT GetVertexDeclaration(IDirect3DVertexDeclaration9**) override { return E_NOTIMPL; }
    HRESULT SetFVF(DWORD) override { return E_NOTIMPL; }
    HRESULT GetFVF(DWORD*) override { return E_NOTIMPL; }
    HRESULT SetStreamSource(UINT, IDirect3DVertexBuffer9*, UINT, UINT) override { return E_NOTIMPL; }
    HRESULT GetStreamSource(UINT, IDirect3DVertexBuffer9**, UINT*, UINT*) override { return E_NOTIMPL; }
    HRESULT SetIndices(IDirect3DIndexBuffer9*) override { return E_NOTIMPL; }
    HRESULT GetIndices(IDirect3DIndexBuffer9**) override { return E_NOTIMPL; }
    // Constant readback is not implemented; tests read vsConstants and psConstants directly
    // instead.
    HRESULT GetVertexShaderConstantF(UINT, float*, UINT) override { return E_NOTIMPL; }
    HRESULT SetVertexShaderConstantI(UINT, const int*, UINT) override { return E_NOTIMPL; }
    HRESULT GetVertexShaderConstantI(UINT, int*, UINT) override { return E_NOTIMPL; }
    HRESULT SetVertexShaderConstantB(UINT, const BOOL*, UINT) override { return E_NOTIMPL; }
    HRESULT GetVertexShaderConstantB(UINT, BOOL*, UINT) override { return E_NOTIMPL; }
    HRESULT GetPixelShaderConstantF(UINT, float*, UINT) override { return E_NOTIMPL; }
    HRESULT SetPixelShaderConstantI(UINT, const int*, UINT) override { return E_NOTIMPL; }
    HRESULT GetPixelShaderConstantI(UINT, int*, UINT) override { return E_NOTIMPL; }
    HRESULT SetPixelShaderConstantB(UINT, const BOOL*, UINT) override { return E_NOTIMPL; }
    HRESULT GetPixelShaderConstantB(UINT, BOOL*, UINT) override { return E_NOTIMPL; }
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE, UINT, UINT) override { return E_NOTIMPL; }
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE, INT, UINT, UINT, UINT, UINT) override { return E_NOTIMPL; }
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE, UINT, const void*, UINT) override { return E_NOTIMPL; }
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE, UINT, UINT, UINT, const void*, D3DFORMAT, const void*,
                                   UINT) override {
        return E_NOTIMPL;
    }
};
