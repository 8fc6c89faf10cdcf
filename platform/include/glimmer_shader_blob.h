// The shader-object format of the Direct3D 9 stand-in: what
// IDirect3DDevice9::CreateVertexShader / CreatePixelShader accept in place of
// D3D bytecode, and what the D3DX HLSL compiler produces.
//
// A blob is a run of 32-bit little-endian words (so it travels as a DWORD*):
// a GlimmerShaderBlobHeader, then tables and strings addressed by byte offsets
// from the start of the blob. It carries
//   * GLSL 4.50 source for one stage, and optionally a second source, the
//     comparison variant, used when a depth texture is bound to a sampler
//     marked GLIMMER_SAMPLER_COMPARISON (D3D9 hardware shadow maps);
//   * the interface: vertex inputs, stage outputs / inputs by D3D semantic,
//     the global uniform block and the samplers.
//
// Rules the GLSL must follow (the device relies on them):
//   * first line "#version 450"; entry point "void main()". The device adds a
//     line "#define main glimmer_shader_main" after the version line and its own
//     main() at the end: vertex shaders get the D3D9 pixel-centre offset added to
//     gl_Position, pixel shaders get the alpha test applied to the COLOR0 output.
//     Identifiers starting with "glimmer_" are reserved for the device.
//   * vertex inputs: layout(location = GlimmerAttributeLocation(usage, index)).
//     D3DDECLUSAGE_POSITIONT inputs use the POSITION location.
//   * vertex outputs and pixel inputs: layout(location =
//     GlimmerVaryingLocation(usage, index)); vertex POSITION0 is gl_Position;
//     pixel VPOS / VFACE / POSITION inputs are built-ins (location -1).
//   * pixel outputs: COLORn at location n; DEPTH is gl_FragDepth (location -1).
//   * at most one uniform block, the "$Global" block: std140 with explicit
//     offsets, layout(binding = 0). Its bytes are the float constant registers of
//     the stage (SetVertexShaderConstantF / SetPixelShaderConstantF: register n
//     covers bytes 16n .. 16n + 15). The device re-binds the pixel stage's block
//     to a binding point of its own, so both stages may say binding 0.
//     Uniform block binding points 1 to 3 are reserved for the device.
//   * samplers: layout(binding = GlimmerSamplerBinding(sampler)), where sampler is
//     the D3D sampler number (0..15, or D3DVERTEXTEXTURESAMPLER0..3).
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "d3d9types.h"

#define GLIMMER_SHADER_BLOB_MAGIC MAKEFOURCC('G', 'S', 'B', 'L')
#define GLIMMER_SHADER_BLOB_VERSION 1u

enum GlimmerShaderStage : uint32_t {
    GLIMMER_STAGE_VERTEX = 0,
    GLIMMER_STAGE_PIXEL = 1,
};

// Sampler types.
enum GlimmerSamplerType : uint32_t {
    GLIMMER_SAMPLER_2D = 0,
    GLIMMER_SAMPLER_CUBE = 1,
    GLIMMER_SAMPLER_VOLUME = 2,
};

// Sampler flags.
#define GLIMMER_SAMPLER_COMPARISON 0x1u // a shadow sampler in the comparison variant

struct GlimmerShaderBlobHeader {
    uint32_t magic;         // GLIMMER_SHADER_BLOB_MAGIC
    uint32_t version;       // GLIMMER_SHADER_BLOB_VERSION
    uint32_t totalSize;     // bytes of the whole blob, a multiple of 4
    uint32_t stage;         // GlimmerShaderStage
    uint32_t shaderVersion; // D3DVS_VERSION / D3DPS_VERSION token of the profile compiled for
    uint32_t flags;         // 0 (reserved)
    uint32_t sourceOffset;  // GLSL text, sourceSize bytes (no terminator needed)
    uint32_t sourceSize;
    uint32_t comparisonSourceOffset; // comparison variant; both 0 when there is none
    uint32_t comparisonSourceSize;
    uint32_t globalsSize;       // bytes of the $Global block; 0 when the shader has none
    uint32_t globalsNameOffset; // NUL-terminated GLSL block name; 0 when none
    uint32_t inputCount;        // GlimmerShaderBlobSignature entries
    uint32_t inputOffset;
    uint32_t outputCount; // GlimmerShaderBlobSignature entries
    uint32_t outputOffset;
    uint32_t samplerCount; // GlimmerShaderBlobSampler entries
    uint32_t samplerOffset;
    uint32_t reserved[2];
};
static_assert(sizeof(GlimmerShaderBlobHeader) == 80, "blob header layout");

