// A Direct3D 9 device whose capabilities are scripted: every call goes to a real
// device, except GetDeviceCaps, which reports the real caps with the pixel- and
// vertex-shader fields a test sets. Lets the profile logic run against a ps_2_0,
// ps_2_a, ps_2_b or ps_3_0 device on one GL driver.
#pragma once

#include <d3d9.h>

// Implements the whole IDirect3DDevice9 interface by delegation to m_pInner. The tests hand the
// wrapper to the code under test and keep the inner device for clears, scenes and readback, and
// both pointers act on one device state.
class ScriptedCapsDevice : public IDirect3DDevice9 {
  public:
    // Takes its own reference on the inner device so that it stays alive as long as the wrapper
    // does; the destructor drops exactly this one reference. The pointer must be non-null, since
    // it is dereferenced at once.
    explicit ScriptedCapsDevice(IDirect3DDevice9* inner) : m_pInner(inner) { inner->AddRef(); }
    // Releases the inner device once, whatever m_cRef has reached; references taken through the
    // wrapper's AddRef neither delay nor trigger this.
    ~ScriptedCapsDevice() override { m_pInner->Release(); }

    // Scripted profiles: fills the shader fields so that the D3DX profile
    // queries answer with these names.
    void ScriptPixelProfile(const char* profile, DWORD ps20Slots = 512);
    // A name it does not match leaves vs_2_0 with every VS20 field zero; vs_3_0 changes only the
    // version, so its VS20Caps stay zero as well.
    void ScriptVertexProfile(const char* profile);

    // Forwarded unchanged, so a caller that asks for IDirect3DDevice9 here receives the inner
    // device's pointer, whose GetDeviceCaps and GetRenderTarget are not scripted, and the
    // reference it gets is counted on the inner device.
    HRESULT QueryInterface(REFIID riid, void** ppv) override { return m_pInner->QueryInterface(riid, ppv); }
    // Counts on the wrapper alone and never reaches the inner device, so effect or D3DX code that
    // AddRefs this device leaves the inner device's count unchanged.
    ULONG AddRef() override { return ++m_cRef; }
    // Only decrements: reaching zero deletes nothing, and the wrapper lives exactly as long as the
    // object that declares it, such as the local in the tiles render test.
    ULONG Release() override { return --m_cRef; } // owned by the test fixture

    // Reports the inner device's caps, then overwrites the pixel and vertex shader fields only for
    // the halves that were scripted; if the inner call fails, its result is returned before
    // anything is overwritten.
    HRESULT GetDeviceCaps(D3DCAPS9* pCaps) override;

    // When set, GetRenderTarget fails as a lost or broken device would.
    bool m_bFailGetRenderTarget = false;

