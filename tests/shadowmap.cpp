/*
 * Implements the two shadow-map tests: ShadowMapTest holds the per-frame passes, shadowmap creates
 * every target, both quads and the jitter volume, and shadowmap_fc borrows them from its shadowmap
 * partner. BeginShadowPass clears the two light-space maps and puts Render into its depth mode.
 * EndShadowPass combines those maps, then puts Render into its lit mode on the filtered target.
 * AfterFirstScene copies the drawn scene, and FinalPass composites the filtered map over that
 * copy. m_bClearPending lets only the first Render after a stage hook clear the targets, so later
 * meshes draw on top of earlier ones.
 */
#include "shadowmap.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "debug_log.h"
#include "hdr.h"
#include "rt_pool.h"

#include "archive.h"
#include "archive_password.h"
#include "archive_problem.h"

namespace {

// With these flags, Begin saves no device, shader or sampler state, so whatever a pass sets stays
// set after End.
constexpr DWORD kNoSave = D3DXFX_DONOTSAVESTATE | D3DXFX_DONOTSAVESHADERSTATE | D3DXFX_DONOTSAVESAMPLERSTATE;
// Used for both the width and the height of every light-space map.
constexpr int kShadowMapSize = 512;
// Every map is cleared to white, with depth 1.0, so it starts at its maximum before any pass
// writes to it.
constexpr D3DCOLOR kClearWhite = 0xFFFFFFFF;

// Surface pointer held while AfterFirstScene copies the back buffer.
IDirect3DSurface9* g_pHeldBackBuffer = nullptr;

// The 512 x 512 quad of the combining pass: no half-pixel shift, the effect
// gets HALF_TEXEL_SIZE instead.
HRESULT CreateMapQuad(IDirect3DDevice9* device, int width, int height, IDirect3DVertexBuffer9** ppVB) {
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    // Corners in triangle-strip order, with texture coordinates 0 to 1 matching each corner, so
    // DrawQuadPass's two-triangle strip covers the whole target.
    const QuadVertex quad[4] = {
        {0, 0, 0, 1, 0, 0}, {w, 0, 0, 1, 1, 0}, {0, h, 0, 1, 0, 1}, {w, h, 0, 1, 1, 1}};
    // Write-only usage, because the buffer is filled once below and never read back.
    HRESULT hr =
        device->CreateVertexBuffer(sizeof quad, D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, ppVB, nullptr);
    if (FAILED(hr)) return hr;
    void* data = nullptr;
    // Offset and size 0 lock the whole buffer.
    if (FAILED(hr = (*ppVB)->Lock(0, 0, &data, 0))) return hr;
    memcpy(data, quad, sizeof quad);
    return (*ppVB)->Unlock();
}

} // namespace

// Works with row vectors, so the last row is added in proportion to w. For a 512 map, u = 0.5·x/w
// + 0.5 + 0.5/512 after the divide: x/w = -1 gives 0.0009765625 (half a texel) and x/w = 1 gives
// 1.0009765625. v does the same with y negated, so y/w = 1 lands at the top. z and w pass through
// unchanged.
D3DXMATRIX ShadowTextureAdjustment(int mapWidth, int mapHeight) {
    return D3DXMATRIX(0.5f, 0.0f, 0.0f, 0.0f, 0.0f, -0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f,
                      static_cast<float>(0.5 + 0.5 / mapWidth), static_cast<float>(0.5 + 0.5 / mapHeight),
                      0.0f, 1.0f);
}

// Maps 0..255 onto ±1/256, which is two texels of a 512 map. For example, c = 0 gives -0.00390625,
// c = 255 gives 0.00390625, and c = 128 gives about 0.0000153. The arithmetic runs in long double
// and is narrowed to float only at the end.
float JitterOffset(BYTE c) {
    return static_cast<float>((static_cast<long double>(c) / 255.0L * 2.0L - 1.0L) / 256.0L);
}

// ---------------------------------------------------------------------------
// Shared passes

ShadowMapTest::ShadowMapTest(FeatureSet features) : shaderbase(features) {
    // Stored with w = 0; SetMatricesEx sends its negation as the light vector.
    m_vLightDir = D3DXVECTOR4(-0.86175f, -0.16353f, 0.48026f, 0.0f);
    m_pQuadVB = nullptr;
    m_pQuadVB2 = nullptr;
    m_pEffect = nullptr;
    m_hRenderTargetFull = nullptr;
}

