// Vertex input, shader binding and the draw calls. Everything the setters
// recorded is applied to GL here, once per draw and only where it changed.
#include "d3d9_device.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace d3d9 {
namespace {

// Maps a primitive count to the GL mode and the vertex or index count the GL draw needs. For
// example, a triangle list of 4 primitives gives 12 vertices and a triangle strip of 4 gives 6. An
// unknown type sets the count to 0 and returns GL_NONE, which every draw call rejects.
GLenum PrimitiveMode(D3DPRIMITIVETYPE type, UINT count, GLsizei* vertices) {
    switch (type) {
    case D3DPT_POINTLIST:
        *vertices = (GLsizei)count;
        return GL_POINTS;
    case D3DPT_LINELIST:
        *vertices = (GLsizei)count * 2;
        return GL_LINES;
    case D3DPT_LINESTRIP:
        *vertices = (GLsizei)count + 1;
        return GL_LINE_STRIP;
    case D3DPT_TRIANGLELIST:
        *vertices = (GLsizei)count * 3;
        return GL_TRIANGLES;
    case D3DPT_TRIANGLESTRIP:
        *vertices = (GLsizei)count + 2;
        return GL_TRIANGLE_STRIP;
    case D3DPT_TRIANGLEFAN:
        *vertices = (GLsizei)count + 2;
        return GL_TRIANGLE_FAN;
    default:
        *vertices = 0;
        return GL_NONE;
    }
}

// Any value not listed falls back to GL_ONE. That includes the BOTHSRCALPHA forms, which set both
// factors at once and are handled in ApplyRenderStates instead.
GLenum BlendFactor(DWORD blend) {
    switch (blend) {
    case D3DBLEND_ZERO:
        return GL_ZERO;
    case D3DBLEND_ONE:
        return GL_ONE;
    case D3DBLEND_SRCCOLOR:
        return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR:
        return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA:
        return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA:
        return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA:
        return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA:
        return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR:
        return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR:
        return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT:
        return GL_SRC_ALPHA_SATURATE;
    case D3DBLEND_BLENDFACTOR:
        return GL_CONSTANT_COLOR;
    case D3DBLEND_INVBLENDFACTOR:
        return GL_ONE_MINUS_CONSTANT_COLOR;
    default:
        return GL_ONE;
    }
}

// Unknown operations, and D3DBLENDOP_ADD, give GL_FUNC_ADD.
GLenum BlendOp(DWORD op) {
    switch (op) {
    case D3DBLENDOP_SUBTRACT:
        return GL_FUNC_SUBTRACT;
    case D3DBLENDOP_REVSUBTRACT:
        return GL_FUNC_REVERSE_SUBTRACT;
    case D3DBLENDOP_MIN:
        return GL_MIN;
    case D3DBLENDOP_MAX:
        return GL_MAX;
    default:
        return GL_FUNC_ADD;
    }
}

// D3DCMP_ALWAYS and any unknown value give GL_ALWAYS.
GLenum CompareFunc(DWORD func) {
    switch (func) {
    case D3DCMP_NEVER:
        return GL_NEVER;
    case D3DCMP_LESS:
        return GL_LESS;
    case D3DCMP_EQUAL:
        return GL_EQUAL;
    case D3DCMP_LESSEQUAL:
        return GL_LEQUAL;
    case D3DCMP_GREATER:
        return GL_GREATER;
    case D3DCMP_NOTEQUAL:
        return GL_NOTEQUAL;
    case D3DCMP_GREATEREQUAL:
        return GL_GEQUAL;
    default:
        return GL_ALWAYS;
    }
}

// The D3D saturating operations map to GL's clamping INCR/DECR, and the plain D3D INCR/DECR wrap,
// so they map to the GL _WRAP forms.
GLenum StencilOp(DWORD op) {
    switch (op) {
    case D3DSTENCILOP_ZERO:
        return GL_ZERO;
    case D3DSTENCILOP_REPLACE:
        return GL_REPLACE;
    case D3DSTENCILOP_INCRSAT:
        return GL_INCR;
    case D3DSTENCILOP_DECRSAT:
        return GL_DECR;
    case D3DSTENCILOP_INVERT:
        return GL_INVERT;
    case D3DSTENCILOP_INCR:
        return GL_INCR_WRAP;
    case D3DSTENCILOP_DECR:
        return GL_DECR_WRAP;
    default:
        return GL_KEEP;
    }
}

// D3DTADDRESS_WRAP and any unknown mode give GL_REPEAT.
GLenum AddressMode(DWORD mode) {
    switch (mode) {
    case D3DTADDRESS_MIRROR:
        return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP:
        return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER:
        return GL_CLAMP_TO_BORDER;
    case D3DTADDRESS_MIRRORONCE:
        return GL_MIRROR_CLAMP_TO_EDGE;
    default:
        return GL_REPEAT;
    }
}

// D3D keeps float render and sampler states as the raw bits of a float in a DWORD. This copies the
// bits back instead of converting the integer value.
float AsFloat(DWORD bits) {
    float f;
    memcpy(&f, &bits, 4);
    return f;
}

// D3DCOLOR is packed ARGB, and the output is RGBA in 0..1. For example, 0x80FF0000 gives {1, 0, 0,
// 128/255 ≈ 0.502}.
void ColorToFloats(D3DCOLOR c, float out[4]) {
    out[0] = ((c >> 16) & 0xFF) / 255.0f;
    out[1] = ((c >> 8) & 0xFF) / 255.0f;
    out[2] = (c & 0xFF) / 255.0f;
    out[3] = ((c >> 24) & 0xFF) / 255.0f;
}

// Row-major product a·b, built in a temporary so that out may alias a or b. With D3D's row
// vectors, world·view·proj applies world first.
void Multiply(const D3DMATRIX& a, const D3DMATRIX& b, D3DMATRIX* out) {
    D3DMATRIX r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] =
                a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
    *out = r;
}

// Encodes each varying as four characters, offset from 'a', 'a', '0' and 'A'. A '/' closes the
// list, so two lists appended to one key cannot run together. For example, usage 5, index 0, 2
// components and location 1 give "fa2B".
void AppendVaryings(std::string* key, const std::vector<Varying>& list) {
    for (const Varying& v : list) {
        key->push_back((char)('a' + v.usage));
        key->push_back((char)('a' + v.usageIndex));
        key->push_back((char)('0' + v.components));
        key->push_back((char)('A' + v.location));
    }
    key->push_back('/');
}

} // namespace

