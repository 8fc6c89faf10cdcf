// libFuzzer target for the whole device-independent effect path: the
// preprocessor, the nesting bound, the effect parser and the HLSL translation
// of every pass's shaders (glslang, the SPIR-V optimiser, SPIRV-Cross). Any
// input must compile or be rejected with messages, never crash or hang.
#include "d3dx9/d3dx9_effect_build.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // No translations on disk: the fuzzer would fill the cache directory.
    setenv("GLIMMER_SHADER_CACHE", "0", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A directory that does not exist, so relative #includes read nothing.
    const std::string path = "/nonexistent-fuzz-dir/input.fx";
    std::string text(reinterpret_cast<const char*>(data), size);
    glimmer::fx::CompiledEffect out;
    std::string messages;
    // Both precision flags reach the translation.
    glimmer::fx::BuildEffect(path, text, {{"FUZZ", "1"}}, size % 2 ? 0x120u : 0x100u, out, messages);
    // The process-wide translation cache would grow with every input.
    glimmer::fx::ClearTranslationCache();
    return 0;
}
