// Render, sampler and texture-stage states, viewport, scissor, transforms,
// lights, material and shader constants. Setters only record values and mark
// what the next draw must apply to GL.
#include "d3d9_device.h"

#include <cstring>

namespace d3d9 {
namespace {

// Which dirty group a render state belongs to.
struct RenderStateGroups {
    // Indexed directly by the render-state number, so its 256 entries match the bounds checks in
    // SetRenderState and GetRenderState. A state that none of the loops below lists maps to 0, so
    // changing it is recorded but marks nothing for the next draw.
    uint32_t bits[256] = {};
    // Fills the table once, during static initialisation. Each assignment uses |= so that one
    // state could carry bits from more than one group.
    RenderStateGroups() {
        for (int s : {D3DRS_ALPHABLENDENABLE, D3DRS_SRCBLEND, D3DRS_DESTBLEND, D3DRS_BLENDOP,
                      D3DRS_SEPARATEALPHABLENDENABLE, D3DRS_SRCBLENDALPHA, D3DRS_DESTBLENDALPHA,
                      D3DRS_BLENDOPALPHA, D3DRS_BLENDFACTOR})
            bits[s] |= kDirtyBlend;
        for (int s : {D3DRS_ZENABLE, D3DRS_ZFUNC, D3DRS_ZWRITEENABLE})
            bits[s] |= kDirtyDepth;
        for (int s : {D3DRS_STENCILENABLE, D3DRS_STENCILFAIL, D3DRS_STENCILZFAIL, D3DRS_STENCILPASS,
                      D3DRS_STENCILFUNC, D3DRS_STENCILREF, D3DRS_STENCILMASK, D3DRS_STENCILWRITEMASK,
                      D3DRS_TWOSIDEDSTENCILMODE, D3DRS_CCW_STENCILFAIL, D3DRS_CCW_STENCILZFAIL,
                      D3DRS_CCW_STENCILPASS, D3DRS_CCW_STENCILFUNC})
            bits[s] |= kDirtyStencil;
        for (int s : {D3DRS_CULLMODE, D3DRS_FILLMODE, D3DRS_DEPTHBIAS, D3DRS_SLOPESCALEDEPTHBIAS,
                      D3DRS_MULTISAMPLEANTIALIAS, D3DRS_MULTISAMPLEMASK})
            bits[s] |= kDirtyRaster;
        for (int s : {D3DRS_COLORWRITEENABLE, D3DRS_COLORWRITEENABLE1, D3DRS_COLORWRITEENABLE2,
                      D3DRS_COLORWRITEENABLE3})
            bits[s] |= kDirtyColorMask;
        bits[D3DRS_SCISSORTESTENABLE] |= kDirtyScissor;
        bits[D3DRS_SRGBWRITEENABLE] |= kDirtyFramebuffer;
        // Alpha test, alpha reference and texture factor share the kDirtyDeviceBlock group with
        // the viewport, transforms and the D3DTSS_CONSTANT stage state set further down.
        for (int s : {D3DRS_ALPHATESTENABLE, D3DRS_ALPHAREF, D3DRS_ALPHAFUNC, D3DRS_TEXTUREFACTOR})
            bits[s] |= kDirtyDeviceBlock;
        bits[D3DRS_SPECULARENABLE] |= kDirtyFixedPixel;
        // Turning lighting on or off marks the program group rather than a pixel or vertex state
        // group.
        bits[D3DRS_LIGHTING] |= kDirtyProgram;
    }
};
// One table is shared by every Device and is read-only after construction.
const RenderStateGroups kGroups;

// Returns a negative value for a sampler number that has no slot. Every caller treats that as
// D3DERR_INVALIDCALL.
int SamplerSlot(DWORD sampler) {
    return GlimmerSamplerBinding(sampler);
}

} // namespace

// Writing a value equal to the stored one returns before dirty_ is touched. For example, setting
// D3DRS_ZFUNC to its current value leaves kDirtyDepth unset, so the next draw has no depth state
// to reapply. Dirty bits from different states accumulate in dirty_ until a draw consumes them.
HRESULT Device::SetRenderState(D3DRENDERSTATETYPE State, DWORD Value) {
    // The cast to DWORD turns a negative enum value into a large one, so the same check rejects
    // it.
    if ((DWORD)State >= 256) return D3DERR_INVALIDCALL;
    if (renderStates_[State] == Value) return D3D_OK;
    renderStates_[State] = Value;
    dirty_ |= kGroups.bits[State];
    return D3D_OK;
}

HRESULT Device::GetRenderState(D3DRENDERSTATETYPE State, DWORD* pValue) {
    if (!pValue || (DWORD)State >= 256) return D3DERR_INVALIDCALL;
    *pValue = renderStates_[State];
    return D3D_OK;
}

// Type 0 is rejected, so the valid types are 1 to kSamplerStates-1. The slot is used as a shift
// count into a 32-bit mask, so slots must stay below 32.
HRESULT Device::SetSamplerState(DWORD Sampler, D3DSAMPLERSTATETYPE Type, DWORD Value) {
    int slot = SamplerSlot(Sampler);
    if (slot < 0 || (DWORD)Type == 0 || (DWORD)Type >= kSamplerStates) return D3DERR_INVALIDCALL;
    DWORD& current = samplerStates_[slot][Type];
    if (current == Value) return D3D_OK;
    current = Value;
    dirtySamplers_ |= 1u << slot;
    // The sRGB state is also tracked with the texture bound to that slot, so changing it marks the
    // slot in both the sampler and the texture masks.
    if (Type == D3DSAMP_SRGBTEXTURE) dirtyTextures_ |= 1u << slot;
    return D3D_OK;
}

HRESULT Device::GetSamplerState(DWORD Sampler, D3DSAMPLERSTATETYPE Type, DWORD* pValue) {
    int slot = SamplerSlot(Sampler);
    if (!pValue || slot < 0 || (DWORD)Type == 0 || (DWORD)Type >= kSamplerStates) return D3DERR_INVALIDCALL;
    *pValue = samplerStates_[slot][Type];
    return D3D_OK;
}

// Stage is bounded by kTextureStages. D3DTSS_CONSTANT only changes a uniform value, so it marks
// the device block; every other stage state changes the generated fixed-function pixel program.
HRESULT Device::SetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD Value) {
    if (Stage >= kTextureStages || (DWORD)Type == 0 || (DWORD)Type >= kStageStates) return D3DERR_INVALIDCALL;
    DWORD& current = stageStates_[Stage][Type];
    if (current == Value) return D3D_OK;
    current = Value;
    dirty_ |= Type == D3DTSS_CONSTANT ? kDirtyDeviceBlock : kDirtyFixedPixel;
    return D3D_OK;
}