// Strict ordering for the samplers_ lookup: first a byte-wise order of all sampler states, then
// non-compare before compare.
bool Device::SamplerKey::operator<(const SamplerKey& o) const {
    int c = memcmp(states, o.states, sizeof states);
    if (c != 0) return c < 0;
    return compare < o.compare;
}

// ---------------------------------------------------------------------------
// Declarations and streams

HRESULT Device::CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                        IDirect3DVertexDeclaration9** ppDecl) {
    // The element list ends at the entry whose Stream is 0xFF. That terminator is not copied, and
    // more than MAXD3DDECLLENGTH real elements is refused.
    if (!elements || !ppDecl) return D3DERR_INVALIDCALL;
    *ppDecl = nullptr;
    std::vector<D3DVERTEXELEMENT9> list;
    for (const D3DVERTEXELEMENT9* e = elements; e->Stream != 0xFF; ++e) {
        if (list.size() >= MAXD3DDECLLENGTH) return D3DERR_INVALIDCALL;
        list.push_back(*e);
    }
    // The GL objects are made by decl->Create(), so activation has to succeed first.
    if (!Activate()) return D3DERR_INVALIDCALL;
    auto* decl = new VertexDeclImpl(this, std::move(list));
    if (!decl->Create()) {
        // Release drops the only reference, which frees the half-made declaration; *ppDecl stays
        // null.
        decl->Release();
        return D3DERR_INVALIDCALL;
    }
    *ppDecl = decl;
    return D3D_OK;
}

HRESULT Device::SetVertexDeclaration(IDirect3DVertexDeclaration9* pDecl) {
    auto* decl = static_cast<VertexDeclImpl*>(pDecl);
    // Setting the same declaration again returns early, so no dirty bits are raised.
    if (declaration_.get() == decl) return D3D_OK;
    declaration_.Reset(decl);
    // An explicit declaration replaces any FVF, so GetFVF reports 0 from here on. SetFVF restores
    // fvf_ after it calls this path's equivalent.
    fvf_ = 0;
    dirty_ |= kDirtyVertexInput | kDirtyProgram;
    return D3D_OK;
}

HRESULT Device::GetVertexDeclaration(IDirect3DVertexDeclaration9** ppDecl) {
    if (!ppDecl) return D3DERR_INVALIDCALL;
    *ppDecl = declaration_.get();
    if (*ppDecl) (*ppDecl)->AddRef();
    return D3D_OK;
}

// One declaration per distinct FVF value is built once and kept for the device's life. Elements
// are laid out back to back in stream 0, in the fixed FVF order: position, blend data, normal,
// point size, diffuse, specular, then texture coordinates.
VertexDeclImpl* Device::FvfDeclaration(DWORD fvf) {
    auto it = fvfDeclarations_.find(fvf);
    if (it != fvfDeclarations_.end()) return it->second;
    std::vector<D3DVERTEXELEMENT9> e;
    WORD offset = 0;
    // Appends an element at the running offset and then advances the offset by its size. Each
    // element therefore starts where the previous one ended.
    auto add = [&](BYTE type, BYTE usage, BYTE index, WORD bytes) {
        e.push_back({0, offset, type, D3DDECLMETHOD_DEFAULT, usage, index});
        offset += bytes;
    };
    DWORD position = fvf & D3DFVF_POSITION_MASK;
    if (position == D3DFVF_XYZRHW) {
        add(D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITIONT, 0, 16);
    } else if (position == D3DFVF_XYZW) {
        add(D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITION, 0, 16);
    } else if (position != 0) {
        add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0, 12);
        // Blended positions carry extra floats after xyz. With a LASTBETA flag, the last of them
        // is reinterpreted as packed blend indices and the rest remain weights.
        if (position >= D3DFVF_XYZB1 && position <= D3DFVF_XYZB5) {
            WORD weights = (WORD)((position - D3DFVF_XYZ) / 2);
            if (fvf & (D3DFVF_LASTBETA_UBYTE4 | D3DFVF_LASTBETA_D3DCOLOR)) {
                if (weights > 1)
                    add((BYTE)(D3DDECLTYPE_FLOAT1 + weights - 2), D3DDECLUSAGE_BLENDWEIGHT, 0,
                        (WORD)(4 * (weights - 1)));
                add((fvf & D3DFVF_LASTBETA_UBYTE4) ? D3DDECLTYPE_UBYTE4 : D3DDECLTYPE_D3DCOLOR,
                    D3DDECLUSAGE_BLENDINDICES, 0, 4);
            } else {
                add((BYTE)(D3DDECLTYPE_FLOAT1 + weights - 1), D3DDECLUSAGE_BLENDWEIGHT, 0,
                    (WORD)(4 * weights));
            }
        }
    }
    if (fvf & D3DFVF_NORMAL) add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0, 12);
    if (fvf & D3DFVF_PSIZE) add(D3DDECLTYPE_FLOAT1, D3DDECLUSAGE_PSIZE, 0, 4);
    if (fvf & D3DFVF_DIFFUSE) add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0, 4);
    if (fvf & D3DFVF_SPECULAR) add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 1, 4);
    // Each coordinate set's size sits in two bits starting at bit 16. The default case is format
    // 0, which is two floats. At most 8 sets are read.
    UINT texCount = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    for (UINT i = 0; i < texCount && i < 8; ++i) {
        switch ((fvf >> (16 + 2 * i)) & 3) {
        case D3DFVF_TEXTUREFORMAT1:
            add(D3DDECLTYPE_FLOAT1, D3DDECLUSAGE_TEXCOORD, (BYTE)i, 4);
            break;
        case D3DFVF_TEXTUREFORMAT3:
            add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_TEXCOORD, (BYTE)i, 12);
            break;
        case D3DFVF_TEXTUREFORMAT4:
            add(D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_TEXCOORD, (BYTE)i, 16);
            break;
        default:
            add(D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, (BYTE)i, 8);
            break;
        }
    }
    auto* decl = new VertexDeclImpl(this, std::move(e));
    decl->Create();
    decl->AddInternal();
    // From here on only the device's cache keeps the declaration alive.
    decl->ReleasePublic(); // the cache holds it internally only
    fvfDeclarations_[fvf] = decl;
    return decl;
}

HRESULT Device::SetFVF(DWORD FVF) {
    if (!Activate()) return D3DERR_INVALIDCALL;
    // FVF 0 only clears the reported FVF. The current declaration stays bound.
    if (FVF == 0) {
        fvf_ = 0;
        return D3D_OK;
    }
    // This may build a new declaration, which is why the device was activated above.
    VertexDeclImpl* decl = FvfDeclaration(FVF);
    fvf_ = FVF;
    if (declaration_.get() != decl) {
        declaration_.Reset(decl);
        dirty_ |= kDirtyVertexInput | kDirtyProgram;
    }
    return D3D_OK;
}

