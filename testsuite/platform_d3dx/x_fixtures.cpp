/*
 * Writes text-format DirectX .x files, each with one frame holding one mesh. cubeX and sphereX
 * build positions, normals, texture coordinates, faces and per-face material indices, and meshX
 * formats them with the list helpers. Normals have one entry per position, so the normal section
 * reuses the position face list. Both shapes order each face so that cross(p1 - p0, p2 - p0)
 * points away from the centre.
 */
#include "x_fixtures.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace fixtures {
namespace {

struct V3 {
    float x, y, z;
};
V3 cross(V3 a, V3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float dot(V3 a, V3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

std::string num(float v) {
    char buf[32];
    // Always six decimals, so every number takes the same text form.
    std::snprintf(buf, sizeof buf, "%.6f", v);
    return buf;
}

// A count line, then x;y;z; for each vector, with a comma between entries and a semicolon after
// the last, so the list ends in ;;.
std::string vectorList(const std::vector<V3>& v) {
    std::string s = std::to_string(v.size()) + ";\n";
    for (size_t i = 0; i < v.size(); ++i)
        s += num(v[i].x) + ";" + num(v[i].y) + ";" + num(v[i].z) + ";" + (i + 1 < v.size() ? ",\n" : ";\n");
    return s;
}

// Each face is its index count followed by indices separated by commas and closed by a semicolon.
// Faces are joined the same way as vectorList's entries.
std::string faceList(const std::vector<std::vector<int>>& faces) {
    std::string s = std::to_string(faces.size()) + ";\n";
    for (size_t i = 0; i < faces.size(); ++i) {
        s += std::to_string(faces[i].size()) + ";";
        for (size_t k = 0; k < faces[i].size(); ++k)
            s += std::to_string(faces[i][k]) + (k + 1 < faces[i].size() ? "," : ";");
        s += i + 1 < faces.size() ? ",\n" : ";\n";
    }
    return s;
}

std::string material(float r, float g, float b) {
    // Face colour r, g, b with alpha 1, power 10, then zero specular and emissive colours.
    return "Material {\n" + num(r) + ";" + num(g) + ";" + num(b) +
           ";1.000000;;\n10.000000;\n0.000000;0.000000;0.000000;;\n0.000000;0.000000;0.000000;;\n}\n";
}

std::string meshX(const std::string& name, float offset, const std::vector<V3>& pos,
                  const std::vector<V3>& nrm, const std::vector<std::pair<float, float>>& uv,
                  const std::vector<std::vector<int>>& faces, const std::vector<int>& materials,
                  int materialCount) {
    // The frame matrix is the identity with offset in its 13th element, the x translation of a
    // row-major matrix.
    std::string s = "xof 0303txt 0032\n\nFrame Root {\n FrameTransformMatrix {\n"
                    "1.000000,0.000000,0.000000,0.000000,0.000000,1.000000,0.000000,0.000000,"
                    "0.000000,0.000000,1.000000,0.000000," +
                    num(offset) + ",0.000000,0.000000,1.000000;;\n }\n Mesh " + name + " {\n";
    s += vectorList(pos) + faceList(faces);
    // The material count, then the face count and one material index per face.
    s += "MeshMaterialList {\n" + std::to_string(materialCount) + ";\n" + std::to_string(materials.size()) +
         ";\n";
    for (size_t i = 0; i < materials.size(); ++i)
        s += std::to_string(materials[i]) + (i + 1 < materials.size() ? ",\n" : ";;\n");
    for (int m = 0; m < materialCount; ++m)
        s += material(1.0f, m * 0.5f, 0.0f);
    s += "}\nMeshNormals {\n" + vectorList(nrm) + faceList(faces) + "}\n";
    s += "MeshTextureCoords {\n" + std::to_string(uv.size()) + ";\n";
    for (size_t i = 0; i < uv.size(); ++i)
        s += num(uv[i].first) + ";" + num(uv[i].second) + ";" + (i + 1 < uv.size() ? ",\n" : ";\n");
    s += "}\n }\n}\n";
    return s;
}

} // namespace

std::string cubeX(float offset) {
    const V3 normals[6] = {{0, 0, -1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-1, 0, 0}, {0, -1, 0}};
    std::vector<V3> pos, nrm;
    std::vector<std::pair<float, float>> uv;
    std::vector<std::vector<int>> faces;
    std::vector<int> mats;
    for (int s = 0; s < 6; ++s) {
        const V3 n = normals[s];
        // u is an axis not parallel to n: x for the ±y sides, y for the others.
        const V3 u = std::fabs(n.y) > 0.5f ? V3{1, 0, 0} : V3{0, 1, 0};
        const V3 v = cross(u, n); // cross(u, v) = -n: clockwise seen from outside
        const int base = int(pos.size());
        // Corners are n + su*u + sv*v. For side 0, n = (0, 0, -1), u = (0, 1, 0) and v = (-1, 0,
        // 0), so corner 0 is (1, -1, -1) with uv (0, 0). Since cross(p1 - p0, p2 - p0) = cross(2v,
        // 2u + 2v) = 4n, the first three corners give an outward normal.
        const float su[4] = {-1, -1, 1, 1}, sv[4] = {-1, 1, 1, -1};
        for (int k = 0; k < 4; ++k) {
            pos.push_back({n.x + su[k] * u.x + sv[k] * v.x, n.y + su[k] * u.y + sv[k] * v.y,
                           n.z + su[k] * u.z + sv[k] * v.z});
            nrm.push_back(n);
            uv.push_back({su[k] * 0.5f + 0.5f, sv[k] * 0.5f + 0.5f});
        }
        faces.push_back({base, base + 1, base + 2, base + 3});
        // The first three sides use material 0 and the rest use material 1; material m is coloured
        // (1, m * 0.5, 0).
        mats.push_back(s < 3 ? 0 : 1);
    }
    return meshX("Cube", offset, pos, nrm, uv, faces, mats, 2);
}

std::string sphereX(float radius, int slices, int stacks) {
    std::vector<V3> pos, nrm;
    std::vector<std::pair<float, float>> uv;
    // Builds a (stacks + 1) x (slices + 1) grid. The j = slices column repeats j = 0 in position
    // but has u = 1, and rows i = 0 and i = stacks each collapse to a single pole point on the y
    // axis.
    for (int i = 0; i <= stacks; ++i)
        for (int j = 0; j <= slices; ++j) {
            const float th = float(M_PI) * i / stacks, ph = 2.0f * float(M_PI) * j / slices;
            const V3 n = {std::sin(th) * std::cos(ph), std::cos(th), std::sin(th) * std::sin(ph)};
            pos.push_back({n.x * radius, n.y * radius, n.z * radius});
            nrm.push_back(n);
            uv.push_back({float(j) / slices, float(i) / stacks});
        }
    std::vector<std::vector<int>> faces;
    auto tri = [&](int a, int b, int c) {
        const V3 pa = pos[a], pb = pos[b], pc = pos[c];
        const V3 e1 = {pb.x - pa.x, pb.y - pa.y, pb.z - pa.z}, e2 = {pc.x - pa.x, pc.y - pa.y, pc.z - pa.z};
        const V3 centre = {(pa.x + pb.x + pc.x) / 3, (pa.y + pb.y + pc.y) / 3, (pa.z + pb.z + pc.z) / 3};
        const V3 n = cross(e1, e2);
        // The threshold applies to the squared length of the cross product. At the poles two grid
        // corners coincide, which gives zero.
        if (dot(n, n) < 1e-12f) return; // degenerate at the poles
        // Swapping b and c reverses the normal, so every kept triangle's cross(b - a, c - a) faces
        // away from the origin, as the cube's faces do.
        if (dot(n, centre) > 0)
            faces.push_back({a, b, c});
        else
            faces.push_back({a, c, b});
    };
    const int row = slices + 1;
    for (int i = 0; i < stacks; ++i)
        for (int j = 0; j < slices; ++j) {
            // a and b are neighbours in row i, and c and d are the ones below them in row i + 1;
            // the quad is split along b-c.
            const int a = i * row + j, b = a + 1, c = a + row, d = c + 1;
            tri(a, c, b);
            tri(b, c, d);
        }
    // Every face uses the single material.
    std::vector<int> mats(faces.size(), 0);
    return meshX("Sphere", 0.0f, pos, nrm, uv, faces, mats, 1);
}

} // namespace fixtures
