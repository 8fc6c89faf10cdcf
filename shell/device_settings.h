// DeviceSettings: the settings of one run, with a windowed and a full-screen
// half; bWindowed says which half is current. Copied by value into and out of
// the launch dialog. The records pointed to belong to the DeviceEnumerator.
#pragma once

#include <d3d9.h>
#include <windows.h>

#include "device_enumeration.h"

struct DeviceSettingsHalf {
    AdapterRecord* pAdapter = nullptr;
    DeviceTypeRecord* pDeviceType = nullptr;
    DeviceCombination* pCombination = nullptr;
    // Windowed half: the adapter's desktop mode; full-screen half: the mode switched to.
    D3DDISPLAYMODE DisplayMode = {};
    D3DFORMAT DepthStencilFormat = D3DFMT_UNKNOWN;
    D3DMULTISAMPLE_TYPE MultiSampleType = D3DMULTISAMPLE_NONE;
    DWORD MultiSampleQuality = 0;
    VertexProcessingType VertexProcessing = SOFTWARE_VP;
    UINT PresentInterval = D3DPRESENT_INTERVAL_DEFAULT;
};

struct DeviceSettings {
    bool bWindowed = true;
    DeviceSettingsHalf Windowed;
    DeviceSettingsHalf Fullscreen;

    DeviceSettingsHalf& Current() { return bWindowed ? Windowed : Fullscreen; }
    const DeviceSettingsHalf& Current() const { return bWindowed ? Windowed : Fullscreen; }

    // Fields of the current half. The adapter ordinal and device type are those
    // of the current combination (0 and HAL when there is none).
    AdapterRecord* Adapter() const { return Current().pAdapter; }
    DeviceTypeRecord* DeviceType() const { return Current().pDeviceType; }
    DeviceCombination* Combination() const { return Current().pCombination; }
    UINT AdapterOrdinal() const { return Combination() ? Combination()->nAdapterOrdinal : 0; }
    D3DDEVTYPE DevType() const { return Combination() ? Combination()->DevType : D3DDEVTYPE_HAL; }
    D3DFORMAT BackBufferFormat() const {
        return Combination() ? Combination()->BackBufferFormat : D3DFMT_UNKNOWN;
    }
    D3DDISPLAYMODE& DisplayMode() { return Current().DisplayMode; }
    const D3DDISPLAYMODE& DisplayMode() const { return Current().DisplayMode; }
    D3DFORMAT DepthStencilFormat() const { return Current().DepthStencilFormat; }
    D3DMULTISAMPLE_TYPE MultiSampleType() const { return Current().MultiSampleType; }
    DWORD MultiSampleQuality() const { return Current().MultiSampleQuality; }
    VertexProcessingType VertexProcessing() const { return Current().VertexProcessing; }
    UINT PresentInterval() const { return Current().PresentInterval; }
};

// Whether a device of the type can render a back buffer of width x height
// (its largest render-target size, MaxTextureWidth x MaxTextureHeight).
bool FitsDevice(const DeviceTypeRecord* pDeviceType, UINT width, UINT height);
// Whether the enumeration found any device type at all (without one, the
// settings choice reports that no device exists).
bool AnyDeviceFound(const DeviceEnumerator& enumerator);
// Whether any enumerated device type can.
bool AnyDeviceFits(const DeviceEnumerator& enumerator, UINT width, UINT height);