HRESULT Device::GetFVF(DWORD* pFVF) {
    if (!pFVF) return D3DERR_INVALIDCALL;
    *pFVF = fvf_;
    return D3D_OK;
}

HRESULT Device::SetStreamSource(UINT n, IDirect3DVertexBuffer9* pStreamData, UINT offset, UINT stride) {
    // Stream indices at or beyond kStreams are rejected.
    if (n >= kStreams) return D3DERR_INVALIDCALL;
    auto* vb = static_cast<VertexBufferImpl*>(pStreamData);
    // Vertex input is marked dirty even when nothing changed. ApplyVertexInput then compares
    // serial, offset and stride before it calls GL.
    streams_[n].Reset(vb);
    streamOffset_[n] = offset;
    streamStride_[n] = stride;
    dirty_ |= kDirtyVertexInput;
    return D3D_OK;
}

HRESULT Device::GetStreamSource(UINT n, IDirect3DVertexBuffer9** pp, UINT* offset, UINT* stride) {
    if (n >= kStreams || !pp || !offset || !stride) return D3DERR_INVALIDCALL;
    *pp = streams_[n].get();
    if (*pp) (*pp)->AddRef();
    *offset = streamOffset_[n];
    *stride = streamStride_[n];
    return D3D_OK;
}

HRESULT Device::SetIndices(IDirect3DIndexBuffer9* pIndexData) {
    // No dirty bit is set here. DrawIndexedPrimitive compares the buffer's serial with what the
    // declaration's VAO holds and rebinds only on a change.
    indices_.Reset(static_cast<IndexBufferImpl*>(pIndexData));
    return D3D_OK;
}

HRESULT Device::GetIndices(IDirect3DIndexBuffer9** pp) {
    if (!pp) return D3DERR_INVALIDCALL;
    *pp = indices_.get();
    if (*pp) (*pp)->AddRef();
    return D3D_OK;
}

// ---------------------------------------------------------------------------
// Shaders

HRESULT Device::CreateVertexShader(const DWORD* pFunction, IDirect3DVertexShader9** ppShader) {
    if (!pFunction || !ppShader) return D3DERR_INVALIDCALL;
    *ppShader = nullptr;
    auto* shader = new VertexShaderImpl(this);
    // A failed Create passes its own HRESULT back to the caller, and the half-built shader is
    // released.
    HRESULT hr = shader->Create(pFunction);
    if (FAILED(hr)) {
        shader->Release();
        return hr;
    }
    *ppShader = shader;
    return D3D_OK;
}

HRESULT Device::CreatePixelShader(const DWORD* pFunction, IDirect3DPixelShader9** ppShader) {
    if (!pFunction || !ppShader) return D3DERR_INVALIDCALL;
    *ppShader = nullptr;
    auto* shader = new PixelShaderImpl(this);
    // Same pattern as the vertex shader: a failure returns Create's HRESULT after releasing the
    // object.
    HRESULT hr = shader->Create(pFunction);
    if (FAILED(hr)) {
        shader->Release();
        return hr;
    }
    *ppShader = shader;
    return D3D_OK;
}

HRESULT Device::SetVertexShader(IDirect3DVertexShader9* pShader) {
    auto* shader = static_cast<VertexShaderImpl*>(pShader);
    // Rebinding the same shader keeps the program clean.
    if (vertexShader_.get() == shader) return D3D_OK;
    vertexShader_.Reset(shader);
    dirty_ |= kDirtyProgram;
    return D3D_OK;
}

HRESULT Device::GetVertexShader(IDirect3DVertexShader9** pp) {
    if (!pp) return D3DERR_INVALIDCALL;
    *pp = vertexShader_.get();
    if (*pp) (*pp)->AddRef();
    return D3D_OK;
}

HRESULT Device::SetPixelShader(IDirect3DPixelShader9* pShader) {
    auto* shader = static_cast<PixelShaderImpl*>(pShader);
    if (pixelShader_.get() == shader) return D3D_OK;
    // Samplers of depth textures compare or not depending on the pixel shader.
    if (PixelShaderImpl* old = pixelShader_.get()) dirtySamplers_ |= old->comparisonSamplers();
    if (shader) dirtySamplers_ |= shader->comparisonSamplers();
    pixelShader_.Reset(shader);
    dirty_ |= kDirtyProgram;
    return D3D_OK;
}

HRESULT Device::GetPixelShader(IDirect3DPixelShader9** pp) {
    if (!pp) return D3DERR_INVALIDCALL;
    *pp = pixelShader_.get();
    if (*pp) (*pp)->AddRef();
    return D3D_OK;
}

// Compiled fixed-function programs are cached by key. A failed compile returns 0 and is not
// cached, so the same key is compiled again on the next draw.
GLuint Device::FixedProgram(GLenum stage, const std::string& key, const std::string& source) {
    auto it = fixedPrograms_.find(key);
    if (it != fixedPrograms_.end()) return it->second;
    GLuint program = CompileProgram(stage, source,
                                    stage == GL_VERTEX_SHADER ? "fixed-function vertex stage"
                                                              : "fixed-function pixel stage");
    if (program) fixedPrograms_[key] = program;
    return program;
}

