// .x files through assimp.
#include "d3dx9_mesh_core.h"

#include <assimp/Importer.hpp>
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <numeric>

#include <sys/socket.h>
#include <signal.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// AddressSanitizer reserves far more address space than any limit allows.
#if defined(__SANITIZE_ADDRESS__)
#define GLIMMER_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GLIMMER_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef GLIMMER_ADDRESS_SANITIZER
// Zero when no sanitizer is detected, which enables the address-space limit in the helper process.
#define GLIMMER_ADDRESS_SANITIZER 0
#endif

namespace d3dxmesh {
namespace {

// Walks the node tree twice: scan() decides from all meshes together which optional elements the
// shared declaration gets, then add() appends every mesh's vertices and faces; readScene sets the
// declaration, offsets and stride between the two passes.
struct Collector {
    const aiScene* scene;
    bool normals = false, texcoords = false;
    MeshData* out;
    uint32_t offNormal = 0, offTex = 0;

    void scan(const aiNode* node) {
        for (unsigned i = 0; i < node->mNumMeshes; ++i) {
            const aiMesh* m = scene->mMeshes[node->mMeshes[i]];
            // A single mesh with normals or texture coordinates gives every vertex those elements;
            // meshes without them leave zeros there, since vertices are zero-filled on resize.
            normals |= m->HasNormals();
            texcoords |= m->HasTextureCoords(0);
        }
        for (unsigned i = 0; i < node->mNumChildren; ++i)
            scan(node->mChildren[i]);
    }