// Handles belong to one compiled variant, so SelectProfile calls this after every switch. Each
// variant's effect therefore gets its own copy of the constants uploaded below.
void ShadowMapTest::GetHandles() {
    if (!m_bSupported || !m_pEffect) return;
    GetCommonHandles();
    m_hRenderTech = m_pEffect->GetTechniqueByName("shadowmap_render");
    m_hCompositeTech = m_pEffect->GetTechniqueByName("shadowmap_composite");
    m_hRangeScale = m_pEffect->GetParameterByName(nullptr, "RangeScale");
    m_hShadowMap = m_pEffect->GetParameterByName(nullptr, "tcShadowMap");
    m_hShadowMap2 = m_pEffect->GetParameterByName(nullptr, "tcShadowMap2");
    m_hFinalShadowMap = m_pEffect->GetParameterByName(nullptr, "tcFinalShadowMap");
    m_hFilteredShadowMap = m_pEffect->GetParameterByName(nullptr, "tcFilteredShadowMap");
    m_hWorldViewProjLight = m_pEffect->GetParameterByName(nullptr, "matWorldViewProj_Light");
    m_hWorldViewProjAdjLight = m_pEffect->GetParameterByName(nullptr, "matWorldViewProjAdj_Light");
    // Init sets the width to 512 before SelectProfile(1), so this is 0.5/512 = 0.0009765625.
    m_pEffect->SetFloat("HALF_TEXEL_SIZE", static_cast<float>(0.5 / m_nShadowMapWidth));
    // FilterTaps can be null, for shadowmap_fc before its Init; then the taps are not uploaded.
    if (const D3DXVECTOR4* taps = FilterTaps()) m_pEffect->SetVectorArray("FilterTaps16", taps, 16);
    m_pEffect->SetTexture("tcJitterMap", m_cJitterMap);
}

const char* ShadowMapTest::GetDescription() {
    return ReadDescription("ShadowMapShader_desc");
}

bool ShadowMapTest::SetMatrices(IDirect3DDevice9*, D3DXMATRIX world, D3DXMATRIX view, D3DXMATRIX proj,
                                D3DXVECTOR3 eye) {
    // The light direction is only negated here, not normalised.
    return SetCommonMatrices(world, view, proj, eye, false);
}

bool ShadowMapTest::SetMatricesEx(IDirect3DDevice9*, D3DXMATRIX world, D3DXMATRIX view, D3DXMATRIX proj,
                                  D3DXMATRIX world2, D3DXMATRIX lightView, D3DXMATRIX lightProj,
                                  D3DXVECTOR3 lightPos) {
    if (!m_bSupported || !m_pEffect) return true;
    // The light vector is the negated stored direction. The eye vector is the light position, made
    // a point with w = 1.
    const D3DXVECTOR4 light(-m_vLightDir.x, -m_vLightDir.y, -m_vLightDir.z, 0.0f);
    const D3DXVECTOR4 eye(lightPos.x, lightPos.y, lightPos.z, 1.0f);
    if (m_hLightVector) m_pEffect->SetVector(m_hLightVector, &light);
    if (m_hEyeVector) m_pEffect->SetVector(m_hEyeVector, &eye);
    // The camera's world-view-projection uses world, while the inverse-transpose and the light
    // matrices below use world2.
    const D3DXMATRIX wvp = world * view * proj;
    if (m_hWorldViewProj) m_pEffect->SetMatrix(m_hWorldViewProj, &wvp);
    if (m_hWorld) m_pEffect->SetMatrix(m_hWorld, &world);
    D3DXMATRIX worldIT;
    D3DXMatrixInverse(&worldIT, nullptr, &world2);
    D3DXMatrixTranspose(&worldIT, &worldIT);
    if (m_hWorldIT) m_pEffect->SetMatrix(m_hWorldIT, &worldIT);
    // The object passes read the light's world-view-projection in matWorld.
    const D3DXMATRIX lightWvp = world2 * lightView * lightProj;
    if (m_hWorld) m_pEffect->SetMatrix(m_hWorld, &lightWvp);
    if (m_hWorldViewProjLight) m_pEffect->SetMatrix(m_hWorldViewProjLight, &lightWvp);
    // Light world-view-projection followed by the adjustment, which takes object space straight to
    // shadow-map texture coordinates (see ShadowTextureAdjustment).
    const D3DXMATRIX adjusted = lightWvp * ShadowTextureAdjustment(m_nShadowMapWidth, m_nShadowMapHeight);
    if (m_hWorldViewProjAdjLight) m_pEffect->SetMatrix(m_hWorldViewProjAdjLight, &adjusted);
    return true;
}