HRESULT Device::UpdateProgram() {
    // PrepareDraw has already refused a null declaration, so decl is usable here.
    VertexDeclImpl* decl = declaration_.get();
    VertexShaderImpl* vs = vertexShader_.get();
    PixelShaderImpl* ps = pixelShader_.get();
    const std::vector<Varying>* vsOutputs;
    // Outputs the fixed vertex stage writes when no pixel shader gives it a list of inputs to
    // match.
    static const std::vector<Varying> kFixedOutputs = FixedVertexOutputs();
    GLuint vsProgram;
    if (vs) {
        vsProgram = vs->Program(false);
        vsOutputs = &vs->outputs();
    } else {
        // The fixed-function stage transforms but does not light: untransformed
        // vertices drawn with D3DRS_LIGHTING on fail rather than come out unlit.
        if (!decl->pretransformed() && renderStates_[D3DRS_LIGHTING]) {
            // The message is printed once per process, but every such draw still fails.
            static bool reported = false;
            if (!reported)
                fprintf(stderr,
                        "Direct3D: fixed-function lighting is not supported (set D3DRS_LIGHTING to FALSE)\n");
            reported = true;
            return D3DERR_INVALIDCALL;
        }
        // With a pixel shader bound, the fixed vertex stage writes exactly that shader's inputs,
        // so both stage interfaces agree.
        FixedVertexKey key{decl->pretransformed(), decl->attributes(), ps ? ps->inputs() : kFixedOutputs};
        // Key layout: 'T' or 'X' for pretransformed or not, then the input list and the output
        // list, each closed by '/'.
        std::string k = decl->pretransformed() ? "T" : "X";
        AppendVaryings(&k, key.inputs);
        AppendVaryings(&k, key.outputs);
        auto it = fixedPrograms_.find(k);
        vsProgram = it != fixedPrograms_.end() ? it->second
                                               : FixedProgram(GL_VERTEX_SHADER, k, FixedVertexSource(key));
        vsOutputs = ps ? &ps->inputs() : &kFixedOutputs;
    }
    GLuint psProgram;
    if (ps) {
        // The comparing variant is used only when one of the shader's comparison samplers
        // currently has a depth texture, according to compareMask_.
        psProgram = ps->Program((ps->comparisonSamplers() & compareMask_) != 0);
    } else {
        FixedPixelKey key;
        for (int i = 0; i < kTextureStages; ++i) {
            const DWORD* t = stageStates_[i];
            // Stages are taken in order up to the first disabled colour operation. Later stages
            // are ignored, even if they are set up.
            if (t[D3DTSS_COLOROP] == D3DTOP_DISABLE) break;
            key.stages.push_back({t[D3DTSS_COLOROP], t[D3DTSS_COLORARG1], t[D3DTSS_COLORARG2],
                                  t[D3DTSS_COLORARG0], t[D3DTSS_ALPHAOP], t[D3DTSS_ALPHAARG1],
                                  t[D3DTSS_ALPHAARG2], t[D3DTSS_ALPHAARG0], t[D3DTSS_RESULTARG],
                                  t[D3DTSS_TEXCOORDINDEX], textureTypes_[i]});
        }
        // The fixed pixel stage reads whatever the chosen vertex stage writes.
        key.inputs = *vsOutputs;
        key.specular = renderStates_[D3DRS_SPECULARENABLE] != 0;
        std::string k = "P" + FixedPixelKeyString(key);
        auto it = fixedPrograms_.find(k);
        if (it != fixedPrograms_.end()) {
            psProgram = it->second;
        } else {
            HRESULT error = D3D_OK;
            std::string source = FixedPixelSource(key, &error);
            // FixedPixelSource can refuse a stage setup; the draw then fails with its error.
            if (FAILED(error)) return error;
            psProgram = FixedProgram(GL_FRAGMENT_SHADER, k, source);
        }
    }
    // A failed compile from either stage fails the draw, and the dirty bits remain set for the
    // next attempt.
    if (!vsProgram || !psProgram) return D3DERR_INVALIDCALL;
    if (vsProgram != currentVs_) {
        glUseProgramStages(pipeline_, GL_VERTEX_SHADER_BIT, vsProgram);
        currentVs_ = vsProgram;
        // A newly bound vertex program gets its constants uploaded again in UploadConstants.
        dirty_ |= kDirtyVsConstants;
    }
    if (psProgram != currentPs_) {
        glUseProgramStages(pipeline_, GL_FRAGMENT_SHADER_BIT, psProgram);
        currentPs_ = psProgram;
        dirty_ |= kDirtyPsConstants;
    }
    // Fixed stages have no globals, so size 0 makes UploadConstants skip that stage's block.
    vsGlobalsSize_ = vs ? vs->globalsSize() : 0;
    psGlobalsSize_ = ps ? ps->globalsSize() : 0;
    return D3D_OK;
}

// ---------------------------------------------------------------------------
// Applying state

