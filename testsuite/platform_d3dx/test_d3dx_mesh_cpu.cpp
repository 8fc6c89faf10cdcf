// Mesh import and preparation on the CPU, as the scene objects and fur fins use them.
#include "d3dx9_mesh_core.h"
#include "x_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

namespace {

using namespace d3dxmesh;

// The 56-byte layout of the prepared meshes: position, normal, uv, tangent, binormal.
const std::vector<Element> kPrepared = {{0, 0, kFloat3, 0, kUsagePosition, 0},
                                        {0, 12, kFloat3, 0, kUsageNormal, 0},
                                        {0, 24, kFloat2, 0, kUsageTexcoord, 0},
                                        {0, 32, kFloat3, 0, kUsageTangent, 0},
                                        {0, 44, kFloat3, 0, kUsageBinormal, 0}};

MeshData importText(const std::string& text) {
    MeshData m;
    std::string err;
    EXPECT_TRUE(importX(text.data(), text.size(), &m, &err)) << err;
    return m;
}

struct Vec {
    float x, y, z;
};
Vec attr(const MeshData& m, uint32_t v, uint32_t offset) {
    Vec r;
    std::memcpy(&r, &m.vertices[size_t(v) * m.stride + offset], 12);
    return r;
}

// The preparation of a scene-object mesh: clone, centre and scale to radius 1,
// adjacency, normals, optimise.
MeshData prepare(const MeshData& loaded) {
    MeshData work;
    EXPECT_TRUE(cloneTo(loaded, kPrepared, &work));
    EXPECT_EQ(work.stride, 56u);
    float c[3], r;
    boundingSphere(work.vertices.data(), work.numVertices(), work.stride, c, &r);
    for (uint32_t v = 0; v < work.numVertices(); ++v) {
        float* p = reinterpret_cast<float*>(&work.vertices[size_t(v) * 56]);
        for (int k = 0; k < 3; ++k)
            p[k] = (p[k] - c[k]) / r;
    }
    std::vector<uint32_t> adj = generateAdjacency(work, 0.0f);
    EXPECT_TRUE(computeNormals(work, adj.data()));
    optimize(work, true, true, adj.data(), nullptr, nullptr);
    return work;
}

TEST(D3DXMeshCpu, ImportsTextCubeWithSubsetsFramesAndFileWinding) {
    const MeshData m = importText(fixtures::cubeX(2.0f));
    EXPECT_EQ(m.numVertices(), 24u);
    EXPECT_EQ(m.numFaces(), 12u); // six quads as fans
    ASSERT_EQ(m.stride, 32u);     // position, normal, uv
    ASSERT_NE(m.find(kUsageNormal), nullptr);
    ASSERT_NE(m.find(kUsageTexcoord), nullptr);
    ASSERT_EQ(m.table.size(), 2u);
    EXPECT_EQ(m.table[0].attribId, 0u);
    EXPECT_EQ(m.table[0].faceCount, 6u);
    EXPECT_EQ(m.table[1].attribId, 1u);
    EXPECT_EQ(m.table[1].faceStart, 6u);
    float c[3], r;
    boundingSphere(m.vertices.data(), m.numVertices(), m.stride, c, &r);
    EXPECT_NEAR(c[0], 2.0f, 1e-5f); // the frame's translation is applied
    EXPECT_NEAR(c[2], 0.0f, 1e-5f);
    EXPECT_NEAR(r, std::sqrt(3.0f), 1e-5f);
    // Coordinates, normals and winding are those of the file: every face's
    // clockwise normal agrees with the file normals and points away from the centre.
    for (uint32_t f = 0; f < m.numFaces(); ++f) {
        const Vec a = attr(m, m.indices[3 * f], 0), b = attr(m, m.indices[3 * f + 1], 0),
                  d = attr(m, m.indices[3 * f + 2], 0);
        const Vec e1{b.x - a.x, b.y - a.y, b.z - a.z}, e2{d.x - a.x, d.y - a.y, d.z - a.z};
        const Vec n{e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
        const Vec fileNormal = attr(m, m.indices[3 * f], 12);
        EXPECT_GT(n.x * fileNormal.x + n.y * fileNormal.y + n.z * fileNormal.z, 0.0f) << "face " << f;
        EXPECT_GT(n.x * (a.x - 2.0f) + n.y * a.y + n.z * a.z, 0.0f) << "face " << f;
    }
    // Texture coordinates keep the file's values (no flip).
    std::set<std::pair<float, float>> uvs;
    for (uint32_t v = 0; v < m.numVertices(); ++v) {
        float uv[2];
        std::memcpy(uv, &m.vertices[size_t(v) * m.stride + 24], 8);
        uvs.insert({uv[0], uv[1]});
    }
    EXPECT_EQ(uvs, (std::set<std::pair<float, float>>{{0, 0}, {0, 1}, {1, 0}, {1, 1}}));
}

TEST(D3DXMeshCpu, CubeThroughThePreparationPath) {
    const MeshData m = prepare(importText(fixtures::cubeX(5.0f)));
    EXPECT_EQ(m.numVertices(), 24u);
    EXPECT_EQ(m.numFaces(), 12u);
    ASSERT_EQ(m.table.size(), 2u);
    uint32_t faces = 0;
    for (const AttributeRange& r : m.table) {
        EXPECT_EQ(r.faceStart, faces);
        EXPECT_EQ(r.faceCount, 6u);
        faces += r.faceCount;
        for (uint32_t i = 3 * r.faceStart; i < 3 * (r.faceStart + r.faceCount); ++i) {
            EXPECT_GE(m.indices[i], r.vertexStart);
            EXPECT_LT(m.indices[i], r.vertexStart + r.vertexCount);
        }
    }
    // Centred with radius 1; adjacency joins the three sides at each corner, so
    // every corner normal is the corner direction.
    for (uint32_t v = 0; v < m.numVertices(); ++v) {
        const Vec p = attr(m, v, 0), n = attr(m, v, 12);
        EXPECT_NEAR(std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z), 1.0f, 1e-5f);
        EXPECT_NEAR(n.x, p.x, 1e-5f);
        EXPECT_NEAR(n.y, p.y, 1e-5f);
        EXPECT_NEAR(n.z, p.z, 1e-5f);
    }
}

TEST(D3DXMeshCpu, SphereThroughThePreparationPath) {
    const int slices = 16, stacks = 8;
    const MeshData loaded = importText(fixtures::sphereX(3.0f, slices, stacks));
    const MeshData m = prepare(loaded);
    EXPECT_EQ(m.numVertices(), loaded.numVertices());
    EXPECT_EQ(m.numFaces(), uint32_t(2 * slices * (stacks - 1)));
    ASSERT_EQ(m.table.size(), 1u);
    EXPECT_EQ(m.table[0].faceCount, m.numFaces());
    EXPECT_EQ(m.table[0].vertexCount, m.numVertices());
    for (uint32_t v = 0; v < m.numVertices(); ++v) {
        const Vec p = attr(m, v, 0), n = attr(m, v, 12);
        EXPECT_NEAR(n.x * n.x + n.y * n.y + n.z * n.z, 1.0f, 1e-5f);
        // Outward and close to the radial direction, seam vertices included (the
        // centre is the vertex average, which the duplicated seam moves a little).
        const float len = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
        EXPECT_GT((n.x * p.x + n.y * p.y + n.z * p.z) / len, 0.98f) << "vertex " << v;
    }
    // Seam vertices share the same smoothed normal.
    for (uint32_t a = 0; a < m.numVertices(); ++a)
        for (uint32_t b = a + 1; b < m.numVertices(); ++b) {
            const Vec pa = attr(m, a, 0), pb = attr(m, b, 0);
            if (pa.x == pb.x && pa.y == pb.y && pa.z == pb.z) {
                const Vec na = attr(m, a, 12), nb = attr(m, b, 12);
                EXPECT_NEAR(na.x, nb.x, 1e-6f);
                EXPECT_NEAR(na.y, nb.y, 1e-6f);
                EXPECT_NEAR(na.z, nb.z, 1e-6f);
            }
        }
}

// Fins as the fur builds them: six vertices per edge, every triangle with its own
// three vertices, then welded.
MeshData finsOf(const std::vector<Vec>& pos, const std::vector<uint32_t>& tris) {
    std::set<std::pair<uint32_t, uint32_t>> edges;
    for (size_t i = 0; i < tris.size(); i += 3)
        for (int k = 0; k < 3; ++k) {
            const uint32_t a = tris[i + k], b = tris[i + (k + 1) % 3];
            edges.insert({std::min(a, b), std::max(a, b)});
        }
    MeshData fins;
    fins.decl = {{0, 0, kFloat3, 0, kUsagePosition, 0},
                 {0, 12, kFloat3, 0, kUsageNormal, 0},
                 {0, 24, kFloat2, 0, kUsageTexcoord, 0},
                 {0, 32, kFloat2, 0, kUsageTexcoord, 1}};
    fins.stride = 40;
    auto add = [&](Vec p, float up, float u, float v) {
        const float data[10] = {p.x, p.y + up, p.z, 0, 1, 0, 0, 0, u, v};
        const uint8_t* b = reinterpret_cast<const uint8_t*>(data);
        fins.vertices.insert(fins.vertices.end(), b, b + 40);
        fins.indices.push_back(uint32_t(fins.indices.size()));
    };
    for (auto [a, b] : edges) {
        add(pos[a], 0, 0.9f, 0), add(pos[a], 0.08f, 0.9f, 0.9f), add(pos[b], 0, 0, 0);
        add(pos[a], 0.08f, 0.9f, 0.9f), add(pos[b], 0, 0, 0), add(pos[b], 0.08f, 0, 0.9f);
        fins.attributes.insert(fins.attributes.end(), {0, 0});
    }
    return fins;
}

TEST(D3DXMeshCpu, WeldAllJoinsDuplicatedFinGeometry) {
    struct Case {
        const char* what;
        std::vector<Vec> pos;
        std::vector<uint32_t> tris;
        uint32_t edges, points;
    };
    const Case cases[] = {
        {"one triangle", {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {0, 1, 2}, 3, 6},
        {"two triangles sharing an edge",
         {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}},
         {0, 1, 2, 2, 1, 3},
         5,
         8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MeshData fins = finsOf(c.pos, c.tris);
        ASSERT_EQ(fins.numFaces(), 2 * c.edges);
        ASSERT_EQ(fins.numVertices(), 6 * c.edges);
        std::vector<uint32_t> adj, faceRemap, vertexRemap;
        weldAll(fins, false, &adj, &faceRemap, &vertexRemap);
        // One vertex per distinct position (base and top of every source vertex).
        EXPECT_EQ(fins.numVertices(), c.points);
        EXPECT_EQ(vertexRemap.size(), c.points);
        EXPECT_EQ(fins.numFaces(), 2 * c.edges);
        for (uint32_t i : fins.indices)
            ASSERT_LT(i, fins.numVertices());
        // The two triangles of each fin now share their diagonal.
        for (uint32_t f = 0; f < fins.numFaces(); f += 2)
            EXPECT_NE(std::find(&adj[3 * f], &adj[3 * f] + 3, f + 1), &adj[3 * f] + 3);
        // Welded vertices keep the data of the first vertex at their position.
        EXPECT_EQ(vertexRemap[0], 0u);
        float uv1[2];
        std::memcpy(uv1, &fins.vertices[32], 8);
        EXPECT_EQ(uv1[0], 0.9f);
        optimize(fins, true, true, adj.data(), nullptr, nullptr);
        EXPECT_EQ(fins.table.size(), 1u);
    }
}

TEST(D3DXMeshCpu, OptimizeSortsSubsetsAndKeepsEveryTriangle) {
    MeshData m = importText(fixtures::sphereX(1.0f, 12, 6));
    // Interleave two subsets.
    for (uint32_t f = 0; f < m.numFaces(); ++f)
        m.attributes[f] = (f * 7) % 3 == 0 ? 2 : 5;
    auto triangles = [](const MeshData& mesh) {
        std::multiset<std::vector<float>> s;
        for (uint32_t f = 0; f < mesh.numFaces(); ++f) {
            std::vector<float> t;
            for (int k = 0; k < 3; ++k) {
                const Vec p = attr(mesh, mesh.indices[3 * f + k], 0);
                t.insert(t.end(), {p.x, p.y, p.z});
            }
            t.push_back(float(mesh.attributes[f]));
            s.insert(t);
        }
        return s;
    };
    const auto before = triangles(m);
    std::vector<uint32_t> adj = generateAdjacency(m, 0.0f), faceRemap, vertexRemap;
    const MeshData original = m;
    optimize(m, true, true, adj.data(), &faceRemap, &vertexRemap);
    EXPECT_EQ(triangles(m), before);
    ASSERT_EQ(m.table.size(), 2u);
    EXPECT_EQ(m.table[0].attribId, 2u);
    EXPECT_EQ(m.table[1].attribId, 5u);
    EXPECT_EQ(m.table[0].faceCount + m.table[1].faceCount, m.numFaces());
    // Remaps and the carried adjacency agree with a fresh computation.
    EXPECT_EQ(adj, generateAdjacency(m, 0.0f));
    for (uint32_t f = 0; f < m.numFaces(); ++f)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(vertexRemap[m.indices[3 * f + k]], original.indices[3 * faceRemap[f] + k]);
}

TEST(D3DXMeshCpu, AdjacencyEpsilonJoinsNearbyPoints) {
    // Two triangles whose shared edge is off by 1e-4.
    MeshData m;
    m.decl = {{0, 0, kFloat3, 0, kUsagePosition, 0}};
    m.stride = 12;
    const float p[6][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1.0001f, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    m.vertices.assign(reinterpret_cast<const uint8_t*>(p), reinterpret_cast<const uint8_t*>(p) + sizeof p);
    m.indices = {0, 2, 1, 3, 4, 5};
    m.attributes = {0, 0};
    const std::vector<uint32_t> exact = generateAdjacency(m, 0.0f), loose = generateAdjacency(m, 0.001f);
    EXPECT_EQ(exact, std::vector<uint32_t>(6, kNoNeighbour));
    EXPECT_EQ(loose, (std::vector<uint32_t>{kNoNeighbour, 1, kNoNeighbour, 0, kNoNeighbour, kNoNeighbour}));
}

// A binary .x file (32-bit floats): one mesh with a triangle and a quad.
std::string binaryX() {
    std::string f = "xof 0303bin 0032";
    auto word = [&](uint16_t w) { f.append(reinterpret_cast<const char*>(&w), 2); };
    auto dword = [&](uint32_t d) { f.append(reinterpret_cast<const char*>(&d), 4); };
    auto name = [&](const std::string& n) {
        word(1);
        dword(uint32_t(n.size()));
        f += n;
    };
    auto ints = [&](std::initializer_list<uint32_t> v) {
        word(6);
        dword(uint32_t(v.size()));
        for (uint32_t x : v)
            dword(x);
    };
    auto floats = [&](std::initializer_list<float> v) {
        word(7);
        dword(uint32_t(v.size()));
        for (float x : v)
            f.append(reinterpret_cast<const char*>(&x), 4);
    };
    name("Mesh");
    name("quad");
    word(10); // {
    ints({5});
    floats({0, 0, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0, 2, 0, 0});
    ints({2, 3, 4, 1, 3, 4, 0, 1, 2, 3});
    word(11); // }
    return f;
}

TEST(D3DXMeshCpu, ImportsBinaryX) {
    const std::string x = binaryX();
    MeshData m;
    std::string err;
    ASSERT_TRUE(importX(x.data(), x.size(), &m, &err)) << err;
    EXPECT_EQ(m.numFaces(), 3u); // the quad becomes two triangles
    EXPECT_EQ(m.stride, 12u);    // positions only
    float c[3], r;
    boundingSphere(m.vertices.data(), m.numVertices(), m.stride, c, &r);
    EXPECT_NEAR(c[0], 0.8f, 1e-5f);
    EXPECT_NEAR(c[1], 0.4f, 1e-5f);
    EXPECT_NEAR(c[2], 0.0f, 1e-6f);
}

// A damaged material list on which the .x reader of assimp 5.2 dereferences a
// null pointer (found by fuzz_x); the load must fail, not crash.
const char kReaderCrash[] =
    "xof 0303txt 0032\n"
    "Frame Root {\n"
    " FrameTransformMatrix { 1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0;; }\n"
    " Mesh m {\n"
    "  4;\n"
    "  0.0;0.0;0.0;,\n"
    "  1.0;0.0;0.0;,\n"
    "  0.0;1.0;0.0;,\n"
    "  1.0;1.0;0.0;;\n"
    "  2;\n"
    "  3;0,2,1;,\n"
    "  4;1,2,3,0;;\n"
    "  MeshMaterialList { 2; 2; 0,1;: Material { 1.0;0.0; 3;0,0,0;, 4;00.0;1.0;; 5.0; 0.\xcc"
    ";0.0;0.0;; 0.0;0.0;0.0;; } MateMeshMatezialLi0rial { 0.0;1.0;0.0;1.0;; 5.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; "
    "} }\n"
    "  0;, 0.0;1.0;, 1.0;1.0;; 1.0;1.0;0.List { 2; 2}\n"
    " }\n"
    "}\n"
    "";

TEST(D3DXMeshCpu, RejectsBrokenXFiles) {
    const std::string cube = fixtures::cubeX();
    const std::string cases[] = {"",
                                 "xof 0303txt 0032\n",
                                 "not a mesh at all",
                                 cube.substr(0, cube.size() / 2),
                                 "xof 0303txt 0032\nMesh m { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,7;; }\n",
                                 std::string(kReaderCrash, sizeof kReaderCrash - 1)};
    for (const std::string& c : cases) {
        MeshData m;
        std::string err;
        EXPECT_FALSE(importX(c.data(), c.size(), &m, &err)) << c.substr(0, 40);
    }
    // The reader recovers after the crash.
    MeshData m;
    EXPECT_TRUE(importX(cube.data(), cube.size(), &m, nullptr));
}

} // namespace
