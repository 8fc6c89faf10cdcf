// Effect parser: parameters with defaults, annotations and sampler states,
// techniques with their state assignments in order, and the blanked HLSL
// that keeps every line and column where it was.
#include "d3dx9/d3dx9_effect_parse.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace glimmer::fx;

namespace {

// Bundles the preprocessor output, the parsed effect and one message string shared by both stages.
// ok holds only ParseEffect's result; preprocessing failures are reported through EXPECT_TRUE
// instead.
struct Parsed {
    Preprocessed pp;
    EffectDesc fx;
    std::string messages;
    bool ok = false;
};

// Reads the file, preprocesses it with no macros and parses the result. Any messages from both
// stages collect in p.messages.
Parsed ParseFile(const std::string& path) {
    Parsed p;
    std::string text;
    EXPECT_TRUE(ReadTextFile(path, text));
    EXPECT_TRUE(Preprocess(path, text, {}, p.pp, p.messages)) << p.messages;
    p.ok = ParseEffect(p.pp, p.fx, p.messages);
    return p;
}

// Works like ParseFile but from memory, under the name "t.fx" that the error cases expect in their
// messages.
Parsed ParseText(const std::string& text) {
    Parsed p;
    EXPECT_TRUE(Preprocess("t.fx", text, {}, p.pp, p.messages)) << p.messages;
    p.ok = ParseEffect(p.pp, p.fx, p.messages);
    return p;
}

// Searches the parameters by name in order. On a miss it records a non-fatal failure and returns a
// shared default Parameter, so the caller's checks fail instead of crashing.
const Parameter& Param(const EffectDesc& fx, const std::string& name) {
    for (const auto& p : fx.params)
        if (p.name == name) return p;
    ADD_FAILURE() << "no parameter " << name;
    static Parameter none;
    return none;
}

uint32_t FloatBits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

} // namespace

TEST(EffectParser, ParametersOfEveryKind) {
    Parsed p = ParseFile(GLIMMER_EFFECT_FIXTURES "/lighting.fx");
    ASSERT_TRUE(p.ok) << p.messages;
    std::vector<std::string> names;
    for (const auto& prm : p.fx.params)
        names.push_back(prm.name);
    // Parameters appear in declaration order, strings, textures and samplers included.
    EXPECT_EQ(names, (std::vector<std::string>{"matWorldViewProj", "matWorld", "LightVector",
                                               "LightingShader_desc", "fAmbient", "Tint", "fSpecPower",
                                               "bUseTexture", "nMode", "tBaseMap", "BaseSampler"}));

    const Parameter& wvp = Param(p.fx, "matWorldViewProj");
    EXPECT_EQ(wvp.semantic, "WORLDVIEWPROJECTION");
    EXPECT_TRUE(wvp.isMatrix);
    EXPECT_EQ(wvp.rows * wvp.cols, 16);

    EXPECT_EQ(Param(p.fx, "LightVector").values, (std::vector<float>{0, 0, 1, 0}));
    EXPECT_EQ(Param(p.fx, "LightingShader_desc").type, BaseType::String);
    EXPECT_EQ(Param(p.fx, "LightingShader_desc").stringValue, "Lighting Test");
    EXPECT_EQ(Param(p.fx, "Tint").elements, 2);
    // Array values are stored flat: two float4 elements give eight floats.
    EXPECT_EQ(Param(p.fx, "Tint").values, (std::vector<float>{1, 0.5f, 0.25f, 1, 0, 0, 1, 1}));
    EXPECT_EQ(Param(p.fx, "fSpecPower").values, (std::vector<float>{16}));
    EXPECT_EQ(Param(p.fx, "bUseTexture").type, BaseType::Bool);
    // Bool defaults are stored as floats, with true as 1.
    EXPECT_EQ(Param(p.fx, "bUseTexture").values, (std::vector<float>{1}));
    EXPECT_EQ(Param(p.fx, "nMode").type, BaseType::Int);

    const Parameter& ambient = Param(p.fx, "fAmbient");
    EXPECT_EQ(ambient.values, (std::vector<float>{0.25f}));
    ASSERT_EQ(ambient.annotations.size(), 3u);
    EXPECT_EQ(ambient.annotations[0].name, "UIName");
    EXPECT_EQ(ambient.annotations[0].stringValue, "Ambient");
    // Annotation values use the same float storage as parameter defaults.
    EXPECT_EQ(ambient.annotations[2].values, (std::vector<float>{1.0f}));

    EXPECT_EQ(Param(p.fx, "tBaseMap").type, BaseType::Texture);
    EXPECT_EQ(Param(p.fx, "tBaseMap").annotations.at(0).stringValue, "base.tga");

    const Parameter& smp = Param(p.fx, "BaseSampler");
    EXPECT_EQ(smp.type, BaseType::Sampler2D);
    ASSERT_EQ(smp.samplerStates.size(), 6u);
    // The first sampler state is the Texture binding, which holds a texture name rather than a
    // number; the five numeric states follow it.
    EXPECT_EQ(smp.samplerStates[0].kind, StateKind::SamplerBinding);
    EXPECT_EQ(smp.samplerStates[0].ref, "tBaseMap");
    // MinFilter = Linear, MagFilter = LINEAR, MipFilter = None, AddressU = Clamp, AddressV = Wrap
    uint32_t expected[][2] = {{6, 2}, {5, 2}, {7, 0}, {1, 3}, {2, 1}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(smp.samplerStates[i + 1].state, expected[i][0]);
        EXPECT_EQ(smp.samplerStates[i + 1].value, expected[i][1]);
    }
}