GLuint Device::Sampler(int slot, bool compare) {
    // Sampler objects are shared between slots and textures whose relevant states match. The key
    // is a copy of the slot's states plus the compare flag.
    SamplerKey key;
    memcpy(key.states, samplerStates_[slot], sizeof key.states);
    // These three states do not affect the GL sampler, so they are cleared to keep them from
    // splitting the cache.
    key.states[D3DSAMP_SRGBTEXTURE] = 0; // chosen by texture view, not sampler
    key.states[D3DSAMP_ELEMENTINDEX] = 0;
    key.states[D3DSAMP_DMAPOFFSET] = 0;
    key.compare = compare;
    auto it = samplers_.find(key);
    if (it != samplers_.end()) return it->second;
    const DWORD* s = key.states;
    GLuint sampler = 0;
    glCreateSamplers(1, &sampler);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, (GLint)AddressMode(s[D3DSAMP_ADDRESSU]));
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, (GLint)AddressMode(s[D3DSAMP_ADDRESSV]));
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, (GLint)AddressMode(s[D3DSAMP_ADDRESSW]));
    // LINEAR and every higher filter value, such as ANISOTROPIC, count as linear.
    bool magLinear = s[D3DSAMP_MAGFILTER] >= D3DTEXF_LINEAR;
    bool minLinear = s[D3DSAMP_MINFILTER] >= D3DTEXF_LINEAR;
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, magLinear ? GL_LINEAR : GL_NEAREST);
    GLint minFilter;
    // MIPFILTER NONE gives a non-mipmapped filter, POINT picks the nearest level, and anything
    // else blends between levels.
    switch (s[D3DSAMP_MIPFILTER]) {
    case D3DTEXF_NONE:
        minFilter = minLinear ? GL_LINEAR : GL_NEAREST;
        break;
    case D3DTEXF_POINT:
        minFilter = minLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
        break;
    default:
        minFilter = minLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
        break;
    }
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, minFilter);
    const GlLimits* limits = Limits();
    if (limits && limits->anisotropic) {
        bool aniso =
            s[D3DSAMP_MINFILTER] == D3DTEXF_ANISOTROPIC || s[D3DSAMP_MAGFILTER] == D3DTEXF_ANISOTROPIC;
        // Anisotropy is applied only when min or mag asks for it, and the level is at least 1.
        // Otherwise it is set to 1, which turns it off.
        float amount = aniso ? (float)std::max<DWORD>(1, s[D3DSAMP_MAXANISOTROPY]) : 1.0f;
        glSamplerParameterf(sampler, GL_TEXTURE_MAX_ANISOTROPY_EXT, amount);
    }
    glSamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, AsFloat(s[D3DSAMP_MIPMAPLODBIAS]));
    // D3D's MAXMIPLEVEL names the most detailed level allowed, which is GL's minimum LOD.
    glSamplerParameterf(sampler, GL_TEXTURE_MIN_LOD, (float)s[D3DSAMP_MAXMIPLEVEL]);
    float border[4];
    ColorToFloats(s[D3DSAMP_BORDERCOLOR], border);
    glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, border);
    // Depth-comparison sampling passes when the reference is less than or equal to the stored
    // depth.
    if (compare) {
        glSamplerParameteri(sampler, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        glSamplerParameteri(sampler, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    }
    samplers_[key] = sampler;
    return sampler;
}

void Device::ApplyTextures() {
    // Automatic mip-maps are brought up to date before they are sampled.
    for (uint32_t mask = autoGenMask_; mask; mask &= mask - 1) {
        int slot = __builtin_ctz(mask);
        if (TextureBase* t = textures_[slot].get()) t->storage()->GenerateMipsIfDirty();
    }
    uint32_t changed = dirtyTextures_ | dirtySamplers_;
    if (!changed) return;
    PixelShaderImpl* ps = pixelShader_.get();
    uint32_t psCompare = ps && ps->hasComparison() ? ps->comparisonSamplers() : 0;
    for (uint32_t mask = changed; mask; mask &= mask - 1) {
        int slot = __builtin_ctz(mask);
        TextureBase* t = textures_[slot].get();
        GLuint name = 0;
        uint64_t key = 0;
        uint8_t type = 0;
        bool depth = false;
        if (t) {
            Storage* s = t->storage();
            s->GenerateMipsIfDirty();
            name = s->texture();
            // Bound-texture key: storage serial times 2, plus 1 for the sRGB view. A switch
            // between the two views of one storage is therefore seen as a change.
            key = s->serial() * 2;
            if (samplerStates_[slot][D3DSAMP_SRGBTEXTURE] && s->srgbView()) name = s->srgbView(), key += 1;
            // Type codes: 0 for no texture, 1 for 2D, 2 for cube, 3 for 3D. The fixed pixel stage
            // builds different code per type.
            type = s->target() == GL_TEXTURE_CUBE_MAP ? 2 : s->target() == GL_TEXTURE_3D ? 3 : 1;
            depth = s->format()->depth;
            if (s->autoGen())
                autoGenMask_ |= 1u << slot;
            else
                autoGenMask_ &= ~(1u << slot);
        } else {
            autoGenMask_ &= ~(1u << slot);
        }
        if (boundTexture_[slot] != key) {
            glBindTextureUnit((GLuint)slot, name);
            boundTexture_[slot] = key;
        }
        // Only the fixed pixel stage depends on the type, so a shader-driven draw does not rebuild
        // anything here.
        if (slot < kTextureStages && textureTypes_[slot] != type) {
            textureTypes_[slot] = type;
            if (!ps) dirty_ |= kDirtyFixedPixel;
        }
        uint32_t bit = 1u << slot;
        // compareMask_ holds one bit per slot that has a depth texture. A change only forces a new
        // program when the shader compares on that slot.
        uint32_t newCompare = depth ? (compareMask_ | bit) : (compareMask_ & ~bit);
        if (newCompare != compareMask_) {
            compareMask_ = newCompare;
            if (psCompare & bit) dirty_ |= kDirtyProgram;
        }
        // The sampler object changes with the slot's states or the compare mode,
        // not with the texture: a texture switch alone keeps it.
        bool compare = depth && (psCompare & bit);
        // A new sampler is looked up only if this slot's states changed, its compare mode flipped,
        // or it never had one.
        if ((dirtySamplers_ & bit) || compare != slotCompare_[slot] || !boundSampler_[slot]) {
            GLuint sampler = Sampler(slot, compare);
            slotCompare_[slot] = compare;
            if (boundSampler_[slot] != sampler) {
                glBindSampler((GLuint)slot, sampler);
                boundSampler_[slot] = sampler;
            }
        }
    }
    // The dirty masks are cleared only after every changed slot has been handled.
    dirtyTextures_ = dirtySamplers_ = 0;
}

void Device::ApplyVertexInput() {
    VertexDeclImpl* decl = declaration_.get();
    // Each declaration owns a VAO. The VAO is rebound when the declaration changed or something
    // else left a different VAO bound.
    if (decl != activeDecl_ || boundVao_ != decl->vao()) {
        glBindVertexArray(decl->vao());
        boundVao_ = decl->vao();
        activeDecl_ = decl;
    }
    // Only streams the declaration reads are bound. Each declaration remembers per stream what its
    // VAO holds, so switching back to it does not rebind unchanged buffers.
    for (uint32_t mask = decl->streamMask(); mask; mask &= mask - 1) {
        int s = __builtin_ctz(mask);
        VertexBufferImpl* vb = streams_[s].get();
        // An unset stream binds buffer 0 and records serial 0.
        GLuint buffer = vb ? vb->buffer() : 0;
        uint64_t serial = vb ? vb->serial() : 0;
        VertexDeclImpl::StreamBinding& b = decl->bound[s];
        if (b.buffer != serial || b.offset != (GLintptr)streamOffset_[s] ||
            b.stride != (GLsizei)streamStride_[s]) {
            glVertexArrayVertexBuffer(decl->vao(), (GLuint)s, buffer, streamOffset_[s],
                                      (GLsizei)streamStride_[s]);
            b = {serial, (GLintptr)streamOffset_[s], (GLsizei)streamStride_[s]};
        }
    }
}

void Device::TrustGlState() {
    // Present leaves a new frame fence behind; what its passes set is
    // unknown again. A device reset empties the fences: all is unknown.
    GLsync newest = framesInFlight_.empty() ? nullptr : framesInFlight_.back();
    if (newest == glStateFrame_) return;
    if (newest)
        glState_.ForgetPresentState();
    else
        glState_.ForgetAll();
    glStateFrame_ = newest;
}

void Device::ApplyRenderStates(uint32_t dirty) {
    const DWORD* rs = renderStates_;
    // Blending is tracked in applied_ instead of the GL state copy used below.
    if (dirty & kDirtyBlend) {
        // Only what differs from the GL state is sent: effects toggle blending far
        // more often than they change its factors.
        bool enable = rs[D3DRS_ALPHABLENDENABLE] != 0;
        if (enable != applied_.blend) {
            if (enable)
                glEnable(GL_BLEND);
            else
                glDisable(GL_BLEND);
            applied_.blend = enable;
        }
        if (enable) {
            GLenum src = BlendFactor(rs[D3DRS_SRCBLEND]), dst = BlendFactor(rs[D3DRS_DESTBLEND]);
            // BOTHSRCALPHA and BOTHINVSRCALPHA set both factors from SRCBLEND and override
            // whatever DESTBLEND holds.
            if (rs[D3DRS_SRCBLEND] == D3DBLEND_BOTHSRCALPHA) src = GL_SRC_ALPHA, dst = GL_ONE_MINUS_SRC_ALPHA;
            if (rs[D3DRS_SRCBLEND] == D3DBLEND_BOTHINVSRCALPHA)
                src = GL_ONE_MINUS_SRC_ALPHA, dst = GL_SRC_ALPHA;
            GLenum srcA = src, dstA = dst, op = BlendOp(rs[D3DRS_BLENDOP]), opA = op;
            // Without separate alpha blending, the alpha channel uses the colour factors and
            // operation.
            if (rs[D3DRS_SEPARATEALPHABLENDENABLE]) {
                srcA = BlendFactor(rs[D3DRS_SRCBLENDALPHA]);
                dstA = BlendFactor(rs[D3DRS_DESTBLENDALPHA]);
                opA = BlendOp(rs[D3DRS_BLENDOPALPHA]);
            }
            const GLenum func[4] = {src, dst, srcA, dstA};
            // All four factors are compared at once, and the call is made only if any of them
            // differs from what was last sent.
            if (memcmp(func, applied_.blendFunc, sizeof func) != 0) {
                glBlendFuncSeparate(src, dst, srcA, dstA);
                memcpy(applied_.blendFunc, func, sizeof func);
            }
            if (op != applied_.blendOp[0] || opA != applied_.blendOp[1]) {
                glBlendEquationSeparate(op, opA);
                applied_.blendOp[0] = op;
                applied_.blendOp[1] = opA;
            }
            if (rs[D3DRS_BLENDFACTOR] != applied_.blendFactor) {
                float factor[4];
                ColorToFloats(rs[D3DRS_BLENDFACTOR], factor);
                glBlendColor(factor[0], factor[1], factor[2], factor[3]);
                applied_.blendFactor = rs[D3DRS_BLENDFACTOR];
            }
        }
    }
    // The rest goes through the copy of the GL state: a group is re-applied
    // whole, but only the values GL does not already hold are sent.
    GlStateShadow& gl = glState_;
    if (dirty & kDirtyDepth) {
        gl.Enable(GlStateShadow::kDepthTest, rs[D3DRS_ZENABLE] != 0);
        gl.DepthFunc(CompareFunc(rs[D3DRS_ZFUNC]));
        gl.DepthMask(rs[D3DRS_ZWRITEENABLE] != 0);
    }
    if (dirty & kDirtyStencil) {
        // Turning the stencil test off leaves the stencil functions and operations as they were.
        // They are set again the next time stencil is enabled with this group dirty.
        if (rs[D3DRS_STENCILENABLE]) {
            gl.Enable(GlStateShadow::kStencilTest, true);
            // D3D's clockwise faces are GL front faces (glFrontFace(GL_CW)).
            gl.StencilFunc(GL_FRONT, CompareFunc(rs[D3DRS_STENCILFUNC]), (GLint)rs[D3DRS_STENCILREF],
                           rs[D3DRS_STENCILMASK]);
            gl.StencilOp(GL_FRONT, StencilOp(rs[D3DRS_STENCILFAIL]), StencilOp(rs[D3DRS_STENCILZFAIL]),
                         StencilOp(rs[D3DRS_STENCILPASS]));
            bool twoSided = rs[D3DRS_TWOSIDEDSTENCILMODE] != 0;
            // In one-sided mode, back faces use the same function and operations as front faces.
            // The reference and read mask are shared by both faces in either mode.
            gl.StencilFunc(GL_BACK, CompareFunc(twoSided ? rs[D3DRS_CCW_STENCILFUNC] : rs[D3DRS_STENCILFUNC]),
                           (GLint)rs[D3DRS_STENCILREF], rs[D3DRS_STENCILMASK]);
            gl.StencilOp(GL_BACK, StencilOp(twoSided ? rs[D3DRS_CCW_STENCILFAIL] : rs[D3DRS_STENCILFAIL]),
                         StencilOp(twoSided ? rs[D3DRS_CCW_STENCILZFAIL] : rs[D3DRS_STENCILZFAIL]),
                         StencilOp(twoSided ? rs[D3DRS_CCW_STENCILPASS] : rs[D3DRS_STENCILPASS]));
            gl.StencilMask(rs[D3DRS_STENCILWRITEMASK]);
        } else {
            gl.Enable(GlStateShadow::kStencilTest, false);
        }
    }
    if (dirty & kDirtyRaster) {
        gl.Enable(GlStateShadow::kCullFace,
                  rs[D3DRS_CULLMODE] == D3DCULL_CW || rs[D3DRS_CULLMODE] == D3DCULL_CCW);
        // D3DCULL_CW culls clockwise faces, which are GL front faces here. CCW culls back faces,
        // and NONE disables culling without touching the face setting.
        if (rs[D3DRS_CULLMODE] == D3DCULL_CW)
            gl.CullFace(GL_FRONT);
        else if (rs[D3DRS_CULLMODE] != D3DCULL_NONE)
            gl.CullFace(GL_BACK);
        GLenum fill = rs[D3DRS_FILLMODE] == D3DFILL_POINT       ? GL_POINT
                      : rs[D3DRS_FILLMODE] == D3DFILL_WIREFRAME ? GL_LINE
                                                                : GL_FILL;
        gl.PolygonMode(fill);
        float bias = AsFloat(rs[D3DRS_DEPTHBIAS]), slope = AsFloat(rs[D3DRS_SLOPESCALEDEPTHBIAS]);
        // Polygon offset is enabled only when either bias is non-zero. For example, a depth bias
        // of 0.0001 becomes about 1677.7 units.
        gl.Enable(GlStateShadow::kPolygonOffsetFill, bias != 0.0f || slope != 0.0f);
        // D3D's bias is in depth units; GL counts steps of the 24-bit depth buffer.
        if (bias != 0.0f || slope != 0.0f) gl.PolygonOffset(slope, bias * 16777216.0f);
        gl.Enable(GlStateShadow::kMultisample, rs[D3DRS_MULTISAMPLEANTIALIAS] != 0);
        // A mask with all bits set means no masking, so the sample-mask test is turned off instead
        // of being sent.
        gl.Enable(GlStateShadow::kSampleMask, rs[D3DRS_MULTISAMPLEMASK] != 0xFFFFFFFF);
        if (rs[D3DRS_MULTISAMPLEMASK] != 0xFFFFFFFF) gl.SampleMask(rs[D3DRS_MULTISAMPLEMASK]);
    }
    if (dirty & kDirtyColorMask) {
        static const D3DRENDERSTATETYPE kMasks[4] = {D3DRS_COLORWRITEENABLE, D3DRS_COLORWRITEENABLE1,
                                                     D3DRS_COLORWRITEENABLE2, D3DRS_COLORWRITEENABLE3};
        for (int i = 0; i < kMaxRenderTargets; ++i) {
            SurfaceImpl* rt = renderTargets_[i].get();
            // A target that is not bound takes no writes: its mask does not matter.
            if (i > 0 && !rt) continue;
            DWORD m = rs[kMasks[i]];
            // Alpha writes are turned off on formats whose alpha reads as one.
            bool alpha = (m & D3DCOLORWRITEENABLE_ALPHA) && !(rt && rt->storage()->format()->alphaIsOne);
            gl.ColorMask((GLuint)i, (m & D3DCOLORWRITEENABLE_RED) != 0, (m & D3DCOLORWRITEENABLE_GREEN) != 0,
                         (m & D3DCOLORWRITEENABLE_BLUE) != 0, alpha);
        }
    }
    if (dirty & kDirtyScissor) {
        gl.Enable(GlStateShadow::kScissorTest, rs[D3DRS_SCISSORTESTENABLE] != 0);
        // D3D's right and bottom edges are exclusive. A reversed rectangle gives a width or height
        // of 0; for example, left 10 and right 5 give a width of 0.
        if (rs[D3DRS_SCISSORTESTENABLE])
            gl.Scissor(scissor_.left, scissor_.top, std::max(0, (int)(scissor_.right - scissor_.left)),
                       std::max(0, (int)(scissor_.bottom - scissor_.top)));
    }
    if (dirty & kDirtyViewport) {
        gl.Viewport((GLint)viewport_.X, (GLint)viewport_.Y, (GLsizei)viewport_.Width,
                    (GLsizei)viewport_.Height);
        gl.DepthRange(viewport_.MinZ, viewport_.MaxZ);
    }
}

void Device::UploadConstants() {
    // At most two passes. If the uniform stream is renewed during the first pass, every block is
    // written and bound again into the new store.
    for (int attempt = 0; attempt < 2; ++attempt) {
        GLuint64 generation = uniformStream_.generation();
        if (dirty_ & kDirtyDeviceBlock) {
            DeviceStateBlock b = {};
            float w = (float)viewport_.Width, h = (float)viewport_.Height;
            b.halfPixel[0] = 1.0f / w;
            // A viewport of width 800 gives halfPixel[0] = 1/800 and screen[0] = 2/800. The Y
            // terms are negative, which flips the vertical axis.
            b.halfPixel[1] = -(1.0f / h) * (1.0f - 1.0f / 32.0f);
            b.screen[0] = 2.0f / w;
            b.screen[1] = -2.0f / h;
            b.screen[2] = (float)viewport_.X;
            b.screen[3] = (float)viewport_.Y;
            float range = viewport_.MaxZ - viewport_.MinZ;
            // A zero depth range would divide by zero, so a scale of 1 is used instead.
            b.depth[0] = range != 0.0f ? 1.0f / range : 1.0f;
            b.depth[1] = viewport_.MinZ;
            b.alphaTest[0] = (float)renderStates_[D3DRS_ALPHAFUNC];
            // Only the low byte of the alpha reference is used. For example, 0x1FF becomes 255.
            b.alphaTest[1] = (float)(renderStates_[D3DRS_ALPHAREF] & 0xFF);
            b.alphaTest[2] = renderStates_[D3DRS_ALPHATESTENABLE] ? 1.0f : 0.0f;
            ColorToFloats(renderStates_[D3DRS_TEXTUREFACTOR], b.textureFactor);
            for (int i = 0; i < 8; ++i)
                ColorToFloats(stageStates_[i][D3DTSS_CONSTANT], b.stageConstant[i]);
            D3DMATRIX world, view, proj, wv, wvp;
            GetTransform(D3DTS_WORLD, &world);
            GetTransform(D3DTS_VIEW, &view);
            GetTransform(D3DTS_PROJECTION, &proj);
            // Row-vector order: world, then view, then projection.
            Multiply(world, view, &wv);
            Multiply(wv, proj, &wvp);
            memcpy(b.worldViewProj, &wvp, sizeof b.worldViewProj);
            GLintptr offset = uniformStream_.Write(&b, sizeof b, uboAlignment_);
            glBindBufferRange(GL_UNIFORM_BUFFER, kDeviceStateBinding, uniformStream_.buffer(), offset,
                              sizeof b);
        }
        // Only the shader's used globals, vsGlobalsSize_ bytes from the start of the constant
        // array, are uploaded.
        if ((dirty_ & kDirtyVsConstants) && vsGlobalsSize_) {
            GLintptr offset = uniformStream_.Write(vsConstF_, vsGlobalsSize_, uboAlignment_);
            glBindBufferRange(GL_UNIFORM_BUFFER, kVertexGlobalsBinding, uniformStream_.buffer(), offset,
                              vsGlobalsSize_);
        }
        if ((dirty_ & kDirtyPsConstants) && psGlobalsSize_) {
            GLintptr offset = uniformStream_.Write(psConstF_, psGlobalsSize_, uboAlignment_);
            glBindBufferRange(GL_UNIFORM_BUFFER, kPixelGlobalsBinding, uniformStream_.buffer(), offset,
                              psGlobalsSize_);
        }
        // An unchanged generation means every offset bound above is still valid.
        if (generation == uniformStream_.generation()) break;
        // The stream was renewed: blocks bound by earlier draws now point at the new store.
        dirty_ |= kDirtyDeviceBlock | kDirtyVsConstants | kDirtyPsConstants;
    }
}

HRESULT Device::PrepareDraw() {
    // Order matters here. ApplyTextures can raise kDirtyProgram or kDirtyFixedPixel for
    // UpdateProgram, and UpdateProgram raises the constant bits that UploadConstants consumes.
    if (!Activate()) return D3DERR_INVALIDCALL;
    if (!declaration_ || !renderTargets_[0]) return D3DERR_INVALIDCALL;
    if (dirty_ & kDirtyFramebuffer) ApplyFramebuffer();
    ApplyTextures();
    // Texture-stage changes affect only the fixed pixel stage, so they rebuild the program only
    // when no pixel shader is bound.
    if ((dirty_ & kDirtyProgram) || ((dirty_ & kDirtyFixedPixel) && !pixelShader_)) {
        HRESULT hr = UpdateProgram();
        // A failure returns before dirty_ is cleared, so the next draw retries every pending step.
        if (FAILED(hr)) return hr;
    }
    ApplyVertexInput();
    // This must run before ApplyRenderStates, so that forgotten values in the GL state copy are
    // sent again.
    TrustGlState();
    ApplyRenderStates(dirty_);
    UploadConstants();
    dirty_ = 0;
    return D3D_OK;
}

void Device::MarkTargetsWritten() {
    // Every bound colour target and the depth-stencil surface are marked as written by the GPU at
    // their face and level.
    for (auto& rt : renderTargets_)
        if (SurfaceImpl* s = rt.get()) s->storage()->GpuWrote(s->face(), s->level());
    if (SurfaceImpl* ds = depthStencil_.get()) ds->storage()->GpuWrote(ds->face(), ds->level());
}

// ---------------------------------------------------------------------------
// Draw calls

HRESULT Device::DrawPrimitive(D3DPRIMITIVETYPE type, UINT start, UINT count) {
    GLsizei vertices;
    GLenum mode = PrimitiveMode(type, count, &vertices);
    // A count of zero is rejected before any state is applied.
    if (mode == GL_NONE || count == 0) return D3DERR_INVALIDCALL;
    HRESULT hr = PrepareDraw();
    if (FAILED(hr)) return hr;
    // start is the first vertex to read from the bound streams.
    glDrawArrays(mode, (GLint)start, vertices);
    MarkTargetsWritten();
    ++drawCalls_;
    return D3D_OK;
}

// The minimum-vertex and vertex-count hints are ignored.
HRESULT Device::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertex, UINT, UINT, UINT startIndex,
                                     UINT count) {
    GLsizei indices;
    GLenum mode = PrimitiveMode(type, count, &indices);
    IndexBufferImpl* ib = indices_.get();
    if (mode == GL_NONE || count == 0 || !ib) return D3DERR_INVALIDCALL;
    HRESULT hr = PrepareDraw();
    if (FAILED(hr)) return hr;
    VertexDeclImpl* decl = declaration_.get();
    // The index buffer is attached to the current declaration's VAO and cached there by serial, so
    // each declaration keeps its own binding.
    if (decl->boundIndexBuffer != ib->serial()) {
        glVertexArrayElementBuffer(decl->vao(), ib->buffer());
        decl->boundIndexBuffer = ib->serial();
    }
    bool wide = ib->format() == D3DFMT_INDEX32;
    // The offset is in bytes: startIndex 30 with 16-bit indices starts at byte 60. baseVertex is
    // added to every index read.
    glDrawElementsBaseVertex(mode, indices, wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                             reinterpret_cast<const void*>((uintptr_t)startIndex * (wide ? 4 : 2)),
                             baseVertex);
    MarkTargetsWritten();
    ++drawCalls_;
    return D3D_OK;
}

