// Shader profile queries: the best vertex and pixel shader profile the device's
// caps allow.
#include <d3dx9shader.h>

#include "d3dx9_shader_profile.h"

namespace glimmer::fx {

// Masks off the high word, leaving only the major/minor pair: a version of 0xFFFF0200 gives 0x0200
// and takes the 2.x branch. Anything below 1.1 has no profile and returns nullptr.
const char* PixelShaderProfileFromCaps(const D3DCAPS9& caps) {
    DWORD v = caps.PixelShaderVersion & 0xFFFF;
    if (v >= 0x0300) return "ps_3_0";
    if (v >= 0x0200) {
        const D3DPSHADERCAPS2_0& c = caps.PS20Caps;
        const DWORD all2a = D3DPS20CAPS_ARBITRARYSWIZZLE | D3DPS20CAPS_GRADIENTINSTRUCTIONS |
                            D3DPS20CAPS_PREDICATION | D3DPS20CAPS_NODEPENDENTREADLIMIT |
                            D3DPS20CAPS_NOTEXINSTRUCTIONLIMIT;
        // ps_2_a is tried before ps_2_b, so caps that meet both (all five capability bits, at
        // least 32 temps and 512 slots) get ps_2_a. 32 temps and 512 slots without every bit give
        // ps_2_b.
        if ((c.Caps & all2a) == all2a && c.NumTemps >= 22 && c.NumInstructionSlots >= 512) return "ps_2_a";
        if (c.NumTemps >= 32 && c.NumInstructionSlots >= 512) return "ps_2_b";
        return "ps_2_0";
    }
    if (v >= 0x0104) return "ps_1_4";
    if (v >= 0x0103) return "ps_1_3";
    if (v >= 0x0102) return "ps_1_2";
    if (v >= 0x0101) return "ps_1_1";
    return nullptr;
}

const char* VertexShaderProfileFromCaps(const D3DCAPS9& caps) {
    DWORD v = caps.VertexShaderVersion & 0xFFFF;
    if (v >= 0x0300) return "vs_3_0";
    if (v >= 0x0200) {
        const D3DVSHADERCAPS2_0& c = caps.VS20Caps;
        // All three conditions must hold; a 2.x device that misses any of them falls back to
        // vs_2_0.
        if ((c.Caps & D3DVS20CAPS_PREDICATION) && c.NumTemps >= 13 && c.DynamicFlowControlDepth >= 24)
            return "vs_2_a";
        return "vs_2_0";
    }
    if (v >= 0x0101) return "vs_1_1";
    return nullptr;
}

} // namespace glimmer::fx

LPCSTR D3DXGetPixelShaderProfile(LPDIRECT3DDEVICE9 pDevice) {
    D3DCAPS9 caps;
    // A null device or a failed caps query returns nullptr, the same as a device too old for any
    // profile.
    if (!pDevice || FAILED(pDevice->GetDeviceCaps(&caps))) return nullptr;
    return glimmer::fx::PixelShaderProfileFromCaps(caps);
}

LPCSTR D3DXGetVertexShaderProfile(LPDIRECT3DDEVICE9 pDevice) {
    D3DCAPS9 caps;
    if (!pDevice || FAILED(pDevice->GetDeviceCaps(&caps))) return nullptr;
    return glimmer::fx::VertexShaderProfileFromCaps(caps);
}