    bool add(const aiNode* node, const aiMatrix4x4& parent, std::string* error) {
        // Transforms accumulate from the root: a node's world matrix is its parent's times its
        // own.
        const aiMatrix4x4 world = parent * node->mTransformation;
        aiMatrix3x3 normalMatrix(world);
        // Normals use the inverse transpose of the upper 3x3, so non-uniform scale keeps them
        // perpendicular to the surface.
        normalMatrix.Inverse().Transpose();
        for (unsigned i = 0; i < node->mNumMeshes; ++i) {
            const aiMesh* m = scene->mMeshes[node->mMeshes[i]];
            const uint64_t base = out->numVertices();
            // The running count is checked in 64 bits so base plus this mesh cannot wrap the
            // 32-bit vertex numbers.
            if (base + m->mNumVertices > 0xFFFFFFF0u) {
                if (error) *error = "mesh too large";
                return false;
            }
            // base is this mesh's first vertex in the combined mesh; its face indices are offset
            // by it below.
            out->vertices.resize(size_t(base + m->mNumVertices) * out->stride, 0);
            for (unsigned v = 0; v < m->mNumVertices; ++v) {
                uint8_t* dst = &out->vertices[size_t(base + v) * out->stride];
                const aiVector3D p = world * m->mVertices[v];
                const float pos[3] = {p.x, p.y, p.z};
                std::memcpy(dst, pos, 12);
                if (normals && m->HasNormals()) {
                    aiVector3D n = normalMatrix * m->mNormals[v];
                    n.NormalizeSafe();
                    const float nrm[3] = {n.x, n.y, n.z};
                    std::memcpy(dst + offNormal, nrm, 12);
                }
                if (texcoords && m->HasTextureCoords(0)) {
                    // Only the first two components of the first UV channel are kept.
                    const float uv[2] = {m->mTextureCoords[0][v].x, m->mTextureCoords[0][v].y};
                    std::memcpy(dst + offTex, uv, 8);
                }
            }
            for (unsigned f = 0; f < m->mNumFaces; ++f) {
                const aiFace& face = m->mFaces[f];
                // Polygons become fans; points and lines have no faces.
                for (unsigned k = 2; k < face.mNumIndices; ++k) {
                    // Fan corners: a quad 0,1,2,3 gives triangles (0,1,2) and (0,2,3).
                    const unsigned corner[3] = {0, k - 1, k};
                    for (unsigned c : corner) {
                        // Each corner is checked against this mesh's own vertex count before it is
                        // offset by base.
                        if (face.mIndices[corner[0]] >= m->mNumVertices ||
                            face.mIndices[c] >= m->mNumVertices) {
                            if (error) *error = "face index out of range";
                            return false;
                        }
                        out->indices.push_back(uint32_t(base + face.mIndices[c]));
                    }
                    // One attribute per emitted triangle, so a pentagon gives three faces with the
                    // same material index.
                    out->attributes.push_back(m->mMaterialIndex);
                }
            }
        }
        // Children get this node's world matrix as their parent.
        for (unsigned i = 0; i < node->mNumChildren; ++i)
            if (!add(node->mChildren[i], world, error)) return false;
        return true;
    }
};

// Runs assimp and collects the meshes and materials (no validation beyond
// index ranges). Returns an error text, empty on success.
std::string readScene(const void* data, size_t size, MeshData* out, std::vector<MaterialInfo>* materials) {
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFileFromMemory(
        data, size, aiProcess_ConvertToLeftHanded | aiProcess_JoinIdenticalVertices, "x");
    // An incomplete scene counts as failure; assimp's error text is passed on when it has one.
    if (!scene || !scene->mRootNode || (scene->mFlags & AI_SCENE_FLAGS_INCOMPLETE)) {
        std::string why = importer.GetErrorString();
        return why.empty() ? "file cannot be read" : why;
    }
    MeshData mesh;
    Collector c{scene, false, false, &mesh, 0, 0};
    c.scan(scene->mRootNode);
    // Position comes first at offset 0, then normal, then texcoord: with both optional elements
    // the stride is 12 + 12 + 8 = 32 bytes.
    mesh.decl.push_back({0, 0, kFloat3, 0, kUsagePosition, 0});
    uint16_t offset = 12;
    if (c.normals) {
        c.offNormal = offset;
        mesh.decl.push_back({0, offset, kFloat3, 0, kUsageNormal, 0});
        offset += 12;
    }
    if (c.texcoords) {
        c.offTex = offset;
        mesh.decl.push_back({0, offset, kFloat2, 0, kUsageTexcoord, 0});
        offset += 8;
    }
    mesh.stride = offset;
    std::string error;
    // The identity matrix starts the transform chain at the root.
    if (!c.add(scene->mRootNode, aiMatrix4x4(), &error)) return error;
    materials->clear();
    for (unsigned i = 0; i < scene->mNumMaterials; ++i) {
        const aiMaterial* src = scene->mMaterials[i];
        MaterialInfo m;
        aiColor4D col;
        // MaterialInfo defaults stay for every colour the material lacks; specular and emissive
        // keep only RGB.
        if (src->Get(AI_MATKEY_COLOR_DIFFUSE, col) == AI_SUCCESS)
            m.diffuse[0] = col.r, m.diffuse[1] = col.g, m.diffuse[2] = col.b, m.diffuse[3] = col.a;
        if (src->Get(AI_MATKEY_COLOR_SPECULAR, col) == AI_SUCCESS)
            m.specular[0] = col.r, m.specular[1] = col.g, m.specular[2] = col.b;
        if (src->Get(AI_MATKEY_COLOR_EMISSIVE, col) == AI_SUCCESS)
            m.emissive[0] = col.r, m.emissive[1] = col.g, m.emissive[2] = col.b;
        // Shininess becomes power, left at 0 when absent.
        src->Get(AI_MATKEY_SHININESS, m.power);
        aiString tex;
        // Only the name of the first diffuse texture is kept.
        if (src->GetTexture(aiTextureType_DIFFUSE, 0, &tex) == AI_SUCCESS) m.texture = tex.C_Str();
        materials->push_back(std::move(m));
    }
    *out = std::move(mesh);
    return {};
}

// The reader's result travels from the child process as a flat byte stream.
struct Writer {
    // Counts are 64-bit in host byte order and vector elements are copied as raw bytes; both ends
    // are the same program after fork, so the layouts agree.
    std::vector<uint8_t> bytes;
    void raw(const void* p, size_t n) {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + n);
    }
    void u64(uint64_t v) { raw(&v, 8); }
    template <class T> void vec(const std::vector<T>& v) {
        // Length-prefixed: element count, then the elements' bytes.
        u64(v.size());
        raw(v.data(), v.size() * sizeof(T));
    }
    void str(const std::string& s) {
        u64(s.size());
        raw(s.data(), s.size());
    }
};

// Bounds-checked mirror of Writer: once a read would run past the end, ok turns false and every
// later read does nothing, so callers check ok only at the end.
struct Reader {
    const uint8_t* p;
    size_t left;
    bool ok = true;
    void raw(void* out, size_t n) {
        if (!ok || n > left) {
            ok = false;
            return;
        }
        if (n == 0) return; // an empty vector's data() may be null
        std::memcpy(out, p, n);
        p += n, left -= n;
    }
    uint64_t u64() {
        uint64_t v = 0;
        raw(&v, 8);
        return v;
    }
    template <class T> void vec(std::vector<T>* v) {
        const uint64_t n = u64();
        // The count is bounded by the bytes left before resizing, so a bogus count cannot force a
        // huge allocation.
        if (!ok || n > left / sizeof(T)) {
            ok = false;
            return;
        }
        v->resize(n);
        raw(v->data(), n * sizeof(T));
    }
    void str(std::string* s) {
        const uint64_t n = u64();
        if (!ok || n > left) {
            ok = false;
            return;
        }
        s->assign(reinterpret_cast<const char*>(p), n);
        p += n, left -= n;
    }
};

// Field order must match deserialise exactly, as there are no tags; the attribute table is not
// sent, and importX rebuilds it.
void serialise(const std::string& error, const MeshData& m, const std::vector<MaterialInfo>& mats,
               Writer* w) {
    w->str(error);
    w->vec(m.decl);
    w->u64(m.stride);
    w->vec(m.vertices);
    w->vec(m.indices);
    w->vec(m.attributes);
    w->u64(mats.size());
    for (const MaterialInfo& x : mats) {
        w->raw(x.diffuse, sizeof x.diffuse);
        w->raw(x.specular, sizeof x.specular);
        w->raw(x.emissive, sizeof x.emissive);
        w->raw(&x.power, sizeof x.power);
        w->str(x.texture);
    }
}

// Fails only when the stream is short or malformed; the values themselves are checked by importX
// afterwards.
bool deserialise(Reader* r, std::string* error, MeshData* m, std::vector<MaterialInfo>* mats) {
    r->str(error);
    r->vec(&m->decl);
    m->stride = uint32_t(r->u64());
    r->vec(&m->vertices);
    r->vec(&m->indices);
    r->vec(&m->attributes);
    const uint64_t n = r->u64();
    // The material count is bounded by the bytes left before resizing.
    if (!r->ok || n > r->left) return false;
    mats->resize(n);
    for (MaterialInfo& x : *mats) {
        r->raw(x.diffuse, sizeof x.diffuse);
        r->raw(x.specular, sizeof x.specular);
        r->raw(x.emissive, sizeof x.emissive);
        r->raw(&x.power, sizeof x.power);
        r->str(&x.texture);
    }
    return r->ok;
}

// Loops over partial sends; EINTR retries, while any other error or a zero-byte send fails.
bool writeAll(int fd, const void* data, size_t size) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
        // A socket and MSG_NOSIGNAL: a helper that died must not raise SIGPIPE here.
        const ssize_t n = send(fd, p, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n, size -= size_t(n);
    }
    return true;
}

