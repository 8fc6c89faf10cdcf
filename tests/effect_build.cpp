// Building the twelve effect variants of a test (shaderbase::BuildEffects).
#include <cstdio>
#include <string>

#include "effect_rewrite.h"
#include "shaderbase.h"

namespace {

// Default variants compile without preshaders. Partial-precision variants add the
// partial-precision flag, and full-precision variants reuse the default flags on a half-to-float
// rewrite of the text.
constexpr DWORD kDefaultFlags = D3DXSHADER_NO_PRESHADER;
constexpr DWORD kPartialFlags = D3DXSHADER_NO_PRESHADER | D3DXSHADER_PARTIALPRECISION;

// Compares two C strings by value. A null on either side never matches, so a device that reports
// no pixel-shader profile takes none of the rewrite branches below.
bool Is(const char* a, const char* b) {
    return a && b && std::string(a) == b;
}

void ShowCompileError(const std::string& text) {
    MessageBoxA(nullptr, text.c_str(), "HLSL compilation error", MB_SYSTEMMODAL | MB_ICONERROR);
}

} // namespace

// Compiles one file into m_apEffects[index] and keeps the HRESULT in m_hrLast. Any failure,
// including a null file from a rewriter, shows a modal error box and returns false.
bool shaderbase::CompileVariant(IDirect3DDevice9* device, const char* file, DWORD flags, int index) {
    ID3DXBuffer* messages = nullptr;
    if (!file) {
        // A rewriter could not read the effect file or write the temporary file.
        m_hrLast = E_FAIL;
        ShowCompileError("The effect text could not be rewritten into a temporary effect file (source "
                         "missing or the working directory not writable).");
        return false;
    }
    m_hrLast = D3DXCreateEffectFromFileA(device, file, nullptr, nullptr, flags, nullptr, &m_apEffects[index],
                                         &messages);
    // Success needs both a good HRESULT and no message buffer, so a compile that succeeds but
    // still returns messages is shown and counted as failed.
    if (SUCCEEDED(m_hrLast) && !messages) return true;
    std::string text;
    if (messages && messages->GetBufferPointer())
        text = static_cast<const char*>(messages->GetBufferPointer());
    // With no message text, a fallback names the file and the HRESULT in hex; snprintf cuts it at
    // 159 characters.
    if (text.empty()) {
        char buf[160];
        snprintf(buf, sizeof(buf), "%s: the effect could not be created (error 0x%08lX).", file,
                 static_cast<unsigned long>(static_cast<DWORD>(m_hrLast)));
        text = buf;
    }
    SafeRelease(messages);
    ShowCompileError(text);
    return false;
}

bool shaderbase::RequireTechnique(const char* fileName, ID3DXEffect* effect) {
    // A null effect passes. Only technique 0 is looked up, so any effect that defines at least one
    // technique passes.
    if (!effect || effect->GetTechnique(0)) return true;
    m_hrLast = E_FAIL;
    ShowCompileError(std::string(fileName) + ": the effect file is empty or defines no technique.");
    return false;
}

bool shaderbase::CompileGroup(IDirect3DDevice9* device, const char* source, int defaultIndex,
                              int partialIndex, int fullIndex) {
    // The source may itself be the temporary file: the full-precision rewrite
    // reads it before it is replaced.
    if (!CompileVariant(device, source, kDefaultFlags, defaultIndex) ||
        !CompileVariant(device, source, kPartialFlags, partialIndex))
        return false;
    // A null result, from an unreadable source or an unwritable temporary file, goes on to
    // CompileVariant, which reports it.
    const char* full = RewriteHalfToFloat(source);
    const bool ok = CompileVariant(device, full, kDefaultFlags, fullIndex);
    // Removes the half-to-float temporary whether or not it compiled.
    DeleteRewriteTemp();
    return ok;
}

bool shaderbase::BuildEffects(IDirect3DDevice9* device, const char* fileName) {
    // needs30 also picks the rewrite for the optional groups below; without it they use ps_2_a or
    // ps_2_b text.
    const bool needs30 = m_Required.PS_30 != 0;
    const char* a = fileName;
    if (m_Required.PS_2X) {
        D3DCAPS9 caps = {};
        device->GetDeviceCaps(&caps);
        const char* p = D3DXGetPixelShaderProfile(device);
        // A ps_2_0 profile with 512 or more instruction slots is treated like ps_2_b. Any other
        // profile leaves the file as written.
        if (Is(p, "ps_2_b") || (Is(p, "ps_2_0") && caps.PS20Caps.NumInstructionSlots >= 512))
            a = RewriteToPs2b(fileName);
        else if (Is(p, "ps_2_a"))
            a = RewriteToPs2a(fileName);
        else if (Is(p, "ps_3_0"))
            a = RewriteToPs30(fileName);
    } else if (needs30) {
        a = RewriteToPs30(fileName);
    }

    // Each group stores its default, partial-precision and half-to-float compiles at three
    // indices, the base group at 0, 4 and 8. The error names the original file even when a rewrite
    // was compiled.
    bool ok = CompileGroup(device, a, 0, 4, 8) && RequireTechnique(fileName, m_apEffects[0]);
    // A later group compiles only while all earlier ones succeeded and CheckProfile returns S_OK
    // for its value; the groups fill 1/6/10, 3/5/9 and 2/7/11.
    if (ok && CheckProfile(15, device) == S_OK)
        ok = CompileGroup(device, needs30 ? RewriteToPs30(fileName) : RewriteToPs2a(fileName), 1, 6, 10);
    if (ok && CheckProfile(1023, device) == S_OK) ok = CompileGroup(device, RewriteToPs30(fileName), 3, 5, 9);
    if (ok && CheckProfile(127, device) == S_OK)
        ok = CompileGroup(device, needs30 ? RewriteToPs30(fileName) : RewriteToPs2b(fileName), 2, 7, 11);
    if (!ok) {
        // Leave no rewritten text behind after a failed build.
        DeleteRewriteTemp();
        return false;
    }

    // The quad layout is a pre-transformed float4 position at offset 0 and a float2 texture
    // coordinate at offset 16, 24 bytes per vertex.
    m_QuadDecl[0] = {0, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITIONT, 0};
    m_QuadDecl[1] = {0, 16, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0};
    m_QuadDecl[2] = D3DDECL_END();
    device->CreateVertexDeclaration(m_QuadDecl, &m_pQuadDecl);
    AttachStateManager();
    return true;
}