HRESULT Device::GetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD* pValue) {
    if (!pValue || Stage >= kTextureStages || (DWORD)Type == 0 || (DWORD)Type >= kStageStates)
        return D3DERR_INVALIDCALL;
    *pValue = stageStates_[Stage][Type];
    return D3D_OK;
}

// A null pTexture clears the slot. A non-null pointer that AsTexture cannot convert is rejected.
// Binding the texture already in the slot returns without marking the slot dirty.
HRESULT Device::SetTexture(DWORD Stage, IDirect3DBaseTexture9* pTexture) {
    int slot = SamplerSlot(Stage);
    if (slot < 0) return D3DERR_INVALIDCALL;
    TextureBase* texture = AsTexture(pTexture);
    if (pTexture && !texture) return D3DERR_INVALIDCALL;
    if (textures_[slot].get() == texture) return D3D_OK;
    textures_[slot].Reset(texture);
    dirtyTextures_ |= 1u << slot;
    return D3D_OK;
}

// An empty slot yields nullptr and still returns D3D_OK. A non-null result is AddRef'd, so the
// caller must Release it.
HRESULT Device::GetTexture(DWORD Stage, IDirect3DBaseTexture9** ppTexture) {
    int slot = SamplerSlot(Stage);
    if (!ppTexture || slot < 0) return D3DERR_INVALIDCALL;
    TextureBase* texture = textures_[slot].get();
    *ppTexture = texture ? texture->base() : nullptr;
    if (*ppTexture) (*ppTexture)->AddRef();
    return D3D_OK;
}

HRESULT Device::SetViewport(const D3DVIEWPORT9* vp) {
    if (!vp) return D3DERR_INVALIDCALL;
    SurfaceImpl* rt = renderTargets_[0].get();
    // The sums are taken in 64 bits so they cannot wrap. For example, X = 0xFFFFFFFF with Width =
    // 2 would wrap to 1 in 32 bits and pass. The size check against render target 0 only runs when
    // a render target is bound.
    if (rt && ((uint64_t)vp->X + vp->Width > rt->width() || (uint64_t)vp->Y + vp->Height > rt->height()))
        return D3DERR_INVALIDCALL;
    if (vp->Width == 0 || vp->Height == 0) return D3DERR_INVALIDCALL;
    viewport_ = *vp;
    // The viewport is both a GL state and a device-block value, so both groups are marked.
    dirty_ |= kDirtyViewport | kDirtyDeviceBlock;
    return D3D_OK;
}

