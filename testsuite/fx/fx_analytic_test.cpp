// The analytic lighting models against the CPU: a finely tessellated sphere is
// drawn with each effect, and at a grid of pixels the colour must match the
// model evaluated on the CPU for the point the pixel's view ray hits, with the
// effect's own material constants.
#include "d3d9_fixture.h"
#include "fx_scene.h"
#include "fx_textures.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

using namespace fxcheck;
using Vec = D3DXVECTOR3;

// The back buffer is square, and the pixel grid below steps by 12 from 16 across it.
constexpr UINT kSize = 256;

float Dot(const Vec& a, const Vec& b) {
    return D3DXVec3Dot(&a, &b);
}
Vec Norm(Vec v) {
    D3DXVec3Normalize(&v, &v);
    return v;
}
float Sat(float x) {
    return std::clamp(x, 0.0f, 1.0f);
}
// Hermite smoothstep on t, with t clamped to 0..1; for example, a = 0, b = 1, x = 0.5 gives 0.5.
float SmoothStep(float a, float b, float x) {
    float t = Sat((x - a) / (b - a));
    return t * t * (3 - 2 * t);
}
// Reflects i about n; the result is a mirror image only when n has unit length.
Vec Reflect(const Vec& i, const Vec& n) {
    return i - 2.0f * Dot(i, n) * n;
}

// What the shading function sees at a surface point.
struct Surface {
    // P lies on the unit sphere centred at the origin, so the test uses P itself as the normal N.
    Vec P, N, T, V;
    Vec light; // LightVector.xyz as the test sets it
};

using Model = std::function<D3DXVECTOR4(ID3DXEffect*, const Surface&)>;

// Reads the effect's own constant; if the read fails, a test failure is recorded and zeros are
// returned, so the model still runs.
D3DXVECTOR4 Param(ID3DXEffect* e, const char* name) {
    D3DXVECTOR4 v(0, 0, 0, 0);
    EXPECT_EQ(e->GetVector(name, &v), S_OK) << name;
    return v;
}
float ParamF(ID3DXEffect* e, const char* name) {
    float f = 0;
    EXPECT_EQ(e->GetFloat(name, &f), S_OK) << name;
    return f;
}

D3DXVECTOR4 Phong(ID3DXEffect* e, const Surface& s, const Vec& L) {
    // -V is the direction from the eye to the point; its reflection about N is compared with L and
    // raised to SpecularPower.
    float spec = std::pow(Sat(Dot(Reflect(-s.V, s.N), L)), ParamF(e, "SpecularPower"));
    return Param(e, "DiffuseColor") * Sat(Dot(s.N, L)) + Param(e, "SpecularColor") * spec;
}

struct ModelCase {
    const char* file;
    const char* technique;
    const char* textures; // TestTextures name
    // When true, the light is normalised here on the CPU and is also passed to SetMatrices, so
    // both sides treat it as a direction.
    bool normaliseLight;
    Model model;
};

// The same colour fills every face of the cube in SetUp, so every reflection lookup returns
// exactly this value.
const D3DXVECTOR4 kSky(0.4f, 0.6f, 0.8f, 1.0f); // the uniform sky cube of the Fresnel case

