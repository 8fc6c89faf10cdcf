// Text .x files for the mesh tests, written the way the asset generator does:
// a frame with a transform holding one mesh with normals, texture coordinates
// and a material list.
#pragma once

#include <string>

namespace fixtures {

// A cube of half-size 1 with 24 vertices (four per side, each with its own
// normal and texture coordinates), one quad per side; sides 0..2 use material 0,
// sides 3..5 material 1. The frame moves it by `offset` along x.
std::string cubeX(float offset = 0.0f);
// A latitude/longitude sphere of the given radius, triangles only, with a
// texture seam (duplicated vertices at longitude 0/360) and the poles split per
// segment; one material.
std::string sphereX(float radius, int slices, int stacks);

} // namespace fixtures
