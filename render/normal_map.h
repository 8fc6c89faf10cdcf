// Normal maps computed from height images.
#pragma once

#include <d3d9.h>

// Turns level 0 of an A8R8G8B8 height texture (height in the blue byte) into a
// mip-mapped A8R8G8B8 normal map in the default pool, which the caller owns;
// null on failure. The height map is left as it is. Uses a new uniquely named
// "tmp-XXXXXX.dds" in the working directory for the round trip and deletes it.
IDirect3DTexture9* CreateNormalMapFromHeight(IDirect3DDevice9* device, IDirect3DTexture9* heightMap,
                                             float scale);
