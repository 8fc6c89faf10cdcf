// Mesh processing on CPU data: cloning, bounding sphere, adjacency, normals,
// welding and optimisation.
#include "d3dx9_mesh_core.h"

#include <d3dx9math.h>

#include <meshoptimizer.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numeric>
#include <unordered_map>

namespace d3dxmesh {

// A size of 0 marks an unsupported type. readDeclaration and declarationStride both rely on this.
uint32_t typeSize(uint8_t type) {
    switch (type) {
    case kFloat1:
    case kColor:
    case kUbyte4:
    case kShort2:
    case kUbyte4N:
    case kFloat16x2:
        return 4;
    case kFloat2:
    case kShort4:
    case kFloat16x4:
        return 8;
    case kFloat3:
        return 12;
    case kFloat4:
        return 16;
    default:
        return 0;
    }
}

// Elements are copied up to, but not including, the first one whose stream is 0xFF. The call fails
// if no terminator appears within max entries, or if a stream-0 element has an unsupported type.
// Elements in other streams are copied without any type check.
bool readDeclaration(const Element* decl, std::vector<Element>* out, size_t max) {
    out->clear();
    if (!decl) return false;
    for (size_t i = 0; i < max; ++i) {
        if (decl[i].stream == 0xFF) return true;
        if (decl[i].stream == 0 && typeSize(decl[i].type) == 0) return false;
        out->push_back(decl[i]);
    }
    return false;
}

// The stride is the furthest end of any stream-0 element, not the sum of their sizes. For example,
// a float3 at offset 0 and a float3 at offset 12 give max(12, 24) = 24.
uint32_t declarationStride(const std::vector<Element>& decl) {
    uint32_t stride = 0;
    for (const Element& e : decl)
        if (e.stream == 0) stride = std::max(stride, uint32_t(e.offset) + typeSize(e.type));
    return stride;
}

const Element* MeshData::find(uint8_t usage, uint8_t usageIndex) const {
    for (const Element& e : decl)
        if (e.stream == 0 && e.usage == usage && e.usageIndex == usageIndex) return &e;
    return nullptr;
}

void MeshData::position(uint32_t i, float out[3]) const {
    out[0] = out[1] = out[2] = 0.0f;
    const Element* e = find(kUsagePosition);
    // Only a position of at least twelve bytes whose type is not above kFloat4 is read; otherwise
    // the output stays at the origin. Just three floats are copied, so the fourth component of a
    // kFloat4 is dropped.
    if (!e || typeSize(e->type) < 12 || e->type > kFloat4) return;
    std::memcpy(out, &vertices[size_t(i) * stride + e->offset], 12);
}

namespace {

// Reads an element as four floats (missing components 0, w 1).
void readElement(const uint8_t* p, uint8_t type, float v[4]) {
    v[0] = v[1] = v[2] = 0.0f;
    v[3] = 1.0f;
    switch (type) {
    case kFloat1:
    case kFloat2:
    case kFloat3:
    case kFloat4:
        std::memcpy(v, p, typeSize(type));
        break;
    case kColor: // stored as B, G, R, A bytes
        // For example, a stored byte of 255 reads as 1.0, and the swizzle returns components in R,
        // G, B, A order.
        v[0] = p[2] / 255.0f, v[1] = p[1] / 255.0f, v[2] = p[0] / 255.0f, v[3] = p[3] / 255.0f;
        break;
    case kUbyte4:
        for (int i = 0; i < 4; ++i)
            v[i] = p[i];
        break;
    case kUbyte4N:
        for (int i = 0; i < 4; ++i)
            v[i] = p[i] / 255.0f;
        break;
    case kShort2:
    case kShort4:
        for (int i = 0; i < (type == kShort2 ? 2 : 4); ++i) {
            int16_t s;
            std::memcpy(&s, p + 2 * i, 2);
            v[i] = s;
        }
        break;
    case kFloat16x2:
    case kFloat16x4: {
        D3DXFLOAT16 h[4];
        const UINT n = type == kFloat16x2 ? 2 : 4;
        std::memcpy(h, p, 2 * n);
        D3DXFloat16To32Array(v, h, n);
        break;
    }
    default:
        break;
    }
}

void writeElement(uint8_t* p, uint8_t type, const float v[4]) {
    // unorm clamps to [0, 1], scales and rounds. For example, 0.5 gives lround(127.5) = 128.
    auto unorm = [](float f) { return uint8_t(std::lround(std::clamp(f, 0.0f, 1.0f) * 255.0f)); };
    switch (type) {
    case kFloat1:
    case kFloat2:
    case kFloat3:
    case kFloat4:
        std::memcpy(p, v, typeSize(type));
        break;
    case kColor:
        p[0] = unorm(v[2]), p[1] = unorm(v[1]), p[2] = unorm(v[0]), p[3] = unorm(v[3]);
        break;
    case kUbyte4:
        for (int i = 0; i < 4; ++i)
            p[i] = uint8_t(std::clamp(v[i], 0.0f, 255.0f));
        break;
    case kUbyte4N:
        for (int i = 0; i < 4; ++i)
            p[i] = unorm(v[i]);
        break;
    case kShort2:
    case kShort4:
        for (int i = 0; i < (type == kShort2 ? 2 : 4); ++i) {
            const int16_t s = int16_t(std::clamp(v[i], -32768.0f, 32767.0f));
            std::memcpy(p + 2 * i, &s, 2);
        }
        break;
    case kFloat16x2:
    case kFloat16x4: {
        D3DXFLOAT16 h[4];
        const UINT n = type == kFloat16x2 ? 2 : 4;
        D3DXFloat32To16Array(h, v, n);
        std::memcpy(p, h, 2 * n);
        break;
    }
    default:
        break;
    }
}

// Union-find over vertex indices.
struct Reps {
    // Each entry points toward its set's root, and a root points to itself.
    std::vector<uint32_t> parent;
    explicit Reps(uint32_t n) : parent(n) { std::iota(parent.begin(), parent.end(), 0u); }
    uint32_t find(uint32_t v) {
        while (parent[v] != v)
            v = parent[v] = parent[parent[v]];
        return v;
    }
    // The lower index becomes the representative.
    void join(uint32_t a, uint32_t b) {
        a = find(a), b = find(b);
        // Because the smaller root always wins, a set's representative is its lowest vertex index.
        // weldAll depends on this to keep the first vertex of each group.
        if (a != b) parent[std::max(a, b)] = std::min(a, b);
    }
};

// Joins vertices at the same position (within epsilon per coordinate).
Reps positionReps(const MeshData& mesh, float epsilon) {
    // Vertices are sorted by x, and each one is compared only against those whose x lies within
    // epsilon above it. A pair within epsilon on all three axes is joined. Joins chain, so A near
    // B and B near C puts A and C in one set even when they are farther apart. Epsilon 0 joins
    // only exactly equal positions.
    const uint32_t n = mesh.numVertices();
    Reps reps(n);
    std::vector<std::array<float, 3>> pos(n);
    for (uint32_t i = 0; i < n; ++i)
        mesh.position(i, pos[i].data());
    std::vector<uint32_t> order(n);
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        // Equal x values are ordered by index, which keeps the sort deterministic.
        return pos[a][0] < pos[b][0] || (pos[a][0] == pos[b][0] && a < b);
    });
    for (size_t i = 0; i < n; ++i) {
        const auto& p = pos[order[i]];
        // The scan stops at the first x gap larger than epsilon; since the order is sorted, no
        // later vertex can match.
        for (size_t j = i + 1; j < n && pos[order[j]][0] - p[0] <= epsilon; ++j) {
            const auto& q = pos[order[j]];
            if (std::fabs(q[1] - p[1]) <= epsilon && std::fabs(q[2] - p[2]) <= epsilon)
                reps.join(order[i], order[j]);
        }
    }
    return reps;
}