const ModelCase kModels[] = {
    {"hlsl_diffuse.fx", "DiffuseShader", "", false,
     [](ID3DXEffect* e, const Surface& s) {
         return Param(e, "DiffuseColor") * Sat(Dot(s.N, Norm(s.light))) + Param(e, "AmbientColor");
     }},
    {"hlsl_phong.fx", "PhongShader", "", false,
     [](ID3DXEffect* e, const Surface& s) { return Phong(e, s, Norm(s.light)) + Param(e, "AmbientColor"); }},
    {"hlsl_phong.fx", "PhongpointShader", "", false,
     [](ID3DXEffect* e, const Surface& s) {
         // For point and spot lights, s.light is a position: d runs from the surface to the light,
         // and the light dims by 1 / (1 + d² * Falloff.x). For example, d² = 4 with Falloff.x =
         // 0.25 halves the light.
         Vec d = s.light - s.P;
         float d2 = Dot(d, d);
         return Phong(e, s, Norm(d)) / (1.0f + d2 * Param(e, "Falloff").x) + Param(e, "AmbientColor");
     }},
    {"hlsl_phong.fx", "PhongspotShader", "", false,
     [](ID3DXEffect* e, const Surface& s) {
         Vec d = s.light - s.P;
         float d2 = Dot(d, d);
         Vec L = Norm(d);
         D3DXVECTOR4 cone = Param(e, "SpotCone");
         // The spot's axis runs from the light towards the origin. The cosine between the
         // direction to the light and the origin-to-light direction goes through smoothstep, from
         // cone.y to cone.x.
         float k = SmoothStep(cone.y, cone.x, Dot(L, Norm(s.light)));
         return Phong(e, s, L) * (k / (1.0f + d2 * Param(e, "Falloff").x)) + Param(e, "AmbientColor");
     }},
    {"hlsl_fresnel.fx", "FresnelShader", "fresnel", false,
     [](ID3DXEffect* e, const Surface& s) {
         D3DXVECTOR4 c = Param(e, "FresnelConstants");
         Vec L = Norm(s.light), R = Reflect(-s.V, s.N);
         // c.x is the base reflectance and c.z the exponent on 1 - N·V; c.y is used below as the
         // specular power.
         float F = c.x + (1 - c.x) * std::pow(1 - Sat(Dot(s.N, s.V)), c.z);
         D3DXVECTOR4 body = Param(e, "BodyColor") * (0.3f + 0.7f * Sat(Dot(s.N, L)));
         // The body colour blends towards the uniform sky colour by the Fresnel factor F, and the
         // specular term is added on top.
         return body + (kSky - body) * F + Param(e, "SpecularColor") * std::pow(Sat(Dot(R, L)), c.y);
     }},
    {"hlsl_ashikhmin.fx", "AshikhminShader", "ashikhmin", true,
     [](ID3DXEffect* e, const Surface& s) {
         // The light here is already normalised (normaliseLight is true), so it serves directly as
         // L for the half vector.
         Vec L = s.light, H = Norm(L + s.V);
         float NdotL = Sat(Dot(s.N, L)), NdotV = Sat(Dot(s.N, s.V));
         float diffuse = AshikhminDiffuse(NdotL, NdotV);
         float specular = AshikhminSpecular(Sat(Dot(s.N, H)), Dot(H, s.T) + 0.5f);
         float fresnel = AshikhminFresnel(Sat(Dot(H, L)), std::max(NdotL, NdotV));
         float rs = Param(e, "Rs").x;
         D3DXVECTOR4 spec(1, 1, 1, 1);
         spec *= ParamF(e, "SpecularScale") * specular * fresnel;
         // Rs takes its share out of the diffuse term, the diffuse plus specular sum is scaled by
         // N·L, and ambient is added unscaled.
         return (Param(e, "DiffuseColor") * (ParamF(e, "DiffuseScale") * (1 - rs) * diffuse) + spec) * NdotL +
                Param(e, "AmbientColor");
     }},
};

class AnalyticModels : public DeviceTest {
  protected:
    void SetUp() override {
        DeviceTest::SetUp();
        // A square X8R8G8B8 target, so the read-back below has 4 bytes per pixel.
        CreateDevice(kSize, kSize, D3DFMT_X8R8G8B8);
        ASSERT_EQ(device->CreateVertexDeclaration(MeshDeclaration(), &decl_), D3D_OK);
        // A 4x4 cube with a single level; filling every texel of every face with kSky keeps the
        // environment term the same in every direction.
        ASSERT_EQ(device->CreateCubeTexture(4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &sky_, nullptr),
                  D3D_OK);
        for (int face = 0; face < 6; ++face) {
            D3DLOCKED_RECT r;
            // Rows are stepped by Pitch, not by 4 * 4 bytes, since a row's pitch may differ from
            // its pixel width.
            sky_->LockRect(static_cast<D3DCUBEMAP_FACES>(face), 0, &r, nullptr, 0);
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x)
                    reinterpret_cast<DWORD*>(static_cast<uint8_t*>(r.pBits) + y * r.Pitch)[x] =
                        D3DCOLOR_COLORVALUE(kSky.x, kSky.y, kSky.z, 1.0f);
            sky_->UnlockRect(static_cast<D3DCUBEMAP_FACES>(face), 0);
        }
    }
    // Released before the base TearDown, so that neither object outlives the device.
    void TearDown() override {
        if (sky_) sky_->Release();
        if (decl_) decl_->Release();
        DeviceTest::TearDown();
    }
    IDirect3DVertexDeclaration9* decl_ = nullptr;
    IDirect3DCubeTexture9* sky_ = nullptr;
};

