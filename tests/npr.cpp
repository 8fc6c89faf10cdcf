/*
 * Runs the NPR test through its stages. InitHighPriority checks requirements and allocates the
 * full-size targets. When a partner supports its profile and is a SceneCopyOwner, the
 * filtered-edge target is borrowed from it rather than allocated. AcquireSurfaces takes the
 * level-0 surfaces, Init loads the effect, quads and hatch textures and binds any borrowed copy,
 * and GetHandles looks up techniques and uploads textures and taps. Each frame, BeforeScene binds
 * and clears targets, Render draws the mesh, AfterScene finds and filters edges, and FinalPass
 * composites.
 */
#include "npr.h"

#include <cmath>
#include <utility>

#include "capability.h"
#include "debug_log.h"
#include "hdr.h"
#include "rt_pool.h"
#include "scene_copy.h"

namespace {
// Begin is told not to save or restore device, shader or sampler state, so whatever state the
// passes set stays on the device afterwards.
constexpr DWORD kNoSave = D3DXFX_DONOTSAVESTATE | D3DXFX_DONOTSAVESHADERSTATE | D3DXFX_DONOTSAVESAMPLERSTATE;
} // namespace

npr::npr(FeatureSet features) : shaderbase(features) {
    // Used only through its absolute values as base_color in SetMatrices, giving (0.86175,
    // 0.16353, 0.48026, 0).
    m_vLightDir = D3DXVECTOR4(-0.86175f, -0.16353f, 0.48026f, 0.0f);
    m_pQuadVB = nullptr;
    m_pQuadVB2 = nullptr;
    m_pEffect = nullptr;
}

// dx and dy are one texel. For example, width 800 gives dx = 0.00125. The table holds the centre,
// then the four axial neighbours, then the four diagonals, with z and w left at zero.
void npr::BuildFilterTaps(int width, int height, D3DXVECTOR4 taps[9]) {
    const float dx = static_cast<float>(1.0 / width), dy = static_cast<float>(1.0 / height);
    const float table[9][2] = {{0, 0},   {0, dy},   {-dx, 0},   {0, -dy}, {dx, 0},
                               {dx, dy}, {-dx, dy}, {-dx, -dy}, {dx, -dy}};
    for (int i = 0; i < 9; ++i)
        taps[i] = D3DXVECTOR4(table[i][0], table[i][1], 0.0f, 0.0f);
}

bool npr::InitHighPriority(IDirect3DDevice9* device, ID3DXEffectStateManager* stateMgr, UINT width,
                           UINT height, shaderbase* partner) {
    // Unmet requirements still return true, so initialisation does not fail; the later stages test
    // m_bSupported instead.
    m_Required.Txt_A8R8G8B8 = 1;
    m_Required.Txt_DXT1 = 1;
    m_Required.RT_A16B16G16R16F = 1;
    m_Required.RT_R32F = 1;
    m_Required.PS_20 = 1;
    m_Required.VS_20 = 1;
    m_Required.NonPOW2RTs = 1;
    m_Required.NonSQUARETextures = 1;
    if (!CheckRequirements(device)) return true;
    m_pStateMgr = stateMgr;
    m_nWidth = static_cast<int>(width);
    m_nHeight = static_cast<int>(height);

    // The back-buffer format is read so that an owned filtered-edge target matches it. The surface
    // is released at once because GetRenderTarget adds a reference.
    IDirect3DSurface9* backBuffer = nullptr;
    D3DSURFACE_DESC desc;
    if (FAILED(m_hrLast = device->GetRenderTarget(0, &backBuffer))) return false;
    m_hrLast = backBuffer->GetDesc(&desc);
    backBuffer->Release();
    if (FAILED(m_hrLast)) return false;

    // The filtered edges go into the hdr test's scene copy when hdr runs here.
    m_pLender =
        partner && partner->IsProfileSupported(device) ? dynamic_cast<SceneCopyOwner*>(partner) : nullptr;
    m_bSharedSceneCopy = m_pLender != nullptr;
    // With a borrowed copy nothing is allocated here; the texture and surface are taken in Init,
    // once the partner has created them.
    if (!m_bSharedSceneCopy &&
        FAILED(m_hrLast = AllocateDeferredRT_DS(width, height, 1, D3DUSAGE_RENDERTARGET, desc.Format, 1.0f,
                                                &m_cFilteredEdges)))
        return false;
    // The normal/ID target is half-float RGBA and the edge target is single-channel R32F; both are
    // the full back-buffer size.
    if (FAILED(m_hrLast = AllocateDeferredRT_DS(width, height, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A16B16G16R16F,
                                                1.0f, &m_cNormTexID)) ||
        FAILED(m_hrLast = AllocateDeferredRT_DS(m_nWidth, m_nHeight, 1, D3DUSAGE_RENDERTARGET, D3DFMT_R32F,
                                                1.0f, &m_cEdges)))
        return false;
    return true;
}

