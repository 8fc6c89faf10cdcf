// Shared set-up of the Direct3D 9 layer tests: a headless device and helpers
// to draw screen-space quads and read pixels back.
#pragma once

#include <d3d9.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

// Forces the headless back end and GL name reuse (before the first window-system call).
void UseHeadless();

struct ScreenVertex {
    float x, y, z, rhw;
    D3DCOLOR color;
    float u, v;
};
constexpr DWORD kScreenFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

class DeviceTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    // Recreates the device with these parameters.
    void CreateDevice(UINT width, UINT height, D3DFORMAT format, BOOL windowed = TRUE, BOOL autoDepth = TRUE);

    // A w x h screen quad from (x, y), colour and texture coordinates 0..1, drawn with the current state.
    void DrawQuad(float x, float y, float w, float h, D3DCOLOR color, float z = 0.5f);
    // The contents of a render-target surface in its D3D memory layout.
    std::vector<uint8_t> ReadBack(IDirect3DSurface9* surface);
    // One A8R8G8B8 / X8R8G8B8 pixel of the current render target 0 as 0xAARRGGBB.
    DWORD Pixel(int x, int y);
    IDirect3DSurface9* BackBuffer();

    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    D3DPRESENT_PARAMETERS params = {};
};

// Half-float conversion for read-back checks.
float HalfToFloat(uint16_t h);