TEST_F(AnalyticModels, SphereMatchesTheCpuModel) {
    // Finely tessellated, so that the interpolated normals stay close to the analytic normal the
    // CPU uses.
    TriMesh sphere = MakeSphere(192, 96);
    View view;
    view.eye = Vec(0.3f, 0.4f, -2.8f);
    view.light = Vec(-1.1f, 1.3f, -1.6f);
    // The inverse of view times projection maps screen coordinates back to world space, to build
    // each pixel's view ray.
    D3DXMATRIX vp = view.ViewMatrix() * view.Projection(), inv;
    D3DXMatrixInverse(&inv, nullptr, &vp);
    for (const auto& c : kModels) {
        SCOPED_TRACE(c.technique);
        std::string log;
        ID3DXEffect* effect = LoadEffect(device, c.file, &log);
        ASSERT_NE(effect, nullptr) << log;
        TestTextures own;
        // Each technique gets its own set of textures, created from its named group and released
        // at the end of the iteration.
        ASSERT_TRUE(own.Create(device, c.textures));
        own.Bind(effect);
        effect->SetTexture("tEnvironmentMap", sky_);
        effect->SetTechnique(c.technique);
        SetMatrices(effect, view, c.normaliseLight);
        // Cleared to black with depth 1 before each technique, so pixels the sphere misses stay
        // black.
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        device->BeginScene();
        DrawMesh(device, effect, decl_, sphere);
        device->EndScene();
        IDirect3DSurface9* bb = BackBuffer();
        SavePng(bb, PictureDir() / (std::string("sphere_") + c.technique + ".png"));
        // The read-back bytes are laid out row by row, 4 per pixel, with blue first (see below).
        auto bytes = ReadBack(bb);
        bb->Release();

        Surface s;
        s.light = view.light;
        if (c.normaliseLight) s.light = Norm(s.light);
        int compared = 0;
        float worst = 0;
        for (int py = 16; py < static_cast<int>(kSize); py += 12)
            for (int px = 16; px < static_cast<int>(kSize); px += 12) {
                // The view ray through the pixel centre (D3D9: centres at integers).
                float nx = 2.0f * px / kSize - 1.0f, ny = 1.0f - 2.0f * py / kSize;
                // Points at depths 0 and 1 at the same screen position give the near and far ends
                // of the pixel's ray.
                Vec a, b, pa(nx, ny, 0), pb(nx, ny, 1);
                D3DXVec3TransformCoord(&a, &pa, &inv);
                D3DXVec3TransformCoord(&b, &pb, &inv);
                Vec dir = Norm(b - a);
                // A unit ray from a hits the unit sphere where t² + 2·bq·t + cq = 0; disc is the
                // quarter discriminant, and zero or less means the ray misses or only grazes.
                float bq = Dot(a, dir), cq = Dot(a, a) - 1.0f, disc = bq * bq - cq;
                if (disc <= 0) continue;
                // The smaller root, -bq - sqrt(disc), is the near side of the sphere, the one
                // facing the camera.
                s.P = a + dir * (-bq - std::sqrt(disc));
                s.N = s.P;
                s.V = Norm(view.eye - s.P);
                // Near the silhouette a pixel covers a wide range of normals, so pixels there
                // would not match a single point.
                if (Dot(s.N, s.V) < 0.3f) continue; // keep away from the silhouette
                MeshVertex mv{};
                mv.normal = s.N;
                // The tangent for this normal comes from SetTangentFrame, the same routine used on
                // MeshVertex data.
                SetTangentFrame(mv);
                s.T = Norm(mv.tangent + Vec(0.0001f, 0, 0));
                D3DXVECTOR4 want = c.model(effect, s);
                const uint8_t* p = &bytes[(py * kSize + px) * 4];
                // The bytes are read back in blue, green, red order, so they are swapped into RGB
                // to compare.
                float got[3] = {p[2] / 255.0f, p[1] / 255.0f, p[0] / 255.0f};
                // The render target clamps colour to 0..1, so the CPU value is clamped the same
                // way.
                float expect[3] = {Sat(want.x), Sat(want.y), Sat(want.z)};
                for (int k = 0; k < 3; ++k) {
                    float err = std::fabs(got[k] - expect[k]);
                    worst = std::max(worst, err);
                    // The allowed error of 0.03 is about 8 steps of 255 per channel.
                    EXPECT_LT(err, 0.03f) << "pixel " << px << "," << py << " channel " << k << " got "
                                          << got[k] << " want " << expect[k];
                }
                ++compared;
            }
        // More than 100 pixels must actually hit the sphere, so that a view or projection that
        // misses it cannot pass with nothing compared.
        EXPECT_GT(compared, 100);
        std::printf("%s: %d pixels, largest difference %.4f\n", c.technique, compared, worst);
        own.Release();
        effect->Release();
    }
}

} // namespace
