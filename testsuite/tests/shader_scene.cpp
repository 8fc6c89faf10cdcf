/*
 * Sets up and draws a fixed scene for shader tests. The constructor links the run directory's
 * effect files and data archive into the scene's temporary directory. Create then loads the two
 * meshes and the shared textures from that archive and builds the camera matrices. InitTest
 * readies one test, and DrawFrame hands it the textures and matrices and draws one frame with it,
 * so Create must come first. Create saves and raises the global g_bGammaFbw; Destroy, also run by
 * the destructor, restores it and releases what Create made. The free functions list the
 * registered tests that draw something, plus the sky dome, and construct them.
 */
#include "shader_scene.h"

#include <filesystem>

#include "archive.h"
#include "archive_password.h"
#include "display_modes.h"
#include "envmap.h"
#include "normal_map.h"
#include "rt_pool.h"
#include "test_registry.h"

namespace fs = std::filesystem;

namespace {

// Copies one archive entry into a vector and frees the loader's buffer with free. A failed load
// gives an empty vector, and Load treats a zero-length entry the same way.
std::vector<BYTE> ReadEntry(const char* name) {
    BYTE* data = nullptr;
    DWORD size = 0;
    if (!LoadFromArchive(&data, &size, name, kDataArchive, ArchivePassword())) return {};
    std::vector<BYTE> bytes(data, data + size);
    free(data);
    return bytes;
}

} // namespace

bool SharedTextures::Load(IDirect3DDevice9* device) {
    auto base = ReadEntry("SFX006_c.bmp");
    auto height = ReadEntry("sfx006_b.bmp");
    auto noise = ReadEntry("noise.dds");
    auto env = ReadEntry("_low_cube_512_512.dds");
    auto diffuseEnv = ReadEntry("_low_cube_256_256.dds");
    // All five entries are read before any texture is made, so a missing entry fails before the
    // device is touched.
    if (base.empty() || height.empty() || noise.empty() || env.empty() || diffuseEnv.empty()) return false;
    const UINT d = D3DX_DEFAULT;
    // D3DX_DEFAULT for width, height and mip levels keeps the image size and builds a full mip
    // chain; the base map is converted to DXT1.
    if (FAILED(D3DXCreateTextureFromFileInMemoryEx(device, base.data(), UINT(base.size()), d, d, d, 0,
                                                   D3DFMT_DXT1, D3DPOOL_DEFAULT, d, d, 0, nullptr, nullptr,
                                                   &pBaseMap)))
        return false;
    IDirect3DTexture9* heightMap = nullptr;
    // The height map has a single A8R8G8B8 level and serves only as input to
    // CreateNormalMapFromHeight. It is released right after that call, and a null normal map is
    // reported only at the end, after the other textures load.
    if (FAILED(D3DXCreateTextureFromFileInMemoryEx(device, height.data(), UINT(height.size()), d, d, 1,
                                                   D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, d, d,
                                                   0, nullptr, nullptr, &heightMap)))
        return false;
    pNormalMap = CreateNormalMapFromHeight(device, heightMap, 0.02f);
    heightMap->Release();
    // The noise volume is stored as 16-bit luminance and both cube maps as A8R8G8B8. The || chain
    // stops at the first failure, so later textures are not attempted.
    if (FAILED(D3DXCreateVolumeTextureFromFileInMemoryEx(device, noise.data(), UINT(noise.size()), d, d, d, d,
                                                         0, D3DFMT_L16, D3DPOOL_DEFAULT, d, d, 0, nullptr,
                                                         nullptr, &pNoiseMap)) ||
        FAILED(D3DXCreateCubeTextureFromFileInMemoryEx(device, env.data(), UINT(env.size()), d, d, 0,
                                                       D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, d, d, 0, nullptr,
                                                       nullptr, &pEnvironmentMap)) ||
        FAILED(D3DXCreateCubeTextureFromFileInMemoryEx(device, diffuseEnv.data(), UINT(diffuseEnv.size()), d,
                                                       d, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, d, d, 0,
                                                       nullptr, nullptr, &pDiffuseEnvironmentMap)))
        return false;
    return pNormalMap != nullptr;
}

void SharedTextures::Release() {
    SafeRelease(pBaseMap);
    SafeRelease(pNormalMap);
    SafeRelease(pNoiseMap);
    SafeRelease(pEnvironmentMap);
    SafeRelease(pDiffuseEnvironmentMap);
}

ShaderScene::ShaderScene() {
    const fs::path run = GLIMMER_RUN_DIR;
    for (const auto& e : fs::directory_iterator(run)) {
        const std::string ext = e.path().extension().string();
        // The extension test is case-sensitive, so a file named "X.FX" is not linked.
        if (ext == ".fx" || ext == ".fxh" || e.path().filename() == "data.dat")
            fs::create_symlink(e.path(), m_dir.path() / e.path().filename());
    }
}

