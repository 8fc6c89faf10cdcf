/*
 * Fills the shader fields that GetDeviceCaps copies over the inner device's report. Each Script
 * call zeroes its caps structure, starts from version 2.0 and then raises fields for the named
 * profile; a name it does not match keeps the plain 2.0 settings. The values hold until the next
 * Script call.
 */
#include "scripted_caps_device.h"

#include <cstring>

void ScriptedCapsDevice::ScriptPixelProfile(const char* profile, DWORD ps20Slots) {
    m_bPixelScripted = true;
    // Zeroed first, so bits from an earlier call (ps_2_a's Caps, for example) do not carry over
    // into a later ps_2_b or ps_3_0 script.
    m_PS20 = {};
    m_PS20.NumInstructionSlots = INT(ps20Slots);
    m_PS20.NumTemps = 12;
    m_dwPixelVersion = D3DPS_VERSION(2, 0);
    if (strcmp(profile, "ps_3_0") == 0) {
        m_dwPixelVersion = D3DPS_VERSION(3, 0);
        m_PS20.NumTemps = 32;
    } else if (strcmp(profile, "ps_2_a") == 0) {
        m_PS20.Caps = D3DPS20CAPS_ARBITRARYSWIZZLE | D3DPS20CAPS_GRADIENTINSTRUCTIONS |
                      D3DPS20CAPS_PREDICATION | D3DPS20CAPS_NODEPENDENTREADLIMIT |
                      D3DPS20CAPS_NOTEXINSTRUCTIONLIMIT;
        m_PS20.NumTemps = 22;
    } else if (strcmp(profile, "ps_2_b") == 0) {
        // ps_2_b raises only the temp count; its Caps bits stay zero.
        m_PS20.NumTemps = 32;
    }
}

void ScriptedCapsDevice::ScriptVertexProfile(const char* profile) {
    m_bVertexScripted = true;
    m_VS20 = {};
    m_dwVertexVersion = D3DVS_VERSION(2, 0);
    if (strcmp(profile, "vs_3_0") == 0) {
        m_dwVertexVersion = D3DVS_VERSION(3, 0);
    } else if (strcmp(profile, "vs_2_a") == 0) {
        m_VS20.Caps = D3DVS20CAPS_PREDICATION;
        m_VS20.NumTemps = 13;
        m_VS20.DynamicFlowControlDepth = 24;
    }
}

HRESULT ScriptedCapsDevice::GetDeviceCaps(D3DCAPS9* pCaps) {
    HRESULT hr = m_pInner->GetDeviceCaps(pCaps);
    if (FAILED(hr)) return hr;
    // Only a scripted half is overwritten; the other half keeps the inner device's real version
    // and caps.
    if (m_bPixelScripted) {
        pCaps->PixelShaderVersion = m_dwPixelVersion;
        pCaps->PS20Caps = m_PS20;
    }
    if (m_bVertexScripted) {
        pCaps->VertexShaderVersion = m_dwVertexVersion;
        pCaps->VS20Caps = m_VS20;
    }
    return hr;
}
