// The built data.dat through the program's own readers: every entry comes
// out of the archive with the password setting, and every texture and mesh
// builds through the D3DX loaders' CPU side with the arguments the program
// passes (type, format, size and mip levels).

#include "archive.h"
#include "archive_password.h"
#include "d3dx9_mesh_core.h"
#include "d3dx9_tex_image.h"

#include <d3dx9core.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Returns the named entry's bytes as the program would get them, from GLIMMER_DATA_DAT with the
// archive password; a failed load comes back as an empty vector, so callers read empty as "not
// extracted". The buffer LoadFromArchive hands over is copied and then released with std::free, so
// the vector holds the only copy.
std::vector<uint8_t> Extract(const char* name) {
    BYTE* data = nullptr;
    DWORD size = 0;
    // A zero-size entry would also come back empty, so it cannot be told apart from a failed load.
    if (!LoadFromArchive(&data, &size, name, GLIMMER_DATA_DAT, ArchivePassword())) return {};
    std::vector<uint8_t> bytes(data, data + size);
    std::free(data);
    return bytes;
}

// Reads the reference copy of an entry from GLIMMER_ASSET_DIR/entries/<name>, the file the archive
// was built from.
std::vector<uint8_t> Generated(const std::string& name) {
    const std::string path = std::string(GLIMMER_ASSET_DIR) + "/entries/" + name;
    // Opening with ios::ate puts the position at the end, so tellg gives the file size without a
    // second pass.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    // A file that fails to open gives a zero-size vector, and the seek and read below then do
    // nothing, so a missing reference compares as empty.
    std::vector<uint8_t> bytes(in ? static_cast<size_t>(in.tellg()) : 0);
    // The position has to go back to the start after ios::ate, or the read would begin at the end
    // and fill nothing.
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

} // namespace

// entries.lst holds one path per line; only the part after the last '/' is the archive name. For
// example, "textures/wavy.tga" becomes "wavy.tga". A line without '/' gives npos, and npos + 1
// wraps to 0, so the whole line is used.
TEST(ArchiveEntries, EveryEntryExtractsAsGenerated) {
    std::ifstream list(std::string(GLIMMER_ASSET_DIR) + "/entries.lst");
    int count = 0;
    for (std::string path; std::getline(list, path); ++count) {
        const std::string name = path.substr(path.find_last_of('/') + 1);
        std::vector<uint8_t> bytes = Extract(name.c_str());
        // ASSERT leaves the test on the first entry that fails to extract, so count then never
        // reaches the check below.
        ASSERT_FALSE(bytes.empty()) << name;
        // Byte-for-byte equality with the generated file, so any change in how the archive stores
        // or decrypts an entry shows up here.
        EXPECT_EQ(bytes, Generated(name)) << name;
    }
    // A missing or empty list leaves count at 0 and fails here instead of passing with nothing
    // checked.
    EXPECT_EQ(count, 33);
    // An unknown name must take the failure path and come back empty.
    EXPECT_TRUE(Extract("missing.dds").empty());
}

