/*
 * Adds the per-effect extras that SharedTextures lacks, keyed by effect name. Create loads
 * textures, float lookup tables and constants for the named effect into lists, Bind sets each list
 * entry by parameter name, Draw picks the drawing sequence (fur's three passes, tiles' two
 * render-to-texture passes before the mesh, or plain DrawMesh), and Release drops every reference.
 * The name given to Create also decides Draw's path, so Create must come first; Release may follow
 * a failed Create.
 */
#include "fx_textures.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace fxcheck {

float AshikhminDiffuse(float u, float v) {
    return (1.0f - std::pow(1.0f - u / 2.0f, 6.0f)) * (1.0f - std::pow(1.0f - v / 2.0f, 6.0f));
}

float AshikhminSpecular(float u, float v) {
    float t = v - 0.5f;
    return std::pow(u, 36.0f * t * t / (1.0f - u * u)) * std::exp(-36.0f * t * t / 3.0f);
}

float AshikhminFresnel(float u, float v) {
    float f = 0.6f + (1.0f - 0.6f) * (1.0f - std::pow(u, 6.0f));
    // 0.00390625 is 1/256, which keeps the denominator positive when u or v is 0.
    return f / (u * v + 0.00390625f);
}

namespace {

// Holds the function FillLookup evaluates, because Lookup passes nullptr as the fill data; it is
// set just before each fill.
float (*g_fill)(float, float) = nullptr;

void WINAPI FillLookup(D3DXVECTOR4* out, const D3DXVECTOR2* uv, const D3DXVECTOR2*, LPVOID) {
    // Writes the same value to all four components; the R32F table keeps only the red one.
    float s = g_fill(uv->x, uv->y);
    *out = D3DXVECTOR4(s, s, s, s);
}

IDirect3DTexture9* Lookup(IDirect3DDevice9* device, float (*f)(float, float)) {
    IDirect3DTexture9* t = nullptr;
    // A 256 x 256 single-channel float table with one level.
    if (FAILED(device->CreateTexture(256, 256, 1, 0, D3DFMT_R32F, D3DPOOL_DEFAULT, &t, nullptr)))
        return nullptr;
    g_fill = f;
    D3DXFillTexture(t, FillLookup, nullptr);
    return t;
}

} // namespace

bool TestTextures::Create(IDirect3DDevice9* device, const std::string& name) {
    name_ = name;
    // Every texture is recorded even when null, so Release sees it; the result reports whether it
    // loaded, which lets the && chains stop at the first failure.
    auto add = [&](const char* parameter, IDirect3DBaseTexture9* t) {
        textures_.push_back({parameter, t});
        return t != nullptr;
    };
    // anisotropic and fur both need the strand map; fur then continues below.
    if (name == "anisotropic" || name == "fur") {
        if (!add("tStrandMap", LoadTexture(device, "AnisoStrand.tga", D3DFMT_A8R8G8B8))) return false;
    }
    if (name == "fur") {
        return add("tFurShellMap", LoadTexture(device, "fur.dds", D3DFMT_A8R8G8B8)) &&
               add("tFurFinMap", LoadTexture(device, "fins.dds", D3DFMT_DXT3));
    }
    if (name == "fresnel") {
        // The squared ratio (0.333 / 2.333)^2, about 0.0204.
        float r0 = std::pow((1.333f - 1.0f) / (1.333f + 1.0f), 2.0f);
        vectors_.push_back({"FresnelConstants", D3DXVECTOR4(r0, 10.0f, 5.0f, 0.0f)});
    }
    if (name == "carshader") {
        return add("tWavyMap", NormalMapFromHeight(device, "wavy.tga", 0.02f)) &&
               add("tPaintMap", LoadTexture(device, "carpaint.dds", D3DFMT_A8R8G8B8)) &&
               add("tFleckMap", LoadTexture(device, "fleck_normal.dds", D3DFMT_A8R8G8B8));
    }
    if (name == "wood") return add("tPulseTrainMap", LoadTexture(device, "pulse_train.tga", D3DFMT_A8R8G8B8));
    if (name == "refraction") return add("tGlossMap", LoadTexture(device, "SFX006_s.bmp", D3DFMT_DXT1));
    if (name == "ashikhmin") {
        vectors_.push_back({"Rs", D3DXVECTOR4(0.6f, 0.6f, 0.6f, 0.6f)});
        return add("tDiffuseMap", Lookup(device, AshikhminDiffuse)) &&
               add("tSpecularMap", Lookup(device, AshikhminSpecular)) &&
               add("tFresnelMap", Lookup(device, AshikhminFresnel));
    }
    // Files are numbered 0 to 3 and parameters 1 to 4: lerp_0.dds goes to tBasisMap1 and
    // horizonmap0.dds to tHorizonMap1.
    if (name == "bumpselfshadow") {
        for (int i = 0; i < 4; ++i) {
            std::string h = "horizonmap" + std::to_string(i) + ".dds",
                        b = "lerp_" + std::to_string(i) + ".dds";
            std::string n = std::to_string(i + 1);
            if (!add(("tBasisMap" + n).c_str(), LoadTexture(device, b.c_str(), D3DFMT_A8R8G8B8)) ||
                !add(("tHorizonMap" + n).c_str(), LoadTexture(device, h.c_str(), D3DFMT_A8R8G8B8)))
                return false;
        }
    }
    if (name == "tiles") {
        // Half a texel of the 512-wide targets created below: 0.5 / 512 = 0.0009765625.
        floats_.push_back({"HALF_TEXEL_SIZE", 0.5f / 512});
        if (!add("tTileColorRamp", LoadTexture(device, "TileColorRamp.tga", D3DFMT_X8R8G8B8, 1, 1)))
            return false;
        // Full mip chains that can be regenerated on request, so Draw rebuilds them after
        // rendering into level 0.
        for (auto* target : {&normalsTarget_, &tilesTarget_})
            if (FAILED(device->CreateTexture(512, 512, 0, D3DUSAGE_RENDERTARGET | D3DUSAGE_AUTOGENMIPMAP,
                                             D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, target, nullptr)))
                return false;
        textures_.push_back({"tProceduralTiles", tilesTarget_});
        textures_.push_back({"tProceduralNormals", normalsTarget_});
        // Each target is then held twice, once in textures_ and once in its member, and Release
        // drops both references.
        tilesTarget_->AddRef();
        normalsTarget_->AddRef();
    }
    return true;
}