// One input or output of a stage, by D3D semantic.
struct GlimmerShaderBlobSignature {
    uint8_t usage;          // D3DDECLUSAGE_* (COLOR for COLORn, DEPTH for DEPTH, POSITION for VPOS)
    uint8_t usageIndex;     // semantic index
    uint8_t componentCount; // 1..4
    uint8_t builtIn;        // 1 when the value is a GLSL built-in (location is then -1)
    int32_t location;       // attribute / varying / fragment output location
    uint32_t nameOffset;    // NUL-terminated GLSL name; 0 when none
};
static_assert(sizeof(GlimmerShaderBlobSignature) == 12, "blob signature layout");

struct GlimmerShaderBlobSampler {
    uint32_t sampler;    // D3D sampler number (0..15 or D3DVERTEXTEXTURESAMPLER0..3)
    uint32_t type;       // GlimmerSamplerType
    uint32_t flags;      // GLIMMER_SAMPLER_*
    uint32_t nameOffset; // NUL-terminated GLSL name; 0 when none
};
static_assert(sizeof(GlimmerShaderBlobSampler) == 16, "blob sampler layout");

// ---------------------------------------------------------------------------
// The one semantic location table. Vertex declarations and the HLSL compiler
// both use it, so a declaration element always meets the shader input of the
// same semantic.

// Vertex attribute location of a declaration usage, or -1 when the layer has no
// slot for it. POSITIONT shares the POSITION slot.
inline int GlimmerAttributeLocation(unsigned usage, unsigned usageIndex) {
    switch (usage) {
    case D3DDECLUSAGE_POSITION:
    case D3DDECLUSAGE_POSITIONT:
        return usageIndex == 0 ? 0 : -1;
    case D3DDECLUSAGE_BLENDWEIGHT:
        return usageIndex == 0 ? 1 : -1;
    case D3DDECLUSAGE_NORMAL:
        return usageIndex == 0 ? 2 : -1;
    case D3DDECLUSAGE_COLOR:
        return usageIndex <= 1 ? 3 + (int)usageIndex : -1;
    case D3DDECLUSAGE_TANGENT:
        return usageIndex == 0 ? 5 : -1;
    case D3DDECLUSAGE_BINORMAL:
        return usageIndex == 0 ? 6 : -1;
    case D3DDECLUSAGE_BLENDINDICES:
        return usageIndex == 0 ? 7 : -1;
    case D3DDECLUSAGE_TEXCOORD:
        return usageIndex <= 7 ? 8 + (int)usageIndex : -1;
    default:
        return -1;
    }
}
#define GLIMMER_MAX_ATTRIBUTE_LOCATIONS 16

