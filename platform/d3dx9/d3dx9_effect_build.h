// Building an effect without a device: preprocess, parse, assign the
// effect-wide sampler table and translate every shader the passes name from
// HLSL to GLSL. D3DXCreateEffectFromFileA runs this at creation so compile
// errors surface there; GL compile and link wait for the first use of a pass.
#pragma once

#include "d3dx9_effect_parse.h"
#include "d3dx9_effect_preproc.h"
#include "d3dx9_hlsl.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace glimmer::fx {

struct PassShaders {
    int vertex = -1; // index into CompiledEffect::shaders, -1: none assigned
    int pixel = -1;
    bool vertexNull = false; // VertexShader = NULL
    bool pixelNull = false;
};

struct CompiledEffect {
    Preprocessed source;
    EffectDesc desc;
    std::map<std::string, int> samplerBindings; // sampler parameter -> stage
    std::vector<std::shared_ptr<const hlsl::CompiledShader>> shaders;
    std::vector<std::vector<PassShaders>> passes; // [technique][pass]
};

// Compiles the effect text `source` read from `path`. Messages (errors and
// warnings) are appended to `messages`; false on any error.
bool BuildEffect(const std::string& path, const std::string& source,
                 const std::vector<MacroDefinition>& defines, uint32_t flags, CompiledEffect& out,
                 std::string& messages);

// Number of HLSL translations served from the process-wide cache, read from
// the on-disk cache (d3dx9_shader_cache.h) and done afresh since start.
struct TranslationStats {
    unsigned long hits = 0, misses = 0, diskHits = 0;
};
TranslationStats GetTranslationStats();
void ClearTranslationCache();

} // namespace glimmer::fx