// Reads exactly `size` bytes; with a deadline (milliseconds from now, 0 =
// none) it gives up when the other side takes longer.
bool readAll(int fd, void* data, size_t size, int timeoutMs = 0) {
    uint8_t* p = static_cast<uint8_t*>(data);
    while (size > 0) {
        if (timeoutMs > 0) {
            pollfd pfd{fd, POLLIN, 0};
            // The deadline applies to each wait for data, not to the whole read.
            const int ready = poll(&pfd, 1, timeoutMs);
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) return false;
        }
        const ssize_t n = read(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        // End of stream, as when the other process has exited, fails the read.
        if (n <= 0) return false;
        p += n, size -= size_t(n);
    }
    return true;
}

// assimp 5.2 crashes on some damaged .x files (null dereferences in its
// parser). The reader therefore runs in a helper process, started at the first
// load and kept for later ones: a crash there is a failed load here, not the
// end of the program, and the next load starts a new helper.
class ReaderProcess {
    // A file that keeps the reader busy this long counts as unreadable.
    static constexpr int kReplyTimeoutMs = 30000;

  public:
    // Destroying the static instance at program exit kills and reaps the helper.
    ~ReaderProcess() { stop(); }

    std::string read(const void* data, size_t size, MeshData* out, std::vector<MaterialInfo>* materials) {
        // The mutex keeps one request and its reply at a time on the socket pair. Down go an
        // 8-byte length and the file bytes; up come an 8-byte length and the serialised result.
        std::lock_guard<std::mutex> lock(mutex_);
        if (pid_ <= 0 && !start()) return "cannot start the mesh reader";
        const uint64_t length = size;
        uint64_t replyLength = 0;
        std::vector<uint8_t> reply;
        bool ok = writeAll(toChild_, &length, 8) && writeAll(toChild_, data, size) &&
                  readAll(fromChild_, &replyLength, 8, kReplyTimeoutMs);
        // Replies longer than 2^34 bytes (16 GiB) are refused before allocating.
        if (ok && replyLength <= (uint64_t(1) << 34)) {
            reply.resize(replyLength);
            ok = readAll(fromChild_, reply.data(), reply.size(), kReplyTimeoutMs);
        } else {
            ok = false;
        }
        // A transport failure or timeout ends the helper, so a hung or crashed reader is replaced
        // at the next load.
        if (!ok) {
            stop();
            return "the mesh reader failed on this file";
        }
        Reader r{reply.data(), reply.size()};
        std::string error;
        // A malformed reply fails this load but keeps the helper running.
        if (!deserialise(&r, &error, out, materials)) return "the mesh reader failed on this file";
        return error;
    }