bool npr::AcquireSurfaces(shaderbase*) {
    if (!m_bSupported) return true;
    // A missing texture counts as failure. Each surface obtained here holds a reference that
    // Release drops.
    if (!m_cNormTexID || FAILED(m_hrLast = m_cNormTexID->GetSurfaceLevel(0, &m_sNormTexID))) return false;
    if (!m_cEdges || FAILED(m_hrLast = m_cEdges->GetSurfaceLevel(0, &m_sEdges))) return false;
    if (!m_bSharedSceneCopy &&
        (!m_cFilteredEdges || FAILED(m_hrLast = m_cFilteredEdges->GetSurfaceLevel(0, &m_sFilteredEdges))))
        return false;
    return true;
}

bool npr::Init(IDirect3DDevice9* device, ID3DXEffectStateManager*, UINT width, UINT height, shaderbase*) {
    if (!m_bSupported) return true;
    DebugLog("%s shader init start!\n", LogName());
    if (!BuildEffects(device, "hlsl_npr.fx")) return false;
    m_nWidth = static_cast<int>(width);
    m_nHeight = static_cast<int>(height);
    // The taps depend on the size, so they are rebuilt on every Init and uploaded in GetHandles.
    BuildFilterTaps(m_nWidth, m_nHeight, m_avFilterTaps);
    // The two quads are identical. m_pQuadVB feeds the two edge passes and m_pQuadVB2 feeds the
    // composite.
    if (FAILED(m_hrLast = CreateScreenQuad(device, width, height, &m_pQuadVB2))) return false;
    if (FAILED(m_hrLast = CreateScreenQuad(device, width, height, &m_pQuadVB))) return false;
    if (!LoadArchiveTexture("hatch_lerp1.dds", &m_cTAMWeight1, device, D3DX_DEFAULT, 1) ||
        !LoadArchiveTexture("hatch_lerp2.dds", &m_cTAMWeight2, device, D3DX_DEFAULT, 1) ||
        !LoadArchiveTexture("hatch_0-2.dds", &m_cHatch0, device) ||
        !LoadArchiveTexture("hatch_3-5.dds", &m_cHatch1, device))
        return false;
    // If the lender has neither a texture nor a surface, Init fails with E_FAIL rather than
    // drawing edges into a null target.
    if (m_bSharedSceneCopy) {
        m_cFilteredEdges = m_pLender->SceneCopyTexture();
        m_sFilteredEdges = m_pLender->SceneCopySurface();
        if (!m_cFilteredEdges || !m_sFilteredEdges) {
            DebugLog("%s: the partner has no scene copy to lend\n", LogName());
            m_hrLast = E_FAIL;
            return false;
        }
    }
    DebugLog("%s shader init complete!\n", LogName());
    SelectProfile(1);
    return true;
}