void sub(const float a[3], const float b[3], float out[3]) {
    out[0] = a[0] - b[0], out[1] = a[1] - b[1], out[2] = a[2] - b[2];
}

} // namespace

// Each stream-0 target element takes data from the source element with the same usage and usage
// index, converted through four floats. Targets with no source stay zero, and source elements
// absent from decl are dropped. On a zero stride the call returns false and leaves out untouched.
bool cloneTo(const MeshData& in, const std::vector<Element>& decl, MeshData* out) {
    MeshData m;
    m.decl = decl;
    m.stride = declarationStride(decl);
    if (m.stride == 0) return false;
    const uint32_t n = in.numVertices();
    m.vertices.assign(size_t(n) * m.stride, 0);
    for (const Element& e : decl) {
        if (e.stream != 0) continue;
        const Element* src = in.find(e.usage, e.usageIndex);
        if (!src) continue;
        for (uint32_t i = 0; i < n; ++i) {
            float v[4];
            readElement(&in.vertices[size_t(i) * in.stride + src->offset], src->type, v);
            writeElement(&m.vertices[size_t(i) * m.stride + e.offset], e.type, v);
        }
    }
    // Faces, attributes and the attribute table are copied unchanged, since only the vertex layout
    // differs.
    m.indices = in.indices;
    m.attributes = in.attributes;
    m.table = in.table;
    *out = std::move(m);
    return true;
}

