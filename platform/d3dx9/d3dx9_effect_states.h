// Names of the render and sampler states an effect pass or sampler_state
// block may assign, with their Direct3D 9 numbers and the names their values
// may take (ZFunc = LessEqual, SrcBlend = SrcAlpha, ...).
#pragma once

#include <cstdint>
#include <string>

namespace glimmer::fx {

enum class ValueKind {
    Bool,
    UInt,
    Float,
    Blend,
    BlendOp,
    Cmp,
    Cull,
    Fill,
    Shade,
    StencilOp,
    ZBuffer,
    Fog,
    ColorWrite,
    MaterialSource,
    VertexBlend,
    Wrap,
    TexFilter,
    TexAddress,
    PatchEdge,
    Degree,
    TextureOp,
    TextureArg,
    TextureTransform,
};

struct StateInfo {
    uint32_t id;
    ValueKind kind;
};

// Case-insensitive look-ups; false for unknown names.
bool FindRenderState(const std::string& name, StateInfo& out);
bool FindSamplerState(const std::string& name, StateInfo& out);
bool FindTextureStageState(const std::string& name, StateInfo& out);

// Value of an enumerator name for a state kind ("LESSEQUAL" for Cmp gives 4).
bool FindStateValue(ValueKind kind, const std::string& name, uint32_t& out);

} // namespace glimmer::fx
