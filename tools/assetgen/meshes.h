// The three meshes of the archive and their text .x form. Meshes are in the
// left-handed, y-up convention of the program, with clockwise front faces:
// for a triangle (a, b, c), (b - a) x (c - a) points to the front side.
#pragma once

#include "sky.h"

#include <string>

namespace assetgen {

struct MeshData {
    std::vector<Vec3> positions;
    std::vector<Vec3> normals; // one per position, unit length
    std::vector<float> uvs;    // two per position
    std::vector<uint32_t> indices;
};

// A (2,3) torus knot tube: closed, smooth, 2 x segments x sides triangles.
MeshData MakeTorusKnot(int segments, int sides);
// A latitude/longitude sphere of radius 1.
MeshData MakeSphere(int slices, int stacks);
// A cube of half size 1 seen from inside: every face's front side and normal
// face the centre. Each face is a grid of cells x cells quads.
MeshData MakeSkyBox(int cells);

// Text .x file ("xof 0303txt 0032") with one Mesh holding MeshNormals and
// MeshTextureCoords.
std::string EncodeXText(const MeshData& mesh, const char* name);

} // namespace assetgen