void boundingSphere(const uint8_t* positions, uint32_t count, uint32_t stride, float centre[3],
                    float* radius) {
    // The centre is the mean of the positions, summed in double, and the radius is the largest
    // distance from it. This is not necessarily the smallest enclosing sphere. For example,
    // (0,0,0) and (2,0,0) give centre (1,0,0) and radius 1.
    double sum[3] = {0, 0, 0};
    for (uint32_t i = 0; i < count; ++i) {
        float p[3];
        std::memcpy(p, positions + size_t(i) * stride, 12);
        for (int k = 0; k < 3; ++k)
            sum[k] += p[k];
    }
    for (int k = 0; k < 3; ++k)
        centre[k] = count ? float(sum[k] / count) : 0.0f;
    float r2 = 0.0f;
    for (uint32_t i = 0; i < count; ++i) {
        float p[3], d[3];
        std::memcpy(p, positions + size_t(i) * stride, 12);
        sub(p, centre, d);
        r2 = std::max(r2, d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    }
    *radius = std::sqrt(r2);
}

std::vector<uint32_t> generateAdjacency(const MeshData& mesh, float epsilon) {
    const uint32_t faces = mesh.numFaces();
    // Entry 3f+k holds the face across the edge from corner k to corner k+1 of face f, or
    // kNoNeighbour.
    std::vector<uint32_t> adj(size_t(faces) * 3, kNoNeighbour);
    Reps reps = positionReps(mesh, epsilon);
    // Directed edges by (point a, point b); an edge pairs with an unpaired edge
    // running the other way (consistent winding), else with one running the
    // same way.
    std::unordered_map<uint64_t, std::vector<uint32_t>> edges; // key -> face*3+k
    auto key = [](uint32_t a, uint32_t b) { return uint64_t(a) << 32 | b; };
    // Corners are compared by position representative, so vertices split only by normals or
    // texture coordinates still connect faces.
    auto point = [&](uint32_t f, uint32_t k) { return reps.find(mesh.indices[3 * f + k]); };
    for (uint32_t f = 0; f < faces; ++f)
        for (uint32_t k = 0; k < 3; ++k) {
            const uint32_t a = point(f, k), b = point(f, (k + 1) % 3);
            // An edge whose two ends are the same point is never recorded, so it never gets a
            // neighbour.
            if (a != b) edges[key(a, b)].push_back(3 * f + k);
        }
    // The first edge of a different face that is still unpaired is taken, and the link is written
    // on both sides. Each slot is used once, so at most two faces share any edge.
    auto pairWith = [&](uint32_t slot, uint64_t otherKey) {
        auto it = edges.find(otherKey);
        if (it == edges.end()) return false;
        for (uint32_t other : it->second)
            if (other / 3 != slot / 3 && adj[other] == kNoNeighbour) {
                adj[slot] = other / 3;
                adj[other] = slot / 3;
                return true;
            }
        return false;
    };
    // The whole opposite-direction pass finishes before the same-direction pass starts. An edge
    // therefore falls back to a same-way match only when no opposite edge anywhere is free.
    for (int sameWay = 0; sameWay < 2; ++sameWay)
        for (uint32_t f = 0; f < faces; ++f)
            for (uint32_t k = 0; k < 3; ++k) {
                const uint32_t slot = 3 * f + k;
                if (adj[slot] != kNoNeighbour) continue;
                const uint32_t a = point(f, k), b = point(f, (k + 1) % 3);
                if (a != b) pairWith(slot, sameWay ? key(a, b) : key(b, a));
            }
    return adj;
}

bool computeNormals(MeshData& mesh, const uint32_t* adjacency) {
    const Element* ne = mesh.find(kUsageNormal);
    const Element* pe = mesh.find(kUsagePosition);
    // Normals must be kFloat3, and a position element must exist.
    if (!ne || ne->type != kFloat3 || !pe) return false;
    const uint32_t n = mesh.numVertices(), faces = mesh.numFaces();
    // Any index past the vertex count fails the call before anything is written.
    for (uint32_t idx : mesh.indices)
        if (idx >= n) return false;
    Reps reps(n);
    // Without adjacency, every vertex stays its own set and gets its own normal, even where
    // positions coincide. With adjacency, normals are smoothed only across the edges it lists.
    if (adjacency) {
        // Across every shared edge, the two faces' vertices at each end are one point.
        for (uint32_t f = 0; f < faces; ++f)
            for (uint32_t k = 0; k < 3; ++k) {
                const uint32_t g = adjacency[3 * f + k];
                // Neighbour indices outside the face range are ignored.
                if (g == kNoNeighbour || g >= faces) continue;
                const uint32_t a = mesh.indices[3 * f + k], b = mesh.indices[3 * f + (k + 1) % 3];
                for (uint32_t j = 0; j < 3; ++j) {
                    // This finds the edge of g that points back at f.
                    if (adjacency[3 * g + j] != f) continue;
                    const uint32_t c = mesh.indices[3 * g + j], d = mesh.indices[3 * g + (j + 1) % 3];
                    float pa[3], pc[3];
                    mesh.position(a, pa);
                    mesh.position(c, pc);
                    // Opposite winding: a meets d and b meets c; same winding: a meets c.
                    if (std::memcmp(pa, pc, 12) == 0)
                        reps.join(a, c), reps.join(b, d);
                    else
                        reps.join(a, d), reps.join(b, c);
                    break;
                }
            }
    }
    std::vector<double> acc(size_t(n) * 3, 0.0);
    for (uint32_t f = 0; f < faces; ++f) {
        const uint32_t* v = &mesh.indices[3 * f];
        float p[3][3];
        for (int k = 0; k < 3; ++k)
            mesh.position(v[k], p[k]);
        float e1[3], e2[3];
        sub(p[1], p[0], e1);
        sub(p[2], p[0], e2);
        D3DXVECTOR3 fn;
        const D3DXVECTOR3 a(e1), b(e2);
        D3DXVec3Cross(&fn, &a, &b);
        // Zero-area faces add nothing to any vertex.
        if (D3DXVec3LengthSq(&fn) == 0.0f) continue; // degenerate face
        D3DXVec3Normalize(&fn, &fn);
        // Each corner adds the unit face normal scaled by that corner's angle in radians. A
        // right-angled corner adds the normal times about 1.571.
        for (int k = 0; k < 3; ++k) {
            float u[3], w[3];
            sub(p[(k + 1) % 3], p[k], u);
            sub(p[(k + 2) % 3], p[k], w);
            const double lu = std::sqrt(double(u[0]) * u[0] + double(u[1]) * u[1] + double(u[2]) * u[2]);
            const double lw = std::sqrt(double(w[0]) * w[0] + double(w[1]) * w[1] + double(w[2]) * w[2]);
            if (lu == 0 || lw == 0) continue;
            const double c = (double(u[0]) * w[0] + double(u[1]) * w[1] + double(u[2]) * w[2]) / (lu * lw);
            const double angle = std::acos(std::clamp(c, -1.0, 1.0));
            const uint32_t r = reps.find(v[k]);
            acc[3 * r] += fn.x * angle, acc[3 * r + 1] += fn.y * angle, acc[3 * r + 2] += fn.z * angle;
        }
    }
    // Every vertex in a set receives the same normalised sum, stored in its own slot.
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t r = reps.find(i);
        D3DXVECTOR3 nrm{float(acc[3 * r]), float(acc[3 * r + 1]), float(acc[3 * r + 2])};
        D3DXVec3Normalize(&nrm, &nrm);
        std::memcpy(&mesh.vertices[size_t(i) * mesh.stride + ne->offset], &nrm.x, 12);
    }
    return true;
}