// Each texture entry with the creation arguments the program uses for it.
TEST(ArchiveEntries, TexturesBuildInTheFormatTheProgramAsks) {
    // One texture entry with the arguments the program passes when it creates it; width and height
    // may be sentinels that resolveSize turns into real sizes.
    struct Case {
        const char* name;
        dds::Type type;
        uint32_t format;
        uint32_t width, height; // D3DX_DEFAULT, D3DX_DEFAULT_NONPOW2 or a size
        uint32_t levels;        // D3DX_DEFAULT or a count
    };
    const uint32_t kDef = D3DX_DEFAULT, kNonPow2 = D3DX_DEFAULT_NONPOW2;
    const Case cases[] = {
        {"AnisoStrand.tga", dds::Type::Texture2D, dds::kA8R8G8B8, kDef, kDef, kDef},
        {"wavy.tga", dds::Type::Texture2D, dds::kA8R8G8B8, kDef, kDef, kDef},
        {"carpaint.dds", dds::Type::Texture2D, dds::kA8R8G8B8, kDef, kDef, kDef},
        {"fleck_normal.dds", dds::Type::Texture2D, dds::kA8R8G8B8, kDef, kDef, kDef},
        {"SFX006_s.bmp", dds::Type::Texture2D, dds::kDXT1, kDef, kDef, kDef},
        {"TileColorRamp.tga", dds::Type::Texture2D, dds::kX8R8G8B8, kDef, 1, 1},
        {"pulse_train.tga", dds::Type::Texture2D, dds::kA8R8G8B8, kDef, kDef, kDef},
        {"lerp_0.dds", dds::Type::Texture2D, dds::kA8R8G8B8, kDef, kDef, kDef},
        {"lerp_1.dds", dds::Type::Texture2D, dds::kA8R8G8B8, kDef, kDef, kDef},
        {"lerp_2.dds", dds::Type::Texture2D, dds::kA8R8G8B8, kDef, kDef, kDef},
        {"lerp_3.dds", dds::Type::Texture2D, dds::kA8R8G8B8, kDef, kDef, kDef},
        {"horizonmap0.dds", dds::Type::Texture2D, dds::kA8R8G8B8, kDef, kDef, kDef},
        {"horizonmap1.dds", dds::Type::Texture2D, dds::kA8R8G8B8, kDef, kDef, kDef},
        {"horizonmap2.dds", dds::Type::Texture2D, dds::kA8R8G8B8, kDef, kDef, kDef},
        {"horizonmap3.dds", dds::Type::Texture2D, dds::kA8R8G8B8, kDef, kDef, kDef},
        {"fins.dds", dds::Type::Texture2D, dds::kDXT3, kDef, kDef, kDef},
        {"fur.dds", dds::Type::Texture2D, dds::kA8R8G8B8, kDef, kDef, kDef},
        {"hatch_lerp1.dds", dds::Type::Texture2D, dds::kA8R8G8B8, kDef, kDef, 1},
        {"hatch_lerp2.dds", dds::Type::Texture2D, dds::kA8R8G8B8, kDef, kDef, 1},
        {"hatch_0-2.dds", dds::Type::Texture2D, dds::kA8R8G8B8, kDef, kDef, kDef},
        {"hatch_3-5.dds", dds::Type::Texture2D, dds::kA8R8G8B8, kDef, kDef, kDef},
        {"jitter.dds", dds::Type::Volume, dds::kA8R8G8B8, kNonPow2, kNonPow2, 1},
        {"sfx006_b.bmp", dds::Type::Texture2D, dds::kA8R8G8B8, kDef, kDef, 1},
        {"SFX006_c.bmp", dds::Type::Texture2D, dds::kDXT1, kDef, kDef, kDef},
        {"noise.dds", dds::Type::Volume, dds::kL16, kDef, kDef, kDef},
        {"_hdr_cube_512_512.dds", dds::Type::Cube, dds::kA16B16G16R16F, kDef, kDef, kDef},
        {"_hdr_cube_256_256.dds", dds::Type::Cube, dds::kA16B16G16R16F, kDef, kDef, kDef},
        {"_low_cube_512_512.dds", dds::Type::Cube, dds::kA8R8G8B8, kDef, kDef, kDef},
        {"_low_cube_256_256.dds", dds::Type::Cube, dds::kA8R8G8B8, kDef, kDef, kDef},
    };
    // SCOPED_TRACE tags every failure inside the loop with the entry's name.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = Extract(c.name);
        ASSERT_FALSE(bytes.empty());
        dds::Image source;
        uint32_t fileFormat = 0;
        std::string error;
        // Decodes the raw file into a dds::Image and reports the file's own pixel format; the
        // error text is printed if decoding fails.
        ASSERT_TRUE(d3dxtex::decodeFile(bytes.data(), bytes.size(), &source, &fileFormat, &error)) << error;
        ASSERT_EQ(source.type, c.type) << "the program builds this entry as another resource kind";
        d3dxtex::BuildRequest request;
        request.type = c.type;
        request.format = c.format;
        // resolveSize turns a sentinel or an explicit size into a concrete size, taking the
        // source's dimension where the sentinel asks for it.
        request.width = d3dxtex::resolveSize(c.width, source.width);
        request.height = d3dxtex::resolveSize(c.height, source.height);
        // A volume's depth is resolved with the width argument, because Case has no depth field;
        // 2D and cube textures always get depth 1.
        request.depth = c.type == dds::Type::Volume ? d3dxtex::resolveSize(c.width, source.depth) : 1;
        // resolveLevels chooses the level count from the requested value, the file's own count and
        // the full-chain length for the resolved size.
        request.levels = d3dxtex::resolveLevels(
            c.levels, source.levels, dds::fullChainLevels(request.width, request.height, request.depth));
        // Sizes are powers of two already, so nothing is rescaled on loading.
        EXPECT_EQ(request.width, source.width);
        // Only TileColorRamp.tga asks for height 1, so only there is the expected height 1 and not
        // the file's height.
        EXPECT_EQ(request.height, c.height == 1 ? 1u : source.height);
        dds::Image built;
        // Builds the texture from the decoded source the way the program's creation call would,
        // then checks that the format and level count are the ones asked for.
        ASSERT_TRUE(d3dxtex::buildTexture(source, request, &built, &error)) << error;
        EXPECT_EQ(built.format, c.format);
        EXPECT_EQ(built.levels, request.levels);
    }
}

