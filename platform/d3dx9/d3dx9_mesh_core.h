// CPU side of the D3DX meshes: vertex data described by a vertex declaration,
// 32-bit triangle indices and one attribute (subset id) per face, and the
// processing the program asks for (import of .x files, cloning to another
// declaration, bounding sphere, adjacency, normals, welding, optimisation).
// The ID3DXMesh object keeps one MeshData as its contents.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace d3dxmesh {

// One vertex element, laid out as D3DVERTEXELEMENT9.
struct Element {
    uint16_t stream;
    uint16_t offset;
    uint8_t type;
    uint8_t method;
    uint8_t usage;
    uint8_t usageIndex;
};

// D3DDECLTYPE and D3DDECLUSAGE values used here.
enum : uint8_t {
    kFloat1 = 0,
    kFloat2 = 1,
    kFloat3 = 2,
    kFloat4 = 3,
    kColor = 4,
    kUbyte4 = 5,
    kShort2 = 6,
    kShort4 = 7,
    kUbyte4N = 8,
    kFloat16x2 = 15,
    kFloat16x4 = 16,
    kUnused = 17,
};
enum : uint8_t {
    kUsagePosition = 0,
    kUsageNormal = 3,
    kUsageTexcoord = 5,
    kUsageTangent = 6,
    kUsageBinormal = 7,
    kUsageColor = 10,
};

constexpr uint32_t kNoNeighbour = 0xFFFFFFFFu;

// Bytes of a declaration type; 0 for types the mesh code does not know.
uint32_t typeSize(uint8_t type);
// Elements up to (not including) the end marker; false if it has none within
// `max` entries or an element of stream 0 has an unknown type.
bool readDeclaration(const Element* decl, std::vector<Element>* out, size_t max = 65);
// Vertex size in bytes: the end of the furthest stream-0 element.
uint32_t declarationStride(const std::vector<Element>& decl);

struct AttributeRange {
    uint32_t attribId, faceStart, faceCount, vertexStart, vertexCount;
};

struct MeshData {
    std::vector<Element> decl;
    uint32_t stride = 0;
    std::vector<uint8_t> vertices;
    std::vector<uint32_t> indices;    // 3 per face
    std::vector<uint32_t> attributes; // 1 per face
    std::vector<AttributeRange> table;

    uint32_t numVertices() const { return stride ? uint32_t(vertices.size() / stride) : 0; }
    uint32_t numFaces() const { return uint32_t(indices.size() / 3); }
    const Element* find(uint8_t usage, uint8_t usageIndex = 0) const;
    // Position of vertex i (0 when the declaration has none).
    void position(uint32_t i, float out[3]) const;
};

// Reads a text or binary .x file through assimp with only left-handed
// conversion and vertex joining. All meshes of the frame hierarchy become one
// mesh (transformed by their frames); polygons become triangle fans; each
// face's attribute is its material index. The declaration holds a position and,
// when the file has them, a normal and one texture coordinate pair.
struct MaterialInfo {
    float diffuse[4] = {1, 1, 1, 1};
    float specular[3] = {0, 0, 0};
    float emissive[3] = {0, 0, 0};
    float power = 0;
    std::string texture; // file name, empty when none
};
bool importX(const void* data, size_t size, MeshData* out, std::string* error,
             std::vector<MaterialInfo>* materials = nullptr);

// The same vertices in another declaration: elements present in both (same
// usage and usage index) are converted, others are zero.
bool cloneTo(const MeshData& in, const std::vector<Element>& decl, MeshData* out);

// Centre = average of the positions, radius = largest distance from it.
void boundingSphere(const uint8_t* positions, uint32_t count, uint32_t stride, float centre[3],
                    float* radius);

// Three neighbours per face (across edges v0-v1, v1-v2, v2-v0) or kNoNeighbour.
// Vertices whose positions differ by at most epsilon in every coordinate count
// as one point.
std::vector<uint32_t> generateAdjacency(const MeshData& mesh, float epsilon);

// Replaces the normals with angle-weighted averages of the face normals of the
// faces around each point; with adjacency, vertices that the adjacency joins
// (same point on both sides of a shared edge) share one normal.
bool computeNormals(MeshData& mesh, const uint32_t* adjacency);

// Merges all vertices at the same position into the first of them, drops the
// vertices no longer used (unless keepVertices), and returns the new adjacency
// and remaps (new face -> old face, new vertex -> old vertex).
void weldAll(MeshData& mesh, bool keepVertices, std::vector<uint32_t>* adjacencyOut,
             std::vector<uint32_t>* faceRemap, std::vector<uint32_t>* vertexRemap);

// Reorders faces (sorted by attribute, then for the post-transform vertex cache
// within each subset) and vertices (first use order, unused ones last), and
// rebuilds the attribute table. The adjacency, if given, is remapped in place.
// With compact, the unused vertices are dropped instead.
void optimize(MeshData& mesh, bool attributeSort, bool vertexCache, uint32_t* adjacency,
              std::vector<uint32_t>* faceRemap, std::vector<uint32_t>* vertexRemap, bool compact = false);

// Attribute table of the current face order: one range per run of equal
// attributes.
std::vector<AttributeRange> attributeRuns(const MeshData& mesh);

} // namespace d3dxmesh