TEST(EffectParser, TechniquesPassesAndStatesInOrder) {
    Parsed p = ParseFile(GLIMMER_EFFECT_FIXTURES "/lighting.fx");
    ASSERT_TRUE(p.ok) << p.messages;
    ASSERT_EQ(p.fx.techniques.size(), 2u);
    const Technique& t = p.fx.techniques[0];
    EXPECT_EQ(t.name, "LightingShader");
    EXPECT_EQ(t.annotations.at(0).stringValue, "two passes");
    ASSERT_EQ(t.passes.size(), 2u);
    EXPECT_EQ(t.passes[0].name, "P0");
    EXPECT_EQ(t.passes[0].annotations.at(0).values, (std::vector<float>{0}));

    const auto& s0 = t.passes[0].states;
    ASSERT_EQ(s0.size(), 6u);
    EXPECT_EQ(s0[0].kind, StateKind::VertexShader);
    // Shader states keep the profile, the entry name and the literal arguments as text;
    // BuildEntryWrapper binds the arguments later.
    EXPECT_EQ(s0[0].shader.profile, "vs_2_0");
    EXPECT_EQ(s0[0].shader.entry, "LightVS");
    EXPECT_EQ(s0[1].shader.entry, "LightPS");
    EXPECT_EQ(s0[1].shader.args, (std::vector<std::string>{"0", "true"}));
    // ZEnable = true, ZFunc = LessEqual, CullMode = CCW, AlphaBlendEnable = false
    uint32_t rs0[][2] = {{7, 1}, {23, 4}, {22, 3}, {27, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(s0[i + 2].kind, StateKind::Render);
        EXPECT_EQ(s0[i + 2].state, rs0[i][0]);
        EXPECT_EQ(s0[i + 2].value, rs0[i][1]);
    }
    const auto& s1 = t.passes[1].states;
    ASSERT_EQ(s1.size(), 8u);
    EXPECT_EQ(s1[2].value, 1u);                  // AlphaBlendEnable = TRUE
    EXPECT_EQ(s1[3].value, 5u);                  // SrcBlend = SrcAlpha
    EXPECT_EQ(s1[4].value, 6u);                  // DestBlend = InvSrcAlpha
    EXPECT_EQ(s1[5].value, 7u);                  // ColorWriteEnable = Red | Green | Blue
    EXPECT_EQ(s1[6].value, FloatBits(-0.0005f)); // DepthBias: float bits
    EXPECT_EQ(s1[7].kind, StateKind::Sampler);   // AddressU[0] = Mirror
    EXPECT_EQ(s1[7].index, 0u);
    EXPECT_EQ(s1[7].value, 2u);

    const auto& outline = p.fx.techniques[1].passes[0].states;
    // Outline's second state assigns a null shader, which isNull marks.
    EXPECT_TRUE(outline[1].shader.isNull);
    EXPECT_EQ(outline[3].kind, StateKind::Texture);
    EXPECT_EQ(outline[3].ref, "tBaseMap");
}

TEST(EffectParser, BlankedTextKeepsHlslInPlace) {
    Parsed p = ParseText("float4 c : COLOR0 < string s = \"x\"; > = {1, 2, 3, 4};\n"
                         "texture t;\n"
                         "sampler2D s = sampler_state { Texture = <t>; };\n"
                         "static const float k = 2;\n"
                         "float4 PS() : COLOR { return c * k; }\n"
                         "technique T { pass P { PixelShader = compile ps_2_0 PS(); } }\n");
    ASSERT_TRUE(p.ok) << p.messages;
    std::vector<std::string> lines;
    size_t start = 0;
    // Splits hlsl at each newline. Any text after the last newline is dropped, so six
    // newline-ended source lines give six entries.
    for (size_t nl; (nl = p.fx.hlsl.find('\n', start)) != std::string::npos; start = nl + 1) {
        // Blanked ranges are spaces: collapse runs to compare the words.
        std::string l;
        for (char ch : p.fx.hlsl.substr(start, nl - start))
            if (ch != ' ' || (!l.empty() && l.back() != ' ')) l += ch;
        while (!l.empty() && l.back() == ' ')
            l.pop_back();
        lines.push_back(l);
    }
    // Six source lines give six output lines: blanking replaces text with spaces but never removes
    // a newline.
    ASSERT_EQ(lines.size(), 6u);
    // The annotation, semantic and initializer are blanked from the text, yet the last check shows
    // the semantic is still recorded on the parameter.
    EXPECT_EQ(lines[0], "float4 c ;");
    // The texture declaration, like the technique on the last line, is blanked completely.
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2], "sampler2D s ;");
    // A static const stays as ordinary HLSL and is not a parameter, which leaves exactly three
    // parameters: c, t and s.
    EXPECT_EQ(lines[3], "static const float k = 2;");
    EXPECT_EQ(lines[4], "float4 PS() : COLOR { return c * k; }");
    EXPECT_EQ(lines[5], "");
    ASSERT_EQ(p.fx.params.size(), 3u);
    EXPECT_EQ(p.fx.params[0].semantic, "COLOR0");
}

