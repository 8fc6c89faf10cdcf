// HLSL -> GLSL translation: the generated GLSL must compile as GLSL 4.50, carry
// the D3D9 built-ins and fixed locations, mend glslang's faults, and the
// reflection must describe the globals.
#include "d3dx9/d3dx9_effect_build.h"

#include <gtest/gtest.h>

#include <regex>

using namespace glimmer;

namespace {

struct Built {
    fx::CompiledEffect fx;
    std::string messages;
    bool ok = false;
};

Built Build(const std::string& text, uint32_t flags = 0) {
    Built b;
    b.ok = fx::BuildEffect("test.fx", text, {}, flags, b.fx, b.messages);
    return b;
}

// A pixel shader effect around `body` (the statements of PS).
std::string PixelEffect(const std::string& globals, const std::string& body) {
    return globals + "\nfloat4 PS(float2 uv : TEXCOORD0) : COLOR {\n" + body +
           "\n}\ntechnique T { pass P { PixelShader = compile ps_2_0 PS(); } }\n";
}

void ExpectValidGlsl(const fx::CompiledEffect& fx) {
    for (const auto& s : fx.shaders) {
        std::string log;
        EXPECT_TRUE(hlsl::ValidateGlsl(s->glsl, s->stage, log)) << log << "\n" << s->glsl;
        if (!s->comparisonGlsl.empty()) {
            EXPECT_TRUE(hlsl::ValidateGlsl(s->comparisonGlsl, s->stage, log)) << log << "\n"
                                                                              << s->comparisonGlsl;
        }
    }
}

const hlsl::UniformMember* FindUniform(const hlsl::CompiledShader& s, const std::string& name) {
    for (const auto& u : s.uniforms)
        if (u.name == name) return &u;
    return nullptr;
}

} // namespace

TEST(HlslCompile, LightingEffectTranslatesEveryPass) {
    std::string text, messages;
    ASSERT_TRUE(fx::ReadTextFile(GLIMMER_EFFECT_FIXTURES "/lighting.fx", text));
    fx::CompiledEffect fx;
    ASSERT_TRUE(fx::BuildEffect(GLIMMER_EFFECT_FIXTURES "/lighting.fx", text, {}, 0x100, fx, messages))
        << messages;
    EXPECT_EQ(messages, "");
    // LightVS once, LightPS twice (two sets of literal arguments).
    ASSERT_EQ(fx.shaders.size(), 3u);
    ASSERT_EQ(fx.passes.size(), 2u);
    EXPECT_EQ(fx.passes[0][0].vertex, fx.passes[0][1].vertex);
    EXPECT_NE(fx.passes[0][0].pixel, fx.passes[0][1].pixel);
    EXPECT_TRUE(fx.passes[1][0].pixelNull);
    ExpectValidGlsl(fx);

    const auto& vs = *fx.shaders[fx.passes[0][0].vertex];
    const auto& ps0 = *fx.shaders[fx.passes[0][0].pixel];
    const auto& ps1 = *fx.shaders[fx.passes[0][1].pixel];
    // Literal arguments are constants, not uniforms: LightPS(1, false) reads
    // Tint[1] and no texture.
    EXPECT_EQ(FindUniform(ps1, "nTint"), nullptr);
    EXPECT_EQ(FindUniform(ps1, "bTextured"), nullptr);
    EXPECT_TRUE(ps1.samplers.empty());
    EXPECT_NE(ps1.glsl.find("Tint[1]"), std::string::npos);
    ASSERT_EQ(ps0.samplers.size(), 1u);
    EXPECT_EQ(ps0.samplers[0].name, "BaseSampler");
    EXPECT_EQ(ps0.samplers[0].binding, 0);

    // Vertex outputs meet pixel inputs at the same locations.
    for (const auto& in : ps0.inputs) {
        bool found = false;
        for (const auto& out : vs.outputs)
            if (out.semantic == in.semantic) {
                EXPECT_EQ(out.location, in.location) << in.semantic;
                found = true;
            }
        EXPECT_TRUE(found) << in.semantic;
    }
    EXPECT_NE(vs.glsl.find("gl_Position = fxc_sv_POSITION0;"), std::string::npos);

    // Globals: one layout for every shader of the effect; a float4x4 takes 64
    // bytes in four registers, an array of float4 strides 16.
    const auto* wvp = FindUniform(vs, "matWorldViewProj");
    ASSERT_NE(wvp, nullptr);
    EXPECT_EQ(wvp->offset, 0u);
    EXPECT_EQ(wvp->size, 64u);
    EXPECT_EQ(wvp->matrixStride, 16u);
    EXPECT_TRUE(wvp->rowMajor); // HLSL column_major: each register holds a column
    const auto* tint = FindUniform(ps0, "Tint");
    ASSERT_NE(tint, nullptr);
    EXPECT_EQ(tint->elements, 2u);
    EXPECT_EQ(tint->arrayStride, 16u);
    EXPECT_EQ(tint->offset, FindUniform(vs, "Tint")->offset);
    EXPECT_EQ(vs.globalsSize, ps0.globalsSize);
    const auto* b = FindUniform(ps0, "bUseTexture");
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->isInt);
}

