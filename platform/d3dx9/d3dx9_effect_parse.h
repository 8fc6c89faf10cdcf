// Parser for the effect (.fx) language on top of HLSL: parameters with
// semantics, annotations and default values, sampler_state blocks, techniques,
// passes and their state assignments. glslang cannot read these constructs, so
// the parser also produces the HLSL text with them blanked out (line numbers
// and columns unchanged) for the shader compiler.
#pragma once

#include "d3dx9_effect_preproc.h"

#include <cstdint>
#include <string>
#include <vector>

namespace glimmer::fx {

enum class BaseType {
    Void,
    Bool,
    Int,
    Float,
    String,
    Texture,
    Texture1D,
    Texture2D,
    Texture3D,
    TextureCube,
    Sampler,
    Sampler1D,
    Sampler2D,
    Sampler3D,
    SamplerCube,
    VertexShader,
    PixelShader,
    Struct,
};

bool IsTextureType(BaseType t);
bool IsSamplerType(BaseType t);
bool IsNumericType(BaseType t);

enum class StateKind {
    Render,        // SetRenderState(state, value)
    Sampler,       // SetSamplerState(index, state, value)
    TextureStage,  // SetTextureStageState(index, state, value)
    Texture,       // SetTexture(index, <parameter ref>)
    VertexShader,  // SetVertexShader(shader)
    PixelShader,   // SetPixelShader(shader)
    SamplerBinding // inside sampler_state: Texture = <param>
};

struct ShaderRef {
    bool isNull = true;
    std::string profile; // "vs_2_0", "ps_2_a", ...
    std::string entry;
    std::vector<std::string> args; // HLSL expression text of each argument
    int line = 0, col = 0;         // output line/column of the compile keyword
};

struct StateAssignment {
    StateKind kind = StateKind::Render;
    std::string name; // as written, for messages
    uint32_t state = 0;
    uint32_t index = 0;
    uint32_t value = 0;
    std::string ref;  // parameter name for texture / shader-variable references
    ShaderRef shader; // for shader assignments
    int line = 0;
};

struct Parameter {
    std::string name;
    std::string semantic;
    BaseType type = BaseType::Float;
    int rows = 1, cols = 1; // 1x1 scalar, 1xN vector, RxC matrix
    bool isMatrix = false;
    bool rowMajor = false;
    int elements = 0; // 0: not an array
    std::vector<float> values;
    std::string stringValue;
    std::vector<Parameter> annotations;
    std::vector<StateAssignment> samplerStates; // sampler_state contents
    ShaderRef shader;                           // VertexShader/PixelShader variables
    int line = 0;

    int Count() const { return elements ? elements : 1; }
    int FloatsPerElement() const { return rows * cols; }
};

struct Pass {
    std::string name;
    std::vector<Parameter> annotations;
    std::vector<StateAssignment> states;
};

struct Technique {
    std::string name;
    std::vector<Parameter> annotations;
    std::vector<Pass> passes;
};

struct FunctionParam {
    std::string text; // declaration without 'uniform' and default value
    std::string name;
    bool uniform = false;
};

struct Function {
    std::string name;
    std::string returnType;
    std::string returnSemantic;
    std::vector<FunctionParam> params;
    int line = 0;
};

struct EffectDesc {
    std::vector<Parameter> params; // globals of the effect in declaration order
    std::vector<Technique> techniques;
    std::vector<Function> functions;
    std::string hlsl; // preprocessed text with effect-only syntax blanked
};

// Parses preprocessed effect text. Errors go to `messages` with file and line.
bool ParseEffect(const Preprocessed& pp, EffectDesc& out, std::string& messages);

// Builds an HLSL function named `wrapperName` that calls the shader's entry
// point with its literal arguments bound to the entry's uniform parameters,
// so that those arguments become constants instead of uniforms.
bool BuildEntryWrapper(const EffectDesc& fx, const ShaderRef& ref, const std::string& wrapperName,
                       std::string& code, std::string& error);

} // namespace glimmer::fx
