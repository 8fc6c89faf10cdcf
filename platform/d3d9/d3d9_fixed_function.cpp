// Generated GLSL for what the program draws without shaders: the vertex stage
// for pre-transformed (XYZRHW / POSITIONT) and transformed (XYZ) vertices, and
// the texture-stage pixel pipeline (stages until the first disabled one).
#include "d3d9_shader.h"

#include <cstdio>

namespace d3d9 {
namespace {

// A count outside 1 to 3, including 0, gives vec4.
const char* VecType(int components) {
    switch (components) {
    case 1:
        return "float";
    case 2:
        return "vec2";
    case 3:
        return "vec3";
    default:
        return "vec4";
    }
}

// Swizzles a vec4 expression down to the width of the declared output, so the assignment types
// match in GLSL.
std::string Truncate(const std::string& v4, int components) {
    switch (components) {
    case 1:
        return "(" + v4 + ").x";
    case 2:
        return "(" + v4 + ").xy";
    case 3:
        return "(" + v4 + ").xyz";
    default:
        return v4;
    }
}

// Widens a narrower input back to vec4, with fill supplying the missing components. For 2
// components and fill "0.0, 1.0", v becomes vec4(v, 0.0, 1.0). For 3 components, fill is ignored
// and alpha is always 1.0.
std::string Expand(const std::string& value, int components, const char* fill) {
    switch (components) {
    case 1:
        return std::string("vec4(") + value + ", " + fill + ")";
    case 2:
        return std::string("vec4(") + value + ", " + fill + ")";
    case 3:
        return std::string("vec4(") + value + ", 1.0)";
    default:
        return value;
    }
}

} // namespace

// Always returns ten outputs: COLOR0, COLOR1 and TEXCOORD0 to 7, each with four components, at the
// locations GlimmerVaryingLocation assigns. The fixed vertex stage therefore writes the same
// outputs whatever the vertex layout is.
std::vector<Varying> FixedVertexOutputs() {
    std::vector<Varying> out;
    out.push_back({D3DDECLUSAGE_COLOR, 0, 4, (int8_t)GlimmerVaryingLocation(D3DDECLUSAGE_COLOR, 0)});
    out.push_back({D3DDECLUSAGE_COLOR, 1, 4, (int8_t)GlimmerVaryingLocation(D3DDECLUSAGE_COLOR, 1)});
    for (uint8_t i = 0; i < 8; ++i)
        out.push_back(
            {D3DDECLUSAGE_TEXCOORD, i, 4, (int8_t)GlimmerVaryingLocation(D3DDECLUSAGE_TEXCOORD, i)});
    return out;
}

std::string FixedVertexSource(const FixedVertexKey& key) {
    std::string s = "#version 450\n";
    s += kDeviceStateGlsl;
    // Finds the first input with this usage and index, or returns nullptr if none matches.
    auto input = [&](uint8_t usage, uint8_t index) -> const Varying* {
        for (const Varying& v : key.inputs)
            if (v.usage == usage && v.usageIndex == index) return &v;
        return nullptr;
    };
    char line[160];
    for (const Varying& v : key.inputs) {
        // Every input is declared as vec4 named by its location. Components the vertex data lacks
        // are filled by GL's attribute defaults (0, 0, 0, 1).
        snprintf(line, sizeof line, "layout(location = %d) in vec4 a%d;\n", v.location, v.location);
        s += line;
    }
    for (size_t i = 0; i < key.outputs.size(); ++i) {
        const Varying& v = key.outputs[i];
        snprintf(line, sizeof line, "layout(location = %d) out %s o%zu;\n", v.location, VecType(v.components),
                 i);
        s += line;
    }
    s += "void main() {\n";
    const Varying* position = input(D3DDECLUSAGE_POSITION, 0);
    // Without a POSITION0 input, every vertex sits at the origin.
    std::string pos = position ? "a" + std::to_string(position->location) : "vec4(0.0, 0.0, 0.0, 1.0)";
    // The x coordinate starts at -1 and grows with p.x, while y starts at +1 and falls as p.y
    // grows, turning the downward pixel axis into GL's upward one. Multiplying ndc and z by w
    // means the hardware divide by w gives back ndc, while w still drives perspective-correct
    // interpolation. When rhw is 0, w falls back to 1 to avoid dividing by zero.
    if (key.pretransformed) {
        // Screen pixels (centres on integers) to clip space; 1/rhw restores perspective.
        s += "    vec4 p = " + pos + ";\n";
        s +=
            "    float w = p.w != 0.0 ? 1.0 / p.w : 1.0;\n"
            "    vec2 ndc = vec2((p.x - glimmer_screen.z) * glimmer_screen.x - 1.0,\n"
            "                    1.0 + (p.y - glimmer_screen.w) * glimmer_screen.y) + glimmer_halfPixel.xy;\n"
            "    float z = (p.z - glimmer_depth.y) * glimmer_depth.x;\n"
            "    gl_Position = vec4(ndc * w, z * w, w);\n";
    } else {
        // Only xyz of the position is used, and w is forced to 1.
        s += "    gl_Position = glimmer_worldViewProj * vec4((" + pos + ").xyz, 1.0);\n";
        // The offset is scaled by w, so after the divide it shifts by exactly glimmer_halfPixel in
        // NDC.
        s += "    gl_Position.xy += glimmer_halfPixel.xy * gl_Position.w;\n";
    }
    for (size_t i = 0; i < key.outputs.size(); ++i) {
        const Varying& v = key.outputs[i];
        const Varying* in = input(v.usage, v.usageIndex);
        std::string value;
        // A matching input passes straight through. A missing COLOR0 becomes white, a missing
        // texture coordinate becomes (0, 0, 0, 1), and anything else, including COLOR1, becomes
        // zero.
        if (in)
            value = "a" + std::to_string(in->location);
        else if (v.usage == D3DDECLUSAGE_COLOR && v.usageIndex == 0)
            value = "vec4(1.0)";
        else if (v.usage == D3DDECLUSAGE_TEXCOORD)
            value = "vec4(0.0, 0.0, 0.0, 1.0)";
        else
            value = "vec4(0.0)";
        s += "    o" + std::to_string(i) + " = " + Truncate(value, v.components) + ";\n";
    }
    s += "}\n";
    return s;
}

// Encodes every field that FixedPixelSource reads, so equal strings produce identical source.
// Stage fields are hex separated by '.', stages end with '|', 'S' or 's' records specular, and
// each input follows a ';'.
std::string FixedPixelKeyString(const FixedPixelKey& key) {
    std::string k;
    char buf[128];
    for (const FixedStage& st : key.stages) {
        snprintf(buf, sizeof buf, "%x.%x.%x.%x.%x.%x.%x.%x.%x.%x.%u|", st.colorOp, st.colorArg1, st.colorArg2,
                 st.colorArg0, st.alphaOp, st.alphaArg1, st.alphaArg2, st.alphaArg0, st.resultArg,
                 st.texCoordIndex, st.textureType);
        k += buf;
    }
    k += key.specular ? "S" : "s";
    for (const Varying& v : key.inputs) {
        snprintf(buf, sizeof buf, ";%u.%u.%u.%d", v.usage, v.usageIndex, v.components, v.location);
        k += buf;
    }
    return k;
}

// On an unsupported stage setup, this returns an empty string and sets *error. Callers must check
// *error rather than rely on the string.
std::string FixedPixelSource(const FixedPixelKey& key, HRESULT* error) {
    *error = D3D_OK;
    std::string s = "#version 450\n";
    s += kDeviceStateGlsl;
    char line[200];
    std::string diffuse = "vec4(1.0)", specular = "vec4(0.0)";
    std::string texcoord[8];
    for (int i = 0; i < 8; ++i)
        texcoord[i] = "vec4(0.0, 0.0, 0.0, 1.0)";
    // Each input is read as v<i> at its own width. If two inputs share a usage and index, the
    // later one wins.
    for (size_t i = 0; i < key.inputs.size(); ++i) {
        const Varying& v = key.inputs[i];
        snprintf(line, sizeof line, "layout(location = %d) in %s v%zu;\n", v.location, VecType(v.components),
                 i);
        s += line;
        std::string name = "v" + std::to_string(i);
        if (v.usage == D3DDECLUSAGE_COLOR && v.usageIndex == 0)
            diffuse = Expand(name, v.components, "0.0, 1.0");
        if (v.usage == D3DDECLUSAGE_COLOR && v.usageIndex == 1)
            specular = Expand(name, v.components, "0.0, 0.0");
        if (v.usage == D3DDECLUSAGE_TEXCOORD && v.usageIndex < 8)
            texcoord[v.usageIndex] = Expand(name, v.components, "0.0, 1.0");
    }
    // textureType indexes this table: 1 is 2D, 2 is cube and 3 is 3D. A stage with type 0 gets no
    // sampler. The sampler binding equals the stage index.
    static const char* kSamplerTypes[] = {"", "sampler2D", "samplerCube", "sampler3D"};
    for (size_t i = 0; i < key.stages.size(); ++i) {
        if (!key.stages[i].textureType) continue;
        snprintf(line, sizeof line, "layout(binding = %zu) uniform %s s%zu;\n", i,
                 kSamplerTypes[key.stages[i].textureType], i);
        s += line;
    }
    // Alpha is rounded to 0 to 255 before being compared with the reference; for example, 0.5
    // becomes floor(127.5 + 0.5) = 128. The cases follow the D3DCMP numbering: 1 is never, 2 is
    // less, and so on up to 7, greater-equal; 8 (always) and anything else pass.
    s += "layout(location = 0) out vec4 oColor;\n"
         "bool glimmer_alphaPass(float a) {\n"
         "    float v = floor(clamp(a, 0.0, 1.0) * 255.0 + 0.5);\n"
         "    float r = glimmer_alphaTest.y;\n"
         "    switch (int(glimmer_alphaTest.x)) {\n"
         "    case 1: return false;\n    case 2: return v < r;\n    case 3: return v == r;\n"
         "    case 4: return v <= r;\n    case 5: return v > r;\n    case 6: return v != r;\n"
         "    case 7: return v >= r;\n    default: return true;\n    }\n}\n"
         "void main() {\n";
    s += "    vec4 diffuse = " + diffuse + ";\n";
    s += "    vec4 specular = " + specular + ";\n";
    // The running colour starts as the diffuse colour, and temp starts at zero.
    s += "    vec4 current = diffuse;\n    vec4 temp = vec4(0.0);\n";
    for (size_t i = 0; i < key.stages.size(); ++i) {
        const FixedStage& st = key.stages[i];
        std::string si = std::to_string(i);
        // The high 16 bits carry texture-coordinate generation flags, which this pipeline cannot
        // produce.
        if (st.texCoordIndex & 0xFFFF0000u) {
            *error = D3DERR_UNSUPPORTEDCOLOROPERATION; // texture-coordinate generation
            return "";
        }
        // Only the low three bits select a coordinate set, so index 9 reads set 1.
        const std::string& tc = texcoord[st.texCoordIndex & 7];
        // 2D textures sample with xy, cube and 3D textures with xyz. A stage without a texture
        // yields white, so a TEXTURE argument reads as 1.
        if (st.textureType == 1)
            s += "    vec4 t" + si + " = texture(s" + si + ", (" + tc + ").xy);\n";
        else if (st.textureType >= 2)
            s += "    vec4 t" + si + " = texture(s" + si + ", (" + tc + ").xyz);\n";
        else
            s += "    vec4 t" + si + " = vec4(1.0);\n";
        // Maps a D3DTA selector to a GLSL expression. Alpha replication is applied before
        // complement, so using both gives 1 - alpha in every channel.
        auto arg = [&](DWORD a) {
            std::string base;
            switch (a & D3DTA_SELECTMASK) {
            case D3DTA_DIFFUSE:
                base = "diffuse";
                break;
            case D3DTA_CURRENT:
                base = "current";
                break;
            case D3DTA_TEXTURE:
                base = "t" + si;
                break;
            case D3DTA_TFACTOR:
                base = "glimmer_textureFactor";
                break;
            case D3DTA_SPECULAR:
                base = "specular";
                break;
            case D3DTA_TEMP:
                base = "temp";
                break;
            case D3DTA_CONSTANT:
                base = "glimmer_stageConstant[" + si + "]";
                break;
            default:
                base = "vec4(0.0)";
                break;
            }
            if (a & D3DTA_ALPHAREPLICATE) base = "vec4((" + base + ").a)";
            if (a & D3DTA_COMPLEMENT) base = "(vec4(1.0) - " + base + ")";
            return base;
        };
        // Every argument gets the swizzle sw, so the colour and alpha parts are built separately
        // from the same operators. mix(y, x, f) equals x*f + y*(1-f), which weights arg1 by the
        // blend factor. An unknown operator clears *ok.
        auto op = [&](DWORD o, DWORD a1, DWORD a2, DWORD a0, const char* sw, bool* ok) -> std::string {
            std::string x = "(" + arg(a1) + ")" + sw, y = "(" + arg(a2) + ")" + sw,
                        z = "(" + arg(a0) + ")" + sw;
            *ok = true;
            switch (o) {
            case D3DTOP_SELECTARG1:
                return x;
            case D3DTOP_SELECTARG2:
                return y;
            case D3DTOP_MODULATE:
                return x + " * " + y;
            case D3DTOP_MODULATE2X:
                return x + " * " + y + " * 2.0";
            case D3DTOP_MODULATE4X:
                return x + " * " + y + " * 4.0";
            case D3DTOP_ADD:
                return x + " + " + y;
            case D3DTOP_ADDSIGNED:
                return x + " + " + y + " - 0.5";
            case D3DTOP_ADDSIGNED2X:
                return "(" + x + " + " + y + " - 0.5) * 2.0";
            case D3DTOP_SUBTRACT:
                return x + " - " + y;
            case D3DTOP_ADDSMOOTH:
                return x + " + " + y + " - " + x + " * " + y;
            case D3DTOP_BLENDDIFFUSEALPHA:
                return "mix(" + y + ", " + x + ", diffuse.a)";
            case D3DTOP_BLENDTEXTUREALPHA:
                return "mix(" + y + ", " + x + ", t" + si + ".a)";
            case D3DTOP_BLENDFACTORALPHA:
                return "mix(" + y + ", " + x + ", glimmer_textureFactor.a)";
            case D3DTOP_BLENDCURRENTALPHA:
                return "mix(" + y + ", " + x + ", current.a)";
            case D3DTOP_MULTIPLYADD:
                return z + " + " + x + " * " + y;
            case D3DTOP_LERP:
                return "mix(" + y + ", " + x + ", " + z + ")";
            default:
                *ok = false;
                return "";
            }
        };
        // The result goes to temp only when resultArg selects D3DTA_TEMP; any other value writes
        // current.
        std::string result = (st.resultArg & D3DTA_SELECTMASK) == D3DTA_TEMP ? "temp" : "current";
        bool ok = true;
        // Both arguments are expanded from [0, 1] to [-1, 1]. For example, (1, 0.5, 0.5) becomes
        // (1, 0, 0), and two such arguments give a dot product of 1. The clamped result fills all
        // four channels, so the stage's alpha operator is skipped.
        if (st.colorOp == D3DTOP_DOTPRODUCT3) {
            s += "    " + result + " = vec4(clamp(dot((" + arg(st.colorArg1) + ").rgb * 2.0 - 1.0, (" +
                 arg(st.colorArg2) + ").rgb * 2.0 - 1.0), 0.0, 1.0));\n";
            continue;
        }
        std::string rgb = op(st.colorOp, st.colorArg1, st.colorArg2, st.colorArg0, ".rgb", &ok);
        if (!ok) {
            *error = D3DERR_UNSUPPORTEDCOLOROPERATION;
            return "";
        }
        std::string alpha;
        // With the alpha operator disabled, the stage keeps the incoming current alpha.
        if (st.alphaOp == D3DTOP_DISABLE)
            alpha = "current.a";
        else
            alpha = op(st.alphaOp, st.alphaArg1, st.alphaArg2, st.alphaArg0, ".a", &ok);
        if (!ok) {
            *error = D3DERR_UNSUPPORTEDALPHAOPERATION;
            return "";
        }
        // Each stage gets its own block, so c and a can be redeclared stage after stage. The
        // result is clamped to [0, 1].
        s += "    {\n        vec3 c = clamp(" + rgb + ", 0.0, 1.0);\n        float a = clamp(" + alpha +
             ", 0.0, 1.0);\n        " + result + " = vec4(c, a);\n    }\n";
    }
    // Specular is added after all stages and affects only rgb.
    if (key.specular) s += "    current.rgb = clamp(current.rgb + specular.rgb, 0.0, 1.0);\n";
    // The alpha test runs only when glimmer_alphaTest.z is non-zero, and it tests the final alpha,
    // after specular.
    s += "    if (glimmer_alphaTest.z != 0.0 && !glimmer_alphaPass(current.a)) discard;\n"
         "    oColor = current;\n}\n";
    return s;
}

} // namespace d3d9
