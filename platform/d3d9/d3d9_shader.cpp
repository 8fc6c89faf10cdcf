// Vertex declarations and blob shader objects.
#include "d3d9_shader.h"

#include "d3d9_device.h"

#include <cstdio>
#include <cstring>

namespace d3d9 {

// Turns Direct3D 9 vertex declarations and shader blobs of this layer into GL objects.
// VertexDeclImpl::Create maps each vertex element onto a vertex array attribute and records which
// usage/index pairs it feeds, which streams it reads and whether it carries pre-transformed
// positions. ShaderBase::Create checks and copies a blob, pulls out its GLSL text, signatures and
// sampler masks, then compiles the main program. Compile wraps the blob's own main in a generated
// one that appends the device state block below, a half-pixel offset for vertex shaders and an
// alpha test for pixel shaders. The comparison variant is compiled only on the first
// Program(true), and destructors activate the device before deleting GL names.
const char* const kDeviceStateGlsl = R"(layout(std140, binding = 2) uniform GlimmerDeviceState {
    vec4 glimmer_halfPixel;
    vec4 glimmer_screen;
    vec4 glimmer_depth;
    vec4 glimmer_alphaTest;
    vec4 glimmer_textureFactor;
    vec4 glimmer_stageConstant[8];
    mat4 glimmer_worldViewProj;
};
)";

// Builds a separable single-stage program and returns 0 on failure after printing the info log.
// The checks on program cover glCreateShaderProgramv returning 0, in which case no log can be
// fetched.
GLuint CompileProgram(GLenum stage, const std::string& source, const char* what) {
    const char* text = source.c_str();
    GLuint program = glCreateShaderProgramv(stage, 1, &text);
    GLint linked = GL_FALSE;
    if (program) glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked) return program;
    GLint length = 0;
    if (program) glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    // At least one byte, so the buffer is valid and the printed log is empty when GL reports no
    // log.
    std::string log(length > 0 ? (size_t)length : 1, '\0');
    if (program) glGetProgramInfoLog(program, (GLsizei)log.size(), nullptr, log.data());
    fprintf(stderr, "Direct3D: %s failed to compile:\n%s\n", what, log.c_str());
    if (program) glDeleteProgram(program);
    return 0;
}

// ---------------------------------------------------------------------------
// Vertex declarations

VertexDeclImpl::VertexDeclImpl(Device* device, std::vector<D3DVERTEXELEMENT9> elements)
    : Child(device, 1), elements_(std::move(elements)) {}

// The device is activated first so the vertex array is deleted in its GL context.
VertexDeclImpl::~VertexDeclImpl() {
    if (vao_) {
        device()->Activate();
        glDeleteVertexArrays(1, &vao_);
    }
}

