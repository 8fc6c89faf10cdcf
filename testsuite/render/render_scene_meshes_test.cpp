// Mesh preparation and fur fins on the headless device: the archive's meshes
// as the application loads them, and small meshes whose results are known.

#include "fur_fins.h"
#include "scene_object.h"

#include "d3d9_fixture.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// Runs on DeviceTest's device. Each test gets a temporary directory holding a link to the
// application's archive, and reads debug.log from there.
class SceneMeshes : public DeviceTest {
  protected:
    void SetUp() override {
        DeviceTest::SetUp();
        // Puts data.dat beside debug.log in the temporary directory, where MeshObject::Load looks
        // up entries by name.
        std::filesystem::create_symlink(GLIMMER_RUN_DIR "/data.dat", dir.path() / "data.dat");
    }
    std::string Log() { return ReadFileText(dir.path() / "debug.log"); }

    // A 32-bit system-memory mesh in the prepared layout.
    ID3DXMesh* MakeMesh(const std::vector<MeshVertex>& vertices, const std::vector<DWORD>& indices) {
        ID3DXMesh* mesh = nullptr;
        // Face count is the index count divided by 3. The 32-bit flag makes the index buffer hold
        // DWORDs, matching the memcpy below, and the vertex size must equal sizeof(MeshVertex) for
        // the vertex copy to fit.
        EXPECT_EQ(D3DXCreateMesh(DWORD(indices.size() / 3), DWORD(vertices.size()),
                                 D3DXMESH_SYSTEMMEM | D3DXMESH_32BIT, g_aMeshVertexDecl, device, &mesh),
                  D3D_OK);
        // Callers ASSERT on a null result, so a failed creation stops that test.
        if (!mesh) return nullptr;
        void* p = nullptr;
        EXPECT_EQ(mesh->LockVertexBuffer(0, &p), D3D_OK);
        std::memcpy(p, vertices.data(), vertices.size() * sizeof(MeshVertex));
        mesh->UnlockVertexBuffer();
        EXPECT_EQ(mesh->LockIndexBuffer(0, &p), D3D_OK);
        std::memcpy(p, indices.data(), indices.size() * sizeof(DWORD));
        mesh->UnlockIndexBuffer();
        return mesh;
    }

    // Copies the vertex buffer as an array of V, so V must match the mesh's vertex size.
    template <class V> static std::vector<V> Vertices(ID3DXMesh* mesh) {
        void* p = nullptr;
        EXPECT_EQ(mesh->LockVertexBuffer(D3DLOCK_READONLY, &p), D3D_OK);
        std::vector<V> out(static_cast<V*>(p), static_cast<V*>(p) + mesh->GetNumVertices());
        mesh->UnlockVertexBuffer();
        return out;
    }

    // Collects undirected edges as (smaller, larger) index pairs, so an edge shared by two faces
    // counts once. For example, faces {0,1,2} and {0,2,3} give 01, 12, 02, 23 and 03: five edges.
    static std::set<std::pair<DWORD, DWORD>> Edges(ID3DXMesh* mesh) {
        void* p = nullptr;
        EXPECT_EQ(mesh->LockIndexBuffer(D3DLOCK_READONLY, &p), D3D_OK);
        const DWORD* idx = static_cast<const DWORD*>(p);
        std::set<std::pair<DWORD, DWORD>> edges;
        for (DWORD f = 0; f < mesh->GetNumFaces(); ++f)
            for (int k = 0; k < 3; ++k) {
                DWORD a = idx[f * 3 + k], b = idx[f * 3 + (k + 1) % 3];
                edges.insert({std::min(a, b), std::max(a, b)});
            }
        mesh->UnlockIndexBuffer();
        return edges;
    }

    ScopedTempDir dir;
};

float Length(const D3DXVECTOR3& v) {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}
float Dot(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The texture coordinates copy x and z, so each source vertex has distinct uv values that the fin
// checks can compare.
MeshVertex V(float x, float y, float z, float nx, float ny, float nz) {
    MeshVertex v = {};
    v.position = D3DXVECTOR3(x, y, z);
    v.normal = D3DXVECTOR3(nx, ny, nz);
    v.u = x;
    v.v = z;
    return v;
}

} // namespace