HRESULT Device::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT count, const void* data, UINT stride) {
    GLsizei vertices;
    GLenum mode = PrimitiveMode(type, count, &vertices);
    if (mode == GL_NONE || count == 0 || !data || stride == 0) return D3DERR_INVALIDCALL;
    // The user data replaces stream 0, which is left unset afterwards.
    streams_[0].Reset(nullptr);
    streamOffset_[0] = streamStride_[0] = 0;
    HRESULT hr = PrepareDraw();
    if (FAILED(hr)) return hr;
    // Copies exactly the vertices the primitives use. For example, 2 triangles in a list with
    // stride 32 copy 6 × 32 = 192 bytes, at a 16-byte aligned offset.
    GLintptr offset = vertexStream_.Write(data, (GLsizeiptr)vertices * stride, 16);
    VertexDeclImpl* decl = declaration_.get();
    glVertexArrayVertexBuffer(decl->vao(), 0, vertexStream_.buffer(), offset, (GLsizei)stride);
    // Recording the stream's serial makes a later SetStreamSource draw see a difference and rebind
    // stream 0.
    decl->bound[0] = {vertexStream_.serial(), offset, (GLsizei)stride};
    glDrawArrays(mode, 0, vertices);
    MarkTargetsWritten();
    ++drawCalls_;
    return D3D_OK;
}

