/*
 * Builds meshes as positions, normals and interleaved uv pairs with a triangle index list, and
 * writes them as text .x files. The torus knot, sphere and sky box each lay out rows of vertices
 * whose last row or column repeats the first in position. Each mesh is then triangulated and
 * passed through OrientToNormals, so the winding follows the stored normals rather than the order
 * in which triangles were emitted.
 */
#include "meshes.h"

#include <cstdio>

namespace assetgen {

namespace {

Vec3 Sub(const Vec3& a, const Vec3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec3 Add(const Vec3& a, const Vec3& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Vec3 Mul(const Vec3& a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}
Vec3 Cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Dot(const Vec3& a, const Vec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vec3 Norm(const Vec3& a) {
    return Mul(a, 1.0f / std::sqrt(Dot(a, a)));
}

// The radius 2 + cos(3t) ranges over [1, 3], and the curve closes at t = 2π after going twice
// around the z axis.
Vec3 KnotPoint(float t) {
    // (2,3) torus knot in the x/y plane, swelling a little in z.
    const float p = 2.0f, q = 3.0f;
    float r = 2.0f + std::cos(q * t);
    return {r * std::cos(p * t), r * std::sin(p * t), -std::sin(q * t)};
}

// A grid of (rings + 1) x (ring vertices + 1) vertices where the last row and
// column repeat the first in position (texture seams) is turned into
// triangles; flip picks the winding.
void GridTriangles(MeshData& m, int rows, int cols, bool flip) {
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < cols; ++j) {
            // Vertex (i, j) sits at i * (cols + 1) + j. With cols = 4, the quad at row 1, column 2
            // uses a = 7, b = 8, c = 12 and d = 13. Only indices are appended, and m's vertices
            // are never read.
            uint32_t a = static_cast<uint32_t>(i * (cols + 1) + j), b = a + 1;
            uint32_t c = a + static_cast<uint32_t>(cols + 1), d = c + 1;
            if (!flip) {
                m.indices.insert(m.indices.end(), {a, b, c, b, d, c});
            } else {
                m.indices.insert(m.indices.end(), {a, c, b, b, c, d});
            }
        }
    }
}

// Orients every triangle so that its geometric normal agrees with the stored
// vertex normals (outward for closed shapes).
void OrientToNormals(MeshData& m) {
    // Trailing indices that do not fill a whole triangle are skipped.
    for (size_t i = 0; i + 2 < m.indices.size(); i += 3) {
        const Vec3& a = m.positions[m.indices[i]];
        Vec3 n = Cross(Sub(m.positions[m.indices[i + 1]], a), Sub(m.positions[m.indices[i + 2]], a));
        Vec3 avg =
            Add(Add(m.normals[m.indices[i]], m.normals[m.indices[i + 1]]), m.normals[m.indices[i + 2]]);
        // Swapping the last two indices reverses the winding. A degenerate triangle has a zero
        // cross product, gives a dot product of 0 and is left as it is.
        if (Dot(n, avg) < 0.0f) std::swap(m.indices[i + 1], m.indices[i + 2]);
    }
}

} // namespace

MeshData MakeTorusKnot(int segments, int sides) {
    MeshData m;
    const float tube = 0.55f;
    const float twoPi = 2.0f * kPi;
    // Rotation-minimising frame along the curve (double reflection), closed up
    // by spreading the remaining twist over the length so the seam matches.
    std::vector<Vec3> centre(segments + 1), tangent(segments + 1), normal(segments + 1);
    for (int i = 0; i <= segments; ++i) {
        float t = twoPi * static_cast<float>(i) / static_cast<float>(segments);
        centre[i] = KnotPoint(t);
        tangent[i] = Norm(Sub(KnotPoint(t + 1e-3f), KnotPoint(t - 1e-3f)));
    }
    // The seed axis must not be nearly parallel to the tangent, or the cross product below would
    // vanish, so z is used unless the tangent points mostly along z.
    Vec3 seed = std::fabs(tangent[0].z) < 0.9f ? Vec3{0, 0, 1} : Vec3{1, 0, 0};
    // (t × seed) × t is the part of the seed perpendicular to the tangent, which gives the first
    // normal.
    normal[0] = Norm(Cross(Cross(tangent[0], seed), tangent[0]));
    for (int i = 0; i < segments; ++i) {
        Vec3 v1 = Sub(centre[i + 1], centre[i]);
        float c1 = Dot(v1, v1);
        // The first reflection, in the plane perpendicular to the chord to the next centre,
        // carries both the normal and the tangent across the segment.
        Vec3 rL = Sub(normal[i], Mul(v1, 2.0f / c1 * Dot(v1, normal[i])));
        Vec3 tL = Sub(tangent[i], Mul(v1, 2.0f / c1 * Dot(v1, tangent[i])));
        Vec3 v2 = Sub(tangent[i + 1], tL);
        float c2 = Dot(v2, v2);
        // The second reflection turns the reflected tangent onto the true next tangent. It is
        // skipped when the two already coincide (c2 near 0).
        normal[i + 1] = c2 > 1e-12f ? Norm(Sub(rL, Mul(v2, 2.0f / c2 * Dot(v2, rL)))) : rL;
    }
    Vec3 b0 = Cross(tangent[0], normal[0]);
    // atan2 measures, in the plane of normal[0] and b0, how far the transported last normal has
    // turned away from the first.
    float twist = std::atan2(Dot(normal[segments], b0), Dot(normal[segments], normal[0]));
    for (int i = 0; i <= segments; ++i) {
        // The correction grows linearly from 0 at the first ring to -twist at the last ring, which
        // turns the last frame back onto the first.
        float corr = -twist * static_cast<float>(i) / static_cast<float>(segments);
        Vec3 n = normal[i], b = Cross(tangent[i], normal[i]);
        Vec3 nn = Add(Mul(n, std::cos(corr)), Mul(b, std::sin(corr)));
        Vec3 bb = Cross(tangent[i], nn);
        for (int j = 0; j <= sides; ++j) {
            // j % sides gives the last column angle 0, the same position as the first column,
            // while its v of 1 keeps a separate texture seam.
            float a = twoPi * static_cast<float>(j % sides) / static_cast<float>(sides);
            Vec3 dir = Add(Mul(nn, std::cos(a)), Mul(bb, std::sin(a)));
            // The last ring repeats the first exactly so the seam is watertight.
            int ring = i == segments ? 0 : i;
            Vec3 cn = centre[ring];
            if (i == segments) {
                // Recompute the first ring's frame direction for bit-equal positions.
                Vec3 n0 = normal[0], b0r = Cross(tangent[0], normal[0]);
                // At i = 0 the correction is 0, so this is the same expression that built ring 0
                // and gives bit-equal positions.
                dir = Add(Mul(n0, std::cos(a)), Mul(b0r, std::sin(a)));
            }
            m.positions.push_back(Add(cn, Mul(dir, tube)));
            m.normals.push_back(dir);
            // About nine times around the texture along the tube keeps texels
            // roughly square (the tube is about nine times longer than round).
            m.uvs.push_back(9.0f * static_cast<float>(i) / static_cast<float>(segments));
            m.uvs.push_back(static_cast<float>(j) / static_cast<float>(sides));
        }
    }
    // Each ring holds sides + 1 vertices, the layout GridTriangles expects with rows = segments
    // and cols = sides.
    GridTriangles(m, segments, sides, false);
    OrientToNormals(m);
    return m;
}

MeshData MakeSphere(int slices, int stacks) {
    MeshData m;
    for (int i = 0; i <= stacks; ++i) {
        float phi = kPi * static_cast<float>(i) / static_cast<float>(stacks);
        for (int j = 0; j <= slices; ++j) {
            float theta = 2.0f * kPi * static_cast<float>(j % slices) / static_cast<float>(slices);
            Vec3 n{std::sin(phi) * std::cos(theta), std::cos(phi), std::sin(phi) * std::sin(theta)};
            // sin(π) is not exactly 0 in float, so the pole rows are set exactly, and every vertex
            // in a pole row then shares one point.
            if (i == 0 || i == stacks) n = {0.0f, i == 0 ? 1.0f : -1.0f, 0.0f};
            m.positions.push_back(n);
            m.normals.push_back(n);
            m.uvs.push_back(static_cast<float>(j) / static_cast<float>(slices));
            m.uvs.push_back(static_cast<float>(i) / static_cast<float>(stacks));
        }
    }
    // Skip the degenerate triangles at the poles.
    for (int i = 0; i < stacks; ++i) {
        for (int j = 0; j < slices; ++j) {
            uint32_t a = static_cast<uint32_t>(i * (slices + 1) + j), b = a + 1;
            uint32_t c = a + static_cast<uint32_t>(slices + 1), d = c + 1;
            if (i != 0) m.indices.insert(m.indices.end(), {a, b, c});
            // In the first band a and b both sit on the north pole, and in the last band d and c
            // both sit on the south pole, so only the other triangle of those quads is kept.
            if (i != stacks - 1) m.indices.insert(m.indices.end(), {b, d, c});
        }
    }
    OrientToNormals(m);
    return m;
}

MeshData MakeSkyBox(int cells) {
    MeshData m;
    // Each face: centre axis, and the two in-face axes (u right, v down as seen from inside).
    const Vec3 axes[6][3] = {{{1, 0, 0}, {0, 0, -1}, {0, -1, 0}}, {{-1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
                             {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},   {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}},
                             {{0, 0, 1}, {1, 0, 0}, {0, -1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, -1, 0}}};
    for (int f = 0; f < 6; ++f) {
        // Each face has its own (cells + 1)² vertices, so edges and corners are duplicated, each
        // copy carrying its face's normal and uv.
        uint32_t base = static_cast<uint32_t>(m.positions.size());
        for (int i = 0; i <= cells; ++i) {
            for (int j = 0; j <= cells; ++j) {
                float s = 2.0f * static_cast<float>(j) / static_cast<float>(cells) - 1.0f;
                float t = 2.0f * static_cast<float>(i) / static_cast<float>(cells) - 1.0f;
                // Each point is axis + s·u + t·v with s and t in [-1, 1], so the faces span a cube
                // of side 2 around the origin.
                m.positions.push_back(Add(axes[f][0], Add(Mul(axes[f][1], s), Mul(axes[f][2], t))));
                m.normals.push_back(Mul(axes[f][0], -1.0f)); // towards the centre
                m.uvs.push_back(static_cast<float>(j) / static_cast<float>(cells));
                m.uvs.push_back(static_cast<float>(i) / static_cast<float>(cells));
            }
        }
        MeshData grid;
        // GridTriangles runs on an empty mesh only to get the index pattern, which is then offset
        // by base for this face.
        GridTriangles(grid, cells, cells, false);
        for (uint32_t idx : grid.indices)
            m.indices.push_back(base + idx);
    }
    // Because the normals point inward, the triangles end up facing the centre, and the box is
    // seen from inside.
    OrientToNormals(m);
    return m;
}

std::string EncodeXText(const MeshData& mesh, const char* name) {
    std::string s;
    char buf[160];
    auto add = [&](const char* fmt, auto... args) {
        std::snprintf(buf, sizeof buf, fmt, args...);
        s += buf;
    };
    // nf truncates, so indices beyond the last whole triangle are not written.
    const size_t nv = mesh.positions.size(), nf = mesh.indices.size() / 3;
    s += "xof 0303txt 0032\n\n";
    add("Mesh %s {\n %zu;\n", name, nv);
    // Each list separates its entries with commas and ends the last entry with a semicolon.
    for (size_t i = 0; i < nv; ++i)
        add(" %.6f;%.6f;%.6f;%s\n", mesh.positions[i].x, mesh.positions[i].y, mesh.positions[i].z,
            i + 1 < nv ? "," : ";");
    add(" %zu;\n", nf);
    for (size_t f = 0; f < nf; ++f)
        add(" 3;%u,%u,%u;%s\n", mesh.indices[f * 3], mesh.indices[f * 3 + 1], mesh.indices[f * 3 + 2],
            f + 1 < nf ? "," : ";");
    add("\n MeshNormals {\n  %zu;\n", nv);
    for (size_t i = 0; i < nv; ++i)
        add("  %.6f;%.6f;%.6f;%s\n", mesh.normals[i].x, mesh.normals[i].y, mesh.normals[i].z,
            i + 1 < nv ? "," : ";");
    add("  %zu;\n", nf);
    // MeshNormals repeats the face list because there is one normal per position, indexed the same
    // way.
    for (size_t f = 0; f < nf; ++f)
        add("  3;%u,%u,%u;%s\n", mesh.indices[f * 3], mesh.indices[f * 3 + 1], mesh.indices[f * 3 + 2],
            f + 1 < nf ? "," : ";");
    s += " }\n\n MeshTextureCoords {\n";
    add("  %zu;\n", nv);
    // uvs holds two floats per vertex, u then v.
    for (size_t i = 0; i < nv; ++i)
        add("  %.6f;%.6f;%s\n", mesh.uvs[i * 2], mesh.uvs[i * 2 + 1], i + 1 < nv ? "," : ";");
    s += " }\n}\n";
    return s;
}

} // namespace assetgen