// Location of a value passed from the vertex to the pixel stage, or -1. The
// common semantics (TEXCOORD0-9, COLOR0-1, NORMAL0-1, TANGENT0, BINORMAL0) stay
// below 16, the others below 32.
inline int GlimmerVaryingLocation(unsigned usage, unsigned usageIndex) {
    switch (usage) {
    case D3DDECLUSAGE_TEXCOORD:
        if (usageIndex <= 9) return (int)usageIndex;
        return usageIndex <= 15 ? 21 + (int)usageIndex - 10 : -1;
    case D3DDECLUSAGE_COLOR:
        if (usageIndex <= 1) return 10 + (int)usageIndex;
        return usageIndex <= 3 ? 27 + (int)usageIndex - 2 : -1;
    case D3DDECLUSAGE_NORMAL:
        return usageIndex <= 1 ? 12 + (int)usageIndex : -1;
    case D3DDECLUSAGE_TANGENT:
        return usageIndex == 0 ? 14 : -1;
    case D3DDECLUSAGE_BINORMAL:
        return usageIndex == 0 ? 15 : -1;
    case D3DDECLUSAGE_FOG:
        return usageIndex == 0 ? 16 : -1;
    case D3DDECLUSAGE_PSIZE:
        return usageIndex == 0 ? 17 : -1;
    case D3DDECLUSAGE_POSITION:
        return (usageIndex >= 1 && usageIndex <= 3) ? 18 + (int)usageIndex - 1 : -1;
    case D3DDECLUSAGE_BLENDWEIGHT:
        return usageIndex == 0 ? 29 : -1;
    case D3DDECLUSAGE_BLENDINDICES:
        return usageIndex == 0 ? 30 : -1;
    case D3DDECLUSAGE_DEPTH:
        return usageIndex == 0 ? 31 : -1;
    default:
        return -1;
    }
}
#define GLIMMER_MAX_VARYING_LOCATIONS 32

// GL texture unit / GLSL binding of a D3D sampler number, or -1.
inline int GlimmerSamplerBinding(unsigned sampler) {
    if (sampler < 16) return (int)sampler;
    if (sampler >= D3DVERTEXTEXTURESAMPLER0 && sampler <= D3DVERTEXTEXTURESAMPLER3)
        return 16 + (int)(sampler - D3DVERTEXTEXTURESAMPLER0);
    return -1;
}
#define GLIMMER_MAX_SAMPLER_BINDINGS 20

// ---------------------------------------------------------------------------
// Reading and writing blobs.

// Checks a blob whose first bytes are readable: magic, version, and that every
// table and string lies inside totalSize. Returns the header or nullptr.
inline const GlimmerShaderBlobHeader* GlimmerShaderBlobCheck(const void* blob) {
    if (!blob) return nullptr;
    const auto* h = static_cast<const GlimmerShaderBlobHeader*>(blob);
    if (h->magic != GLIMMER_SHADER_BLOB_MAGIC || h->version != GLIMMER_SHADER_BLOB_VERSION) return nullptr;
    const uint64_t size = h->totalSize;
    if (size < sizeof(GlimmerShaderBlobHeader) || size % 4 != 0) return nullptr;
    if (h->stage != GLIMMER_STAGE_VERTEX && h->stage != GLIMMER_STAGE_PIXEL) return nullptr;
    auto inside = [size](uint64_t offset, uint64_t bytes) {
        return offset <= size && bytes <= size - offset;
    };
    if (h->sourceSize == 0 || !inside(h->sourceOffset, h->sourceSize)) return nullptr;
    if (!inside(h->comparisonSourceOffset, h->comparisonSourceSize)) return nullptr;
    if (!inside(h->inputOffset, (uint64_t)h->inputCount * sizeof(GlimmerShaderBlobSignature))) return nullptr;
    if (!inside(h->outputOffset, (uint64_t)h->outputCount * sizeof(GlimmerShaderBlobSignature)))
        return nullptr;
    if (!inside(h->samplerOffset, (uint64_t)h->samplerCount * sizeof(GlimmerShaderBlobSampler)))
        return nullptr;
    const char* bytes = static_cast<const char*>(blob);
    auto nameOk = [&](uint32_t offset) {
        return offset == 0 || (offset < size && memchr(bytes + offset, 0, size - offset) != nullptr);
    };
    if (!nameOk(h->globalsNameOffset)) return nullptr;
    const auto* sig = reinterpret_cast<const GlimmerShaderBlobSignature*>(bytes + h->inputOffset);
    for (uint32_t i = 0; i < h->inputCount; ++i)
        if (!nameOk(sig[i].nameOffset)) return nullptr;
    sig = reinterpret_cast<const GlimmerShaderBlobSignature*>(bytes + h->outputOffset);
    for (uint32_t i = 0; i < h->outputCount; ++i)
        if (!nameOk(sig[i].nameOffset)) return nullptr;
    const auto* smp = reinterpret_cast<const GlimmerShaderBlobSampler*>(bytes + h->samplerOffset);
    for (uint32_t i = 0; i < h->samplerCount; ++i)
        if (!nameOk(smp[i].nameOffset)) return nullptr;
    return h;
}

