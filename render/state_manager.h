// The effect state manager: one object per device through which every effect
// pass and the frame's own fixed-function code set device state. It counts
// every change and drops render, sampler and texture-stage states, textures
// and shaders that would be set to the value they already have.
#pragma once

#include <d3d9.h>
#include <d3dx9effect.h>

#include <atomic>

// Value of a state-cache entry whose device value is unknown.
constexpr DWORD kUnknownStateValue = 0x7FFFFFFF;

// The interface every holder sees: the effect state-manager operations plus
// four of its own.
class StateManagerBase : public ID3DXEffectStateManager {
  public:
    virtual ~StateManagerBase() = default;

    // Forgets what the device holds (see FilteringStateManager).
    virtual void DirtyCachedValues() = 0;
    // Statistics of the changes since the last call; the counters restart at 0.
    virtual LPCSTR GetFrameStats() = 0;
    // Compares the cache with the device and logs every disagreement.
    virtual void ValidateValues() = 0;
    virtual INT GetUsedTextures() = 0;
};

// Counts each Set call and hands it unchanged to the device.
class ForwardingStateManager : public StateManagerBase {
  public:
    explicit ForwardingStateManager(IDirect3DDevice9* pDevice);
    ~ForwardingStateManager() override;
    ForwardingStateManager(const ForwardingStateManager&) = delete;
    ForwardingStateManager& operator=(const ForwardingStateManager&) = delete;

    HRESULT QueryInterface(REFIID riid, void** ppvObj) override;
    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT SetTransform(D3DTRANSFORMSTATETYPE State, const D3DMATRIX* pMatrix) override;
    HRESULT SetMaterial(const D3DMATERIAL9* pMaterial) override;
    HRESULT SetLight(DWORD Index, const D3DLIGHT9* pLight) override;
    HRESULT LightEnable(DWORD Index, BOOL Enable) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE State, DWORD Value) override;
    HRESULT SetTexture(DWORD Stage, LPDIRECT3DBASETEXTURE9 pTexture) override;
    HRESULT SetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD Value) override;
    HRESULT SetSamplerState(DWORD Sampler, D3DSAMPLERSTATETYPE Type, DWORD Value) override;
    HRESULT SetNPatchMode(FLOAT NumSegments) override;
    HRESULT SetFVF(DWORD FVF) override;
    HRESULT SetVertexShader(LPDIRECT3DVERTEXSHADER9 pShader) override;
    HRESULT SetVertexShaderConstantF(UINT RegisterIndex, const FLOAT* pConstantData,
                                     UINT RegisterCount) override;
    HRESULT SetVertexShaderConstantI(UINT RegisterIndex, const INT* pConstantData,
                                     UINT RegisterCount) override;
    HRESULT SetVertexShaderConstantB(UINT RegisterIndex, const BOOL* pConstantData,
                                     UINT RegisterCount) override;
    HRESULT SetPixelShader(LPDIRECT3DPIXELSHADER9 pShader) override;
    HRESULT SetPixelShaderConstantF(UINT RegisterIndex, const FLOAT* pConstantData,
                                    UINT RegisterCount) override;
    HRESULT SetPixelShaderConstantI(UINT RegisterIndex, const INT* pConstantData,
                                    UINT RegisterCount) override;
    HRESULT SetPixelShaderConstantB(UINT RegisterIndex, const BOOL* pConstantData,
                                    UINT RegisterCount) override;

    void DirtyCachedValues() override;
    LPCSTR GetFrameStats() override;
    void ValidateValues() override;
    INT GetUsedTextures() override;

  protected:
    IDirect3DDevice9* m_pDevice;   // one reference held
    std::atomic<ULONG> m_nRefs{1}; // the creator's reference
    UINT m_nTotalChanges = 0;      // Set calls since the last GetFrameStats
    UINT m_nLastReportedTotal = 0;
    char m_szStats[256] = {};
};

// The instantiated manager: filters redundant changes against a cache of what
// the device holds. Calls with a stage, sampler or state index outside the
// cache are forwarded uncached.
class FilteringStateManager : public ForwardingStateManager {
  public:
    static constexpr int kStages = 16;
    static constexpr int kStates = 256;

    explicit FilteringStateManager(IDirect3DDevice9* pDevice);
    ~FilteringStateManager() override;

    HRESULT SetRenderState(D3DRENDERSTATETYPE State, DWORD Value) override;
    HRESULT SetTexture(DWORD Stage, LPDIRECT3DBASETEXTURE9 pTexture) override;
    HRESULT SetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD Value) override;
    HRESULT SetSamplerState(DWORD Sampler, D3DSAMPLERSTATETYPE Type, DWORD Value) override;
    HRESULT SetVertexShader(LPDIRECT3DVERTEXSHADER9 pShader) override;
    HRESULT SetPixelShader(LPDIRECT3DPIXELSHADER9 pShader) override;

    // Shaders and textures become NULL, every state entry unknown.
    void DirtyCachedValues() override;
    LPCSTR GetFrameStats() override;
    void ValidateValues() override;
    INT GetUsedTextures() override;

  private:
    IDirect3DPixelShader9* m_pCachedPixelShader = nullptr;   // not referenced
    IDirect3DVertexShader9* m_pCachedVertexShader = nullptr; // not referenced
    IDirect3DBaseTexture9* m_apCachedTextures[kStages] = {}; // not referenced
    DWORD m_adwRenderStates[kStates];
    DWORD m_adwSamplerStates[kStages][kStates];
    DWORD m_adwTextureStageStates[kStages][kStates];
    UINT m_nRedundantChanges = 0; // filtered calls since the last GetFrameStats
    UINT m_nLastReportedRedundant = 0;
};

// A filtering manager for the device with one reference, or NULL when it cannot
// be allocated. Logs "State Manager success" on success.
StateManagerBase* CreateStateManager(IDirect3DDevice9* pDevice);

// Brings device and cache to the program's default state through the manager
// (shaders, every render state, textures of stages 0-7, samplers 0-15, texture
// stages 0-7), then validates. E_FAIL when pStateManager is NULL. The
// application's ResetDeviceState is
//   return ApplyDefaultDeviceState(m_pStateManager);
HRESULT ApplyDefaultDeviceState(StateManagerBase* pStateManager);