HRESULT Device::GetViewport(D3DVIEWPORT9* vp) {
    if (!vp) return D3DERR_INVALIDCALL;
    *vp = viewport_;
    return D3D_OK;
}

HRESULT Device::SetScissorRect(const RECT* pRect) {
    if (!pRect) return D3DERR_INVALIDCALL;
    // The rectangle is stored unchecked; an empty or inverted rectangle is accepted as given.
    scissor_ = *pRect;
    dirty_ |= kDirtyScissor;
    return D3D_OK;
}

HRESULT Device::GetScissorRect(RECT* pRect) {
    if (!pRect) return D3DERR_INVALIDCALL;
    *pRect = scissor_;
    return D3D_OK;
}

HRESULT Device::SetTransform(D3DTRANSFORMSTATETYPE State, const D3DMATRIX* pMatrix) {
    if (!pMatrix) return D3DERR_INVALIDCALL;
    // transforms_ is keyed by the raw state number, so any value is accepted, and each call
    // overwrites the previous matrix for that key.
    transforms_[(DWORD)State] = *pMatrix;
    dirty_ |= kDirtyDeviceBlock;
    return D3D_OK;
}

HRESULT Device::GetTransform(D3DTRANSFORMSTATETYPE State, D3DMATRIX* pMatrix) {
    if (!pMatrix) return D3DERR_INVALIDCALL;
    auto it = transforms_.find((DWORD)State);
    if (it != transforms_.end()) {
        *pMatrix = it->second;
    } else {
        // A transform that was never set reads back as the identity matrix.
        memset(pMatrix, 0, sizeof *pMatrix);
        pMatrix->_11 = pMatrix->_22 = pMatrix->_33 = pMatrix->_44 = 1.0f;
    }
    return D3D_OK;
}

// Lights and material are stored and read back; the fixed-function stage of
// this layer does not light vertices (the program draws lit geometry with shaders).
HRESULT Device::SetMaterial(const D3DMATERIAL9* pMaterial) {
    if (!pMaterial) return D3DERR_INVALIDCALL;
    material_ = *pMaterial;
    return D3D_OK;
}

HRESULT Device::GetMaterial(D3DMATERIAL9* pMaterial) {
    if (!pMaterial) return D3DERR_INVALIDCALL;
    *pMaterial = material_;
    return D3D_OK;
}

HRESULT Device::SetLight(DWORD Index, const D3DLIGHT9* pLight) {
    if (!pLight) return D3DERR_INVALIDCALL;
    // Any index is accepted; setting it again overwrites the stored light. The enable flag is kept
    // separately in lightEnabled_.
    lights_[Index] = *pLight;
    return D3D_OK;
}

HRESULT Device::GetLight(DWORD Index, D3DLIGHT9* pLight) {
    auto it = lights_.find(Index);
    // Reading an index that no call has set fails rather than returning a default.
    if (!pLight || it == lights_.end()) return D3DERR_INVALIDCALL;
    *pLight = it->second;
    return D3D_OK;
}

HRESULT Device::LightEnable(DWORD Index, BOOL Enable) {
    // Disabling an unset light also creates the default light. Afterwards GetLight and
    // GetLightEnable succeed for that index.
    if (lights_.find(Index) == lights_.end()) {
        // Enabling an unset light gives it the default directional light.
        D3DLIGHT9 light = {};
        light.Type = D3DLIGHT_DIRECTIONAL;
        light.Diffuse = {1.0f, 1.0f, 1.0f, 0.0f};
        light.Direction = {0.0f, 0.0f, 1.0f};
        lights_[Index] = light;
    }
    // Any non-zero Enable is stored as TRUE.
    lightEnabled_[Index] = Enable ? TRUE : FALSE;
    return D3D_OK;
}

HRESULT Device::GetLightEnable(DWORD Index, BOOL* pEnable) {
    auto it = lightEnabled_.find(Index);
    // A light created only by SetLight has no entry here, so it reads back as disabled (FALSE).
    if (!pEnable || lights_.find(Index) == lights_.end()) return D3DERR_INVALIDCALL;
    *pEnable = it != lightEnabled_.end() ? it->second : FALSE;
    return D3D_OK;
}

HRESULT Device::SetNPatchMode(float nSegments) {
    // N-patches are not tessellated by this layer; only 0 (off) and 1 (no subdivision) draw as given.
    if (nSegments > 1.0f) return D3DERR_INVALIDCALL;
    // Any value up to 1.0 is stored, including negative values.
    nPatchSegments_ = nSegments;
    return D3D_OK;
}