void npr::GetHandles() {
    // Textures are bound by name only once, here. The edge input, which changes between passes, is
    // set later through m_hRenderTargetEdges.
    if (!m_bSupported || !m_pEffect) return;
    GetCommonHandles();
    m_hRender1RT2Pass = m_pEffect->GetTechniqueByName("npr_render1RT_2pass");
    m_hRender2RTs = m_pEffect->GetTechniqueByName("npr_render2RTs");
    m_hFilterEdges = m_pEffect->GetTechniqueByName("npr_filter_edges");
    m_hNprComposite = m_pEffect->GetTechniqueByName("npr_composite");
    m_hFindEdges = m_pEffect->GetTechniqueByName("npr_findedges");
    m_hRenderTargetEdges = m_pEffect->GetParameterByName(nullptr, "tcRenderTargetEdges");
    m_hBaseColor = m_pEffect->GetParameterByName(nullptr, "base_color");
    m_pEffect->SetTexture("tTAMWeight1", m_cTAMWeight1);
    m_pEffect->SetTexture("tTAMWeight2", m_cTAMWeight2);
    m_pEffect->SetTexture("tcHatch0", m_cHatch0);
    m_pEffect->SetTexture("tcHatch1", m_cHatch1);
    m_pEffect->SetTexture("tcRenderTargetNormTexID", m_cNormTexID);
    m_pEffect->SetVectorArray("FilterTaps", m_avFilterTaps, 9);
}

bool npr::SetMatrices(IDirect3DDevice9*, D3DXMATRIX world, D3DXMATRIX view, D3DXMATRIX proj,
                      D3DXVECTOR3 eye) {
    if (!m_bSupported || !m_pEffect) return true;
    SetCommonMatrices(world, view, proj, eye, false);
    if (m_hBaseColor) {
        // Each component is made non-negative so the light direction can serve as a colour.
        const D3DXVECTOR4 base(std::abs(m_vLightDir.x), std::abs(m_vLightDir.y), std::abs(m_vLightDir.z),
                               std::abs(m_vLightDir.w));
        m_pEffect->SetVector(m_hBaseColor, &base);
    }
    return true;
}

bool npr::BeforeScene(IDirect3DDevice9* device) {
    if (!m_bSupported) return true;
    // With two targets, slot 0 is the shared colour target and slot 1 is the normal/ID target. A
    // single Clear then zeroes both and resets depth to 1.
    if (g_bNprTwoTargets) {
        if (FAILED(m_hrLast = device->SetRenderTarget(0, m_pSharedRTSurface)) ||
            FAILED(m_hrLast = device->SetDepthStencilSurface(m_pSharedDepth)) ||
            FAILED(m_hrLast = device->SetRenderTarget(1, m_sNormTexID)))
            return false;
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x00000000, 1.0f, 0);
        return true;
    }
    // In single-target mode, slot 1 is unbound. The normal/ID target is cleared alone without the
    // Z flag, and depth is cleared once the shared depth surface is bound.
    if (m_Features.MRTs) device->SetRenderTarget(1, nullptr);
    if (FAILED(m_hrLast = device->SetRenderTarget(0, m_sNormTexID))) return false;
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00000000, 1.0f, 0);
    if (FAILED(m_hrLast = device->SetRenderTarget(0, m_pSharedRTSurface)) ||
        FAILED(m_hrLast = device->SetDepthStencilSurface(m_pSharedDepth)))
        return false;
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x00000000, 1.0f, 0);
    return true;
}

void npr::Render(IDirect3DDevice9* device, ID3DXMesh* mesh, void*) {
    if (!m_bSupported || !m_pEffect) return;
    if (g_bNprTwoTargets) {
        RenderMesh(m_hRender2RTs, mesh);
        return;
    }
    // The technique is set even when the mesh is null, and nothing is drawn in that case. A null
    // buffer makes GetAttributeTable return only the subset count.
    m_pEffect->SetTechnique(m_hRender1RT2Pass);
    if (!mesh) return;
    DWORD subsets = 0;
    mesh->GetAttributeTable(nullptr, &subsets);
    UINT passes = 0;
    if (FAILED(m_pEffect->Begin(&passes, kNoSave))) return;
    // Colour first into the shared target, then normal/depth into our own.
    const std::pair<IDirect3DSurface9*, UINT> order[2] = {{m_pSharedRTSurface, 1}, {m_sNormTexID, 0}};
    // Pass 1 draws colour into the shared target, then pass 0 draws normal/depth. A failed
    // SetRenderTarget ends both passes, a failed BeginPass skips only that pass, and target 0 is
    // left on m_sNormTexID.
    for (const auto& [target, pass] : order) {
        if (FAILED(m_hrLast = device->SetRenderTarget(0, target))) break;
        if (FAILED(m_pEffect->BeginPass(pass))) continue;
        for (DWORD s = 0; s < subsets; ++s)
            mesh->DrawSubset(s);
        m_pEffect->EndPass();
    }
    m_pEffect->End();
}

