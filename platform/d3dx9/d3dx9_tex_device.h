// Device side of the D3DX textures (private): whole textures to and from CPU
// images, creation from image files, file helpers.
#pragma once

#include "d3dx9_tex_image.h"

#include <d3dx9tex.h>

namespace d3dxtex {

// Fills type, format, size and level count of `img` from the texture (data zeroed).
HRESULT describe(IDirect3DBaseTexture9* tex, dds::Image* img);
// Writes the levels from `firstLevel` on (every face) into the texture.
HRESULT upload(IDirect3DBaseTexture9* tex, const dds::Image& img, uint32_t firstLevel);
// Reads every face and level of the texture.
HRESULT download(IDirect3DBaseTexture9* tex, dds::Image* img);

// D3DX_DEFAULT, 0 and unknown filters become box.
uint32_t filterOrBox(DWORD filter);

// The common body of the D3DXCreate*TextureFromFileInMemoryEx functions.
HRESULT createFromMemory(IDirect3DDevice9* device, const void* data, size_t size, dds::Type type, UINT width,
                         UINT height, UINT depth, UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                         DWORD filter, DWORD mipFilter, D3DCOLOR colorKey, D3DXIMAGE_INFO* info,
                         IDirect3DBaseTexture9** out);

// Whole files, with Windows-style names ('\' accepted).
bool readWholeFile(LPCSTR name, std::vector<uint8_t>* out);
bool writeWholeFile(LPCSTR name, const std::vector<uint8_t>& data);

} // namespace d3dxtex