// glslang's own versions of these intrinsics are wrong; the prelude's must
// give the D3D9 results. With constant arguments the optimiser folds the
// whole shader to one constant, which shows the value the shader computes.
TEST(HlslCompile, PreludeMendsIntrinsics) {
    struct Case {
        const char* expr;
        const char* expected;
    } cases[] = {
        {"lit(0.5, 0.5, 2.0)", "vec4(1.0, 0.5, 0.25, 1.0)"},
        {"lit(-0.5, 0.5, 2.0)", "vec4(1.0, 0.0, 0.0, 1.0)"},
        {"lit(0.5, -0.5, 2.0)", "vec4(1.0, 0.5, 0.0, 1.0)"},
        {"float4(any(float4(0, 0, 1, 0)), all(float2(1, 1)), any(float3(0, 0, 0)), all(float4(1, 0, 1, 1)))",
         "vec4(1.0, 1.0, 0.0, 0.0)"},
    };
    for (const auto& c : cases) {
        Built b = Build(PixelEffect("", std::string("return ") + c.expr + ";"));
        ASSERT_TRUE(b.ok) << b.messages;
        ASSERT_EQ(b.fx.shaders.size(), 1u);
        const std::string& glsl = b.fx.shaders[0]->glsl;
        EXPECT_NE(glsl.find(std::string("fxc_out_COLOR0 = ") + c.expected + ";"), std::string::npos)
            << c.expr << "\n"
            << glsl;
    }
}

// fmod keeps the sign of x (truncating division), unlike GLSL's mod: -5.5
// fmod 2 is -1.5, not 0.5.
TEST(HlslCompile, FmodTruncates) {
    Built b = Build(PixelEffect("float2 a;", "return fmod(a.x, a.y);"));
    ASSERT_TRUE(b.ok) << b.messages;
    const std::string& glsl = b.fx.shaders[0]->glsl;
    EXPECT_NE(glsl.find("trunc("), std::string::npos) << glsl;
    EXPECT_EQ(glsl.find("mod("), std::string::npos) << glsl;
}

TEST(HlslCompile, BuiltInsOfBothStages) {
    Built b = Build("struct VOut { float4 p : POSITION; float s : PSIZE; float4 c : COLOR0; };\n"
                    "VOut VS(float4 p : POSITION, float4 c : COLOR0) { VOut o; o.p = p; o.s = 2; o.c = c; "
                    "return o; }\n"
                    "float4 PS(float4 c : COLOR0, float2 vpos : VPOS, float face : VFACE,\n"
                    "          out float depth : DEPTH) : COLOR1 {\n"
                    "  depth = 0.5; return c * face + vpos.xyxy; }\n"
                    "technique T { pass P { VertexShader = compile vs_3_0 VS();\n"
                    "                       PixelShader = compile ps_3_0 PS(); } }\n");
    ASSERT_TRUE(b.ok) << b.messages;
    ExpectValidGlsl(b.fx);
    const auto& vs = *b.fx.shaders[0];
    const auto& ps = *b.fx.shaders[1];
    EXPECT_NE(vs.glsl.find("gl_Position = fxc_sv_POSITION0;"), std::string::npos) << vs.glsl;
    EXPECT_NE(vs.glsl.find("gl_PointSize = fxc_sv_PSIZE0;"), std::string::npos) << vs.glsl;
    EXPECT_NE(ps.glsl.find("fxc_sv_VPOS0 = (gl_FragCoord.xy - vec2(0.5));"), std::string::npos) << ps.glsl;
    EXPECT_NE(ps.glsl.find("fxc_sv_VFACE0 = (gl_FrontFacing ? 1.0 : -1.0);"), std::string::npos) << ps.glsl;
    EXPECT_NE(ps.glsl.find("gl_FragDepth = 0.5;"), std::string::npos) << ps.glsl;
    EXPECT_NE(ps.glsl.find("layout(location = 1) out vec4 fxc_out_COLOR1;"), std::string::npos) << ps.glsl;
    int builtIns = 0;
    for (const auto& in : ps.inputs)
        builtIns += in.location < 0;
    EXPECT_EQ(builtIns, 2);
}

