// The render-target pool: render-target textures and depth-stencil surfaces
// are queued during device-object initialisation and created in one batch,
// heaviest first (row size in bits times priority), so the widest and deepest
// formats get memory first. The created objects belong to the requesters.
#pragma once

#include <d3d9.h>

#include <vector>

// One queued request.
struct DeferredRT_DS {
    INT bRT; // 1 = render-target texture, 0 = depth-stencil surface
    DWORD dwWidth;
    DWORD dwHeight;
    DWORD dwMipMaps; // textures only
    DWORD dwUsage;   // textures only
    DWORD dwFSAA;    // D3DMULTISAMPLE_TYPE, surfaces only
    DWORD dwFSAAQ;   // multisample quality, surfaces only
    INT bDiscard;    // surfaces only
    D3DFORMAT Format;
    void** lplpRT_DS; // the requester's IDirect3DTexture9* or IDirect3DSurface9* variable
    DWORD dwPitch;    // weight base: width x bits of Format (x (FSAA + quality) when multisampled)
    float fPriority;
};

// The queue in request order (owned requests) and the result of the last creation.
extern std::vector<DeferredRT_DS*> g_DeferredRT_DSList;
extern HRESULT g_hrLastRT_DS;

// Bits per texel used for the weight; 0 for formats the table does not list.
DWORD GetFormatBits(D3DFORMAT format);

// Deletes every queued request.
void StartRT_DSList();
// Queues a render-target texture. ppTexture must stay valid until EndRT_DSList.
// E_OUTOFMEMORY when the request cannot be queued; EndRT_DSList then fails too.
HRESULT AllocateDeferredRT_DS(DWORD dwWidth, DWORD dwHeight, DWORD dwMipMaps, DWORD dwUsage, D3DFORMAT Format,
                              float fPriority, IDirect3DTexture9** ppTexture);
// Queues a depth-stencil surface. ppSurface must stay valid until EndRT_DSList.
HRESULT AllocateDeferredRT_DS(DWORD dwWidth, DWORD dwHeight, D3DFORMAT Format, DWORD dwFSAA, DWORD dwFSAAQ,
                              INT bDiscard, float fPriority, IDirect3DSurface9** ppSurface);
// Creates every queued request, heaviest first. S_OK, or the first failing
// creation's result (the rest stay queued until the next StartRT_DSList).
HRESULT EndRT_DSList(IDirect3DDevice9* pDevice);
