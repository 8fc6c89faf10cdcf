// Shadow maps with a jittered 16-sample percentage-closer filter.
#include "hlsl_shadowmap_common.fxh"

half4 LitPS(VS_LIT i) : COLOR
{
    float2 uv = i.Light.xy / i.Light.w;
    float depth = saturate(i.Light.z / i.Light.w * RangeScale);
    float2 cs = JitterRotation(uv);
    half lit = 0.0;
    for (int k = 0; k < 8; k++) {
        float4 t = Rotate(FilterTaps16[k], cs);
        lit += Lit(uv, t.xy, depth) + Lit(uv, t.zw, depth);
    }
    lit = lit / 16.0 * Facing(i.Normal);
    return half4(lit, lit, lit, 1.0);
}

SHADOW_TECHNIQUES(LitPS)