TEST(HlslCompile, ProjectiveDepthSamplingGetsComparisonVariant) {
    Built b = Build(PixelEffect("sampler2D tShadow; sampler2D tColor;",
                                "float4 t = float4(uv, 0.5, 1);\n"
                                "return tex2Dproj(tShadow, t) * tex2D(tColor, uv);"));
    ASSERT_TRUE(b.ok) << b.messages;
    ExpectValidGlsl(b.fx);
    const auto& ps = *b.fx.shaders[0];
    EXPECT_EQ(ps.comparisonSamplers, (std::vector<std::string>{"tShadow"}));
    EXPECT_NE(ps.comparisonGlsl.find("uniform sampler2DShadow tShadow;"), std::string::npos)
        << ps.comparisonGlsl;
    EXPECT_NE(ps.comparisonGlsl.find("uniform sampler2D tColor;"), std::string::npos);
    // The reference depth is z / w of the projected coordinate.
    EXPECT_NE(ps.comparisonGlsl.find("texture(tShadow, vec3("), std::string::npos) << ps.comparisonGlsl;
}

TEST(HlslCompile, MessagesCarryFileLineAndColumn) {
    // Errors point into the effect file (and into included files).
    Built err = Build(PixelEffect("float4 k;", "float4 v = k * missing;\nreturn v;"));
    EXPECT_FALSE(err.ok);
    EXPECT_EQ(err.messages, "test.fx(3,16): error X3004: undeclared identifier 'missing'\n");

    std::string text, messages;
    ASSERT_TRUE(fx::ReadTextFile(GLIMMER_EFFECT_FIXTURES "/bad_include.fx", text));
    fx::CompiledEffect fx;
    EXPECT_FALSE(fx::BuildEffect(GLIMMER_EFFECT_FIXTURES "/bad_include.fx", text, {}, 0, fx, messages));
    EXPECT_EQ(messages, GLIMMER_EFFECT_FIXTURES "/bad_include.fx(2,1): error X1507: failed to open source "
                                                "file: 'missing.fxh' (No such file or directory)\n");

    // A warning leaves the effect built but still produces a message.
    Built warn = Build(PixelEffect("float3x2 m;", "return float4(mul(uv, m), 0, 1);"));
    EXPECT_TRUE(warn.ok) << warn.messages;
    EXPECT_TRUE(std::regex_search(warn.messages, std::regex(R"(^test\.fx\(3,\d+\): warning X3000: .+)")))
        << warn.messages;

    // Entry points and their arguments are checked at the compile expression.
    Built noEntry = Build("technique T { pass P { PixelShader = compile ps_2_0 Nope(); } }\n");
    EXPECT_FALSE(noEntry.ok);
    EXPECT_EQ(noEntry.messages, "test.fx(1,38): error X3501: entrypoint not found: 'Nope'\n");
    Built badProfile =
        Build(PixelEffect("", "return 1;")
                  .replace(std::string(PixelEffect("", "return 1;")).find("ps_2_0"), 6, "vs_2_0"));
    EXPECT_FALSE(badProfile.ok);
    EXPECT_NE(badProfile.messages.find("does not fit a pixel shader assignment"), std::string::npos);
}

// A global const without static is a parameter with a default value: it must
// reach the shader as a uniform, not as a constant zero.
TEST(HlslCompile, GlobalConstIsAParameter) {
    Built b =
        Build(PixelEffect("const float scale = 2.0;\nstatic const float two = 2.0;", "return scale * two;"));
    ASSERT_TRUE(b.ok) << b.messages;
    EXPECT_EQ(b.messages, "");
    ASSERT_NE(FindUniform(*b.fx.shaders[0], "scale"), nullptr) << b.fx.shaders[0]->glsl;
    EXPECT_EQ(FindUniform(*b.fx.shaders[0], "two"), nullptr);
    ASSERT_EQ(b.fx.desc.params.size(), 1u);
    EXPECT_EQ(b.fx.desc.params[0].values, (std::vector<float>{2.0f}));
}
