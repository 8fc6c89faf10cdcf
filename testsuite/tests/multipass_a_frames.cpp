/*
 * Drives the HDR modes on a test device in the same stage order the application's frame uses, and
 * compares finished pictures with stored references. MultipassFrames owns the scene tests, the
 * three HDR tests and two half-float cube maps from the archive; it borrows the device, state
 * manager, matrices, meshes and shared textures from the ShaderScene it is given. InitHdr must
 * succeed before any draw, since Bind and DrawScene use skyTest and sceneTest without a check.
 * DrawHdr brackets each HDR hook between scene passes and can time each stage by waiting for the
 * device after it with FinishDeviceWork. MatchesReference reduces a BGRA read-back to 4 x 4 block
 * averages and checks it against a PPM file under the source tree.
 */
#include "multipass_a_frames.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "archive.h"
#include "archive_password.h"
#include "hdr.h"
#include "rt_pool.h"

namespace {

// Copies an archive entry into a vector and frees the buffer the loader returned; a failed load
// and an empty entry both give an empty vector.
std::vector<BYTE> ReadEntry(const char* name) {
    BYTE* data = nullptr;
    DWORD size = 0;
    if (!LoadFromArchive(&data, &size, name, kDataArchive, ArchivePassword())) return {};
    std::vector<BYTE> bytes(data, data + size);
    free(data);
    return bytes;
}

IDirect3DCubeTexture9* LoadCube(IDirect3DDevice9* device, const char* name) {
    const std::vector<BYTE> bytes = ReadEntry(name);
    if (bytes.empty()) return nullptr;
    IDirect3DCubeTexture9* cube = nullptr;
    const UINT d = D3DX_DEFAULT;
    // The maps keep the size and mip count stored in the file and are created as half-float in the
    // default pool; null on any failure.
    if (FAILED(D3DXCreateCubeTextureFromFileInMemoryEx(device, bytes.data(), UINT(bytes.size()), d, d, 0,
                                                       D3DFMT_A16B16G16R16F, D3DPOOL_DEFAULT, d, d, 0,
                                                       nullptr, nullptr, &cube)))
        return nullptr;
    return cube;
}

// Milliseconds on the steady clock, so intervals are never negative.
double Now() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

// Copies the top-left pixel of the current render target into system memory and locks it, which
// cannot finish before all earlier drawing has; if there is no render target it returns at once
// without waiting.
void FinishDeviceWork(IDirect3DDevice9* device) {
    // Reading a pixel back waits for everything drawn before it.
    IDirect3DSurface9 *target = nullptr, *copy = nullptr, *sysmem = nullptr;
    if (FAILED(device->GetRenderTarget(0, &target))) return;
    D3DSURFACE_DESC desc;
    target->GetDesc(&desc);
    if (SUCCEEDED(
            device->CreateRenderTarget(1, 1, desc.Format, D3DMULTISAMPLE_NONE, 0, FALSE, &copy, nullptr)) &&
        SUCCEEDED(
            device->CreateOffscreenPlainSurface(1, 1, desc.Format, D3DPOOL_SYSTEMMEM, &sysmem, nullptr))) {
        const RECT one = {0, 0, 1, 1};
        device->StretchRect(target, &one, copy, nullptr, D3DTEXF_NONE);
        device->GetRenderTargetData(copy, sysmem);
        D3DLOCKED_RECT locked;
        if (SUCCEEDED(sysmem->LockRect(&locked, nullptr, D3DLOCK_READONLY))) sysmem->UnlockRect();
    }
    if (sysmem) sysmem->Release();
    if (copy) copy->Release();
    target->Release();
}

// The feature set is copied into m_Features and passed to every test InitHdr creates.
MultipassFrames::MultipassFrames(ShaderScene& scene, const FeatureSet& features)
    : m_Scene(scene), m_Features(features) {}

MultipassFrames::~MultipassFrames() {
    // ReleaseHdr nulls what it frees, so calling it before destruction is harmless.
    ReleaseHdr();
    SafeRelease(pEnvironment16F);
    SafeRelease(pDiffuseEnvironment16F);
}

bool MultipassFrames::LoadHdrEnvironment() {
    pEnvironment16F = LoadCube(m_Scene.device, "_hdr_cube_512_512.dds");
    pDiffuseEnvironment16F = LoadCube(m_Scene.device, "_hdr_cube_256_256.dds");
    // Both maps are attempted; one that loaded while the other failed is still held and released
    // by the destructor.
    return pEnvironment16F && pDiffuseEnvironment16F;
}

bool MultipassFrames::InitHdr() {
    IDirect3DDevice9* device = m_Scene.device;
    ID3DXEffectStateManager* sm = m_Scene.stateManager;
    const UINT w = m_Scene.width, h = m_Scene.height;
    sceneTest = new envmap(m_Features);
    skyTest = new skydome(m_Features);
    hdrTests[1] = new hdr(m_Features);
    hdrTests[2] = new hdr_linear_fb(m_Features);
    hdrTests[3] = new hdr_linear_ps(m_Features);
    // All three InitHighPriority calls must fall between StartRT_DSList and EndRT_DSList, and
    // AcquireSurfaces may only run after EndRT_DSList succeeds; hdrTests[1] is set up first
    // because modes 2 and 3 receive it as their partner. Index 0 stays empty.
    StartRT_DSList();
    // On an early false the tests created so far remain in the members and are freed by
    // ReleaseHdr.
    if (!hdrTests[1]->InitHighPriority(device, sm, w, h, nullptr)) return false;
    for (int m = 2; m <= 3; ++m)
        if (!hdrTests[m]->InitHighPriority(device, sm, w, h, hdrTests[1])) return false;
    if (FAILED(EndRT_DSList(device))) return false;
    if (!hdrTests[1]->AcquireSurfaces(nullptr) || !hdrTests[1]->Init(device, sm, w, h, nullptr)) return false;
    for (int m = 2; m <= 3; ++m)
        if (!hdrTests[m]->AcquireSurfaces(hdrTests[1]) || !hdrTests[m]->Init(device, sm, w, h, hdrTests[1]))
            return false;
    return m_Scene.InitTest(sceneTest) && m_Scene.InitTest(skyTest);
}

void MultipassFrames::ReleaseHdr() {
    // The linear tests first: they run on hdr's resources.
    for (int m = 3; m >= 1; --m)
        if (hdrTests[m]) {
            hdrTests[m]->Release(m_Scene.device);
            delete hdrTests[m];
            hdrTests[m] = nullptr;
        }
    // Both scene tests go through one loop as base pointers, each released, deleted and nulled
    // like the HDR tests.
    for (shaderbase** t :
         {reinterpret_cast<shaderbase**>(&sceneTest), reinterpret_cast<shaderbase**>(&skyTest)})
        if (*t) {
            (*t)->Release(m_Scene.device);
            delete *t;
            *t = nullptr;
        }
}

void MultipassFrames::Bind(IDirect3DCubeTexture9* env, IDirect3DCubeTexture9* diffuseEnv,
                           shaderbase* objectTest) {
    const SharedTextures& s = m_Scene.shared;
    // The same shared textures and environment maps go to the sky test and the object test.
    for (shaderbase* t : {static_cast<shaderbase*>(skyTest), objectTest}) {
        t->SetNoiseVolumeMap(s.pNoiseMap);
        t->SetBaseMap(s.pBaseMap);
        t->SetNormalMap(s.pNormalMap);
        t->SetEnvironmentMaps(env, diffuseEnv);
    }
}

bool MultipassFrames::DrawScene(bool sky, shaderbase* objectTest) {
    IDirect3DDevice9* device = m_Scene.device;
    // Marks the state manager's cached values dirty so that the render states set directly below
    // are not skipped as unchanged by the next effect.
    m_Scene.stateManager->DirtyCachedValues();
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    if (sky) {
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        // The sky box is drawn with an identity world matrix, so only the object uses the scene's
        // world transform.
        skyTest->SetMatrices(device, identity, m_Scene.view, m_Scene.proj, m_Scene.eye);
        m_Scene.skybox.DrawWith(device, skyTest);
    }
    objectTest->SetMatrices(device, m_Scene.world, m_Scene.view, m_Scene.proj, m_Scene.eye);
    m_Scene.object.DrawWith(device, objectTest);
    // Always true; failures of the mesh draws are not reported.
    return true;
}

bool MultipassFrames::DrawPlain(bool sky, shaderbase* objectTest) {
    IDirect3DDevice9* device = m_Scene.device;
    // Without an object test the environment-map test draws the object.
    if (!objectTest) objectTest = sceneTest;
    Bind(m_Scene.shared.pEnvironmentMap, m_Scene.shared.pDiffuseEnvironmentMap, objectTest);
    if (FAILED(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, ShaderScene::kBackground, 1.0f,
                             0)) ||
        FAILED(device->BeginScene()))
        return false;
    DrawScene(sky, objectTest);
    return SUCCEEDED(device->EndScene());
}