// Vertices are copied from the start of data up to minVertex + numVertices, so the indices keep
// addressing data from vertex 0.
HRESULT Device::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minVertex, UINT numVertices, UINT count,
                                       const void* indexData, D3DFORMAT indexFormat, const void* data,
                                       UINT stride) {
    GLsizei indices;
    GLenum mode = PrimitiveMode(type, count, &indices);
    if (mode == GL_NONE || count == 0 || !indexData || !data || stride == 0 ||
        (indexFormat != D3DFMT_INDEX16 && indexFormat != D3DFMT_INDEX32))
        return D3DERR_INVALIDCALL;
    streams_[0].Reset(nullptr);
    streamOffset_[0] = streamStride_[0] = 0;
    // The index buffer binding is also cleared: after this call the device holds neither stream 0
    // nor indices.
    indices_.Reset(nullptr);
    HRESULT hr = PrepareDraw();
    if (FAILED(hr)) return hr;
    bool wide = indexFormat == D3DFMT_INDEX32;
    GLintptr vertexOffset = vertexStream_.Write(data, (GLsizeiptr)(minVertex + numVertices) * stride, 16);
    // The indices are copied at a 4-byte aligned offset in the index stream. The byte size is the
    // index count times 2 or 4.
    GLintptr indexOffset = indexStream_.Write(indexData, (GLsizeiptr)indices * (wide ? 4 : 2), 4);
    VertexDeclImpl* decl = declaration_.get();
    glVertexArrayVertexBuffer(decl->vao(), 0, vertexStream_.buffer(), vertexOffset, (GLsizei)stride);
    decl->bound[0] = {vertexStream_.serial(), vertexOffset, (GLsizei)stride};
    glVertexArrayElementBuffer(decl->vao(), indexStream_.buffer());
    // Recording the stream's serial makes the next DrawIndexedPrimitive rebind the real index
    // buffer on this VAO.
    decl->boundIndexBuffer = indexStream_.serial();
    glDrawElements(mode, indices, wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                   reinterpret_cast<const void*>((uintptr_t)indexOffset));
    MarkTargetsWritten();
    ++drawCalls_;
    return D3D_OK;
}

} // namespace d3d9