float Device::GetNPatchMode() {
    return nPatchSegments_;
}

// ---------------------------------------------------------------------------
// Shader constants. The float registers of a stage are the bytes of its
// global uniform block; integer and boolean registers are kept for read-back
// (the HLSL compiler of this layer places every global in the float block).

namespace {
// file holds fileCount registers of width elements each. The bounds test is written as count >
// fileCount - start so that start + count cannot overflow. For example, with 16 registers, start
// 14 and count 4 gives 4 > 2, which is rejected. A count of 0 copies nothing and returns D3D_OK.
// *changed is only ever set to true, so callers must initialise it to false.
template <class T>
HRESULT SetRegisters(T* file, UINT fileCount, UINT width, UINT start, const T* data, UINT count,
                     bool* changed) {
    if (!data || start > fileCount || count > fileCount - start) return D3DERR_INVALIDCALL;
    T* dst = file + (size_t)start * width;
    size_t bytes = (size_t)count * width * sizeof(T);
    // Comparing first means rewriting identical data leaves *changed false, so no constant upload
    // is scheduled.
    if (memcmp(dst, data, bytes) != 0) {
        memcpy(dst, data, bytes);
        *changed = true;
    }
    return D3D_OK;
}
template <class T>
HRESULT GetRegisters(const T* file, UINT fileCount, UINT width, UINT start, T* data, UINT count) {
    // Uses the same range rules as SetRegisters; a count of 0 copies nothing.
    if (!data || start > fileCount || count > fileCount - start) return D3DERR_INVALIDCALL;
    memcpy(data, file + (size_t)start * width, (size_t)count * width * sizeof(T));
    return D3D_OK;
}
} // namespace

HRESULT Device::SetVertexShaderConstantF(UINT start, const float* data, UINT count) {
    bool changed = false;
    HRESULT hr = SetRegisters(vsConstF_, kConstantRegisters, 4, start, data, count, &changed);
    // The dirty flag is raised only when bytes actually changed. On a failed call, changed stays
    // false.
    if (changed) dirty_ |= kDirtyVsConstants;
    return hr;
}
HRESULT Device::GetVertexShaderConstantF(UINT start, float* data, UINT count) {
    return GetRegisters(vsConstF_, kConstantRegisters, 4, start, data, count);
}
HRESULT Device::SetVertexShaderConstantI(UINT start, const int* data, UINT count) {
    bool changed = false;
    // Integer and boolean registers only store values for read-back, so the change flag is
    // discarded and nothing is marked dirty.
    return SetRegisters(vsConstI_, 16, 4, start, data, count, &changed);
}
HRESULT Device::GetVertexShaderConstantI(UINT start, int* data, UINT count) {
    return GetRegisters(vsConstI_, 16, 4, start, data, count);
}
HRESULT Device::SetVertexShaderConstantB(UINT start, const BOOL* data, UINT count) {
    bool changed = false;
    return SetRegisters(vsConstB_, 16, 1, start, data, count, &changed);
}
HRESULT Device::GetVertexShaderConstantB(UINT start, BOOL* data, UINT count) {
    return GetRegisters(vsConstB_, 16, 1, start, data, count);
}
HRESULT Device::SetPixelShaderConstantF(UINT start, const float* data, UINT count) {
    bool changed = false;
    HRESULT hr = SetRegisters(psConstF_, kConstantRegisters, 4, start, data, count, &changed);
    if (changed) dirty_ |= kDirtyPsConstants;
    return hr;
}
HRESULT Device::GetPixelShaderConstantF(UINT start, float* data, UINT count) {
    return GetRegisters(psConstF_, kConstantRegisters, 4, start, data, count);
}
HRESULT Device::SetPixelShaderConstantI(UINT start, const int* data, UINT count) {
    bool changed = false;
    return SetRegisters(psConstI_, 16, 4, start, data, count, &changed);
}
HRESULT Device::GetPixelShaderConstantI(UINT start, int* data, UINT count) {
    return GetRegisters(psConstI_, 16, 4, start, data, count);
}
HRESULT Device::SetPixelShaderConstantB(UINT start, const BOOL* data, UINT count) {
    bool changed = false;
    return SetRegisters(psConstB_, 16, 1, start, data, count, &changed);
}
HRESULT Device::GetPixelShaderConstantB(UINT start, BOOL* data, UINT count) {
    return GetRegisters(psConstB_, 16, 1, start, data, count);
}

} // namespace d3d9