HRESULT VertexDeclImpl::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDirect3DVertexDeclaration9) {
        AddRef();
        *ppv = static_cast<IDirect3DVertexDeclaration9*>(this);
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

HRESULT VertexDeclImpl::GetDevice(IDirect3DDevice9** ppDevice) {
    if (!ppDevice) return D3DERR_INVALIDCALL;
    *ppDevice = device();
    device()->AddRef();
    return D3D_OK;
}

// The count includes the D3DDECL_END terminator, so 3 stored elements report 4. With a null
// pElement only the count is written, which lets a caller size its array first.
HRESULT VertexDeclImpl::GetDeclaration(D3DVERTEXELEMENT9* pElement, UINT* pNumElements) {
    if (!pNumElements) return D3DERR_INVALIDCALL;
    UINT count = (UINT)elements_.size() + 1;
    if (pElement) {
        if (*pNumElements < count) return D3DERR_INVALIDCALL;
        memcpy(pElement, elements_.data(), elements_.size() * sizeof(D3DVERTEXELEMENT9));
        pElement[elements_.size()] = D3DDECL_END();
    }
    *pNumElements = count;
    return D3D_OK;
}

bool VertexDeclImpl::Has(uint8_t usage, uint8_t index) const {
    for (const Varying& a : attributes_)
        if (a.usage == usage && a.usageIndex == index) return true;
    return false;
}

// Returns false on a stream of 16 or more or an unknown type. The vertex array is already created
// by then, and the destructor deletes it.
bool VertexDeclImpl::Create() {
    glCreateVertexArrays(1, &vao_);
    for (const D3DVERTEXELEMENT9& e : elements_) {
        if (e.Stream >= 16) return false;
        GLint size = 0;
        GLenum type = GL_FLOAT;
        GLboolean normalized = GL_FALSE;
        // components is how many values the shader sees, which can differ from the GL size: UDEC3
        // and DEC3N pack into a size of 4 but give 3 components.
        uint8_t components = 4;
        switch (e.Type) {
        case D3DDECLTYPE_FLOAT1:
            size = 1, components = 1;
            break;
        case D3DDECLTYPE_FLOAT2:
            size = 2, components = 2;
            break;
        case D3DDECLTYPE_FLOAT3:
            size = 3, components = 3;
            break;
        case D3DDECLTYPE_FLOAT4:
            size = 4;
            break;
        case D3DDECLTYPE_D3DCOLOR:
            // GL_BGRA as the size reads the bytes in D3DCOLOR order and swaps them to RGBA. GL
            // accepts it only with normalized unsigned bytes.
            size = GL_BGRA, type = GL_UNSIGNED_BYTE, normalized = GL_TRUE;
            break;
        case D3DDECLTYPE_UBYTE4:
            size = 4, type = GL_UNSIGNED_BYTE;
            break;
        case D3DDECLTYPE_UBYTE4N:
            size = 4, type = GL_UNSIGNED_BYTE, normalized = GL_TRUE;
            break;
        case D3DDECLTYPE_SHORT2:
            size = 2, type = GL_SHORT, components = 2;
            break;
        case D3DDECLTYPE_SHORT4:
            size = 4, type = GL_SHORT;
            break;
        case D3DDECLTYPE_SHORT2N:
            size = 2, type = GL_SHORT, normalized = GL_TRUE, components = 2;
            break;
        case D3DDECLTYPE_SHORT4N:
            size = 4, type = GL_SHORT, normalized = GL_TRUE;
            break;
        case D3DDECLTYPE_USHORT2N:
            size = 2, type = GL_UNSIGNED_SHORT, normalized = GL_TRUE, components = 2;
            break;
        case D3DDECLTYPE_USHORT4N:
            size = 4, type = GL_UNSIGNED_SHORT, normalized = GL_TRUE;
            break;
        case D3DDECLTYPE_UDEC3:
            size = 4, type = GL_UNSIGNED_INT_2_10_10_10_REV, components = 3;
            break;
        case D3DDECLTYPE_DEC3N:
            size = 4, type = GL_INT_2_10_10_10_REV, normalized = GL_TRUE, components = 3;
            break;
        case D3DDECLTYPE_FLOAT16_2:
            size = 2, type = GL_HALF_FLOAT, components = 2;
            break;
        case D3DDECLTYPE_FLOAT16_4:
            size = 4, type = GL_HALF_FLOAT;
            break;
        default:
            return false;
        }
        // Set before the location check, so even an element without a slot marks the declaration
        // as pre-transformed.
        if (e.Usage == D3DDECLUSAGE_POSITIONT) pretransformed_ = true;
        int location = GlimmerAttributeLocation(e.Usage, e.UsageIndex);
        if (location < 0) continue; // no slot: no shader of this layer can read it
        glEnableVertexArrayAttrib(vao_, (GLuint)location);
        glVertexArrayAttribFormat(vao_, (GLuint)location, size, type, normalized, e.Offset);
        glVertexArrayAttribBinding(vao_, (GLuint)location, e.Stream);
        // POSITIONT is recorded as POSITION, so Has and signature matching find it under the
        // ordinary position usage.
        uint8_t usage = e.Usage == D3DDECLUSAGE_POSITIONT ? (uint8_t)D3DDECLUSAGE_POSITION : e.Usage;
        attributes_.push_back({usage, e.UsageIndex, components, (int8_t)location});
        // One bit per stream. The earlier check keeps streams in 0..15, so the shift fits.
        streamMask_ |= 1u << e.Stream;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Blob shaders

ShaderBase::~ShaderBase() {
    if (program_ || comparisonProgram_) {
        device()->Activate();
        if (program_) glDeleteProgram(program_);
        if (comparisonProgram_) glDeleteProgram(comparisonProgram_);
    }
}

HRESULT ShaderBase::Create(const DWORD* blob) {
    const GlimmerShaderBlobHeader* h = GlimmerShaderBlobCheck(blob);
    // A vertex-stage blob wants GL_VERTEX_SHADER and anything else wants GL_FRAGMENT_SHADER. A
    // null header fails the test below either way.
    GLenum wanted = h && h->stage == GLIMMER_STAGE_VERTEX ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER;
    if (!h || wanted != stage_) {
        fprintf(stderr, "Direct3D: not a %s shader blob of this layer\n",
                stage_ == GL_VERTEX_SHADER ? "vertex" : "pixel");
        return D3DERR_INVALIDCALL;
    }
    // The globals must fit in the constant registers at 16 bytes (one float4) each.
    if (h->globalsSize > kConstantRegisters * 16) return D3DERR_INVALIDCALL;
    // totalSize is in bytes and is copied as whole DWORDs. All later offsets are read from this
    // copy, not from the caller's pointer.
    blob_.assign(blob, blob + h->totalSize / 4);
    const char* bytes = reinterpret_cast<const char*>(blob_.data());
    // Strings in the blob may be padded with NULs, which are stripped from the end.
    auto text = [bytes](uint32_t offset, uint32_t size) {
        std::string s(bytes + offset, size);
        while (!s.empty() && s.back() == '\0')
            s.pop_back();
        return s;
    };
    source_ = text(h->sourceOffset, h->sourceSize);
    if (h->comparisonSourceSize) {
        comparisonSource_ = text(h->comparisonSourceOffset, h->comparisonSourceSize);
        hasComparison_ = true;
    }
    globalsSize_ = h->globalsSize;
    auto readSignature = [&](uint32_t offset, uint32_t count, std::vector<Varying>* out, bool outputs) {
        const auto* sig = reinterpret_cast<const GlimmerShaderBlobSignature*>(bytes + offset);
        for (uint32_t i = 0; i < count; ++i) {
            // A 4-component COLOR0 output of a pixel shader names the variable the alpha test
            // reads. It is taken before the builtIn skip, so a built-in output can supply it too.
            if (outputs && stage_ == GL_FRAGMENT_SHADER && sig[i].usage == D3DDECLUSAGE_COLOR &&
                sig[i].usageIndex == 0 && sig[i].nameOffset && sig[i].componentCount == 4)
                color0Name_ = bytes + sig[i].nameOffset;
            if (sig[i].builtIn) continue;
            out->push_back({sig[i].usage, sig[i].usageIndex, sig[i].componentCount, (int8_t)sig[i].location});
        }
    };
    readSignature(h->inputOffset, h->inputCount, &inputs_, false);
    readSignature(h->outputOffset, h->outputCount, &outputs_, true);
    const auto* samplers = reinterpret_cast<const GlimmerShaderBlobSampler*>(bytes + h->samplerOffset);
    for (uint32_t i = 0; i < h->samplerCount; ++i) {
        // Every sampler must map to a binding, or the whole blob is rejected. Comparison samplers
        // also set a bit in comparisonMask_.
        int binding = GlimmerSamplerBinding(samplers[i].sampler);
        if (binding < 0) return D3DERR_INVALIDCALL;
        samplerMask_ |= 1u << binding;
        if (samplers[i].flags & GLIMMER_SAMPLER_COMPARISON) comparisonMask_ |= 1u << binding;
    }
    // Only the main source is compiled here; the comparison source waits for Program.
    if (!device()->Activate()) return D3DERR_INVALIDCALL;
    program_ = Compile(source_);
    return program_ ? D3D_OK : D3DERR_INVALIDCALL;
}

GLuint ShaderBase::Compile(const std::string& source) {
    size_t eol = source.find('\n');
    // The first line must be the #version directive because GLSL allows nothing before it.
    // Everything else is inserted after that line.
    if (eol == std::string::npos || source.compare(0, 8, "#version") != 0) {
        fprintf(stderr, "Direct3D: shader source must start with a #version line\n");
        return 0;
    }
    std::string full = source.substr(0, eol + 1);
    full += "#define main glimmer_shader_main\n#line 2\n";
    full += source.substr(eol + 1);
    full += "\n#undef main\n";
    full += kDeviceStateGlsl;
    if (stage_ == GL_VERTEX_SHADER) {
        // Adding halfPixel.xy times w shifts the position by exactly halfPixel.xy once the GPU
        // divides by w.
        full += "void main() {\n    glimmer_shader_main();\n"
                "    gl_Position.xy += glimmer_halfPixel.xy * gl_Position.w;\n}\n";
    } else if (!color0Name_.empty()) {
        // Alpha is rounded to 0..255 (0.5 gives floor(127.5 + 0.5) = 128) and compared with the
        // reference in y. x holds the comparison in D3DCMP numbering (1 never … 7 greater-equal,
        // anything else passes), and z switches the test on.
        full += "bool glimmer_alphaPass(float a) {\n"
                "    float v = floor(clamp(a, 0.0, 1.0) * 255.0 + 0.5);\n"
                "    float r = glimmer_alphaTest.y;\n"
                "    switch (int(glimmer_alphaTest.x)) {\n"
                "    case 1: return false;\n    case 2: return v < r;\n    case 3: return v == r;\n"
                "    case 4: return v <= r;\n    case 5: return v > r;\n    case 6: return v != r;\n"
                "    case 7: return v >= r;\n    default: return true;\n    }\n}\n"
                "void main() {\n    glimmer_shader_main();\n"
                "    if (glimmer_alphaTest.z != 0.0 && !glimmer_alphaPass(" +
                color0Name_ + ".a)) discard;\n}\n";
    } else {
        full += "void main() { glimmer_shader_main(); }\n";
    }
    GLuint program =
        CompileProgram(stage_, full, stage_ == GL_VERTEX_SHADER ? "vertex shader" : "pixel shader");
    if (!program) return 0;
    // The global block of the pixel stage moves to its own binding point.
    GLint blocks = 0;
    glGetProgramiv(program, GL_ACTIVE_UNIFORM_BLOCKS, &blocks);
    // Every block except the shared device state is the stage's globals and goes to that stage's
    // binding point. Block names are read into 256 bytes, so longer names are truncated.
    for (GLint i = 0; i < blocks; ++i) {
        char name[256];
        glGetActiveUniformBlockName(program, (GLuint)i, sizeof name, nullptr, name);
        if (strcmp(name, "GlimmerDeviceState") == 0) continue;
        glUniformBlockBinding(program, (GLuint)i,
                              stage_ == GL_VERTEX_SHADER ? kVertexGlobalsBinding : kPixelGlobalsBinding);
    }
    return program;
}

GLuint ShaderBase::Program(bool compare) {
    // Without a comparison source, or when compare is false, the main program serves.
    if (!compare || !hasComparison_) return program_;
    if (!comparisonProgram_) comparisonProgram_ = Compile(comparisonSource_);
    // If the comparison compile fails, the main program is returned, and the compile is tried
    // again on the next call because comparisonProgram_ stays 0.
    return comparisonProgram_ ? comparisonProgram_ : program_;
}

// Same size-query pattern as GetDeclaration: a null data pointer only reports the byte size of the
// stored blob.
HRESULT ShaderBase::Function(void* data, UINT* size) const {
    if (!size) return D3DERR_INVALIDCALL;
    UINT bytes = (UINT)(blob_.size() * sizeof(DWORD));
    if (data) {
        if (*size < bytes) return D3DERR_INVALIDCALL;
        memcpy(data, blob_.data(), bytes);
    }
    *size = bytes;
    return D3D_OK;
}

HRESULT VertexShaderImpl::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    // A successful query adds a reference, because the caller receives a new interface pointer; a
    // failed one writes null.
    if (riid == IID_IUnknown || riid == IID_IDirect3DVertexShader9) {
        AddRef();
        *ppv = static_cast<IDirect3DVertexShader9*>(this);
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

HRESULT VertexShaderImpl::GetDevice(IDirect3DDevice9** ppDevice) {
    if (!ppDevice) return D3DERR_INVALIDCALL;
    *ppDevice = device();
    device()->AddRef();
    return D3D_OK;
}

HRESULT PixelShaderImpl::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDirect3DPixelShader9) {
        AddRef();
        *ppv = static_cast<IDirect3DPixelShader9*>(this);
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

HRESULT PixelShaderImpl::GetDevice(IDirect3DDevice9** ppDevice) {
    if (!ppDevice) return D3DERR_INVALIDCALL;
    *ppDevice = device();
    device()->AddRef();
    return D3D_OK;
}

} // namespace d3d9
