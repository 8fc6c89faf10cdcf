// HLSL compiler: D3D9-dialect HLSL (sampler2D/tex2D style, shader models 1-3)
// through glslang in DX9-compatible mode to SPIR-V, then SPIRV-Cross to GLSL
// 4.50 with the fix-ups the GL device needs (built-in positions, fixed varying
// locations, effect-wide sampler bindings) and reflection of the globals.
#pragma once

#include "d3dx9_effect_parse.h"

#include <windows.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace glimmer::hlsl {

enum class Stage { Vertex, Pixel };

struct Profile {
    Stage stage = Stage::Pixel;
    int major = 2, minor = 0; // ps_2_a / ps_2_b / vs_2_a read as 2.1
};

// "ps_2_0", "vs_3_0", "ps_2_a", "ps_1_4", ... Case-insensitive.
bool ParseProfile(const std::string& name, Profile& out);

// One member of the $Global uniform block: a global numeric parameter.
struct UniformMember {
    std::string name;
    uint32_t offset = 0;       // bytes from the start of the block
    uint32_t size = 0;         // bytes the member covers
    uint32_t arrayStride = 0;  // bytes between array elements (0: no array)
    uint32_t matrixStride = 0; // bytes between rows (row-major) or columns
    uint32_t elements = 0;     // array length (0: no array)
    uint32_t vecsize = 1;      // components of a vector / rows-or-columns unit
    uint32_t columns = 1;      // SPIR-V columns (matrices only)
    bool rowMajor = false;     // SPIR-V RowMajor decoration
    bool isInt = false;        // int or bool storage (32-bit integer)
};

struct SamplerBinding {
    std::string name;
    int binding = 0;
    int dim = 2; // 1, 2, 3 or 6 (cube)
};

struct Varying {
    std::string semantic; // upper case with index, e.g. "TEXCOORD1"
    unsigned usage = 0;   // D3DDECLUSAGE_*
    unsigned usageIndex = 0;
    unsigned components = 4;
    int location = -1; // -1 for built-ins
    std::string name;  // GLSL name
};

struct CompiledShader {
    Stage stage = Stage::Pixel;
    Profile profile;
    std::string glsl;
    std::string comparisonGlsl; // hardware shadow-map variant; empty when none
    std::vector<std::string> comparisonSamplers;
    std::vector<UniformMember> uniforms;
    uint32_t globalsSize = 0;             // bytes of the $Global block (0: none)
    std::vector<SamplerBinding> samplers; // binding = D3D sampler number
    std::vector<Varying> inputs, outputs;
};

// D3DXSHADER_* flags the compiler looks at.
enum : uint32_t {
    kFlagSkipOptimization = 0x4,
    kFlagPartialPrecision = 0x20,
    kFlagAvoidFlowControl = 0x200,
    kFlagNoPreshader = 0x100,
};

struct CompileInput {
    const fx::EffectDesc* effect = nullptr;
    const fx::Preprocessed* source = nullptr;
    fx::ShaderRef shader;
    uint32_t flags = 0;
    // Effect-wide sampler table: sampler parameter name -> binding.
    const std::map<std::string, int>* samplerBindings = nullptr;
};

// Compiles one shader of an effect. Messages (errors and warnings, "file(line,
// col): error X....: text") are appended to `messages`; returns false on error.
bool CompileShader(const CompileInput& in, CompiledShader& out, std::string& messages);

// "TEXCOORD3" -> D3DDECLUSAGE_TEXCOORD, 3. False for unknown semantics.
bool SplitSemantic(const std::string& upperSemanticWithIndex, unsigned& usage, unsigned& index);

} // namespace glimmer::hlsl

namespace glimmer::hlsl {

// The shader-object blob the device's CreateVertexShader/CreatePixelShader take.
std::vector<DWORD> MakeShaderBlob(const CompiledShader& shader);

// Checks generated GLSL with glslang's GLSL 4.50 front end (OpenGL rules).
// Used by tests and debugging; the device compiles with the GL driver.
bool ValidateGlsl(const std::string& glsl, Stage stage, std::string& log);

} // namespace glimmer::hlsl