  private:
    bool start() {
        int down[2], up[2];
        // One socket pair per direction; SOCK_CLOEXEC keeps the descriptors out of programs that
        // are later executed.
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, down) != 0) return false;
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, up) != 0) {
            close(down[0]), close(down[1]);
            return false;
        }
        const pid_t pid = fork();
        if (pid < 0) {
            close(down[0]), close(down[1]), close(up[0]), close(up[1]);
            return false;
        }
        if (pid == 0) {
            // Asks the kernel to kill the helper when its parent dies.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
#if !GLIMMER_ADDRESS_SANITIZER
            // Damaged element counts make assimp reserve absurd amounts of memory.
            const rlim_t bytes = rlim_t(4) << 30;
            // Limits address space to 4 GiB, so an oversized allocation fails inside the helper.
            const rlimit limit{bytes, bytes};
            setrlimit(RLIMIT_AS, &limit);
#endif
            // Each side closes the ends it does not use, so end of stream is seen when the other
            // side closes.
            close(down[1]), close(up[0]);
            serve(down[0], up[1]);
            // _exit skips atexit handlers and static destructors in the child, including its copy
            // of the parent's ReaderProcess.
            _exit(0);
        }
        close(down[0]), close(up[1]);
        pid_ = pid, toChild_ = down[1], fromChild_ = up[0];
        return true;
    }

    // Handles one request at a time until the parent closes its socket or sends a length above
    // 2^34; readScene errors go back as text inside the reply.
    static void serve(int in, int out) {
        for (;;) {
            uint64_t length = 0;
            if (!readAll(in, &length, 8) || length > (uint64_t(1) << 34)) return;
            std::vector<uint8_t> request(length);
            if (!readAll(in, request.data(), request.size())) return;
            MeshData m;
            std::vector<MaterialInfo> mats;
            const std::string err = readScene(request.data(), request.size(), &m, &mats);
            Writer w;
            serialise(err, m, mats, &w);
            const uint64_t replyLength = w.bytes.size();
            if (!writeAll(out, &replyLength, 8) || !writeAll(out, w.bytes.data(), w.bytes.size())) return;
        }
    }

    void stop() {
        if (pid_ <= 0) return;
        // Closes the sockets, kills the helper and reaps it with waitpid so no zombie remains;
        // pid_ -1 makes the next read start a new helper.
        close(toChild_), close(fromChild_);
        kill(pid_, SIGKILL);
        while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
    }

    std::mutex mutex_;
    pid_t pid_ = -1;
    int toChild_ = -1, fromChild_ = -1;
};

std::string readSceneIsolated(const void* data, size_t size, MeshData* out,
                              std::vector<MaterialInfo>* materials) {
    // Function-local static: one helper per program, created on the first load.
    static ReaderProcess reader;
    return reader.read(data, size, out, materials);
}

} // namespace

bool importX(const void* data, size_t size, MeshData* out, std::string* error,
             std::vector<MaterialInfo>* materials) {
    if (!data || size == 0) {
        if (error) *error = "no data";
        return false;
    }
    MeshData mesh;
    std::vector<MaterialInfo> mats;
    const std::string why = readSceneIsolated(data, size, &mesh, &mats);
    if (!why.empty()) {
        if (error) *error = why;
        return false;
    }
    // Check what came back before using it.
    const uint32_t n = mesh.numVertices();
    // The reply comes from another process, so it is checked here: the stride must match the
    // declaration, the vertex bytes must be whole vertices, and there must be three indices per
    // attribute.
    if (mesh.stride != declarationStride(mesh.decl) || mesh.vertices.size() % mesh.stride ||
        mesh.indices.size() != mesh.attributes.size() * 3) {
        if (error) *error = "the mesh reader returned inconsistent data";
        return false;
    }
    // Every index must name an existing vertex.
    for (uint32_t i : mesh.indices)
        if (i >= n) {
            if (error) *error = "face index out of range";
            return false;
        }
    if (mesh.numFaces() == 0) {
        if (error) *error = "file holds no faces";
        return false;
    }
    // Faces sorted by attribute (stable), so that every subset is one range.
    std::vector<uint32_t> order(mesh.numFaces());
    std::iota(order.begin(), order.end(), 0u);
    // stable_sort keeps the file's face order within each material: attributes 1,0,1,0 put faces
    // in the order 1,3,0,2.
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return mesh.attributes[a] < mesh.attributes[b]; });
    std::vector<uint32_t> indices(mesh.indices.size()), attributes(order.size());
    for (size_t f = 0; f < order.size(); ++f) {
        std::copy_n(&mesh.indices[3 * order[f]], 3, &indices[3 * f]);
        attributes[f] = mesh.attributes[order[f]];
    }
    mesh.indices = std::move(indices);
    mesh.attributes = std::move(attributes);
    // With faces grouped, attributeRuns gives one range per material that is used.
    mesh.table = attributeRuns(mesh);
    // materials may be null; nothing is written to out unless the import succeeds.
    if (materials) *materials = std::move(mats);
    *out = std::move(mesh);
    return true;
}

} // namespace d3dxmesh