void TestTextures::Bind(ID3DXEffect* effect) {
    // Unlike SharedTextures::Bind, names are not looked up first.
    for (const auto& t : textures_)
        effect->SetTexture(t.parameter.c_str(), t.texture);
    for (const auto& v : vectors_)
        effect->SetVector(v.first.c_str(), &v.second);
    for (const auto& f : floats_)
        effect->SetFloat(f.first.c_str(), f.second);
}

namespace {

// One fin vertex: the source vertex and the coordinate across / up the fin.
struct FinVertex {
    D3DXVECTOR3 pos, normal;
    float u, v, finU, finV;
};

// A fin on every distinct edge, standing 0.08 along the vertex normals.
std::vector<FinVertex> BuildFins(const TriMesh& mesh) {
    // Storing (min, max) makes the edge shared by two triangles a single entry, so each edge gets
    // one fin; a trailing partial triangle is ignored.
    std::set<std::pair<uint32_t, uint32_t>> edges;
    for (size_t f = 0; f + 2 < mesh.indices.size(); f += 3)
        for (auto [a, b] : {std::pair{0, 1}, {0, 2}, {1, 2}}) {
            uint32_t i = mesh.indices[f + a], j = mesh.indices[f + b];
            edges.insert({std::min(i, j), std::max(i, j)});
        }
    std::vector<FinVertex> fins;
    auto base = [&](uint32_t k, float u) {
        const MeshVertex& m = mesh.vertices[k];
        return FinVertex{m.pos, m.normal, m.u, m.v, u, 0.0f};
    };
    auto top = [&](uint32_t k, float u) {
        const MeshVertex& m = mesh.vertices[k];
        return FinVertex{m.pos + m.normal * 0.08f, m.normal, m.u, m.v, u, 0.9f};
    };
    // Each fin is two triangles over the quad base(a), top(a), top(b), base(b); finU runs from 0.9
    // at a to 0 at b, and finV from 0 at the base to 0.9 at the top.
    for (auto [a, b] : edges)
        fins.insert(fins.end(),
                    {base(a, 0.9f), top(a, 0.9f), base(b, 0.0f), top(a, 0.9f), base(b, 0.0f), top(b, 0.0f)});
    return fins;
}

void DrawFur(IDirect3DDevice9* device, ID3DXEffect* effect, IDirect3DVertexDeclaration9* decl,
             const TriMesh& mesh) {
    // Offsets 0, 12, 24 and 32 cover FinVertex's 40 bytes: position, normal, mesh coordinates,
    // then fin coordinates as texture set 1.
    static const D3DVERTEXELEMENT9 finDecl[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
        {0, 24, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
        {0, 32, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 1},
        D3DDECL_END()};
    std::vector<FinVertex> fins = BuildFins(mesh);
    IDirect3DVertexDeclaration9* fd = nullptr;
    device->CreateVertexDeclaration(finDecl, &fd);
    auto drawMesh = [&] {
        device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, static_cast<UINT>(mesh.vertices.size()),
                                       static_cast<UINT>(mesh.indices.size() / 3), mesh.indices.data(),
                                       D3DFMT_INDEX32, mesh.vertices.data(), sizeof(MeshVertex));
    };
    // A fixed time makes every run draw the same picture.
    const float time = 1234.0f;
    D3DXVECTOR4 constants(0, time, 0.0625f, 0);
    effect->SetVector("fur_constants", &constants);
    // One Begin spans all three passes; the declaration is switched between them: the mesh layout
    // for passes 0 and 2, the fin layout for pass 1.
    effect->Begin(nullptr, 7);
    device->SetVertexDeclaration(decl);
    effect->BeginPass(0);
    drawMesh();
    effect->EndPass();
    device->SetVertexDeclaration(fd);
    effect->BeginPass(1);
    device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, static_cast<UINT>(fins.size() / 3), fins.data(),
                            sizeof(FinVertex));
    effect->EndPass();
    device->SetVertexDeclaration(decl);
    effect->BeginPass(2);
    // Shells 1 to 15 redraw the mesh with constants.x set to the shell index; CommitChanges sends
    // the changed vector to the device while the pass stays open.
    for (int shell = 1; shell <= 15; ++shell) {
        constants.x = static_cast<float>(shell);
        effect->SetVector("fur_constants", &constants);
        effect->CommitChanges();
        drawMesh();
    }
    effect->EndPass();
    effect->End();
    // The passes change these and Begin was told not to save them.
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    fd->Release();
}

} // namespace