ShaderScene::~ShaderScene() {
    Destroy();
}

bool ShaderScene::Create(IDirect3DDevice9* dev, UINT w, UINT h) {
    device = dev;
    // device is set and the old flag saved before anything can fail, so Destroy restores
    // g_bGammaFbw even when a load below fails.
    m_nGammaFbw = g_bGammaFbw;
    g_bGammaFbw = 1;
    width = w;
    height = h;
    stateManager = new FilteringStateManager(device);
    if (!object.Load(device, true, 0.0f) || !skybox.Load(device, false, 250.0f) || !shared.Load(device))
        return false;
    D3DXMatrixRotationY(&world, 0.6f);
    const D3DXVECTOR3 at(0.0f, 0.0f, 0.0f), up(0.0f, 1.0f, 0.0f);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    // A 45-degree vertical field of view with aspect w/h (640 by 480 gives 1.333) and a depth
    // range of 0.1 to 1000.
    D3DXMatrixPerspectiveFovLH(&proj, D3DX_PI / 4.0f, float(w) / float(h), 0.1f, 1000.0f);
    return true;
}

void ShaderScene::Destroy() {
    // The restore is keyed on device, so Destroy on a scene whose Create never ran leaves the
    // global alone. Clearing stateManager stops a second Destroy, such as the destructor's, from
    // releasing it twice.
    if (device) g_bGammaFbw = m_nGammaFbw;
    object.Release();
    skybox.Release();
    shared.Release();
    if (stateManager) stateManager->Release();
    stateManager = nullptr;
}

bool ShaderScene::InitTest(shaderbase* test) {
    // The list opened here brackets InitHighPriority. Surfaces are acquired and the main Init runs
    // only after EndRT_DSList succeeds, and any failing step stops the rest.
    StartRT_DSList();
    if (!test->InitHighPriority(device, stateManager, width, height, nullptr)) return false;
    if (FAILED(EndRT_DSList(device))) return false;
    return test->AcquireSurfaces(nullptr) && test->Init(device, stateManager, width, height, nullptr);
}

bool ShaderScene::DrawFrame(shaderbase* test, bool sky) {
    // Textures and matrices are passed on every frame, so each test gets the same inputs whichever
    // test drew before.
    test->SetBaseMap(shared.pBaseMap);
    test->SetNormalMap(shared.pNormalMap);
    test->SetNoiseVolumeMap(shared.pNoiseMap);
    test->SetEnvironmentMaps(shared.pEnvironmentMap, shared.pDiffuseEnvironmentMap);
    test->SetMatrices(device, world, view, proj, eye);
    // The frame's own state goes through the state manager, so that its cache
    // stays in step with the device.
    stateManager->SetRenderState(D3DRS_ZENABLE, TRUE);
    stateManager->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    // The effects compute linear colours; the picture is stored gamma-encoded,
    // as with gamma-correct frame-buffer writes.
    stateManager->SetRenderState(D3DRS_SRGBWRITEENABLE, TRUE);
    if (FAILED(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBackground, 1.0f, 0)))
        return false;
    if (FAILED(device->BeginScene())) return false;
    if (sky) {
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        // The sky box gets an identity world, so the object's Y rotation does not turn it.
        test->SetMatrices(device, identity, view, proj, eye);
        skybox.DrawWith(device, test);
    } else {
        object.DrawWith(device, test);
    }
    // A failed Clear or BeginScene returns before drawing; once the scene has begun, the result is
    // EndScene's.
    return SUCCEEDED(device->EndScene());
}

FeatureSet HeadlessFeatures() {
    FeatureSet f;
    f.SetAll(1);
    f.PS_2X = 0;
    f.VS_2X = 0;
    return f;
}

std::vector<DrawableTest> DrawableTests() {
    std::vector<DrawableTest> tests;
    // Null names are skipped along with the two excluded classes.
    for (int i = 0; i < kRegisteredTestCount; ++i) {
        const char* name = RegisteredTestClass(i);
        // combination draws nothing of its own; precision draws nothing visible.
        if (name && std::string(name) != "combination" && std::string(name) != "precision")
            tests.push_back({name, i});
    }
    // The sky dome is not in the registry; it goes last with index -1, which CreateDrawable maps
    // back to it.
    tests.push_back({"skydome", -1});
    return tests;
}

shaderbase* CreateDrawable(const DrawableTest& t, const FeatureSet& features) {
    return t.index < 0 ? new skydome(features) : CreateRegisteredTest(t.index, features);
}