// A null argument unbinds that map. Render and the hooks unbind a map before rendering into it, so
// no map is sampled while it is the render target.
void ShadowMapTest::BindMaps(IDirect3DBaseTexture9* shadow, IDirect3DBaseTexture9* shadow2,
                             IDirect3DBaseTexture9* final, IDirect3DBaseTexture9* filtered,
                             IDirect3DBaseTexture9* scene) {
    if (!m_pEffect) return;
    m_pEffect->SetTexture(m_hShadowMap, shadow);
    m_pEffect->SetTexture(m_hShadowMap2, shadow2);
    m_pEffect->SetTexture(m_hFinalShadowMap, final);
    m_pEffect->SetTexture(m_hFilteredShadowMap, filtered);
    m_pEffect->SetTexture(m_hRenderTargetFull, scene);
    // Keeps shaderbase's cache of the scene binding in step, so a later cached bind is not wrongly
    // skipped.
    m_pBoundRenderTargetFull = scene;
}

// The caller must already be inside Begin. If BeginPass fails, nothing is drawn and EndPass is
// skipped; subsets is the attribute-table count, so subsets 0..subsets-1 are drawn.
void ShadowMapTest::DrawObjectPass(ID3DXMesh* mesh, DWORD subsets, UINT pass) {
    if (FAILED(m_pEffect->BeginPass(pass))) return;
    for (DWORD s = 0; s < subsets; ++s)
        mesh->DrawSubset(s);
    m_pEffect->EndPass();
}

// Runs its own Begin/End, so it must not be called inside another Begin. It leaves the given
// technique selected, which is why Render selects m_hRenderTech again on entry.
void ShadowMapTest::DrawQuadPass(IDirect3DDevice9* device, IDirect3DVertexBuffer9* quad, D3DXHANDLE technique,
                                 UINT pass) {
    device->SetStreamSource(0, quad, 0, sizeof(QuadVertex));
    device->SetVertexDeclaration(m_pQuadDecl);
    m_pEffect->SetTechnique(technique);
    UINT passes = 0;
    if (FAILED(m_pEffect->Begin(&passes, kNoSave))) return;
    if (SUCCEEDED(m_pEffect->BeginPass(pass))) {
        device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
        m_pEffect->EndPass();
    }
    m_pEffect->End();
}

// m_bLitPass, set by the shadow-pass hooks, chooses the mode. In lit mode, pass 3 draws into
// whatever target EndShadowPass left, reading the final map. Otherwise pass 0 draws into the first
// map, then pass 1 draws into the second map with the first bound.
void ShadowMapTest::Render(IDirect3DDevice9* device, ID3DXMesh* mesh, void*) {
    if (!m_bSupported || !m_pEffect || !mesh) return;
    m_pEffect->SetTechnique(m_hRenderTech);
    DWORD subsets = 0;
    UINT passes = 0;
    if (m_bLitPass) {
        mesh->GetAttributeTable(nullptr, &subsets);
        BindMaps(nullptr, nullptr, m_cFinalShadowMap, nullptr, nullptr);
        if (FAILED(m_pEffect->Begin(&passes, kNoSave))) return;
        DrawObjectPass(mesh, subsets, 3);
        m_pEffect->End();
        return;
    }
    // Nearest surface into the first map.
    BindMaps(nullptr, nullptr, nullptr, nullptr, nullptr);
    // A failure here happens before Begin, so there is nothing to End.
    if (FAILED(m_hrLast = device->SetRenderTarget(0, m_sShadowMap)) ||
        FAILED(m_hrLast = device->SetDepthStencilSurface(m_sShadowDepth)))
        return;
    if (m_bClearPending) device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kClearWhite, 1.0f, 0);
    mesh->GetAttributeTable(nullptr, &subsets);
    if (FAILED(m_pEffect->Begin(&passes, kNoSave))) return;
    DrawObjectPass(mesh, subsets, 0);
    // Second surface into the other map, peeled against the first.
    BindMaps(m_cShadowMap, nullptr, nullptr, nullptr, nullptr);
    // Begin has succeeded by this point, so a failure still calls End to balance it.
    if (FAILED(m_hrLast = device->SetDepthStencilSurface(m_sShadowDepth2)) ||
        FAILED(m_hrLast = device->SetRenderTarget(0, m_sShadowMap2))) {
        m_pEffect->End();
        return;
    }
    if (m_bClearPending) device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kClearWhite, 1.0f, 0);
    // Reset only after both maps have had their chance to clear, so further meshes in this shadow
    // pass keep the depths already written.
    m_bClearPending = false;
    mesh->GetAttributeTable(nullptr, &subsets);
    DrawObjectPass(mesh, subsets, 1);
    m_pEffect->End();
}

