/*
 * Implements the DeviceTest fixture. SetUp selects the headless window-system back end, creates
 * the Direct3D 9 object and a 64 x 64 A8R8G8B8 device, and TearDown checks that the test left no
 * extra reference on that device. Tests draw with DrawQuad using pre-transformed vertices and
 * check results through Pixel. Pixel fetches render target 0, copies it to system memory through
 * ReadBack and picks one 32-bit value out of the copied rows. CreateDevice can be called again
 * inside a test to replace the device, and HalfToFloat decodes 16-bit floats found in read-back
 * bytes.
 */
#include "d3d9_fixture.h"

#include <cmath>
#include <cstdlib>

void UseHeadless() {
    // The overwrite flag of 1 replaces any GLIMMER_WSI already in the environment, and SetUp calls
    // this before Direct3DCreate9.
    setenv("GLIMMER_WSI", "headless", 1);
}

void DeviceTest::SetUp() {
    UseHeadless();
    d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    CreateDevice(64, 64, D3DFMT_A8R8G8B8);
}

void DeviceTest::TearDown() {
    if (device) {
        // A count of 0 after this Release means nothing else holds the device, so a test that kept
        // a surface or texture from it fails here.
        EXPECT_EQ(device->Release(), 0u) << "device still referenced";
    }
    device = nullptr;
    if (d3d) d3d->Release();
}

void DeviceTest::CreateDevice(UINT width, UINT height, D3DFORMAT format, BOOL windowed, BOOL autoDepth) {
    if (device) {
        // On failure the ASSERT returns from CreateDevice, so the device is never recreated.
        ASSERT_EQ(device->Release(), 0u);
    }
    device = nullptr;
    // Zeroing first leaves every field that is not set below at 0 for each new device.
    params = {};
    params.BackBufferWidth = width;
    params.BackBufferHeight = height;
    params.BackBufferFormat = format;
    params.BackBufferCount = 1;
    params.SwapEffect = D3DSWAPEFFECT_DISCARD;
    params.Windowed = windowed;
    params.EnableAutoDepthStencil = autoDepth;
    params.AutoDepthStencilFormat = D3DFMT_D24S8;
    params.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    // Windowed devices keep a refresh rate of 0, and only full-screen ones ask for 60 Hz.
    if (!windowed) params.FullScreen_RefreshRateInHz = 60;
    ASSERT_EQ(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, nullptr,
                                D3DCREATE_HARDWARE_VERTEXPROCESSING, &params, &device),
              D3D_OK);
}

void DeviceTest::DrawQuad(float x, float y, float w, float h, D3DCOLOR color, float z) {
    // The corner order top-left, top-right, bottom-left, bottom-right lets a two-triangle strip
    // cover the rectangle, and rhw 1 with XYZRHW places vertices directly in screen pixels.
    ScreenVertex v[4] = {{x, y, z, 1, color, 0, 0},
                         {x + w, y, z, 1, color, 1, 0},
                         {x, y + h, z, 1, color, 0, 1},
                         {x + w, y + h, z, 1, color, 1, 1}};
    ASSERT_EQ(device->SetFVF(kScreenFvf), D3D_OK);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(ScreenVertex)), D3D_OK);
}

std::vector<uint8_t> DeviceTest::ReadBack(IDirect3DSurface9* surface) {
    std::vector<uint8_t> bytes;
    D3DSURFACE_DESC desc;
    if (!surface || FAILED(surface->GetDesc(&desc))) {
        ADD_FAILURE() << "read-back: no surface";
        return bytes;
    }
    IDirect3DSurface9* copy = nullptr;
    HRESULT hr = device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM,
                                                     &copy, nullptr);
    if (FAILED(hr) || !copy) {
        ADD_FAILURE() << "read-back: CreateOffscreenPlainSurface failed: " << std::hex << hr;
        return bytes;
    }
    // Render-target memory is not locked directly: it is copied into the system-memory surface of
    // the same size and format, and that copy is locked.
    hr = device->GetRenderTargetData(surface, copy);
    D3DLOCKED_RECT lr = {};
    if (SUCCEEDED(hr)) hr = copy->LockRect(&lr, nullptr, D3DLOCK_READONLY);
    if (FAILED(hr)) {
        ADD_FAILURE() << "read-back failed: " << std::hex << hr;
        copy->Release();
        return bytes;
    }
    // The copy keeps the row padding (Pitch x Height bytes), which Pixel uses to recover the
    // pitch.
    bytes.assign((uint8_t*)lr.pBits, (uint8_t*)lr.pBits + (size_t)lr.Pitch * desc.Height);
    copy->UnlockRect();
    copy->Release();
    return bytes;
}

DWORD DeviceTest::Pixel(int x, int y) {
    IDirect3DSurface9* rt = nullptr;
    if (FAILED(device->GetRenderTarget(0, &rt)) || !rt) {
        ADD_FAILURE() << "Pixel: no render target 0";
        return 0;
    }
    D3DSURFACE_DESC desc = {};
    rt->GetDesc(&desc);
    std::vector<uint8_t> bytes = ReadBack(rt);
    rt->Release();
    if (bytes.empty()) return 0; // ReadBack has reported the failure
    if (x < 0 || y < 0 || UINT(x) >= desc.Width || UINT(y) >= desc.Height) {
        ADD_FAILURE() << "Pixel (" << x << ", " << y << ") outside the " << desc.Width << " x " << desc.Height
                      << " render target";
        return 0;
    }
    // Rows are a pitch apart, which need not be width x 4.
    const size_t pitch = bytes.size() / desc.Height;
    // For example, with a pitch of 256, pixel (3, 2) starts at 2 x 256 + 3 x 4 = 524.
    const size_t offset = size_t(y) * pitch + size_t(x) * 4;
    if (offset + 4 > bytes.size()) {
        ADD_FAILURE() << "Pixel: read-back shorter than the surface";
        return 0;
    }
    DWORD value;
    memcpy(&value, bytes.data() + offset, 4);
    return value;
}

IDirect3DSurface9* DeviceTest::BackBuffer() {
    IDirect3DSurface9* bb = nullptr;
    // The caller owns the returned reference and must Release it, or TearDown's reference check
    // fails.
    EXPECT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb), D3D_OK);
    return bb;
}

float HalfToFloat(uint16_t h) {
    int e = (h >> 10) & 31, m = h & 1023;
    // For example, 0x3C00 has e = 15 and m = 0, giving 1024 x 2^-10 = 1.0, while e = 0 gives the
    // subnormal m x 2^-24.
    float v = e == 0 ? std::ldexp((float)m, -24) : std::ldexp((float)(m | 1024), e - 25);
    return (h & 0x8000) ? -v : v;
}