void TestTextures::Draw(IDirect3DDevice9* device, ID3DXEffect* effect, IDirect3DVertexDeclaration9* decl,
                        const TriMesh& mesh) {
    // The name stored by Create chooses the path; every effect except fur and tiles uses DrawMesh.
    if (name_ == "fur") {
        DrawFur(device, effect, decl, mesh);
        return;
    }
    if (name_ != "tiles") {
        DrawMesh(device, effect, decl, mesh);
        return;
    }
    // The pattern pass and the normals pass into the two targets, then the mesh.
    struct QuadVertex {
        float x, y, z, w, u, v;
    };
    // Half-pixel offsets line the quad's texels up with the 512 x 512 targets' pixels.
    const QuadVertex quad[4] = {{-0.5f, -0.5f, 0, 1, 0, 0},
                                {511.5f, -0.5f, 0, 1, 1, 0},
                                {-0.5f, 511.5f, 0, 1, 0, 1},
                                {511.5f, 511.5f, 0, 1, 1, 1}};
    const D3DVERTEXELEMENT9 quadDecl[] = {
        {0, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITIONT, 0},
        {0, 16, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
        D3DDECL_END()};
    IDirect3DVertexDeclaration9* qd = nullptr;
    device->CreateVertexDeclaration(quadDecl, &qd);
    IDirect3DSurface9 *rt = nullptr, *ds = nullptr, *tiles = nullptr, *normals = nullptr;
    // The current target and depth surface are saved, each Get adding a reference that is released
    // at the end, and restored before the mesh pass.
    device->GetRenderTarget(0, &rt);
    device->GetDepthStencilSurface(&ds);
    tilesTarget_->GetSurfaceLevel(0, &tiles);
    normalsTarget_->GetSurfaceLevel(0, &normals);
    // The quad passes run with depth testing off and no depth surface bound while drawing into the
    // targets.
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetDepthStencilSurface(nullptr);
    device->SetVertexDeclaration(qd);
    effect->Begin(nullptr, 7);
    device->SetRenderTarget(0, tiles);
    effect->BeginPass(0);
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(QuadVertex));
    effect->EndPass();
    device->SetRenderTarget(0, normals);
    // Each target's mips are generated only after the next SetRenderTarget has replaced it as the
    // render target.
    tilesTarget_->GenerateMipSubLevels();
    effect->BeginPass(1);
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(QuadVertex));
    effect->EndPass();
    device->SetRenderTarget(0, rt);
    device->SetDepthStencilSurface(ds);
    normalsTarget_->GenerateMipSubLevels();
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    device->SetVertexDeclaration(decl);
    effect->BeginPass(2);
    device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, static_cast<UINT>(mesh.vertices.size()),
                                   static_cast<UINT>(mesh.indices.size() / 3), mesh.indices.data(),
                                   D3DFMT_INDEX32, mesh.vertices.data(), sizeof(MeshVertex));
    effect->EndPass();
    effect->End();
    for (IUnknown* p : {static_cast<IUnknown*>(rt), static_cast<IUnknown*>(ds), static_cast<IUnknown*>(tiles),
                        static_cast<IUnknown*>(normals), static_cast<IUnknown*>(qd)})
        if (p) p->Release();
}

void TestTextures::Release() {
    // Releases every recorded texture, the tile targets' added references included, then the
    // targets' own references; null entries from failed loads are skipped.
    for (auto& t : textures_)
        if (t.texture) t.texture->Release();
    textures_.clear();
    if (tilesTarget_) tilesTarget_->Release();
    if (normalsTarget_) normalsTarget_->Release();
    tilesTarget_ = normalsTarget_ = nullptr;
}

} // namespace fxcheck