void weldAll(MeshData& mesh, bool keepVertices, std::vector<uint32_t>* adjacencyOut,
             std::vector<uint32_t>* faceRemap, std::vector<uint32_t>* vertexRemap) {
    const uint32_t n = mesh.numVertices();
    // Only exact position matches are merged, whatever the other attributes hold, so vertices
    // differing only in normal or texture coordinates are welded too.
    Reps reps = positionReps(mesh, 0.0f);
    // In this mode only the indices are redirected to each group's representative. The vertex
    // buffer and its count stay as they were, and both remaps are identity.
    if (keepVertices) {
        for (uint32_t& idx : mesh.indices)
            idx = reps.find(idx);
        // The table is rebuilt only if one existed, because the faces' vertex ranges may have
        // shrunk.
        if (!mesh.table.empty()) mesh.table = attributeRuns(mesh);
        if (adjacencyOut) *adjacencyOut = generateAdjacency(mesh, 0.0f);
        if (faceRemap) {
            faceRemap->resize(mesh.numFaces());
            std::iota(faceRemap->begin(), faceRemap->end(), 0u);
        }
        if (vertexRemap) {
            vertexRemap->resize(n);
            std::iota(vertexRemap->begin(), vertexRemap->end(), 0u);
        }
        return;
    }
    // Surviving vertices keep their order; each takes the data of the first
    // vertex at its position.
    std::vector<uint32_t> newIndex(n, kNoNeighbour), oldOf;
    for (uint32_t i = 0; i < n; ++i)
        if (reps.find(i) == i) {
            newIndex[i] = uint32_t(oldOf.size());
            oldOf.push_back(i);
        }
    for (uint32_t& idx : mesh.indices)
        idx = newIndex[reps.find(idx)];
    std::vector<uint8_t> verts(oldOf.size() * mesh.stride);
    for (size_t i = 0; i < oldOf.size(); ++i)
        std::memcpy(&verts[i * mesh.stride], &mesh.vertices[size_t(oldOf[i]) * mesh.stride], mesh.stride);
    mesh.vertices = std::move(verts);
    if (!mesh.table.empty()) mesh.table = attributeRuns(mesh);
    if (adjacencyOut) *adjacencyOut = generateAdjacency(mesh, 0.0f);
    // Welding never reorders faces, so the face remap is the identity.
    if (faceRemap) {
        faceRemap->resize(mesh.numFaces());
        std::iota(faceRemap->begin(), faceRemap->end(), 0u);
    }
    // The vertex remap gives, for each new vertex, the old vertex it was copied from.
    if (vertexRemap) *vertexRemap = oldOf;
}