bool ShadowMapTest::AfterScene(IDirect3DDevice9*) {
    return true;
}

// Unbinds the scene copy and resets the cache, so FinalPass's rebind is not skipped as unchanged.
bool ShadowMapTest::BeforeScene(IDirect3DDevice9*) {
    if (!m_bSupported) return true;
    m_bClearPending = true;
    if (m_pEffect) {
        m_pEffect->SetTexture(m_hRenderTargetFull, nullptr);
        m_pBoundRenderTargetFull = nullptr;
    }
    return true;
}

bool ShadowMapTest::AfterFirstScene(IDirect3DDevice9* device) {
    if (!m_bSupported) return true;
    m_bClearPending = true;
    // GetRenderTarget adds a reference. It is released right after the copy, whether or not the
    // copy succeeds.
    if (FAILED(m_hrLast = device->GetRenderTarget(0, &g_pHeldBackBuffer))) return false;
    if (m_pEffect) {
        m_pEffect->SetTexture(m_hRenderTargetFull, nullptr);
        m_pBoundRenderTargetFull = nullptr;
    }
    // Copies render target 0 into the scene copy with no filtering. InitHighPriority gave the copy
    // the back buffer's format at width × height.
    m_hrLast = device->StretchRect(g_pHeldBackBuffer, nullptr, m_sSceneCopy, nullptr, D3DTEXF_NONE);
    SafeRelease(g_pHeldBackBuffer);
    if (FAILED(m_hrLast)) {
        DebugLog("StretchRect failed(%x) !\n", static_cast<unsigned>(m_hrLast));
        return false;
    }
    return true;
}

// Clears the second map together with depth2, then switches the colour target to the first map and
// clears only its colour. That leaves map 1 with depth2 bound; Render clears map 1's own depth
// when it switches.
bool ShadowMapTest::BeginShadowPass(IDirect3DDevice9* device) {
    if (!m_bSupported) return true;
    m_bClearPending = true;
    BindMaps(nullptr, nullptr, nullptr, nullptr, nullptr);
    if (FAILED(m_hrLast = device->SetRenderTarget(0, m_sShadowMap2)) ||
        FAILED(m_hrLast = device->SetDepthStencilSurface(m_sShadowDepth2)))
        return false;
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kClearWhite, 1.0f, 0);
    if (FAILED(m_hrLast = device->SetRenderTarget(0, m_sShadowMap))) return false;
    device->Clear(0, nullptr, D3DCLEAR_TARGET, kClearWhite, 1.0f, 0);
    m_bLitPass = false;
    return true;
}

// The combining pass reads both maps and writes the final map through the 512 quad, with the depth
// surface Render left bound. It then targets the filtered map with depth2 and sets lit mode, so
// the next Render calls fill the filtered map.
bool ShadowMapTest::EndShadowPass(IDirect3DDevice9* device) {
    if (!m_bSupported) return true;
    m_bClearPending = true;
    if (m_pEffect) {
        BindMaps(m_cShadowMap, m_cShadowMap2, nullptr, nullptr, nullptr);
        if (FAILED(m_hrLast = device->SetRenderTarget(0, m_sFinalShadowMap))) return false;
        DrawQuadPass(device, m_pQuadVB, m_hRenderTech, 2);
        BindMaps(nullptr, nullptr, nullptr, nullptr, nullptr);
    }
    if (FAILED(m_hrLast = device->SetRenderTarget(0, m_sFilteredShadowMap)) ||
        FAILED(m_hrLast = device->SetDepthStencilSurface(m_sShadowDepth2)))
        return false;
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kClearWhite, 1.0f, 0);
    m_bLitPass = true;
    return true;
}