    // Lost-device state belongs to the inner device and is not scripted; a simulated failure comes
    // only from m_bFailGetRenderTarget, and only in GetRenderTarget.
    HRESULT TestCooperativeLevel() override { return m_pInner->TestCooperativeLevel(); }
    UINT GetAvailableTextureMem() override { return m_pInner->GetAvailableTextureMem(); }
    HRESULT EvictManagedResources() override { return m_pInner->EvictManagedResources(); }
    HRESULT GetDirect3D(IDirect3D9** ppD3D9) override { return m_pInner->GetDirect3D(ppD3D9); }
    HRESULT GetDisplayMode(UINT iSwapChain, D3DDISPLAYMODE* pMode) override {
        return m_pInner->GetDisplayMode(iSwapChain, pMode);
    }
    HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* pParameters) override {
        return m_pInner->GetCreationParameters(pParameters);
    }
    HRESULT SetCursorProperties(UINT XHotSpot, UINT YHotSpot, IDirect3DSurface9* pCursorBitmap) override {
        return m_pInner->SetCursorProperties(XHotSpot, YHotSpot, pCursorBitmap);
    }
    void SetCursorPosition(int X, int Y, DWORD Flags) override { m_pInner->SetCursorPosition(X, Y, Flags); }
    BOOL ShowCursor(BOOL bShow) override { return m_pInner->ShowCursor(bShow); }
    // The scripted fields are held in the wrapper, so they keep applying to GetDeviceCaps after
    // the inner device is reset.
    HRESULT Reset(D3DPRESENT_PARAMETERS* pPresentationParameters) override {
        return m_pInner->Reset(pPresentationParameters);
    }
    HRESULT Present(const RECT* pSourceRect, const RECT* pDestRect, HWND hDestWindowOverride,
                    const RGNDATA* pDirtyRegion) override {
        return m_pInner->Present(pSourceRect, pDestRect, hDestWindowOverride, pDirtyRegion);
    }
    HRESULT GetBackBuffer(UINT iSwapChain, UINT iBackBuffer, D3DBACKBUFFER_TYPE Type,
                          IDirect3DSurface9** ppBackBuffer) override {
        return m_pInner->GetBackBuffer(iSwapChain, iBackBuffer, Type, ppBackBuffer);
    }
    void SetGammaRamp(UINT iSwapChain, DWORD Flags, const D3DGAMMARAMP* pRamp) override {
        m_pInner->SetGammaRamp(iSwapChain, Flags, pRamp);
    }
    void GetGammaRamp(UINT iSwapChain, D3DGAMMARAMP* pRamp) override {
        m_pInner->GetGammaRamp(iSwapChain, pRamp);
    }
    // Every resource is created by the inner device and belongs to it; the wrapper keeps no record
    // of what was created through it.
    HRESULT CreateTexture(UINT Width, UINT Height, UINT Levels, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                          IDirect3DTexture9** ppTexture, HANDLE* pSharedHandle) override {
        return m_pInner->CreateTexture(Width, Height, Levels, Usage, Format, Pool, ppTexture, pSharedHandle);
    }
    HRESULT CreateVolumeTexture(UINT Width, UINT Height, UINT Depth, UINT Levels, DWORD Usage,
                                D3DFORMAT Format, D3DPOOL Pool, IDirect3DVolumeTexture9** ppVolumeTexture,
                                HANDLE* pSharedHandle) override {
        return m_pInner->CreateVolumeTexture(Width, Height, Depth, Levels, Usage, Format, Pool,
                                             ppVolumeTexture, pSharedHandle);
    }
    HRESULT CreateCubeTexture(UINT EdgeLength, UINT Levels, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                              IDirect3DCubeTexture9** ppCubeTexture, HANDLE* pSharedHandle) override {
        return m_pInner->CreateCubeTexture(EdgeLength, Levels, Usage, Format, Pool, ppCubeTexture,
                                           pSharedHandle);
    }
    HRESULT CreateVertexBuffer(UINT Length, DWORD Usage, DWORD FVF, D3DPOOL Pool,
                               IDirect3DVertexBuffer9** ppVertexBuffer, HANDLE* pSharedHandle) override {
        return m_pInner->CreateVertexBuffer(Length, Usage, FVF, Pool, ppVertexBuffer, pSharedHandle);
    }
    HRESULT CreateIndexBuffer(UINT Length, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                              IDirect3DIndexBuffer9** ppIndexBuffer, HANDLE* pSharedHandle) override {
        return m_pInner->CreateIndexBuffer(Length, Usage, Format, Pool, ppIndexBuffer, pSharedHandle);
    }
    HRESULT CreateRenderTarget(UINT Width, UINT Height, D3DFORMAT Format, D3DMULTISAMPLE_TYPE MultiSample,
                               DWORD MultisampleQuality, BOOL Lockable, IDirect3DSurface9** ppSurface,
                               HANDLE* pSharedHandle) override {
        return m_pInner->CreateRenderTarget(Width, Height, Format, MultiSample, MultisampleQuality, Lockable,
                                            ppSurface, pSharedHandle);
    }
    HRESULT CreateDepthStencilSurface(UINT Width, UINT Height, D3DFORMAT Format,
                                      D3DMULTISAMPLE_TYPE MultiSample, DWORD MultisampleQuality, BOOL Discard,
                                      IDirect3DSurface9** ppSurface, HANDLE* pSharedHandle) override {
        return m_pInner->CreateDepthStencilSurface(Width, Height, Format, MultiSample, MultisampleQuality,
                                                   Discard, ppSurface, pSharedHandle);
    }
    HRESULT CreateOffscreenPlainSurface(UINT Width, UINT Height, D3DFORMAT Format, D3DPOOL Pool,
                                        IDirect3DSurface9** ppSurface, HANDLE* pSharedHandle) override {
        return m_pInner->CreateOffscreenPlainSurface(Width, Height, Format, Pool, ppSurface, pSharedHandle);
    }
    HRESULT UpdateSurface(IDirect3DSurface9* pSourceSurface, const RECT* pSourceRect,
                          IDirect3DSurface9* pDestinationSurface, const POINT* pDestPoint) override {
        return m_pInner->UpdateSurface(pSourceSurface, pSourceRect, pDestinationSurface, pDestPoint);
    }
    HRESULT UpdateTexture(IDirect3DBaseTexture9* pSourceTexture,
                          IDirect3DBaseTexture9* pDestinationTexture) override {
        return m_pInner->UpdateTexture(pSourceTexture, pDestinationTexture);
    }
    // Readback goes straight to the inner device, so pictures drawn through the wrapper can be
    // read back through either pointer.
    HRESULT GetRenderTargetData(IDirect3DSurface9* pRenderTarget, IDirect3DSurface9* pDestSurface) override {
        return m_pInner->GetRenderTargetData(pRenderTarget, pDestSurface);
    }
    HRESULT GetFrontBufferData(UINT iSwapChain, IDirect3DSurface9* pDestSurface) override {
        return m_pInner->GetFrontBufferData(iSwapChain, pDestSurface);
    }
    HRESULT StretchRect(IDirect3DSurface9* pSourceSurface, const RECT* pSourceRect,
                        IDirect3DSurface9* pDestSurface, const RECT* pDestRect,
                        D3DTEXTUREFILTERTYPE Filter) override {
        return m_pInner->StretchRect(pSourceSurface, pSourceRect, pDestSurface, pDestRect, Filter);
    }
    HRESULT ColorFill(IDirect3DSurface9* pSurface, const RECT* pRect, D3DCOLOR color) override {
        return m_pInner->ColorFill(pSurface, pRect, color);
    }
    // Unaffected by m_bFailGetRenderTarget: code can still switch targets while the query fails,
    // and the switch lands in the inner device, where the tiles test reads the targets back.
    HRESULT SetRenderTarget(DWORD RenderTargetIndex, IDirect3DSurface9* pRenderTarget) override {
        return m_pInner->SetRenderTarget(RenderTargetIndex, pRenderTarget);
    }
    HRESULT GetRenderTarget(DWORD RenderTargetIndex, IDirect3DSurface9** ppRenderTarget) override {
        // Fails before the inner call, so *ppRenderTarget is not written and no reference is
        // taken; no other method reads the flag.
        if (m_bFailGetRenderTarget) return D3DERR_INVALIDCALL;
        return m_pInner->GetRenderTarget(RenderTargetIndex, ppRenderTarget);
    }
    HRESULT SetDepthStencilSurface(IDirect3DSurface9* pNewZStencil) override {
        return m_pInner->SetDepthStencilSurface(pNewZStencil);
    }
    // Keeps answering while m_bFailGetRenderTarget is set; the tiles render test compares this
    // surface before and after a render whose colour-target query failed.
    HRESULT GetDepthStencilSurface(IDirect3DSurface9** ppZStencilSurface) override {
        return m_pInner->GetDepthStencilSurface(ppZStencilSurface);
    }
    // Scene state belongs to the inner device, so a scene begun on the real device, as the tiles
    // test does, is the one in which the wrapper's draw calls run.
    HRESULT BeginScene() override { return m_pInner->BeginScene(); }
    HRESULT EndScene() override { return m_pInner->EndScene(); }
    HRESULT Clear(DWORD Count, const D3DRECT* pRects, DWORD Flags, D3DCOLOR Color, float Z,
                  DWORD Stencil) override {
        return m_pInner->Clear(Count, pRects, Flags, Color, Z, Stencil);
    }
    HRESULT SetViewport(const D3DVIEWPORT9* pViewport) override { return m_pInner->SetViewport(pViewport); }
    HRESULT GetViewport(D3DVIEWPORT9* pViewport) override { return m_pInner->GetViewport(pViewport); }
    HRESULT SetScissorRect(const RECT* pRect) override { return m_pInner->SetScissorRect(pRect); }
    HRESULT GetScissorRect(RECT* pRect) override { return m_pInner->GetScissorRect(pRect); }
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE State, const D3DMATRIX* pMatrix) override {
        return m_pInner->SetTransform(State, pMatrix);
    }
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE State, D3DMATRIX* pMatrix) override {
        return m_pInner->GetTransform(State, pMatrix);
    }
    HRESULT SetMaterial(const D3DMATERIAL9* pMaterial) override { return m_pInner->SetMaterial(pMaterial); }
    HRESULT GetMaterial(D3DMATERIAL9* pMaterial) override { return m_pInner->GetMaterial(pMaterial); }
    HRESULT SetLight(DWORD Index, const D3DLIGHT9* pLight) override {
        return m_pInner->SetLight(Index, pLight);
    }
    HRESULT GetLight(DWORD Index, D3DLIGHT9* pLight) override { return m_pInner->GetLight(Index, pLight); }
    HRESULT LightEnable(DWORD Index, BOOL Enable) override { return m_pInner->LightEnable(Index, Enable); }
    HRESULT GetLightEnable(DWORD Index, BOOL* pEnable) override {
        return m_pInner->GetLightEnable(Index, pEnable);
    }
    HRESULT SetNPatchMode(float nSegments) override { return m_pInner->SetNPatchMode(nSegments); }
    float GetNPatchMode() override { return m_pInner->GetNPatchMode(); }
    // State set through the wrapper and state set through the inner device land in one place; the
    // wrapper caches no render, sampler or texture state.
    HRESULT SetRenderState(D3DRENDERSTATETYPE State, DWORD Value) override {
        return m_pInner->SetRenderState(State, Value);
    }
    HRESULT GetRenderState(D3DRENDERSTATETYPE State, DWORD* pValue) override {
        return m_pInner->GetRenderState(State, pValue);
    }
    HRESULT SetTexture(DWORD Stage, IDirect3DBaseTexture9* pTexture) override {
        return m_pInner->SetTexture(Stage, pTexture);
    }
    HRESULT GetTexture(DWORD Stage, IDirect3DBaseTexture9** ppTexture) override {
        return m_pInner->GetTexture(Stage, ppTexture);
    }
    HRESULT SetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD Value) override {
        return m_pInner->SetTextureStageState(Stage, Type, Value);
    }
    HRESULT GetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD* pValue) override {
        return m_pInner->GetTextureStageState(Stage, Type, pValue);
    }
    HRESULT SetSamplerState(DWORD Sampler, D3DSAMPLERSTATETYPE Type, DWORD Value) override {
        return m_pInner->SetSamplerState(Sampler, Type, Value);
    }
    HRESULT GetSamplerState(DWORD Sampler, D3DSAMPLERSTATETYPE Type, DWORD* pValue) override {
        return m_pInner->GetSamplerState(Sampler, Type, pValue);
    }
    HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* pVertexElements,
                                    IDirect3DVertexDeclaration9** ppDecl) override {
        return m_pInner->CreateVertexDeclaration(pVertexElements, ppDecl);
    }
    HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* pDecl) override {
        return m_pInner->SetVertexDeclaration(pDecl);
    }
    HRESULT GetVertexDeclaration(IDirect3DVertexDeclaration9** ppDecl) override {
        return m_pInner->GetVertexDeclaration(ppDecl);
    }
    HRESULT SetFVF(DWORD FVF) override { return m_pInner->SetFVF(FVF); }
    HRESULT GetFVF(DWORD* pFVF) override { return m_pInner->GetFVF(pFVF); }
    HRESULT SetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer9* pStreamData, UINT OffsetInBytes,
                            UINT Stride) override {
        return m_pInner->SetStreamSource(StreamNumber, pStreamData, OffsetInBytes, Stride);
    }
    HRESULT GetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer9** ppStreamData, UINT* pOffsetInBytes,
                            UINT* pStride) override {
        return m_pInner->GetStreamSource(StreamNumber, ppStreamData, pOffsetInBytes, pStride);
    }
    HRESULT SetIndices(IDirect3DIndexBuffer9* pIndexData) override {
        return m_pInner->SetIndices(pIndexData);
    }
    HRESULT GetIndices(IDirect3DIndexBuffer9** ppIndexData) override {
        return m_pInner->GetIndices(ppIndexData);
    }
    // Shaders are created by the inner device whatever version GetDeviceCaps reports, so scripting
    // a profile changes what the profile logic chooses, not what the inner device accepts.
    HRESULT CreateVertexShader(const DWORD* pFunction, IDirect3DVertexShader9** ppShader) override {
        return m_pInner->CreateVertexShader(pFunction, ppShader);
    }
    HRESULT SetVertexShader(IDirect3DVertexShader9* pShader) override {
        return m_pInner->SetVertexShader(pShader);
    }
    HRESULT GetVertexShader(IDirect3DVertexShader9** ppShader) override {
        return m_pInner->GetVertexShader(ppShader);
    }
    HRESULT SetVertexShaderConstantF(UINT StartRegister, const float* pConstantData,
                                     UINT Vector4fCount) override {
        return m_pInner->SetVertexShaderConstantF(StartRegister, pConstantData, Vector4fCount);
    }
    HRESULT GetVertexShaderConstantF(UINT StartRegister, float* pConstantData, UINT Vector4fCount) override {
        return m_pInner->GetVertexShaderConstantF(StartRegister, pConstantData, Vector4fCount);
    }
    HRESULT SetVertexShaderConstantI(UINT StartRegister, const int* pConstantData,
                                     UINT Vector4iCount) override {
        return m_pInner->SetVertexShaderConstantI(StartRegister, pConstantData, Vector4iCount);
    }
    HRESULT GetVertexShaderConstantI(UINT StartRegister, int* pConstantData, UINT Vector4iCount) override {
        return m_pInner->GetVertexShaderConstantI(StartRegister, pConstantData, Vector4iCount);
    }
    HRESULT SetVertexShaderConstantB(UINT StartRegister, const BOOL* pConstantData, UINT BoolCount) override {
        return m_pInner->SetVertexShaderConstantB(StartRegister, pConstantData, BoolCount);
    }
    HRESULT GetVertexShaderConstantB(UINT StartRegister, BOOL* pConstantData, UINT BoolCount) override {
        return m_pInner->GetVertexShaderConstantB(StartRegister, pConstantData, BoolCount);
    }
    // The same holds for pixel shaders: a scripted ps_3_0 or ps_2_a does not change which bytecode
    // the inner device takes.
    HRESULT CreatePixelShader(const DWORD* pFunction, IDirect3DPixelShader9** ppShader) override {
        return m_pInner->CreatePixelShader(pFunction, ppShader);
    }
    HRESULT SetPixelShader(IDirect3DPixelShader9* pShader) override {
        return m_pInner->SetPixelShader(pShader);
    }
    HRESULT GetPixelShader(IDirect3DPixelShader9** ppShader) override {
        return m_pInner->GetPixelShader(ppShader);
    }
    HRESULT SetPixelShaderConstantF(UINT StartRegister, const float* pConstantData,
                                    UINT Vector4fCount) override {
        return m_pInner->SetPixelShaderConstantF(StartRegister, pConstantData, Vector4fCount);
    }
    HRESULT GetPixelShaderConstantF(UINT StartRegister, float* pConstantData, UINT Vector4fCount) override {
        return m_pInner->GetPixelShaderConstantF(StartRegister, pConstantData, Vector4fCount);
    }
    HRESULT SetPixelShaderConstantI(UINT StartRegister, const int* pConstantData,
                                    UINT Vector4iCount) override {
        return m_pInner->SetPixelShaderConstantI(StartRegister, pConstantData, Vector4iCount);
    }
    HRESULT GetPixelShaderConstantI(UINT StartRegister, int* pConstantData, UINT Vector4iCount) override {
        return m_pInner->GetPixelShaderConstantI(StartRegister, pConstantData, Vector4iCount);
    }
    HRESULT SetPixelShaderConstantB(UINT StartRegister, const BOOL* pConstantData, UINT BoolCount) override {
        return m_pInner->SetPixelShaderConstantB(StartRegister, pConstantData, BoolCount);
    }
    HRESULT GetPixelShaderConstantB(UINT StartRegister, BOOL* pConstantData, UINT BoolCount) override {
        return m_pInner->GetPixelShaderConstantB(StartRegister, pConstantData, BoolCount);
    }
    // Apart from the caps, the render-target query and reference counting, every call behaves
    // exactly as it does on the inner device.
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE PrimitiveType, UINT StartVertex, UINT PrimitiveCount) override {
        return m_pInner->DrawPrimitive(PrimitiveType, StartVertex, PrimitiveCount);
    }
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE PrimitiveType, INT BaseVertexIndex, UINT MinVertexIndex,
                                 UINT NumVertices, UINT startIndex, UINT primCount) override {
        return m_pInner->DrawIndexedPrimitive(PrimitiveType, BaseVertexIndex, MinVertexIndex, NumVertices,
                                              startIndex, primCount);
    }
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE PrimitiveType, UINT PrimitiveCount,
                            const void* pVertexStreamZeroData, UINT VertexStreamZeroStride) override {
        return m_pInner->DrawPrimitiveUP(PrimitiveType, PrimitiveCount, pVertexStreamZeroData,
                                         VertexStreamZeroStride);
    }
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE PrimitiveType, UINT MinVertexIndex, UINT NumVertices,
                                   UINT PrimitiveCount, const void* pIndexData, D3DFORMAT IndexDataFormat,
                                   const void* pVertexStreamZeroData, UINT VertexStreamZeroStride) override {
        return m_pInner->DrawIndexedPrimitiveUP(PrimitiveType, MinVertexIndex, NumVertices, PrimitiveCount,
                                                pIndexData, IndexDataFormat, pVertexStreamZeroData,
                                                VertexStreamZeroStride);
    }

  private:
    // Holds the reference taken in the constructor and is never reassigned.
    IDirect3DDevice9* m_pInner;
    // Starts at 1 for the creator's reference; see Release for why it never frees anything.
    ULONG m_cRef = 1;
    // Set by ScriptPixelProfile and never cleared, so once a pixel profile is scripted it
    // overrides the inner caps for the rest of the wrapper's life.
    bool m_bPixelScripted = false;
    // Set by ScriptVertexProfile and never cleared, the same rule as for the pixel half.
    bool m_bVertexScripted = false;
    // Written as version 2.0 or 3.0 by ScriptPixelProfile and read only while m_bPixelScripted is
    // set.
    DWORD m_dwPixelVersion = 0;
    // Copied whole over PS20Caps, so every field the script leaves unset reports zero rather than
    // the inner device's value.
    D3DPSHADERCAPS2_0 m_PS20 = {};
    DWORD m_dwVertexVersion = 0;
    // Copied whole over VS20Caps; vs_2_0 and vs_3_0 leave it all zero.
    D3DVSHADERCAPS2_0 m_VS20 = {};
};