// Fins are built only for object.x. With size 0 the farthest vertex ends at distance 1; otherwise
// it ends at the given size.
TEST_F(SceneMeshes, ArchiveMeshesPrepareCentredWithTheirSizeAndTangentFrame) {
    struct Case {
        const char* name;
        bool fins;
        float size;
        float radius;
    };
    const Case cases[] = {{"object.x", true, 0.0f, 1.0f},
                          {"skybox.x", false, 250.0f, 250.0f},
                          {"sphere.x", false, 0.125f, 0.125f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with an empty log, so the exact comparison below sees only that load.
        std::filesystem::remove(dir.path() / "debug.log");
        MeshObject object(c.name);
        ASSERT_TRUE(object.Load(device, c.fins, c.size));
        ASSERT_NE(object.pMesh, nullptr);
        EXPECT_EQ(object.pMesh->GetOptions(), DWORD(D3DXMESH_MANAGED | D3DXMESH_32BIT));
        EXPECT_EQ(object.pMesh->GetNumBytesPerVertex(), kMeshVertexSize);
        D3DVERTEXELEMENT9 decl[MAX_FVF_DECL_SIZE];
        ASSERT_EQ(object.pMesh->GetDeclaration(decl), D3D_OK);
        EXPECT_EQ(std::memcmp(decl, g_aMeshVertexDecl, sizeof g_aMeshVertexDecl), 0);

        const std::vector<MeshVertex> v = Vertices<MeshVertex>(object.pMesh);
        D3DXVECTOR3 sum(0, 0, 0);
        float largest = 0.0f;
        for (const MeshVertex& x : v) {
            sum += x.position;
            largest = std::max(largest, Length(x.position));
        }
        // Centred means the mean vertex position lies at the origin, within 1e-4 of the radius.
        const D3DXVECTOR3 centre = sum / float(v.size());
        EXPECT_NEAR(Length(centre), 0.0f, 1e-4f * c.radius);
        EXPECT_NEAR(largest, c.radius, 1e-4f * c.radius);

        size_t zeroFrames = 0;
        for (const MeshVertex& x : v) {
            ASSERT_NEAR(Length(x.normal), 1.0f, 1e-4f);
            // The tangent must have a component along normalize(normal x y) equal to that vector's
            // length, so its frame follows the world y axis. Zero tangents are counted separately
            // below.
            D3DXVECTOR3 expectT;
            const D3DXVECTOR3 y(0, 1, 0);
            D3DXVec3Cross(&expectT, &x.normal, &y);
            D3DXVec3Normalize(&expectT, &expectT);
            ASSERT_NEAR(Dot(x.tangent, expectT), Length(expectT), 1e-4f);
            // An exactly zero tangent means the vertex got no frame; its binormal must then be
            // zero as well.
            if (Length(x.tangent) == 0.0f) {
                ++zeroFrames;
                ASSERT_EQ(Length(x.binormal), 0.0f);
                continue;
            }
            ASSERT_NEAR(Dot(x.tangent, x.normal), 0.0f, 1e-4f);
            ASSERT_NEAR(Dot(x.binormal, x.normal), 0.0f, 1e-4f);
            ASSERT_NEAR(Dot(x.binormal, x.tangent), 0.0f, 1e-4f);
            ASSERT_NEAR(Length(x.binormal), 1.0f, 1e-4f);
        }
        // The sky box is a cube: its top and bottom faces have normals along y.
        if (std::string(c.name) == "skybox.x") {
            // A cube's top and bottom faces have normals along y, so at least one vertex gets a
            // zero frame.
            EXPECT_GT(zeroFrames, 0u);
        }
        // Normals follow the winding: out of the light sphere, into the sky box.
        const std::string name = c.name;
        // Only the light sphere and the sky box are checked for winding; object.x is skipped.
        if (name != "object.x") {
            for (const MeshVertex& x : v)
                ASSERT_TRUE(name == "sphere.x" ? Dot(x.normal, x.position) > 0
                                               : Dot(x.normal, x.position) < 0)
                    << x.position.x << " " << x.position.y << " " << x.position.z;
        }

        std::string expected =
            "loaded mesh...\ncomputed normals, tangents and binormals...\noptimized mesh...\n"
            "loaded mesh...\n";
        // Fin lines are added to the expected log only when fins were requested.
        if (c.fins) {
            ASSERT_NE(object.pFins, nullptr);
            const size_t edges = Edges(object.pMesh).size();
            // Two fin triangles per unique edge of the prepared mesh.
            EXPECT_EQ(object.pFins->GetNumFaces(), 2 * edges);
            // A closed triangle mesh has exactly 3F/2 edges; open borders only add more.
            EXPECT_GE(edges, object.pMesh->GetNumFaces() * 3 / 2); // a closed mesh at least
            expected += "faces: " + std::to_string(object.pMesh->GetNumFaces()) + "\n" +
                        std::to_string(2 * edges) + " fin triangles created\ncreated fur...\n";
        } else {
            EXPECT_EQ(object.pFins, nullptr);
        }
        EXPECT_EQ(Log(), expected);
        // Release reports success and clears pMesh.
        EXPECT_TRUE(object.Release());
        EXPECT_EQ(object.pMesh, nullptr);
    }
}

TEST_F(SceneMeshes, MissingEntryFailsTheLoad) {
    MeshObject object("no-such-mesh.x");
    EXPECT_FALSE(object.Load(device, false, 0.0f));
    EXPECT_EQ(object.pMesh, nullptr);
}

TEST_F(SceneMeshes, UnreadableMeshDataIsLoggedAndLeavesNoMesh) {
    const char garbage[] = "this is not a mesh";
    // Starts non-null, so the check below shows that PrepareMesh wrote null on failure.
    ID3DXMesh* mesh = reinterpret_cast<ID3DXMesh*>(1);
    const HRESULT hr = PrepareMesh(garbage, sizeof garbage, device, 0.0f, &mesh);
    EXPECT_TRUE(FAILED(hr));
    EXPECT_EQ(mesh, nullptr);
    // The failure line holds the HRESULT in hex and the byte count in decimal. sizeof counts the
    // terminating NUL, so 19 bytes here.
    char line[96];
    std::snprintf(line, sizeof line, "D3DXLoadMeshFromXInMemory error: %x (%d size)\n", unsigned(hr),
                  int(sizeof garbage));
    EXPECT_EQ(Log(), line);
}

// An off-centre flat quad at y = 5: centred and scaled to radius 1; every
// normal is along y, so tangent and binormal are zero.
TEST_F(SceneMeshes, OffCentreQuadIsCentredAndNormalsAlongYHaveNoTangents) {
    // Four corners at y = 5 spanning x and z from 10 to 30. Centring moves them to (+-10, 0,
    // +-10), at distance 10 * sqrt(2), and scaling brings that to 1. Computed normals of this flat
    // quad lie along y.
    const std::string x = "xof 0303txt 0032\n\nMesh Quad {\n 4;\n 10.0;5.0;10.0;,\n 30.0;5.0;10.0;,\n"
                          " 30.0;5.0;30.0;,\n 10.0;5.0;30.0;;\n 2;\n 3;0,2,1;,\n 3;0,3,2;;\n}\n";
    ID3DXMesh* mesh = nullptr;
    ASSERT_EQ(PrepareMesh(x.data(), DWORD(x.size()), device, 0.0f, &mesh), S_OK);
    const std::vector<MeshVertex> v = Vertices<MeshVertex>(mesh);
    ASSERT_EQ(v.size(), 4u);
    for (const MeshVertex& p : v) {
        EXPECT_NEAR(Length(p.position), 1.0f, 1e-5f);
        EXPECT_NEAR(p.position.y, 0.0f, 1e-6f);
        // Only the magnitude is checked, since the normal's sign follows the winding.
        EXPECT_NEAR(std::fabs(p.normal.y), 1.0f, 1e-6f);
        EXPECT_EQ(Length(p.tangent), 0.0f);
        EXPECT_EQ(Length(p.binormal), 0.0f);
    }
    mesh->Release();
}

TEST_F(SceneMeshes, FinsOfOneAndTwoTriangles) {
    // Vertex 2's normal (0.6, 0, -0.8) is still unit length but tilted, so its raised top position
    // differs from the other corners'.
    const std::vector<MeshVertex> quad = {V(0, 0, 0, 0, 0, -1), V(1, 0, 0, 0, 0, -1),
                                          V(1, 1, 0, 0.6f, 0, -0.8f), V(0, 1, 0, 0, 0, -1)};
    struct Case {
        std::vector<DWORD> indices;
        DWORD edges;
        DWORD weldedVertices; // a base and a top for each vertex in use
    };
    // One triangle has 3 edges and 3 vertices, giving 6 welded vertices. Two triangles have 5
    // edges and 4 vertices, giving 8.
    const Case cases[] = {{{0, 1, 2}, 3, 6}, {{0, 1, 2, 0, 2, 3}, 5, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.indices.size() / 3);
        std::filesystem::remove(dir.path() / "debug.log");
        ID3DXMesh* mesh = MakeMesh(quad, c.indices);
        ASSERT_NE(mesh, nullptr);
        ID3DXMesh* fins = nullptr;
        ASSERT_EQ(BuildFins(device, mesh, &fins), S_OK);
        ASSERT_NE(fins, nullptr);
        EXPECT_EQ(fins->GetNumFaces(), 2 * c.edges);
        EXPECT_EQ(fins->GetOptions(), DWORD(D3DXMESH_MANAGED | D3DXMESH_32BIT));
        EXPECT_EQ(fins->GetNumBytesPerVertex(), kFinVertexSize);
        EXPECT_EQ(Log(), "faces: " + std::to_string(c.indices.size() / 3) + "\n" +
                             std::to_string(2 * c.edges) + " fin triangles created\n");

        // Welded, every vertex is a source vertex at the base (v 0) or raised
        // 0.08 along its normal at the top (v 0.9), with its normal and uv.
        const std::vector<FinVertex> fv = Vertices<FinVertex>(fins);
        EXPECT_EQ(fv.size(), c.weldedVertices);
        for (const FinVertex& f : fv) {
            bool matched = false;
            for (const MeshVertex& s : quad) {
                // A vertex with nonzero finV is a top vertex, expected at the source position plus
                // 0.08 times its normal. For vertex 2 that is (1.048, 1, -0.064).
                const bool top = f.finV != 0.0f;
                const D3DXVECTOR3 expect = top ? s.position + s.normal * 0.08f : s.position;
                // Skips sources whose expected position doesn't match; the quad's positions are
                // all distinct, so at most one source matches.
                if (Length(f.position - expect) > 1e-6f) continue;
                matched = true;
                EXPECT_EQ(Length(f.normal - s.normal), 0.0f);
                EXPECT_EQ(f.u, s.u);
                EXPECT_EQ(f.v, s.v);
                EXPECT_FLOAT_EQ(f.finV, top ? 0.9f : 0.0f);
                // finU is either 0 or 0.9, the two ends of a fin across its edge.
                EXPECT_TRUE(f.finU == 0.0f || f.finU == 0.9f);
            }
            EXPECT_TRUE(matched) << f.position.x << " " << f.position.y << " " << f.position.z;
        }
        fins->Release();
        mesh->Release();
    }
}

TEST_F(SceneMeshes, FinsWithoutSourceMeshFail) {
    // Starts non-null, so the check shows that BuildFins without a source mesh fails and writes
    // null.
    ID3DXMesh* fins = reinterpret_cast<ID3DXMesh*>(1);
    EXPECT_TRUE(FAILED(BuildFins(device, nullptr, &fins)));
    EXPECT_EQ(fins, nullptr);
}
