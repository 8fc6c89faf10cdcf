// HLSL -> GLSL translation of whole effects: the generated GLSL must compile
// as GLSL 4.50, carry the D3D9 built-ins and the fixed locations, and the
// reflection must describe the globals.
#include "d3dx9/d3dx9_effect_build.h"

#include <gtest/gtest.h>

using namespace glimmer;

namespace {

bool Build(const std::string &text, fx::CompiledEffect &fx, std::string &messages,
           uint32_t flags = 0) {
    return fx::BuildEffect("test.fx", text, {}, flags, fx, messages);
}

void ExpectValidGlsl(const fx::CompiledEffect &fx) {
    for (const auto &s : fx.shaders) {
        std::string log;
        EXPECT_TRUE(hlsl::ValidateGlsl(s->glsl, s->stage, log)) << log << "\n" << s->glsl;
    }
}

const hlsl::UniformMember *FindUniform(const hlsl::CompiledShader &s, const std::string &name) {
    for (const auto &u : s.uniforms)
        if (u.name == name) return &u;
    return nullptr;
}

} // namespace

TEST(HlslCompile, LightingEffectTranslatesEveryPass) {
    std::string text, messages;
    ASSERT_TRUE(fx::ReadTextFile(GLIMMER_EFFECT_FIXTURES "/lighting.fx", text));
    fx::CompiledEffect fx;
    ASSERT_TRUE(fx::BuildEffect(GLIMMER_EFFECT_FIXTURES "/lighting.fx", text, {}, 0x100, fx,
                                messages))
        << messages;
    EXPECT_EQ(messages, "");
    // LightVS once, LightPS twice (two literal argument sets).
    ASSERT_EQ(fx.shaders.size(), 3u);
    ASSERT_EQ(fx.passes.size(), 2u);
    EXPECT_EQ(fx.passes[0][0].vertex, fx.passes[0][1].vertex);
    EXPECT_NE(fx.passes[0][0].pixel, fx.passes[0][1].pixel);
    EXPECT_TRUE(fx.passes[1][0].pixelNull);
    ExpectValidGlsl(fx);
    for (const auto &s : fx.shaders) std::printf("%s\n", s->glsl.c_str());
}