// Composites the filtered map and the scene copy through the full-screen quad into the current
// target. It then turns the Z test back on, since kNoSave means the effect restores none of the
// states the pass set.
bool ShadowMapTest::FinalPass(IDirect3DDevice9* device) {
    if (!m_bSupported) return true;
    m_bClearPending = true;
    if (m_pEffect) {
        BindMaps(nullptr, nullptr, nullptr, m_cFilteredShadowMap, m_cSceneCopy);
        DrawQuadPass(device, m_pQuadVB2, m_hCompositeTech, 0);
    }
    if (m_pStateMgr) m_pStateMgr->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    return true;
}

// ---------------------------------------------------------------------------
// shadowmap

shadowmap::shadowmap(FeatureSet features) : ShadowMapTest(features) {}

// CheckRequirements sets m_bSupported. An unsupported device returns true, so the test is skipped
// rather than failed. Otherwise the scene copy takes the back buffer's format, so StretchRect
// copies without conversion. The allocations stop at the first failure, and m_hrLast keeps that
// call's result.
bool shadowmap::InitHighPriority(IDirect3DDevice9* device, ID3DXEffectStateManager* stateMgr, UINT width,
                                 UINT height, shaderbase*) {
    m_Required.RT_A16B16G16R16F = 1;
    m_Required.RT_R32F = 1;
    m_Required.PS_20 = 1;
    m_Required.PS_2X = 1;
    m_Required.VS_20 = 1;
    m_Required.NonPOW2RTs = 1;
    if (!CheckRequirements(device)) return true;
    m_pStateMgr = stateMgr;
    m_nShadowMapWidth = m_nShadowMapHeight = kShadowMapSize;

    IDirect3DSurface9* backBuffer = nullptr;
    D3DSURFACE_DESC desc;
    if (FAILED(m_hrLast = device->GetRenderTarget(0, &backBuffer))) return false;
    m_hrLast = backBuffer->GetDesc(&desc);
    backBuffer->Release();
    if (FAILED(m_hrLast)) return false;

    const DWORD w = m_nShadowMapWidth, h = m_nShadowMapHeight;
    if (FAILED(m_hrLast = AllocateDeferredRT_DS(width, height, 1, D3DUSAGE_RENDERTARGET, desc.Format, 1.0f,
                                                &m_cSceneCopy)) ||
        FAILED(m_hrLast =
                   AllocateDeferredRT_DS(w, h, 1, D3DUSAGE_RENDERTARGET, D3DFMT_R32F, 1.0f, &m_cShadowMap)) ||
        FAILED(m_hrLast = AllocateDeferredRT_DS(w, h, 1, D3DUSAGE_RENDERTARGET, D3DFMT_R32F, 1.0f,
                                                &m_cShadowMap2)) ||
        FAILED(m_hrLast = AllocateDeferredRT_DS(w, h, D3DFMT_D24X8, 0, 0, FALSE, 1.0f, &m_sShadowDepth)) ||
        FAILED(m_hrLast = AllocateDeferredRT_DS(w, h, D3DFMT_D24X8, 0, 0, FALSE, 1.0f, &m_sShadowDepth2)) ||
        FAILED(m_hrLast = AllocateDeferredRT_DS(w, h, 1, D3DUSAGE_RENDERTARGET, D3DFMT_R32F, 1.0f,
                                                &m_cFinalShadowMap)) ||
        FAILED(m_hrLast = AllocateDeferredRT_DS(w, h, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, 1.0f,
                                                &m_cFilteredShadowMap)))
        return false;
    return true;
}

// Takes the level-0 surface of each of the five colour textures. Each GetSurfaceLevel adds a
// reference that Release drops. A null texture ends the loop with E_FAIL.
bool shadowmap::AcquireSurfaces(shaderbase*) {
    if (!m_bSupported) return true;
    for (auto [texture, surface] :
         {std::pair{m_cShadowMap, &m_sShadowMap}, std::pair{m_cShadowMap2, &m_sShadowMap2},
          std::pair{m_cFinalShadowMap, &m_sFinalShadowMap},
          std::pair{m_cFilteredShadowMap, &m_sFilteredShadowMap}, std::pair{m_cSceneCopy, &m_sSceneCopy}}) {
        if (!texture) {
            m_hrLast = E_FAIL;
            return false;
        }
        if (FAILED(m_hrLast = texture->GetSurfaceLevel(0, surface))) return false;
    }
    return true;
}

