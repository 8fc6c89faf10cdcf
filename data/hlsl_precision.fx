// Precision probe: how many significand and exponent bits the pixel pipeline
// keeps. Each technique has two passes over a 4 x 4 floating-point target,
// reading the probe values from floating-point textures so that nothing can
// be worked out while compiling:
//   pass 0 (significand): v = 2^n; red and alpha are 1 while (v + 1) - v
//          still gives exactly 1, that is while the significand holds n bits;
//   pass 1 (exponent): v = 2^(2^n) and w = 1 / (v * v); red and alpha are 1
//          while (v * v) * w still gives exactly 1, that is while v * v does
//          not overflow.
// values = (1, n, n, 2) for the significand pass, (1, v, n, 2) for the
// exponent pass. The probe arithmetic is precise: without it the shader
// compilers may simplify (v + 1) - v to 1 and the probe would never fail.
//
// PROBE_ROUNDS_TO_HALF rounds every probe result to a 16-bit float (11
// significand bits, largest finite value 65504), which calibrates the probe:
// it must then report s10e5.

string PrecisionShader_desc = "Precision";

texture tHighPrecRenderTarget;
texture tHighPrecRenderTarget2;
float4 values = {1.0, 1.0, 1.0, 2.0};

sampler2D ValueSampler = sampler_state {
    Texture = <tHighPrecRenderTarget>;
    MinFilter = Point;
    MagFilter = Point;
    MipFilter = None;
    AddressU = Clamp;
    AddressV = Clamp;
};
sampler2D ValueSampler2 = sampler_state {
    Texture = <tHighPrecRenderTarget2>;
    MinFilter = Point;
    MagFilter = Point;
    MipFilter = None;
    AddressU = Clamp;
    AddressV = Clamp;
};

#ifdef PROBE_ROUNDS_TO_HALF
float RoundToHalf(float x)
{
    precise float a = abs(x);
    precise float e = floor(log2(max(a, 1e-30)));
    precise float step = exp2(e - 10.0);
    precise float r = round(a / step) * step;
    r = a > 65504.0 ? 1e38 * 1e38 : r;
    return x < 0.0 ? -r : r;
}
#define PROBE(x) RoundToHalf(x)
#else
#define PROBE(x) (x)
#endif

half4 SignificandPS(float2 uv : TEXCOORD0) : COLOR
{
    precise float v = tex2D(ValueSampler, uv).x;
    precise float sum = PROBE(v + values.x);
    precise float difference = PROBE(sum - v);
    half exact = difference == values.x ? 1.0 : 0.0;
    return half4(exact, 0.0, 0.0, exact);
}

half4 ExponentPS(float2 uv : TEXCOORD0) : COLOR
{
    precise float v = tex2D(ValueSampler, uv).x;
    precise float w = tex2D(ValueSampler2, uv).x;
    precise float square = PROBE(v * v);
    precise float product = PROBE(square * w);
    half exact = product == values.x ? 1.0 : 0.0;
    return half4(exact, 0.0, 0.0, exact);
}

#define PRECISION_TECHNIQUE(name, profile)                     \
    technique name                                             \
    {                                                          \
        pass Significand                                       \
        {                                                      \
            VertexShader = NULL;                               \
            PixelShader = compile profile SignificandPS();     \
            ZEnable = false;                                   \
            ZWriteEnable = false;                              \
            CullMode = None;                                   \
            AlphaBlendEnable = false;                          \
            AlphaTestEnable = false;                           \
        }                                                      \
        pass Exponent                                          \
        {                                                      \
            VertexShader = NULL;                               \
            PixelShader = compile profile ExponentPS();        \
            ZEnable = false;                                   \
            ZWriteEnable = false;                              \
            CullMode = None;                                   \
            AlphaBlendEnable = false;                          \
            AlphaTestEnable = false;                           \
        }                                                      \
    }

PRECISION_TECHNIQUE(PrecisionShader30, ps_3_0)
PRECISION_TECHNIQUE(PrecisionShader20, ps_2_0)
PRECISION_TECHNIQUE(PrecisionShader14, ps_1_4)
PRECISION_TECHNIQUE(PrecisionShader11, ps_1_1)