// Draws the two-triangle strip once per pass. The caller must bind the quad's stream and
// declaration first.
void npr::DrawQuad(IDirect3DDevice9* device, D3DXHANDLE technique) {
    UINT passes = 0;
    m_pEffect->SetTechnique(technique);
    if (FAILED(m_pEffect->Begin(&passes, kNoSave))) return;
    for (UINT p = 0; p < passes; ++p) {
        if (FAILED(m_pEffect->BeginPass(p))) continue;
        device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
        m_pEffect->EndPass();
    }
    m_pEffect->End();
}

bool npr::AfterScene(IDirect3DDevice9* device) {
    if (!m_bSupported) return true;
    // Depth is unbound for the screen passes, and slot 1 is cleared so each quad writes only to
    // target 0.
    if (FAILED(m_hrLast = device->SetDepthStencilSurface(nullptr))) return false;
    if (m_Features.MRTs) device->SetRenderTarget(1, nullptr);
    if (FAILED(m_hrLast = device->SetRenderTarget(0, m_sEdges))) return false;
    if (m_pEffect) {
        device->SetStreamSource(0, m_pQuadVB, 0, sizeof(QuadVertex));
        device->SetVertexDeclaration(m_pQuadDecl);
        // Find-edges reads the normal/ID texture bound in GetHandles and writes m_sEdges. The
        // filter pass then reads m_cEdges into m_sFilteredEdges, which may be the partner's scene
        // copy.
        DrawQuad(device, m_hFindEdges);
    }
    if (FAILED(m_hrLast = device->SetRenderTarget(0, m_sFilteredEdges))) return false;
    if (m_pEffect) {
        device->SetStreamSource(0, m_pQuadVB, 0, sizeof(QuadVertex));
        device->SetVertexDeclaration(m_pQuadDecl);
        m_pEffect->SetTexture(m_hRenderTargetEdges, m_cEdges);
        DrawQuad(device, m_hFilterEdges);
    }
    return true;
}

// No render target is set here, so the composite draws into whatever is bound, reading the
// filtered edges. Z testing is switched back on afterwards through the state manager.
bool npr::FinalPass(IDirect3DDevice9* device) {
    if (!m_bSupported) return true;
    if (m_pEffect) {
        m_pEffect->SetTexture(m_hRenderTargetEdges, m_cFilteredEdges);
        device->SetStreamSource(0, m_pQuadVB2, 0, sizeof(QuadVertex));
        device->SetVertexDeclaration(m_pQuadDecl);
        DrawQuad(device, m_hNprComposite);
    }
    if (m_pStateMgr) m_pStateMgr->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    return true;
}

bool npr::Release(IDirect3DDevice9*) {
    if (!m_bSupported) return true;
    // Surfaces are released before their textures. Borrowed pointers are only cleared, never
    // released.
    ReleaseEffects();
    SafeRelease(m_pQuadVB2);
    SafeRelease(m_pQuadVB);
    SafeRelease(m_cTAMWeight1);
    SafeRelease(m_cTAMWeight2);
    SafeRelease(m_cHatch0);
    SafeRelease(m_cHatch1);
    SafeRelease(m_sNormTexID);
    SafeRelease(m_sEdges);
    if (!m_bSharedSceneCopy) SafeRelease(m_sFilteredEdges);
    SafeRelease(m_cNormTexID);
    SafeRelease(m_cEdges);
    if (!m_bSharedSceneCopy) SafeRelease(m_cFilteredEdges);
    // A borrowed copy belongs to the partner.
    m_sFilteredEdges = nullptr;
    m_cFilteredEdges = nullptr;
    return true;
}

const char* npr::GetDescription() {
    // The description text is read under the key NPRShader_desc.
    return ReadDescription("NPRShader_desc");
}
