// .x files through assimp.
#include "d3dx9_mesh_core.h"

#include <assimp/Importer.hpp>
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cstring>
#include <numeric>

namespace d3dxmesh {
namespace {

struct Collector {
    const aiScene* scene;
    bool normals = false, texcoords = false;
    MeshData* out;
    uint32_t offNormal = 0, offTex = 0;

    void scan(const aiNode* node) {
        for (unsigned i = 0; i < node->mNumMeshes; ++i) {
            const aiMesh* m = scene->mMeshes[node->mMeshes[i]];
            normals |= m->HasNormals();
            texcoords |= m->HasTextureCoords(0);
        }
        for (unsigned i = 0; i < node->mNumChildren; ++i)
            scan(node->mChildren[i]);
    }

    bool add(const aiNode* node, const aiMatrix4x4& parent, std::string* error) {
        const aiMatrix4x4 world = parent * node->mTransformation;
        aiMatrix3x3 normalMatrix(world);
        normalMatrix.Inverse().Transpose();
        for (unsigned i = 0; i < node->mNumMeshes; ++i) {
            const aiMesh* m = scene->mMeshes[node->mMeshes[i]];
            const uint64_t base = out->numVertices();
            if (base + m->mNumVertices > 0xFFFFFFF0u) {
                if (error) *error = "mesh too large";
                return false;
            }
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
                    const float uv[2] = {m->mTextureCoords[0][v].x, m->mTextureCoords[0][v].y};
                    std::memcpy(dst + offTex, uv, 8);
                }
            }
            for (unsigned f = 0; f < m->mNumFaces; ++f) {
                const aiFace& face = m->mFaces[f];
                // Polygons become fans; points and lines have no faces.
                for (unsigned k = 2; k < face.mNumIndices; ++k) {
                    const unsigned corner[3] = {0, k - 1, k};
                    for (unsigned c : corner) {
                        if (face.mIndices[corner[0]] >= m->mNumVertices ||
                            face.mIndices[c] >= m->mNumVertices) {
                            if (error) *error = "face index out of range";
                            return false;
                        }
                        out->indices.push_back(uint32_t(base + face.mIndices[c]));
                    }
                    out->attributes.push_back(m->mMaterialIndex);
                }
            }
        }
        for (unsigned i = 0; i < node->mNumChildren; ++i)
            if (!add(node->mChildren[i], world, error)) return false;
        return true;
    }
};

} // namespace

bool importX(const void* data, size_t size, MeshData* out, std::string* error,
             std::vector<MaterialInfo>* materials) {
    if (!data || size == 0) {
        if (error) *error = "no data";
        return false;
    }
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFileFromMemory(
        data, size, aiProcess_ConvertToLeftHanded | aiProcess_JoinIdenticalVertices, "x");
    if (!scene || !scene->mRootNode || (scene->mFlags & AI_SCENE_FLAGS_INCOMPLETE)) {
        if (error) *error = importer.GetErrorString();
        return false;
    }
    MeshData mesh;
    Collector c{scene, false, false, &mesh, 0, 0};
    c.scan(scene->mRootNode);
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
    if (!c.add(scene->mRootNode, aiMatrix4x4(), error)) return false;
    if (mesh.numFaces() == 0) {
        if (error) *error = "file holds no faces";
        return false;
    }
    // Faces sorted by attribute (stable), so that every subset is one range.
    std::vector<uint32_t> order(mesh.numFaces());
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return mesh.attributes[a] < mesh.attributes[b]; });
    std::vector<uint32_t> indices(mesh.indices.size()), attributes(order.size());
    for (size_t f = 0; f < order.size(); ++f) {
        std::copy_n(&mesh.indices[3 * order[f]], 3, &indices[3 * f]);
        attributes[f] = mesh.attributes[order[f]];
    }
    mesh.indices = std::move(indices);
    mesh.attributes = std::move(attributes);
    mesh.table = attributeRuns(mesh);
    if (materials) {
        materials->clear();
        for (unsigned i = 0; i < scene->mNumMaterials; ++i) {
            const aiMaterial* src = scene->mMaterials[i];
            MaterialInfo m;
            aiColor4D c;
            if (src->Get(AI_MATKEY_COLOR_DIFFUSE, c) == AI_SUCCESS)
                m.diffuse[0] = c.r, m.diffuse[1] = c.g, m.diffuse[2] = c.b, m.diffuse[3] = c.a;
            if (src->Get(AI_MATKEY_COLOR_SPECULAR, c) == AI_SUCCESS)
                m.specular[0] = c.r, m.specular[1] = c.g, m.specular[2] = c.b;
            if (src->Get(AI_MATKEY_COLOR_EMISSIVE, c) == AI_SUCCESS)
                m.emissive[0] = c.r, m.emissive[1] = c.g, m.emissive[2] = c.b;
            src->Get(AI_MATKEY_SHININESS, m.power);
            aiString tex;
            if (src->GetTexture(aiTextureType_DIFFUSE, 0, &tex) == AI_SUCCESS) m.texture = tex.C_Str();
            materials->push_back(std::move(m));
        }
    }
    *out = std::move(mesh);
    return true;
}

} // namespace d3dxmesh