// In memory, the texel at (0, 0) of slice i starts i·slicePitch bytes in. A8R8G8B8 stores its
// bytes as blue, green, red, alpha, so x takes blue and w takes alpha.
void shadowmap::DecodeJitter(const BYTE* bits, UINT slicePitch, D3DXVECTOR4 taps[16]) {
    for (int i = 0; i < 16; ++i) {
        const BYTE* texel = bits + static_cast<size_t>(i) * slicePitch;
        taps[i] = D3DXVECTOR4(JitterOffset(texel[0]), JitterOffset(texel[1]), JitterOffset(texel[2]),
                              JitterOffset(texel[3]));
    }
}

// Runs only when InitHighPriority found the device supported. SelectProfile(1) comes last because
// GetHandles uploads the taps, the jitter volume and HALF_TEXEL_SIZE, which are all set up before
// it.
bool shadowmap::Init(IDirect3DDevice9* device, ID3DXEffectStateManager*, UINT width, UINT height,
                     shaderbase*) {
    if (!m_bSupported) return true;
    DebugLog("%s shader init start!\n", LogName());
    if (!BuildEffects(device, "hlsl_shadowmap.fx")) return false;
    m_nShadowMapWidth = m_nShadowMapHeight = kShadowMapSize;

    BYTE* data = nullptr;
    DWORD size = 0;
    if (!LoadFromArchive(&data, &size, "jitter.dds", kDataArchive, ArchivePassword())) {
        DebugLog("Could not read %s from the data archive\n", "jitter.dds");
        m_hrLast = E_FAIL;
        return false;
    }
    // One mip level, no filtering and no power-of-two rounding, so the bytes that DecodeJitter
    // reads are the file's own.
    m_hrLast = D3DXCreateVolumeTextureFromFileInMemoryEx(
        device, data, size, D3DX_DEFAULT_NONPOW2, D3DX_DEFAULT_NONPOW2, D3DX_DEFAULT_NONPOW2, 1, 0,
        D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DX_FILTER_NONE, D3DX_FILTER_NONE, 0, nullptr, nullptr,
        &m_cJitterMap);
    free(data);
    if (FAILED(m_hrLast)) {
        NoteArchiveEntryProblem("jitter.dds", "not a readable texture");
        // Leaves the member null on failure, so Release has nothing to release.
        m_cJitterMap = nullptr;
        return false;
    }
    // The jitter volume must hold the sixteen slices the taps come from.
    D3DVOLUME_DESC volume;
    if (FAILED(m_hrLast = m_cJitterMap->GetLevelDesc(0, &volume)) || volume.Depth < 16) {
        DebugLog("%s: jitter.dds holds fewer than 16 slices\n", LogName());
        // GetLevelDesc succeeded but the depth is short, so E_FAIL is recorded.
        if (SUCCEEDED(m_hrLast)) m_hrLast = E_FAIL;
        return false;
    }
    D3DLOCKED_BOX box;
    if (FAILED(m_hrLast = m_cJitterMap->LockBox(0, &box, nullptr, 0))) return false;
    DecodeJitter(static_cast<const BYTE*>(box.pBits), box.SlicePitch, m_avFilterTaps16);
    m_cJitterMap->UnlockBox(0);

    if (FAILED(m_hrLast = CreateScreenQuad(device, width, height, &m_pQuadVB2))) return false;
    if (FAILED(m_hrLast = CreateMapQuad(device, m_nShadowMapWidth, m_nShadowMapHeight, &m_pQuadVB)))
        return false;
    DebugLog("%s shader init complete!\n", LogName());
    SelectProfile(1);
    return true;
}

// Each surface is released before the texture it came from. An unsupported test created nothing.
bool shadowmap::Release(IDirect3DDevice9*) {
    if (!m_bSupported) return true;
    ReleaseEffects();
    SafeRelease(m_cJitterMap);
    SafeRelease(m_pQuadVB2);
    SafeRelease(m_pQuadVB);
    SafeRelease(m_sFinalShadowMap);
    SafeRelease(m_cFinalShadowMap);
    SafeRelease(m_sFilteredShadowMap);
    SafeRelease(m_cFilteredShadowMap);
    SafeRelease(m_sShadowMap);
    SafeRelease(m_cShadowMap);
    SafeRelease(m_sShadowMap2);
    SafeRelease(m_cShadowMap2);
    SafeRelease(m_sShadowDepth);
    SafeRelease(m_sShadowDepth2);
    SafeRelease(m_sSceneCopy);
    SafeRelease(m_cSceneCopy);
    return true;
}