bool MultipassFrames::DrawHdr(shaderbase* h, bool sky, HdrStageTimes* times,
                              const std::function<void()>& afterSecondScene) {
    IDirect3DDevice9* device = m_Scene.device;
    double t0 = Now();
    // Each lap waits for the device, adds the time since the previous lap to one stage and starts
    // the next interval; without times it neither waits nor measures, so untimed frames are not
    // serialised. Stages accumulate with +=, so the caller zeroes times; the first interval also
    // covers Bind, Clear and BeginScene.
    auto lap = [&](double HdrStageTimes::*stage) {
        if (!times) return;
        FinishDeviceWork(device);
        const double t = Now();
        times->*stage += t - t0;
        t0 = t;
    };
    Bind(m_Scene.shared.pEnvironmentMap, m_Scene.shared.pDiffuseEnvironmentMap, sceneTest);
    if (FAILED(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, ShaderScene::kBackground, 1.0f,
                             0)) ||
        FAILED(device->BeginScene()))
        return false;
    IDirect3DSurface9 *savedTarget = nullptr, *savedDepth = nullptr;
    // Both calls add a reference, dropped once the targets are restored below.
    if (FAILED(device->GetRenderTarget(0, &savedTarget)) ||
        FAILED(device->GetDepthStencilSurface(&savedDepth)))
        return false;
    // After the first failing hook the remaining hooks and scene passes are skipped, but laps
    // still run, the targets are restored and EndScene is still reached.
    bool ok = h->BeforeScene(device) && DrawScene(sky, sceneTest);
    lap(&HdrStageTimes::firstScene);
    ok = ok && h->AfterFirstScene(device);
    lap(&HdrStageTimes::capture);
    // The second scene pass reads the half-float environment maps in place of the ordinary ones.
    Bind(pEnvironment16F, pDiffuseEnvironment16F, sceneTest);
    ok = ok && h->BeforeSecondScene(device) && DrawScene(sky, sceneTest);
    lap(&HdrStageTimes::secondScene);
    // The callback runs only while every earlier step has succeeded.
    if (ok && afterSecondScene) afterSecondScene();
    ok = ok && h->FilterPass1(device);
    lap(&HdrStageTimes::luminanceAndBlur);
    ok = ok && h->FilterPass2(device);
    lap(&HdrStageTimes::filterPass2);
    // The back buffer and depth surface come back before FinalPass so that the composite lands on
    // the restored back buffer.
    device->SetRenderTarget(0, savedTarget);
    device->SetDepthStencilSurface(savedDepth);
    savedTarget->Release();
    savedDepth->Release();
    ok = ok && h->FinalPass(device);
    lap(&HdrStageTimes::composite);
    return SUCCEEDED(device->EndScene()) && ok;
}

