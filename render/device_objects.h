// Device objects the frame and every test share: the state manager, the shared
// depth buffer and render target, the projection matrices, the fonts' device
// objects, the logo, the normal map and the textures and environment maps read
// from the data archive. Everything here is made for one device and released
// before that device is reset or released.
#pragma once

#include <d3d9.h>
#include <d3dx9.h>

#include "capability.h"

class StateManagerBase;
class TextFont;

// Resource number and type name of the logo image in the program's own file.
constexpr int kLogoResource = 208;
constexpr const char* kLogoResourceType = "RT_RCDATA";

class SharedDeviceObjects {
  public:
    StateManagerBase* m_pStateManager = nullptr;
    IDirect3DSurface9* m_sSharedDepthBuffer = nullptr;
    IDirect3DTexture9* m_cSharedRenderTarget = nullptr;
    IDirect3DSurface9* m_sSharedRenderTarget = nullptr;
    IDirect3DTexture9* m_TmpMap = nullptr;
    IDirect3DTexture9* m_NormalMap = nullptr;
    IDirect3DTexture9* m_Logo = nullptr;
    IDirect3DVolumeTexture9* m_NoiseMap = nullptr;
    IDirect3DTexture9* m_BaseMap = nullptr;
    IDirect3DCubeTexture9* m_EnvironmentMap16F = nullptr;
    IDirect3DCubeTexture9* m_DiffuseEnvironmentMap16F = nullptr;
    IDirect3DCubeTexture9* m_EnvironmentMapDXT = nullptr;
    IDirect3DCubeTexture9* m_DiffuseEnvironmentMapDXT = nullptr;
    // The pair the current frame uses (not owned).
    IDirect3DCubeTexture9* m_pCurEnvironmentMap = nullptr;
    IDirect3DCubeTexture9* m_pCurDiffuseEnvironmentMap = nullptr;
    // Fonts live as long as the application; only their device objects are made here.
    TextFont* m_pFont = nullptr;
    TextFont* m_pFontSmall = nullptr;
    TextFont* m_pFontBig = nullptr;

    D3DXMATRIX m_matProj;
    D3DXMATRIX m_matLightOrtho;
    D3DXMATRIX m_matLightOrthoWide;
    float m_fLightFar = 450.0f;

    // Camera projection for the back-buffer size and the two light projections.
    void SetProjectionMatrices(UINT width, UINT height);
    // Queues the shared depth buffer, and the shared half-float render target when
    // the device can render to one, with the render-target pool.
    HRESULT QueueSharedTargets(UINT width, UINT height, const FeatureSet& features);
    // After the pool made the targets: level 0 of the shared render target.
    HRESULT AcquireSharedTargetSurface();
    // Fonts, normal map, logo, base map, noise volume and environment maps, each
    // only when the device has the format. The first failure is returned (an
    // unreadable archive entry gives E_FAIL); what was made stays until release.
    HRESULT InitSharedObjects(IDirect3DDevice9* device, const FeatureSet& features);
    // The state manager, the fonts' device objects and the shared textures.
    void ReleaseSharedObjects();
    // The shared render target, its surface and the shared depth buffer.
    void ReleaseSharedTargets();
};