TEST(EffectParser, EntryWrapperBindsLiteralsToUniformParameters) {
    Parsed p = ParseText("float4 PS(float2 uv : TEXCOORD0, uniform int n, out float d : DEPTH,\n"
                         "          uniform float3 tint = 1) : COLOR { d = 0; return n; }\n");
    ASSERT_TRUE(p.ok) << p.messages;
    ShaderRef ref;
    ref.isNull = false;
    ref.entry = "PS";
    // One literal for each uniform parameter, in declaration order.
    ref.args = {"3", "float3(1, 0, 0)"};
    std::string code, error;
    ASSERT_TRUE(BuildEntryWrapper(p.fx, ref, "W", code, error)) << error;
    // The wrapper keeps the varying and out parameters in its signature. Each literal is passed in
    // parentheses in its uniform's position, and the second literal replaces tint's default.
    EXPECT_EQ(code, "float4 W(float2 uv : TEXCOORD0, out float d : DEPTH) : COLOR { return PS(uv, (3), d, "
                    "(float3(1, 0, 0))); }\n");
    ref.args = {"1", "2", "3"};
    // Three literals for two uniform parameters are refused.
    EXPECT_FALSE(BuildEntryWrapper(p.fx, ref, "W", code, error));
    ref.entry = "Missing";
    EXPECT_FALSE(BuildEntryWrapper(p.fx, ref, "W", code, error));
    EXPECT_EQ(error, "entrypoint not found: 'Missing'");
}

TEST(EffectParser, ErrorsNameFileLineAndColumn) {
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"technique T {\n pass P { ZFunk = Less; }\n}\n", "t.fx(2,11): error X3000: unknown state 'ZFunk'"},
        {"technique T { pass P {\n  CullMode = Sideways; } }\n",
         "t.fx(2,14): error X3000: invalid value 'Sideways' for this state"},
        {"float4 v = {1, 2};\n", "t.fx(1,18): error X3000: initializer of 'v' has 2 values, expected 4"},
        {"float4 PS() : COLOR { return noise(1); }\n",
         "t.fx(1,30): error X3000: intrinsic function 'noise' is only supported in texture shaders"},
        {"technique T { pass P { VertexShader = asm { }; } }\n",
         "t.fx(1,39): error X3000: assembly shaders are not supported"},
        {"float x = y;\n", "t.fx(1,11): error X3000: default value must be a constant expression, found 'y'"},
        // Array sizes outside the int range are refused before any conversion.
        {"float a[1e39];\n", "t.fx(1,13): error X3000: array dimension too large"},
        {"float a[-1e39];\n", "t.fx(1,14): error X3000: array dimension must be positive"},
        {"float a[0];\n", "t.fx(1,10): error X3000: array dimension must be positive"},
    };
    // The whole message, including file, line and column and ending in a newline, must match, so a
    // shift in any part fails that case.
    for (const auto& c : cases) {
        Parsed p = ParseText(c.text);
        EXPECT_FALSE(p.ok) << c.text;
        EXPECT_EQ(p.messages, std::string(c.expected) + "\n") << c.text;
    }
}