// One range is made per maximal run of consecutive faces with the same attribute, so an attribute
// that appears in two separate runs gets two entries. Each range is {attribute, first face, face
// count, lowest index, index span}. For example, attributes {0, 0, 1} give two ranges: faces 0 to
// 1 and face 2.
std::vector<AttributeRange> attributeRuns(const MeshData& mesh) {
    std::vector<AttributeRange> table;
    const uint32_t faces = mesh.numFaces();
    for (uint32_t f = 0; f < faces;) {
        uint32_t end = f + 1;
        while (end < faces && mesh.attributes[end] == mesh.attributes[f])
            ++end;
        uint32_t lo = UINT32_MAX, hi = 0;
        for (uint32_t i = 3 * f; i < 3 * end; ++i)
            lo = std::min(lo, mesh.indices[i]), hi = std::max(hi, mesh.indices[i]);
        table.push_back({mesh.attributes[f], f, end - f, lo, hi - lo + 1});
        f = end;
    }
    return table;
}

void optimize(MeshData& mesh, bool attributeSort, bool vertexCache, uint32_t* adjacency,
              std::vector<uint32_t>* faceRemap, std::vector<uint32_t>* vertexRemap, bool compact) {
    // order[f] is the old face now at position f. Every stage below updates it so that faceRemap
    // and adjacency can be derived at the end.
    const uint32_t faces = mesh.numFaces(), n = mesh.numVertices();
    std::vector<uint32_t> order(faces);
    std::iota(order.begin(), order.end(), 0u);
    // The sort is stable, so faces keep their relative order within each attribute.
    if (attributeSort)
        std::stable_sort(order.begin(), order.end(),
                         [&](uint32_t a, uint32_t b) { return mesh.attributes[a] < mesh.attributes[b]; });
    std::vector<uint32_t> idx(mesh.indices.size()), attr(faces);
    for (uint32_t f = 0; f < faces; ++f) {
        std::copy_n(&mesh.indices[3 * order[f]], 3, &idx[3 * f]);
        attr[f] = mesh.attributes[order[f]];
    }
    if (vertexCache) {
        // Within each subset; track where each face went by tagging triangles.
        std::vector<uint32_t> newOrder(faces);
        for (uint32_t f = 0; f < faces;) {
            uint32_t end = f + 1;
            while (end < faces && attr[end] == attr[f])
                ++end;
            const size_t count = size_t(end - f) * 3;
            std::vector<uint32_t> opt(count);
            // Faces are reordered per attribute run, so subsets stay contiguous. n is passed as
            // the vertex count, so every index must be below n.
            meshopt_optimizeVertexCache(opt.data(), &idx[3 * f], count, n);
            // meshoptimizer keeps each triangle's corner order; find which input
            // triangle each output one is (triangles may repeat, so match in order).
            std::unordered_map<uint64_t, std::vector<uint32_t>> byTri;
            // The hash only chooses a bucket. std::equal below confirms the exact triangle, so
            // colliding keys just lengthen a list.
            auto triKey = [](const uint32_t* t) {
                return (uint64_t(t[0]) * 0x9E3779B97F4A7C15ull) ^ (uint64_t(t[1]) << 21) ^
                       (uint64_t(t[2]) << 42) ^ t[2];
            };
            // Pushing from the end leaves the earliest input triangle at the back of each list.
            // Scanning from the back then takes duplicate triangles in their input order.
            for (uint32_t i = end; i-- > f;)
                byTri[triKey(&idx[3 * i])].push_back(i);
            for (uint32_t i = 0; i < end - f; ++i) {
                auto& list = byTri[triKey(&opt[3 * i])];
                // If no input triangle matches, the face keeps its own position.
                uint32_t src = f + i;
                for (size_t j = list.size(); j-- > 0;)
                    if (std::equal(&opt[3 * i], &opt[3 * i] + 3, &idx[3 * list[j]])) {
                        src = list[j];
                        list.erase(list.begin() + j);
                        break;
                    }
                newOrder[f + i] = src;
            }
            f = end;
        }
        std::vector<uint32_t> idx2(idx.size()), order2(faces);
        for (uint32_t f = 0; f < faces; ++f) {
            std::copy_n(&idx[3 * newOrder[f]], 3, &idx2[3 * f]);
            // The cache order is composed with the attribute order, so order still maps to the
            // original faces.
            order2[f] = order[newOrder[f]];
        }
        idx = std::move(idx2);
        order = std::move(order2);
    }
    // Vertices in order of first use; unused ones keep their relative order at the end.
    std::vector<uint32_t> remap(n, kNoNeighbour), oldOf;
    oldOf.reserve(n);
    for (uint32_t v : idx)
        if (v < n && remap[v] == kNoNeighbour) remap[v] = uint32_t(oldOf.size()), oldOf.push_back(v);
    // In compact mode, unused vertices are dropped. Otherwise they are appended after the used
    // ones in their old order. For example, with n = 4 and indices using 2 then 0, oldOf is {2, 0,
    // 1, 3}.
    if (!compact)
        for (uint32_t v = 0; v < n; ++v)
            if (remap[v] == kNoNeighbour) remap[v] = uint32_t(oldOf.size()), oldOf.push_back(v);
    std::vector<uint8_t> verts(oldOf.size() * mesh.stride);
    for (uint32_t i = 0; i < oldOf.size(); ++i)
        std::memcpy(&verts[size_t(i) * mesh.stride], &mesh.vertices[size_t(oldOf[i]) * mesh.stride],
                    mesh.stride);
    for (uint32_t& v : idx)
        if (v < n) v = remap[v];
    // The input adjacency uses old face numbers and holds three entries per face; it is rewritten
    // in place. Row f comes from old face order[f], and neighbours are translated through the
    // inverse map. Out-of-range entries become kNoNeighbour.
    if (adjacency) {
        std::vector<uint32_t> newFace(faces);
        for (uint32_t f = 0; f < faces; ++f)
            newFace[order[f]] = f;
        std::vector<uint32_t> adj(size_t(faces) * 3);
        for (uint32_t f = 0; f < faces; ++f)
            for (int k = 0; k < 3; ++k) {
                const uint32_t g = adjacency[3 * order[f] + k];
                adj[3 * f + k] = g < faces ? newFace[g] : kNoNeighbour;
            }
        std::copy(adj.begin(), adj.end(), adjacency);
    }
    mesh.vertices = std::move(verts);
    mesh.indices = std::move(idx);
    mesh.attributes = std::move(attr);
    // The attribute table is always rebuilt, since faces and vertex numbers may both have moved.
    mesh.table = attributeRuns(mesh);
    if (faceRemap) *faceRemap = order;
    if (vertexRemap) *vertexRemap = oldOf;
}

} // namespace d3dxmesh