// Builds a blob. Fill the fields, then call Build() for the words to hand to
// CreateVertexShader / CreatePixelShader.
struct GlimmerShaderBlobBuilder {
    struct Signature {
        uint8_t usage = 0;
        uint8_t usageIndex = 0;
        uint8_t componentCount = 4;
        bool builtIn = false;
        int32_t location = -1;
        std::string name;
    };
    struct Sampler {
        uint32_t sampler = 0;
        uint32_t type = GLIMMER_SAMPLER_2D;
        uint32_t flags = 0;
        std::string name;
    };

    uint32_t stage = GLIMMER_STAGE_VERTEX;
    uint32_t shaderVersion = 0;
    std::string source;
    std::string comparisonSource; // empty: no comparison variant
    uint32_t globalsSize = 0;
    std::string globalsName;
    std::vector<Signature> inputs;
    std::vector<Signature> outputs;
    std::vector<Sampler> samplers;

    std::vector<DWORD> Build() const {
        std::vector<uint8_t> out(sizeof(GlimmerShaderBlobHeader), 0);
        auto align = [&out]() {
            while (out.size() % 4)
                out.push_back(0);
        };
        auto addBytes = [&](const void* data, size_t n) {
            align();
            uint32_t offset = (uint32_t)out.size();
            const uint8_t* p = static_cast<const uint8_t*>(data);
            out.insert(out.end(), p, p + n);
            return offset;
        };
        auto addString = [&](const std::string& s) -> uint32_t {
            if (s.empty()) return 0;
            return addBytes(s.c_str(), s.size() + 1);
        };
        GlimmerShaderBlobHeader h{};
        h.magic = GLIMMER_SHADER_BLOB_MAGIC;
        h.version = GLIMMER_SHADER_BLOB_VERSION;
        h.stage = stage;
        h.shaderVersion = shaderVersion;
        h.sourceOffset = addBytes(source.data(), source.size());
        h.sourceSize = (uint32_t)source.size();
        if (!comparisonSource.empty()) {
            h.comparisonSourceOffset = addBytes(comparisonSource.data(), comparisonSource.size());
            h.comparisonSourceSize = (uint32_t)comparisonSource.size();
        }
        h.globalsSize = globalsSize;
        h.globalsNameOffset = addString(globalsName);
        auto addSignatures = [&](const std::vector<Signature>& list, uint32_t* count, uint32_t* offset) {
            std::vector<GlimmerShaderBlobSignature> table;
            for (const Signature& s : list)
                table.push_back({s.usage, s.usageIndex, s.componentCount, (uint8_t)(s.builtIn ? 1 : 0),
                                 s.location, addString(s.name)});
            *count = (uint32_t)table.size();
            *offset = addBytes(table.data(), table.size() * sizeof(GlimmerShaderBlobSignature));
        };
        addSignatures(inputs, &h.inputCount, &h.inputOffset);
        addSignatures(outputs, &h.outputCount, &h.outputOffset);
        std::vector<GlimmerShaderBlobSampler> table;
        for (const Sampler& s : samplers)
            table.push_back({s.sampler, s.type, s.flags, addString(s.name)});
        h.samplerCount = (uint32_t)table.size();
        h.samplerOffset = addBytes(table.data(), table.size() * sizeof(GlimmerShaderBlobSampler));
        align();
        h.totalSize = (uint32_t)out.size();
        memcpy(out.data(), &h, sizeof(h));
        std::vector<DWORD> words(out.size() / 4);
        memcpy(words.data(), out.data(), out.size());
        return words;
    }
};