bool MatchesReference(const std::vector<uint8_t>& bgra, unsigned width, unsigned height,
                      const std::string& name) {
    // 4 x 4 block averages of the colour channels.
    const unsigned w = width / 4, h = height / 4;
    std::vector<uint8_t> small(size_t(w) * h * 3);
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                unsigned sum = 0;
                for (unsigned dy = 0; dy < 4; ++dy)
                    for (unsigned dx = 0; dx < 4; ++dx)
                        sum += bgra[((size_t(y) * 4 + dy) * width + x * 4 + dx) * 4 + 2 - c];
                // Adding 8 rounds the mean of 16 values to the nearest integer: a sum of 24 gives
                // 2, not 1.
                small[(size_t(y) * w + x) * 3 + c] = uint8_t((sum + 8) / 16);
            }
    const std::filesystem::path file =
        std::filesystem::path(GLIMMER_SOURCE_DIR) / "testsuite" / "tests" / "reference" / (name + ".ppm");
    // In update mode the reference is written and the comparison always passes.
    if (getenv("GLIMMER_UPDATE_REFERENCES")) {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream out(file, std::ios::binary);
        out << "P6\n" << w << " " << h << "\n255\n";
        out.write(reinterpret_cast<const char*>(small.data()), std::streamsize(small.size()));
        return true;
    }
    std::ifstream in(file, std::ios::binary);
    std::string magic;
    unsigned rw = 0, rh = 0, maxValue = 0;
    in >> magic >> rw >> rh >> maxValue;
    // Consumes the single whitespace byte that ends a P6 header before the binary data.
    in.get();
    if (!in || magic != "P6" || rw != w || rh != h || maxValue != 255) {
        fprintf(stderr, "reference %s missing or of another size\n", file.string().c_str());
        return false;
    }
    std::vector<uint8_t> ref(small.size());
    in.read(reinterpret_cast<char*>(ref.data()), std::streamsize(ref.size()));
    if (!in) return false;
    // Tolerance: a small mean difference, and few blocks that differ much.
    double sum = 0;
    size_t far = 0;
    for (size_t i = 0; i < ref.size(); ++i) {
        const int d = std::abs(int(ref[i]) - int(small[i]));
        sum += d;
        far += d > 48;
    }
    const double mean = sum / double(ref.size());
    // With 14400 values the mean difference may reach 3.0 and at most 144 values may be off by
    // more than 48.
    if (mean > 3.0 || far > ref.size() / 100) {
        fprintf(stderr, "%s differs from its reference: mean %.2f, %zu values off by more than 48\n",
                name.c_str(), mean, far);
        return false;
    }
    return true;
}