// The program recomputes normals from the faces' winding (D3DXComputeNormals);
// they must come out as the file's own normals: outward for the object and the
// light sphere, towards the centre for the sky box.
TEST(ArchiveEntries, MeshNormalsFromWindingAgreeWithTheFile) {
    // The three meshes the program draws with normals recomputed from winding.
    for (const char* name : {"object.x", "sphere.x", "skybox.x"}) {
        SCOPED_TRACE(name);
        std::vector<uint8_t> bytes = Extract(name);
        d3dxmesh::MeshData mesh;
        std::string error;
        ASSERT_TRUE(d3dxmesh::importX(bytes.data(), bytes.size(), &mesh, &error)) << error;
        // The normal element's offset locates the normal inside each vertex; a mesh without
        // normals fails here.
        const d3dxmesh::Element* normal = mesh.find(d3dxmesh::kUsageNormal);
        ASSERT_NE(normal, nullptr);
        std::vector<float> fileNormals;
        for (uint32_t i = 0; i < mesh.numVertices(); ++i) {
            // Vertices are raw bytes: vertex i's normal starts at i * stride + offset and is read
            // as three floats.
            const float* n = reinterpret_cast<const float*>(&mesh.vertices[i * mesh.stride + normal->offset]);
            fileNormals.insert(fileNormals.end(), n, n + 3);
        }
        // With epsilon 0, the adjacency links only faces that share vertex indices exactly.
        // computeNormals then overwrites the normals in place, which is why the file's normals
        // were copied out first.
        std::vector<uint32_t> adjacency = d3dxmesh::generateAdjacency(mesh, 0.0f);
        ASSERT_TRUE(d3dxmesh::computeNormals(mesh, adjacency.data()));
        uint32_t opposed = 0;
        for (uint32_t i = 0; i < mesh.numVertices(); ++i) {
            const float* n = reinterpret_cast<const float*>(&mesh.vertices[i * mesh.stride + normal->offset]);
            float dot =
                n[0] * fileNormals[i * 3] + n[1] * fileNormals[i * 3 + 1] + n[2] * fileNormals[i * 3 + 2];
            // If both normals have unit length, a dot product below 0.5 means they are more than
            // 60 degrees apart, and the vertex counts as disagreeing.
            if (dot < 0.5f) ++opposed;
        }
        // The sky box's corners average three faces; everything else agrees closely.
        EXPECT_EQ(opposed, 0u);
    }
}
