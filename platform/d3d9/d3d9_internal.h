// Hooks of the Direct3D 9 layer for the other parts of platform/ (D3DX
// textures and meshes, effects) and for the layer's own tests and benchmarks.
// Program code never includes this.
#pragma once

#include <d3d9.h>

#include <cstdint>
#include <vector>

namespace d3d9 {

// The GL texture name behind a texture of this layer (0 for SYSTEMMEM / SCRATCH
// textures, which live in CPU memory only). The name stays valid while the
// texture exists; the device's GL context must be current to use it
// (GlimmerActivateDevice).
unsigned GlimmerTextureName(IDirect3DBaseTexture9* texture);

// Makes the device's GL context current on the calling thread.
bool GlimmerActivateDevice(IDirect3DDevice9* device);

// The image the device last presented as a display shows it (the gamma ramp
// applied; at the back buffer's size), rows top to bottom, 4 bytes per pixel in
// A8R8G8B8 memory order (B, G, R, A with A = 255). False before the first Present.
bool GlimmerReadPresentedImage(IDirect3DDevice9* device, std::vector<uint8_t>* pixels, UINT* width,
                               UINT* height);

// Where a picture of width x height goes on an output of outWidth x outHeight
// (x, y from the output's bottom left): as large as fits with its aspect kept,
// centred; the rest are black bars. Present shows the front buffer so.
struct PictureArea {
    int x, y, width, height;
};
PictureArea FitPicture(UINT width, UINT height, int outWidth, int outHeight);

// How many Present calls had to wait because three frames were already queued.
uint64_t GlimmerPresentWaits(IDirect3DDevice9* device);

// How many draw calls (DrawPrimitive, DrawIndexedPrimitive and their UP forms)
// the device has sent to GL since it was created.
uint64_t GlimmerDrawCalls(IDirect3DDevice9* device);

// How many GL stores a vertex buffer has had since it was created; locks,
// discarding ones included, never allocate another.
uint64_t GlimmerBufferStoreAllocations(IDirect3DVertexBuffer9* buffer);

} // namespace d3d9
