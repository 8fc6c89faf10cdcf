// The horizon-map layout file compiles as part of an effect.

#include "d3dx9/d3dx9_effect_build.h"

#include <gtest/gtest.h>

#include <string>

// The layout file is meant to be included by the effect: its helpers must
// compile for the smallest pixel-shader profile.
TEST(HorizonLayout, EffectCanIncludeIt) {
    // The path is handed to BuildEffect along with the in-memory text; it places the effect in the
    // data directory, beside the header that the text includes.
    const std::string path = std::string(GLIMMER_SOURCE_DIR) + "/data/shadow_layout_check.fx";
    // The shader uses all eight maps, four horizon maps and four basis maps, through HorizonSine,
    // and lights the pixel only when the light's elevation (z) is above the horizon sine.
    const std::string text = R"(#include "bumpselfshadow_maps.fxh"
texture tHorizonMap1; texture tHorizonMap2; texture tHorizonMap3; texture tHorizonMap4;
texture tBasisMap1; texture tBasisMap2; texture tBasisMap3; texture tBasisMap4;
sampler2D h1 = sampler_state { Texture = <tHorizonMap1>; };
sampler2D h2 = sampler_state { Texture = <tHorizonMap2>; };
sampler2D h3 = sampler_state { Texture = <tHorizonMap3>; };
sampler2D h4 = sampler_state { Texture = <tHorizonMap4>; };
sampler2D b1 = sampler_state { Texture = <tBasisMap1>; };
sampler2D b2 = sampler_state { Texture = <tBasisMap2>; };
sampler2D b3 = sampler_state { Texture = <tBasisMap3>; };
sampler2D b4 = sampler_state { Texture = <tBasisMap4>; };
float4 PS(float2 uv : TEXCOORD0, float3 light : TEXCOORD1) : COLOR {
    float horizon = HorizonSine(h1, h2, h3, h4, b1, b2, b3, b4, uv, normalize(light.xy));
    return light.z > horizon ? 1.0 : 0.25;
}
technique T { pass P { PixelShader = compile ps_2_0 PS(); } }
)";
    glimmer::fx::CompiledEffect effect;
    std::string messages;
    // No defines and flags 0. The build must succeed, and messages must stay empty, so even a
    // warning fails the test.
    ASSERT_TRUE(glimmer::fx::BuildEffect(path, text, {}, 0, effect, messages)) << messages;
    EXPECT_EQ(messages, "");
    ASSERT_EQ(effect.shaders.size(), 1u);
    // All eight samplers must survive compilation into the single shader, which shows that none of
    // the helpers' texture reads were dropped.
    EXPECT_EQ(effect.shaders[0]->samplers.size(), 8u);
    std::string log;
    // The GLSL translated for the shader's stage must itself pass validation, not just the HLSL
    // compile.
    EXPECT_TRUE(glimmer::hlsl::ValidateGlsl(effect.shaders[0]->glsl, effect.shaders[0]->stage, log)) << log;
}
