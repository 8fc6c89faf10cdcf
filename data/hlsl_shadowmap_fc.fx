// Shadow maps with flow control: eight samples decide first; only where they
// disagree (the penumbra) are the other 24 taken, so fully lit and fully
// shadowed pixels pay for a quarter of the samples.
#include "hlsl_shadowmap_common.fxh"

half4 LitPS(VS_LIT i) : COLOR
{
    float2 uv = i.Light.xy / i.Light.w;
    float depth = saturate(i.Light.z / i.Light.w * RangeScale);
    float2 cs = JitterRotation(uv);
    half lit = 0.0;
    for (int k = 0; k < 4; k++) {
        float4 t = Rotate(FilterTaps16[k], cs);
        lit += Lit(uv, t.xy, depth) + Lit(uv, t.zw, depth);
    }
    half result = lit / 8.0;
    [branch] if (lit > 0.0 && lit < 8.0)
    {
        for (int k = 4; k < 16; k++) {
            float4 t = Rotate(FilterTaps16[k], cs);
            lit += Lit(uv, t.xy, depth) + Lit(uv, t.zw, depth);
        }
        result = lit / 32.0;
    }
    result *= Facing(i.Normal);
    return half4(result, result, result, 1.0);
}

SHADOW_TECHNIQUES(LitPS)