// ---------------------------------------------------------------------------
// shadowmap_fc

shadowmap_fc::shadowmap_fc(FeatureSet features) : ShadowMapTest(features) {}

// Needs ps_3_0 instead of the 2.0 profiles. It allocates nothing, because every target comes from
// the partner, and it returns true whether or not the device is supported.
bool shadowmap_fc::InitHighPriority(IDirect3DDevice9* device, ID3DXEffectStateManager* stateMgr, UINT, UINT,
                                    shaderbase*) {
    m_Required.RT_A16B16G16R16F = 1;
    m_Required.RT_R32F = 1;
    m_Required.PS_30 = 1;
    m_Required.VS_20 = 1;
    m_Required.NonPOW2RTs = 1;
    if (CheckRequirements(device)) m_pStateMgr = stateMgr;
    return true;
}

// Copies the partner's surfaces without adding references. The partner's own AcquireSurfaces must
// run first, or these copies are null. A missing or unsupported partner disables this test instead
// of failing it.
bool shadowmap_fc::AcquireSurfaces(shaderbase* partner) {
    if (!m_bSupported) return true;
    auto* owner = dynamic_cast<shadowmap*>(partner);
    if (!owner || !owner->m_bSupported) {
        // Without a running shadowmap test there are no targets to draw with.
        m_bSupported = false;
        return true;
    }
    m_sShadowMap = owner->m_sShadowMap;
    m_sShadowMap2 = owner->m_sShadowMap2;
    m_sFinalShadowMap = owner->m_sFinalShadowMap;
    m_sFilteredShadowMap = owner->m_sFilteredShadowMap;
    m_sSceneCopy = owner->m_sSceneCopy;
    return true;
}

// Borrows the partner's textures, quads, jitter volume and tap table without adding references, so
// the partner's Init must have run. m_pFilterTaps is set before SelectProfile(1) so that
// GetHandles can upload the taps.
bool shadowmap_fc::Init(IDirect3DDevice9* device, ID3DXEffectStateManager*, UINT, UINT, shaderbase* partner) {
    if (!m_bSupported) return true;
    auto* owner = dynamic_cast<shadowmap*>(partner);
    if (!owner) return false;
    DebugLog("%s shader init start!\n", LogName());
    if (!BuildEffects(device, "hlsl_shadowmap_fc.fx")) return false;
    m_nShadowMapWidth = m_nShadowMapHeight = kShadowMapSize;
    m_pFilterTaps = owner->m_avFilterTaps16;
    m_pQuadVB = owner->m_pQuadVB;
    m_pQuadVB2 = owner->m_pQuadVB2;
    m_cJitterMap = owner->m_cJitterMap;
    m_cSceneCopy = owner->m_cSceneCopy;
    m_cShadowMap = owner->m_cShadowMap;
    m_cShadowMap2 = owner->m_cShadowMap2;
    m_sShadowDepth = owner->m_sShadowDepth;
    m_sShadowDepth2 = owner->m_sShadowDepth2;
    m_cFinalShadowMap = owner->m_cFinalShadowMap;
    m_cFilteredShadowMap = owner->m_cFilteredShadowMap;
    DebugLog("%s shader init complete!\n", LogName());
    SelectProfile(1);
    return true;
}

bool shadowmap_fc::Release(IDirect3DDevice9*) {
    if (!m_bSupported) return true;
    ReleaseEffects();
    // Every target, quad and the jitter volume belong to the partner.
    m_pQuadVB = m_pQuadVB2 = nullptr;
    m_cJitterMap = nullptr;
    // Only the pointers are nulled, so the partner alone releases these resources and nothing
    // stale stays reachable here.
    m_cSceneCopy = m_cShadowMap = m_cShadowMap2 = m_cFinalShadowMap = m_cFilteredShadowMap = nullptr;
    m_sSceneCopy = m_sShadowMap = m_sShadowMap2 = m_sFinalShadowMap = m_sFilteredShadowMap = nullptr;
    m_sShadowDepth = m_sShadowDepth2 = nullptr;
    m_pFilterTaps = nullptr;
    return true;
}
