// A small application on the framework that records the order of its hooks and
// really draws: each frame clears the back buffer to a colour that changes per
// frame and draws a quad. A script of actions runs at given frame numbers
// (posted messages, so they arrive between frames as user actions do).
#pragma once

#include <d3d9.h>
#include <d3dx9.h>
#include <windows.h>

#include "app_framework.h"
#include "app_timer.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

// Every hook goes through Note and returns S_OK, so the run is never stopped by the application,
// and hooks ends up as a compact record of the order in which the hooks were called.
class LifecycleApp : public AppFramework {
  public:
    LifecycleApp() {
        m_pszTitle = "lifecycle";
        // A depth buffer is requested because RenderFrame clears D3DCLEAR_ZBUFFER as well as the
        // render target.
        m_Enumerator.bUsesDepthBuffer = true;
        m_Enumerator.nMinDepthBits = 24;
    }

    HRESULT InitOnce() override { return Note("InitOnce"); }
    HRESULT InitDeviceObjects() override {
        // The extra reference is taken only on the first InitDeviceObjects, so a later call after
        // a reset adds no second one; nothing in this class releases it.
        if (leakDeviceReference && !leaked) {
            leaked = m_pd3dDevice;
            leaked->AddRef();
        }
        return Note("InitDeviceObjects");
    }
    HRESULT DeleteDeviceObjects() override { return Note("DeleteDeviceObjects"); }
    HRESULT FinalCleanup() override { return Note("FinalCleanup"); }
    HRESULT UpdateFrame() override {
        // frames counts UpdateFrame calls from 1, so script[3] runs during the third update,
        // before that update is noted.
        ++frames;
        auto action = script.find(frames);
        if (action != script.end()) action->second();
        return Note("UpdateFrame");
    }
    HRESULT RenderFrame() override {
        // The red channel steps by 20 per frame and wraps within 40..220: frame 1 gives 60, frame
        // 7 gives 180, frame 10 wraps back to 40.
        const D3DCOLOR colour = D3DCOLOR_XRGB(40 + (frames * 20) % 200, 90, 160);
        m_pd3dDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, colour, 1.0f, 0);
        if (SUCCEEDED(m_pd3dDevice->BeginScene())) {
            struct Vertex {
                float x, y, z, rhw;
                D3DCOLOR colour;
            };
            // The quad spans the middle half of the back buffer in pre-transformed pixel
            // coordinates. At 320x240 it runs from (80,60) to (240,180); the strip's four vertices
            // make two triangles.
            const float w = static_cast<float>(m_BackBufferDesc.Width),
                        h = static_cast<float>(m_BackBufferDesc.Height);
            const Vertex quad[4] = {{w * 0.25f, h * 0.25f, 0.5f, 1.0f, 0xFFFFD020},
                                    {w * 0.75f, h * 0.25f, 0.5f, 1.0f, 0xFFFFD020},
                                    {w * 0.25f, h * 0.75f, 0.5f, 1.0f, 0xFF20D0FF},
                                    {w * 0.75f, h * 0.75f, 0.5f, 1.0f, 0xFF20D0FF}};
            m_pd3dDevice->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
            m_pd3dDevice->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex));
            m_pd3dDevice->EndScene();
        }
        // lastClear is stored before Sample runs, so sampledClear is the colour of the very frame
        // that was read back.
        lastClear = colour;
        // The default sampleFrame of -1 never matches, because frames starts at 1 and only grows.
        if (frames == sampleFrame) Sample();
        // This is set on the first rendered frame and then kept, because the check only passes
        // while the value is still zero.
        if (!firstFrameSeconds) firstFrameSeconds = AppTimer(TIMER_GETABSOLUTETIME);
        return Note("RenderFrame");
    }

    // Reads the back buffer: the corner pixel (clear colour) and the centre
    // (the quad), and keeps the whole picture as PNG when a path is given.
    void Sample() {
        IDirect3DSurface9* back = nullptr;
        IDirect3DSurface9* copy = nullptr;
        // If the back buffer cannot be obtained, nothing is sampled and the sampled fields keep
        // their previous values.
        if (FAILED(m_pd3dDevice->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back))) return;
        D3DSURFACE_DESC desc;
        back->GetDesc(&desc);
        // A render target cannot be locked directly. Its contents are copied into a system-memory
        // surface of the same size and format, and that copy is then locked and read.
        if (SUCCEEDED(m_pd3dDevice->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format,
                                                                D3DPOOL_SYSTEMMEM, &copy, nullptr)) &&
            SUCCEEDED(m_pd3dDevice->GetRenderTargetData(back, copy))) {
            D3DLOCKED_RECT lr;
            if (SUCCEEDED(copy->LockRect(&lr, nullptr, D3DLOCK_READONLY))) {
                // Each pixel is read as 4 bytes, which assumes a 32-bit back-buffer format. Rows
                // are stepped by Pitch, which may be wider than Width times 4.
                auto at = [&](UINT x, UINT y) {
                    return *reinterpret_cast<const DWORD*>(static_cast<const BYTE*>(lr.pBits) + y * lr.Pitch +
                                                           x * 4);
                };
                // The top byte is forced to opaque so the value compares equal to a D3DCOLOR_XRGB
                // colour whatever the X byte holds. Pixel (1,1) lies outside the quad, which
                // starts a quarter of the way in.
                cornerPixel = at(1, 1) | 0xFF000000u;
                centrePixel = at(desc.Width / 2, desc.Height / 2) | 0xFF000000u;
                sampledWidth = desc.Width;
                sampledClear = lastClear;
                copy->UnlockRect();
            }
            // The PNG is written from the copy even when the lock failed, as long as the copy
            // itself succeeded.
            if (!picturePath.empty())
                D3DXSaveSurfaceToFileA(picturePath.c_str(), D3DXIFF_PNG, copy, nullptr, nullptr);
        }
        // copy stays null when CreateOffscreenPlainSurface fails, so it is released only if it was
        // created.
        if (copy) copy->Release();
        back->Release();
    }

    // Note collapses each run of update and render calls into one entry. UpdateFrame pushes
    // "frames" and resets frameRun. Each RenderFrame then rewrites the entry as "frames x1",
    // "frames x2" and so on, while later UpdateFrames inside the run add nothing. Any other hook
    // ends the run, so the next UpdateFrame starts a new entry. rfind(..., 0) == 0 tests for the
    // prefix.
    HRESULT Note(const char* hook) {
        // Frames are counted, not listed one by one.
        std::string h = hook;
        if ((h == "UpdateFrame" || h == "RenderFrame") && !hooks.empty() &&
            hooks.back().rfind("frames", 0) == 0) {
            if (h == "RenderFrame") hooks.back() = "frames x" + std::to_string(++frameRun);
            return S_OK;
        }
        if (h == "UpdateFrame") {
            frameRun = 0;
            hooks.push_back("frames");
            return S_OK;
        }
        hooks.push_back(h);
        return S_OK;
    }

    std::vector<std::string> hooks;
    // Actions keyed by frame number, each run once when frames reaches its key.
    std::map<int, std::function<void()>> script;
    int frames = 0;
    // This is the count shown in the current "frames xN" entry; it is reset at the start of each
    // run.
    int frameRun = 0;
    D3DCOLOR lastClear = 0;
    float firstFrameSeconds = 0.0f;
    bool leakDeviceReference = false;
    // The device with the extra reference from InitDeviceObjects; it stays null unless
    // leakDeviceReference is set.
    IDirect3DDevice9* leaked = nullptr;
    int sampleFrame = -1;
    // When empty, Sample reads pixels but writes no PNG.
    std::string picturePath;
    DWORD cornerPixel = 0, centrePixel = 0;
    UINT sampledWidth = 0;
    D3DCOLOR sampledClear = 0;
};
