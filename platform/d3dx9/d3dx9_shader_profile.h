// Profile choice from device caps, shared by the D3DX profile queries and
// effect validation.
#pragma once

#include <d3d9.h>

namespace glimmer::fx {

const char* PixelShaderProfileFromCaps(const D3DCAPS9& caps);
const char* VertexShaderProfileFromCaps(const D3DCAPS9& caps);

} // namespace glimmer::fx
