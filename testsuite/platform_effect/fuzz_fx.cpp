// libFuzzer target for the effect preprocessor and parser: any input must be
// either parsed or rejected with messages, never crash or hang.
#include "d3dx9/d3dx9_effect_parse.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A directory that does not exist, so #include in the input reads nothing.
    const std::string path = "/nonexistent-fuzz-dir/input.fx";
    std::string text(reinterpret_cast<const char*>(data), size);
    glimmer::fx::Preprocessed pp;
    std::string messages;
    if (!glimmer::fx::Preprocess(path, text, {{"FUZZ", "1"}}, pp, messages)) return 0;
    glimmer::fx::EffectDesc fx;
    if (!glimmer::fx::ParseEffect(pp, fx, messages)) return 0;
    for (const auto& t : fx.techniques)
        for (const auto& p : t.passes)
            for (const auto& s : p.states)
                if (!s.shader.isNull) {
                    std::string code, error;
                    glimmer::fx::BuildEntryWrapper(fx, s.shader, "w", code, error);
                }
    return 0;
}
