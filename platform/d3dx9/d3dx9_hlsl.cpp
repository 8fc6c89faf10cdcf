// HLSL -> SPIR-V -> GLSL 4.50 (see d3dx9_hlsl.h).
#include "d3dx9_hlsl.h"

#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>
#include <spirv_cross_c.h>

#include "glimmer_shader_blob.h"

#include <cctype>
#include <cstring>
#include <memory>
#include <mutex>
#include <regex>
#include <sstream>

namespace glimmer::hlsl {

// The name is lower-cased, and its shape is checked as six characters "vs_M_m" or "ps_M_m" with
// major 1-3. The minor may be a digit 0-4, or a/b/x, which are all stored as minor 1. A final list
// then admits only real profiles. Example: "PS_2_B" becomes "ps_2_b", giving Pixel 2.1 and true.
// "vs_1_4" passes the shape tests and writes `out`, but is not in the list, so it returns false
// with `out` already partly filled.
bool ParseProfile(const std::string &name, Profile &out) {
    std::string s = name;
    for (char &c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (s.size() != 6 || s[2] != '_' || s[4] != '_' || (s[0] != 'p' && s[0] != 'v') || s[1] != 's')
        return false;
    out.stage = s[0] == 'v' ? Stage::Vertex : Stage::Pixel;
    if (s[3] < '1' || s[3] > '3') return false;
    out.major = s[3] - '0';
    char m = s[5];
    if (m >= '0' && m <= '4') out.minor = m - '0';
    else if (m == 'a' || m == 'b' || m == 'x') out.minor = 1;
    else return false;
    // The only accepted spellings. Every shape test above must also pass for an entry to be
    // reachable.
    static const char *valid[] = {"vs_1_1", "vs_2_0", "vs_2_a", "vs_2_x", "vs_3_0",
                                  "ps_1_1", "ps_1_2", "ps_1_3", "ps_1_4", "ps_2_0",
                                  "ps_2_a", "ps_2_b", "ps_2_x", "ps_3_0"};
    for (const char *v : valid)
        if (s == v) return true;
    return false;
}

// Trailing digits form the index and the rest must equal a usage name exactly, so callers pass
// upper-case text (NormalizeSemantic does). Example: "TEXCOORD12" gives name "TEXCOORD" and index
// 12. "COLOR" gives index 0. On an unknown name `index` is still written, `usage` is not, and
// false is returned.
bool SplitSemantic(const std::string &sem, unsigned &usage, unsigned &index) {
    size_t n = sem.size();
    while (n > 0 && std::isdigit(static_cast<unsigned char>(sem[n - 1]))) --n;
    std::string name = sem.substr(0, n);
    index = n < sem.size() ? static_cast<unsigned>(std::atoi(sem.c_str() + n)) : 0;
    static const struct {
        const char *name;
        unsigned usage;
    } usages[] = {{"POSITION", D3DDECLUSAGE_POSITION},   {"BLENDWEIGHT", D3DDECLUSAGE_BLENDWEIGHT},
                  {"BLENDINDICES", D3DDECLUSAGE_BLENDINDICES}, {"NORMAL", D3DDECLUSAGE_NORMAL},
                  {"PSIZE", D3DDECLUSAGE_PSIZE},         {"TEXCOORD", D3DDECLUSAGE_TEXCOORD},
                  {"TANGENT", D3DDECLUSAGE_TANGENT},     {"BINORMAL", D3DDECLUSAGE_BINORMAL},
                  {"TESSFACTOR", D3DDECLUSAGE_TESSFACTOR}, {"POSITIONT", D3DDECLUSAGE_POSITIONT},
                  {"COLOR", D3DDECLUSAGE_COLOR},         {"FOG", D3DDECLUSAGE_FOG},
                  {"DEPTH", D3DDECLUSAGE_DEPTH},         {"SAMPLE", D3DDECLUSAGE_SAMPLE},
                  {"VPOS", D3DDECLUSAGE_POSITION},       {"VFACE", D3DDECLUSAGE_POSITION}};
    for (const auto &u : usages)
        if (name == u.name) {
            usage = u.usage;
            return true;
        }
    return false;
}

namespace {

// The entry-point name BuildEntryWrapper is asked to generate and glslang is told to compile, so
// the two always agree.
const char *kEntry = "fxc_entry";

// Passed to glslang as the preamble, so these lines do not count in the "src" line numbers that
// TranslateLog maps back. The macros route lit, fmod, any and all to the fxc_ versions below. fmod
// uses trunc, so the result takes x's sign: fmod(-5, 3) is -5 - 3 * trunc(-1.67) = -2. any and all
// treat each float component as true when non-zero. texCUBEproj divides xyz by w before texCUBE.
const char *kPrelude = R"(
#define lit fxc_lit
#define fmod fxc_fmod
#define any fxc_any
#define all fxc_all
#define texCUBEproj(s, t) texCUBE(s, (t).xyz / (t).w)
float4 fxc_lit(float nl, float nh, float m) {
    return float4(1.0, max(nl, 0.0), (nl < 0.0 || nh < 0.0) ? 0.0 : pow(nh, m), 1.0);
}
float fxc_fmod(float x, float y) { return x - y * trunc(x / y); }
float2 fxc_fmod(float2 x, float2 y) { return x - y * trunc(x / y); }
float3 fxc_fmod(float3 x, float3 y) { return x - y * trunc(x / y); }
float4 fxc_fmod(float4 x, float4 y) { return x - y * trunc(x / y); }
bool fxc_any(float x) { return x != 0.0; }
bool fxc_any(float2 x) { return x.x != 0.0 || x.y != 0.0; }
bool fxc_any(float3 x) { return x.x != 0.0 || x.y != 0.0 || x.z != 0.0; }
bool fxc_any(float4 x) { return x.x != 0.0 || x.y != 0.0 || x.z != 0.0 || x.w != 0.0; }
bool fxc_all(float x) { return x != 0.0; }
bool fxc_all(float2 x) { return x.x != 0.0 && x.y != 0.0; }
bool fxc_all(float3 x) { return x.x != 0.0 && x.y != 0.0 && x.z != 0.0; }
bool fxc_all(float4 x) { return x.x != 0.0 && x.y != 0.0 && x.z != 0.0 && x.w != 0.0; }
)";

// std::call_once makes concurrent first calls run glslang::InitializeProcess exactly once. Both
// CompileShader and ValidateGlsl call this before using glslang.
void InitGlslang() {
    static std::once_flag once;
    std::call_once(once, [] { glslang::InitializeProcess(); });
}

std::string Upper(std::string s) {
    for (char &c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// "COLOR" -> "COLOR0", "SV_Target1" -> "COLOR1", "SV_Position" -> "POSITION0".
std::string NormalizeSemantic(const std::string &raw) {
    std::string s = Upper(raw);
    if (s.compare(0, 9, "SV_TARGET") == 0) s = "COLOR" + s.substr(9);
    else if (s == "SV_POSITION") s = "POSITION";
    else if (s == "SV_DEPTH") s = "DEPTH";
    else if (s == "SV_ISFRONTFACE") s = "VFACE";
    if (s.empty() || !std::isdigit(static_cast<unsigned char>(s.back()))) s += "0";
    return s;
}

// glslang's info log -> "file(line,col): error X....: text" lines.
void TranslateLog(const std::string &log, const fx::Preprocessed &src, const fx::ShaderRef &ref,
                  int userLines, bool &hadError, std::string &messages) {
    // Only lines starting "ERROR: " or "WARNING: " are used. Lines without a "src:" position are
    // reported at the compile expression (ref.line, ref.col), except glslang's summary and linking
    // banners, which are dropped. "src" is the string name Translate gives the source.
    std::istringstream in(log);
    std::string line;
    int lastErrorLine = -1;
    while (std::getline(in, line)) {
        bool isError = line.compare(0, 7, "ERROR: ") == 0;
        bool isWarning = line.compare(0, 9, "WARNING: ") == 0;
        if (!isError && !isWarning) continue;
        std::string rest = line.substr(isError ? 7 : 9);
        if (rest.compare(0, 4, "src:") != 0) {
            if (rest.find("compilation errors") != std::string::npos) continue;
            if (rest.find("Linking") == 0) continue;
            int l = ref.line, c = ref.col;
            messages += src.Where(l, c) + (isError ? ": error X3000: " : ": warning X3000: ") +
                        rest + "\n";
            if (isError) hadError = true;
            continue;
        }
        rest = rest.substr(4);
        // Example: "ERROR: src:12: 'foo' : undeclared identifier" leaves rest as "12: 'foo' :
        // undeclared identifier". atoi reads 12, and the text after the first colon, trimmed, is
        // "'foo' : undeclared identifier", with token "foo".
        int lineNo = std::atoi(rest.c_str());
        size_t colon = rest.find(':');
        std::string text = colon == std::string::npos ? rest : rest.substr(colon + 1);
        while (!text.empty() && text.front() == ' ') text.erase(0, 1);
        while (!text.empty() && text.back() == ' ') text.pop_back();
        int col = 1;
        // glslang names the offending token first: 'foo' : undeclared identifier
        std::string token;
        if (text.size() > 2 && text[0] == '\'') {
            size_t q = text.find('\'', 1);
            if (q != std::string::npos) token = text.substr(1, q - 1);
        }
        // userLines is the number of preprocessed lines. Anything past it lies in the wrapper text
        // that CompileShader appends, which has no place in the effect file.
        if (lineNo > userLines) {
            // The generated entry wrapper: report at the compile expression.
            lineNo = ref.line;
            col = ref.col;
        } else if (!token.empty()) {
            size_t start = 0;
            // Walks to the start of line lineNo in src.text by skipping lineNo - 1 newlines. If
            // the text has fewer lines, start becomes npos and the column stays 1.
            for (int l = 1; l < lineNo && start != std::string::npos; ++l) {
                start = src.text.find('\n', start);
                if (start != std::string::npos) ++start;
            }
            if (start != std::string::npos) {
                size_t end = src.text.find('\n', start);
                // The column is the first occurrence of the token on that line, plus one; if the
                // token is not there the column stays 1.
                size_t at = src.text.substr(start, end - start).find(token);
                if (at != std::string::npos) col = static_cast<int>(at) + 1;
            }
        }
        // glslang follows an error with more on the same line that only
        // repeat it (failed operation, expected declaration): keep the first.
        if (isError && lineNo == lastErrorLine) continue;
        // Undeclared-name messages are rewritten to X3004 with the token quoted, so the example
        // above becomes "undeclared identifier 'foo'"; all others keep glslang's text under X3000.
        std::string code = "X3000";
        if (text.find("unknown variable") != std::string::npos ||
            text.find("undeclared identifier") != std::string::npos) {
            code = "X3004";
            text = "undeclared identifier '" + token + "'";
        }
        messages += src.Where(lineNo, col) + (isError ? ": error " : ": warning ") + code + ": " +
                    text + "\n";
        // Only errors update lastErrorLine, so warnings never hide a later error on the same line,
        // and a warning is never dropped as a repeat.
        if (isError) {
            hadError = true;
            lastErrorLine = lineNo;
        }
    }
}

// Destroying a SPIRV-Cross context frees everything created through it, including the parsed IR
// and the compiler. Every early return in Translate after creation is therefore covered by this
// holder.
struct SpvcContext {
    spvc_context ctx = nullptr;
    ~SpvcContext() {
        if (ctx) spvc_context_destroy(ctx);
    }
};

// A stage input or output that maps to a GL built-in instead of a location. Translate renames it,
// keeps it as a plain global, and copies it from or to the built-in in the wrapping main().
struct SpecialVar {
    std::string name;      // GLSL name we gave it
    std::string semantic;  // POSITION0, VPOS0, ...
    bool input;
};

// Removes the interface qualifiers of a special variable's declaration so it
// becomes a private global that our main() fills or reads.
void DemoteDeclaration(std::string &glsl, const std::string &name, std::string &type) {
    std::string needle = " " + name + ";";
    size_t at = glsl.find(needle);
    if (at == std::string::npos) return;
    size_t lineStart = glsl.rfind('\n', at);
    lineStart = lineStart == std::string::npos ? 0 : lineStart + 1;
    std::string decl = glsl.substr(lineStart, at - lineStart);
    size_t q = decl.rfind(" in ");
    if (q == std::string::npos) q = decl.rfind(" out ");
    size_t typeStart = q == std::string::npos ? 0 : decl.find(' ', q + 1) + 1;
    if (decl.compare(0, 3, "in ") == 0) typeStart = 3;
    if (decl.compare(0, 4, "out ") == 0) typeStart = 4;
    type = decl.substr(typeStart);
    glsl.replace(lineStart, at - lineStart, type);
}

// Width is 1 for float, N for vecN and 0 otherwise. Narrowing uses a swizzle: vec4 to float gives
// expr.x. Widening pads with 0.0, but uses 1.0 for the fourth component: vec2 to vec4 gives
// vec4(expr, 0.0, 1.0). Any other type pair becomes a constructor call, toType(expr).
std::string Convert(const std::string &expr, const std::string &fromType, const std::string &toType) {
    if (fromType == toType) return expr;
    auto width = [](const std::string &t) {
        if (t == "float") return 1;
        if (t.size() == 4 && t.compare(0, 3, "vec") == 0) return t[3] - '0';
        return 0;
    };
    int from = width(fromType), to = width(toType);
    if (from == 0 || to == 0) return toType + "(" + expr + ")";
    if (to < from) {
        static const char *sw[] = {"", ".x", ".xy", ".xyz"};
        return expr + sw[to];
    }
    std::string pad;
    for (int i = from; i < to; ++i) pad += i == 3 ? ", 1.0" : ", 0.0";
    return toType + "(" + expr + pad + ")";
}

bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// D3D9 hardware shadow maps: a depth texture sampled with tex2Dproj returns
// the depth comparison. GL needs a shadow sampler for that, so 2D samplers
// that are only ever sampled projectively get a comparison form in a second
// source; the device picks it when a depth texture is bound.
std::vector<std::string> FindProjectiveSamplers(const CompiledShader &sh) {
    std::vector<std::string> found;
    const std::string &code = sh.glsl;
    for (const auto &smp : sh.samplers) {
        if (smp.dim != 2) continue;
        std::string decl = "uniform sampler2D " + smp.name + ";";
        size_t d = code.find(decl);
        if (d == std::string::npos) continue;
        bool onlyProj = true, any = false;
        for (size_t at = code.find(smp.name, d + decl.size()); at != std::string::npos;
             at = code.find(smp.name, at + smp.name.size())) {
            size_t after = at + smp.name.size();
            if ((at > 0 && IsWordChar(code[at - 1])) || (after < code.size() && IsWordChar(code[after])))
                continue;
            any = true;
            if (at < 12 || code.compare(at - 12, 12, "textureProj(") != 0) onlyProj = false;
        }
        if (any && onlyProj) found.push_back(smp.name);
    }
    return found;
}

// The HLSL of the comparison form: the sampler becomes a depth texture with
// a comparison sampler, tex2Dproj a SampleCmp with the projected depth as
// reference. Everything stays on its line.
std::string RewriteForComparison(std::string text, const std::vector<std::string> &names) {
    for (const auto &name : names) {
        std::regex decl("\\bsampler(2D)?(\\s+)" + name + "\\b");
        std::string helper = "Texture2D fxc_t_" + name + "; SamplerComparisonState " + name +
                             "; float4 fxc_cmp_" + name + "(float4 t) { return fxc_t_" + name +
                             ".SampleCmp(" + name + ", t.xy / t.w, t.z / t.w).xxxx; } static const int fxc_pad_" +
                             name;
        text = std::regex_replace(text, decl, helper, std::regex_constants::format_first_only);
        std::regex call("\\btex2Dproj\\s*\\(\\s*" + name + "\\s*,");
        text = std::regex_replace(text, call, "fxc_cmp_" + name + "(");
    }
    return text;
}

} // namespace

// Copies the compiled shader into the blob builder. Signatures with a negative location are marked
// built-in. Sampler dim 6 becomes cube, 3 becomes volume and anything else, including 1, becomes
// 2D. A sampler gets the comparison flag when its name was rewritten for the comparison source.
// The globals block name is set only when the block has a size, and it matches the name Translate
// gives the block type.
std::vector<DWORD> MakeShaderBlob(const CompiledShader &sh) {
    GlimmerShaderBlobBuilder b;
    bool vertex = sh.stage == Stage::Vertex;
    b.stage = vertex ? GLIMMER_STAGE_VERTEX : GLIMMER_STAGE_PIXEL;
    // ps_2_a / ps_2_b / vs_2_a carry the 2.x version token (2.1), as D3D9 does.
    b.shaderVersion = vertex ? D3DVS_VERSION(sh.profile.major, sh.profile.minor)
                             : D3DPS_VERSION(sh.profile.major, sh.profile.minor);
    b.source = sh.glsl;
    b.comparisonSource = sh.comparisonGlsl;
    b.globalsSize = sh.globalsSize;
    if (sh.globalsSize) b.globalsName = "fxc_Global";
    auto add = [](const std::vector<Varying> &list, std::vector<GlimmerShaderBlobBuilder::Signature> &out) {
        for (const auto &v : list) {
            GlimmerShaderBlobBuilder::Signature s;
            s.usage = static_cast<uint8_t>(v.usage);
            s.usageIndex = static_cast<uint8_t>(v.usageIndex);
            s.componentCount = static_cast<uint8_t>(v.components);
            s.builtIn = v.location < 0;
            s.location = v.location;
            s.name = v.name;
            out.push_back(s);
        }
    };
    add(sh.inputs, b.inputs);
    add(sh.outputs, b.outputs);
    for (const auto &smp : sh.samplers) {
        GlimmerShaderBlobBuilder::Sampler s;
        s.sampler = static_cast<uint32_t>(smp.binding);
        s.type = smp.dim == 6 ? GLIMMER_SAMPLER_CUBE : smp.dim == 3 ? GLIMMER_SAMPLER_VOLUME : GLIMMER_SAMPLER_2D;
        for (const auto &c : sh.comparisonSamplers)
            if (c == smp.name) s.flags |= GLIMMER_SAMPLER_COMPARISON;
        s.name = smp.name;
        b.samplers.push_back(s);
    }
    return b.Build();
}

namespace {

bool Translate(const CompileInput &in, const std::string &text, bool combineSamplers,
               CompiledShader &out, std::string &messages);

} // namespace

// The steps run in a fixed order: initialise glslang, check the profile, build the entry wrapper,
// append it to the effect HLSL, then translate. A pixel shader whose 2D samplers are only used by
// textureProj gets a second translation of the rewritten HLSL. Messages from that second pass are
// kept only if it fails, so its warnings do not repeat those of the first pass.
bool CompileShader(const CompileInput &in, CompiledShader &out, std::string &messages) {
    InitGlslang();
    const fx::EffectDesc &fx = *in.effect;
    const fx::Preprocessed &src = *in.source;
    const fx::ShaderRef &ref = in.shader;
    Profile profile;
    if (!ParseProfile(ref.profile, profile)) {
        messages += src.Where(ref.line, ref.col) + ": error X3000: unknown shader profile '" +
                    ref.profile + "'\n";
        return false;
    }
    out = CompiledShader();
    out.stage = profile.stage;
    out.profile = profile;

    std::string wrapper, err;

    if (!fx::BuildEntryWrapper(fx, ref, kEntry, wrapper, err)) {
        messages += src.Where(ref.line, ref.col) + ": error X3501: " + err + "\n";
        return false;
    }
    std::string text = fx.hlsl;
    // Ensures the wrapper starts on a line of its own after the effect text.
    if (!text.empty() && text.back() != '\n') text += '\n';
    text += wrapper;
    if (!Translate(in, text, false, out, messages)) return false;
    if (profile.stage == Stage::Pixel) {
        std::vector<std::string> shadow = FindProjectiveSamplers(out);
        if (!shadow.empty()) {
            CompiledShader cmp;
            std::string cmpMessages;
            if (!Translate(in, RewriteForComparison(text, shadow), true, cmp, cmpMessages)) {
                messages += cmpMessages;
                return false;
            }
            out.comparisonGlsl = cmp.glsl;
            out.comparisonSamplers = shadow;
        }
    }
    return true;
}

namespace {

// Runs HLSL through glslang to SPIR-V, then SPIRV-Cross to GLSL 4.50. Along the way it assigns
// D3D9-style locations and bindings, reflects samplers and the globals block into `out`, and wraps
// main() for built-ins. The profile is parsed again here without a check because CompileShader has
// already accepted it. `combineSamplers` is true only for the comparison pass.
bool Translate(const CompileInput &in, const std::string &text, bool combineSamplers,
               CompiledShader &out, std::string &messages) {
    const fx::Preprocessed &src = *in.source;
    const fx::ShaderRef &ref = in.shader;
    Profile profile;
    ParseProfile(ref.profile, profile);
    out = CompiledShader();
    out.stage = profile.stage;
    out.profile = profile;
    int userLines = static_cast<int>(src.lines.size());

    EShLanguage lang = profile.stage == Stage::Vertex ? EShLangVertex : EShLangFragment;
    glslang::TShader shader(lang);
    const char *strings[] = {text.c_str()};
    const char *names[] = {"src"};
    // The single string is named "src"; TranslateLog relies on this name to find positions in
    // glslang's log.
    shader.setStringsWithLengthsAndNames(strings, nullptr, names, 1);
    shader.setPreamble(kPrelude);
    shader.setEntryPoint(kEntry);
    shader.setEnvInput(glslang::EShSourceHlsl, lang, glslang::EShClientVulkan, 100);
    shader.setEnvClient(glslang::EShClientVulkan, glslang::EShTargetVulkan_1_0);
    shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
    shader.setEnvTargetHlslFunctionality1();
    // glslang assigns provisional bindings and locations here. The interface variables, samplers
    // and globals reflected below are given their final values through SPIRV-Cross decorations.
    shader.setAutoMapBindings(true);
    shader.setAutoMapLocations(true);
    shader.setHlslIoMapping(true);
    auto msgs = static_cast<EShMessages>(EShMsgReadHlsl | EShMsgSpvRules | EShMsgVulkanRules |
                                         EShMsgHlslOffsets | EShMsgHlslDX9Compatible);
    bool hadError = false;
    bool parsed = shader.parse(GetDefaultResources(), 100, false, msgs);
    TranslateLog(shader.getInfoLog(), src, ref, userLines, hadError, messages);
    if (!parsed || hadError) {
        if (!hadError)
            messages += src.Where(ref.line, ref.col) + ": error X3000: compilation failed\n";
        return false;
    }
    glslang::TProgram program;
    program.addShader(&shader);
    // mapIO runs only if link succeeds. The program log is translated only on failure, and a
    // generic error is added only when no translated line was an error.
    if (!program.link(msgs) || !program.mapIO()) {
        TranslateLog(program.getInfoLog(), src, ref, userLines, hadError, messages);
        if (!hadError)
            messages += src.Where(ref.line, ref.col) + ": error X3000: linking failed\n";
        return false;
    }
    std::vector<uint32_t> spirv;
    glslang::SpvOptions spvOptions;
    // The optimiser also legalises HLSL (samplers in structs and parameters),
    // so it stays on even when the caller asks to skip optimisation.
    spvOptions.disableOptimizer = false;
    // Validation is off, so SPIRV-Cross parsing below is the first check the generated SPIR-V
    // meets.
    spvOptions.validate = false;
    spv::SpvBuildLogger logger;
    glslang::GlslangToSpv(*program.getIntermediate(lang), spirv, &logger, &spvOptions);
    if (spirv.empty()) {
        messages += src.Where(ref.line, ref.col) + ": error X3000: SPIR-V generation failed: " +
                    logger.getAllMessages() + "\n";
        return false;
    }

    SpvcContext holder;
    spvc_context ctx = nullptr;
    if (spvc_context_create(&ctx) != SPVC_SUCCESS) return false;
    holder.ctx = ctx;
    spvc_parsed_ir ir = nullptr;
    spvc_compiler comp = nullptr;
    // Appends SPIRV-Cross's last error at the compile expression and returns false, so call sites
    // can return fail(...) directly.
    auto fail = [&](const char *what) {
        messages += src.Where(ref.line, ref.col) + ": error X3000: " + what + ": " +
                    spvc_context_get_last_error_string(ctx) + "\n";
        return false;
    };
    if (spvc_context_parse_spirv(ctx, spirv.data(), spirv.size(), &ir) != SPVC_SUCCESS)
        return fail("SPIR-V parse");
    // TAKE_OWNERSHIP hands the parsed IR to the compiler; both stay owned by the context that the
    // holder destroys.
    if (spvc_context_create_compiler(ctx, SPVC_BACKEND_GLSL, ir, SPVC_CAPTURE_MODE_TAKE_OWNERSHIP,
                                     &comp) != SPVC_SUCCESS)
        return fail("GLSL back end");
    spvc_compiler_options opts = nullptr;
    spvc_compiler_create_compiler_options(comp, &opts);
    spvc_compiler_options_set_uint(opts, SPVC_COMPILER_OPTION_GLSL_VERSION, 450);
    spvc_compiler_options_set_bool(opts, SPVC_COMPILER_OPTION_GLSL_ES, SPVC_FALSE);
    // Plain desktop GLSL 4.50 output, without Vulkan-only syntax.
    spvc_compiler_options_set_bool(opts, SPVC_COMPILER_OPTION_GLSL_VULKAN_SEMANTICS, SPVC_FALSE);
    spvc_compiler_install_compiler_options(comp, opts);

    spvc_resources res = nullptr;
    spvc_compiler_create_shader_resources(comp, &res);
    const spvc_reflected_resource *list = nullptr;
    size_t count = 0;

    std::vector<SpecialVar> specials;
    // Vertex outputs POSITION0/PSIZE0, pixel inputs VPOS0/VFACE0/POSITION0 and pixel output DEPTH0
    // are special. They are renamed fxc_sv_<SEM> and get no location. Every other variable needs a
    // known semantic. Pixel outputs map COLOR0-3 to locations 0-3, vertex inputs use the attribute
    // table and everything else uses the varying table. Any unmapped semantic stops translation
    // with X4502. For example, a vertex input TEXCOORD1 becomes fxc_attr_TEXCOORD1.
    auto handleIo = [&](spvc_resource_type type, bool input) {
        spvc_resources_get_resource_list_for_type(res, type, &list, &count);
        for (size_t i = 0; i < count; ++i) {
            const char *rawSem = spvc_compiler_get_decoration_string(comp, list[i].id,
                                                                     SpvDecorationUserSemantic);
            std::string sem = NormalizeSemantic(rawSem ? rawSem : "");
            bool special = false;
            if (profile.stage == Stage::Vertex && !input && (sem == "POSITION0" || sem == "PSIZE0"))
                special = true;
            if (profile.stage == Stage::Pixel && input &&
                (sem == "VPOS0" || sem == "VFACE0" || sem == "POSITION0"))
                special = true;
            if (profile.stage == Stage::Pixel && !input && sem == "DEPTH0") special = true;
            Varying v;
            v.semantic = sem;
            unsigned usage = 0, index = 0;
            SplitSemantic(sem, usage, index);
            v.usage = usage;
            v.usageIndex = index;
            spvc_type vt = spvc_compiler_get_type_handle(comp, list[i].type_id);
            v.components = spvc_type_get_vector_size(vt);
            if (special) {
                std::string name = "fxc_sv_" + sem;
                spvc_compiler_set_name(comp, list[i].id, name.c_str());
                specials.push_back({name, sem, input});
                v.name = name;
            } else {
                int loc = -1;
                unsigned usage = 0, index = 0;
                if (SplitSemantic(sem, usage, index)) {
                    if (profile.stage == Stage::Pixel && !input)
                        loc = usage == D3DDECLUSAGE_COLOR && index < 4 ? static_cast<int>(index) : -1;
                    else if (profile.stage == Stage::Vertex && input)
                        loc = GlimmerAttributeLocation(usage, index);
                    else
                        loc = GlimmerVaryingLocation(usage, index);
                }
                if (loc < 0) {
                    messages += src.Where(ref.line, ref.col) + ": error X4502: invalid " +
                                (profile.stage == Stage::Vertex ? "vs" : "ps") + " " +
                                (input ? "input" : "output") + " semantic '" +
                                (rawSem ? rawSem : "") + "'\n";
                    return false;
                }
                spvc_compiler_set_decoration(comp, list[i].id, SpvDecorationLocation,
                                             static_cast<unsigned>(loc));
                std::string name = (input ? "fxc_in_" : "fxc_out_") + sem;
                if (profile.stage == Stage::Vertex && input) name = "fxc_attr_" + sem;
                spvc_compiler_set_name(comp, list[i].id, name.c_str());
                v.location = loc;
                v.name = name;
            }
            (input ? out.inputs : out.outputs).push_back(v);
        }
        return true;
    };
    // Inputs are processed before outputs, so each list keeps SPIRV-Cross's order within its own
    // kind.
    if (!handleIo(SPVC_RESOURCE_TYPE_STAGE_INPUT, true)) return false;
    if (!handleIo(SPVC_RESOURCE_TYPE_STAGE_OUTPUT, false)) return false;

    // Samplers: bindings from the effect-wide table.
    spvc_resources_get_resource_list_for_type(res, SPVC_RESOURCE_TYPE_SAMPLED_IMAGE, &list, &count);
    // Each sampler's slot comes from the effect-wide name-to-slot map, and a name missing from it
    // is an error. In vertex shaders only slots 0-3 are allowed, offset by
    // D3DVERTEXTEXTURESAMPLER0. The dim values 1, 3, 6 and 2 are what MakeShaderBlob tests to
    // choose the sampler type.
    for (size_t i = 0; i < count; ++i) {
        SamplerBinding s;
        s.name = list[i].name;
        // A default iterator stands in when there is no map; the check below tests the pointer
        // first, so that iterator is never compared or dereferenced.
        auto it = in.samplerBindings ? in.samplerBindings->find(s.name)
                                     : std::map<std::string, int>::const_iterator();
        if (!in.samplerBindings || it == in.samplerBindings->end()) {
            messages += src.Where(ref.line, ref.col) + ": error X4000: sampler '" + s.name +
                        "' is not a global sampler parameter\n";
            return false;
        }
        s.binding = it->second;
        if (profile.stage == Stage::Vertex) {
            // Vertex texture fetch uses the four vertex samplers.
            if (s.binding >= 4) {
                messages += src.Where(ref.line, ref.col) + ": error X4000: vertex sampler '" +
                            s.name + "' needs one of the first four sampler slots of the effect\n";
                return false;
            }
            s.binding += D3DVERTEXTEXTURESAMPLER0;
        }
        spvc_type t = spvc_compiler_get_type_handle(comp, list[i].type_id);
        switch (spvc_type_get_image_dimension(t)) {
        case SpvDim1D: s.dim = 1; break;
        case SpvDim3D: s.dim = 3; break;
        case SpvDimCube: s.dim = 6; break;
        default: s.dim = 2; break;
        }
        spvc_compiler_set_decoration(comp, list[i].id, SpvDecorationBinding,
                                     static_cast<unsigned>(GlimmerSamplerBinding(s.binding)));
        // GL has no descriptor sets, so the set decoration is removed and only the binding
        // remains.
        spvc_compiler_unset_decoration(comp, list[i].id, SpvDecorationDescriptorSet);
        out.samplers.push_back(s);
    }

    // Globals: the $Global block, binding 0, with its layout reflected.
    spvc_resources_get_resource_list_for_type(res, SPVC_RESOURCE_TYPE_UNIFORM_BUFFER, &list, &count);
    // The globals block is fixed at binding 0 and renamed fxc_globals, with type fxc_Global, the
    // name MakeShaderBlob stores. Its byte size and each member's offset, size, strides, shape and
    // row-major flag are recorded in out.uniforms, so constants can be placed in the block.
    for (size_t i = 0; i < count; ++i) {
        spvc_compiler_set_decoration(comp, list[i].id, SpvDecorationBinding, 0);
        spvc_compiler_unset_decoration(comp, list[i].id, SpvDecorationDescriptorSet);
        spvc_compiler_set_name(comp, list[i].id, "fxc_globals");
        spvc_compiler_set_name(comp, list[i].base_type_id, "fxc_Global");
        spvc_type block = spvc_compiler_get_type_handle(comp, list[i].base_type_id);
        size_t blockSize = 0;
        spvc_compiler_get_declared_struct_size(comp, block, &blockSize);
        out.globalsSize = static_cast<uint32_t>(blockSize);
        unsigned members = spvc_type_get_num_member_types(block);
        for (unsigned m = 0; m < members; ++m) {
            UniformMember u;
            u.name = spvc_compiler_get_member_name(comp, list[i].base_type_id, m);
            spvc_type mt = spvc_compiler_get_type_handle(comp, spvc_type_get_member_type(block, m));
            spvc_compiler_type_struct_member_offset(comp, block, m, &u.offset);
            size_t sz = 0;
            spvc_compiler_get_declared_struct_member_size(comp, block, m, &sz);
            u.size = static_cast<uint32_t>(sz);
            // Only the first array dimension is recorded as the element count.
            if (spvc_type_get_num_array_dimensions(mt) > 0) {
                u.elements = spvc_type_get_array_dimension(mt, 0);
                spvc_compiler_type_struct_member_array_stride(comp, block, m, &u.arrayStride);
            }
            u.columns = spvc_type_get_columns(mt);
            u.vecsize = spvc_type_get_vector_size(mt);
            // A matrix stride exists only for members with more than one column.
            if (u.columns > 1)
                spvc_compiler_type_struct_member_matrix_stride(comp, block, m, &u.matrixStride);
            u.rowMajor = spvc_compiler_has_member_decoration(comp, list[i].base_type_id, m,
                                                             SpvDecorationRowMajor);
            spvc_basetype bt = spvc_type_get_basetype(mt);
            // Bool members count as integer data along with int and uint.
            u.isInt = bt == SPVC_BASETYPE_INT32 || bt == SPVC_BASETYPE_UINT32 ||
                      bt == SPVC_BASETYPE_BOOLEAN;
            out.uniforms.push_back(u);
        }
    }

    // In the comparison pass, SPIRV-Cross folds each separate texture and comparison sampler pair
    // into one combined sampler. Each combined sampler takes the sampler's HLSL name and the
    // binding of that name's slot. This matches the 2D sampler of the normal pass, so either
    // source can be used with the same bindings.
    if (combineSamplers) {
        // Separate depth texture + comparison sampler -> one shadow sampler
        // under the sampler's name and binding.
        spvc_compiler_build_combined_image_samplers(comp);
        const spvc_combined_image_sampler *combined = nullptr;
        size_t n = 0;
        spvc_compiler_get_combined_image_samplers(comp, &combined, &n);
        for (size_t i = 0; i < n; ++i) {
            std::string name = spvc_compiler_get_name(comp, combined[i].sampler_id);
            auto it = in.samplerBindings ? in.samplerBindings->find(name)
                                         : std::map<std::string, int>::const_iterator();
            if (!in.samplerBindings || it == in.samplerBindings->end()) return fail("comparison sampler");
            spvc_compiler_set_name(comp, combined[i].combined_id, name.c_str());
            spvc_compiler_set_decoration(comp, combined[i].combined_id, SpvDecorationBinding,
                                         static_cast<unsigned>(GlimmerSamplerBinding(it->second)));
        }
    }
    const char *glsl = nullptr;
    if (spvc_compiler_compile(comp, &glsl) != SPVC_SUCCESS) return fail("GLSL generation");
    std::string code = glsl;

    // Our own main() wraps the translated one: built-in inputs are read
    // before it, built-in outputs are written after it.
    size_t mainAt = code.find("void main()");
    if (mainAt == std::string::npos) {
        messages += src.Where(ref.line, ref.col) + ": error X3000: no main in generated GLSL\n";
        return false;
    }
    // The first "void main()" (11 characters) is renamed, so the main() appended below can call
    // the translated body.
    code.replace(mainAt, 11, "void fxc_main()");
    std::string prologue, epilogue;
    // Each special variable's interface qualifier is dropped and it is wired through the prologue
    // or epilogue. Vertex POSITION0 goes to gl_Position, PSIZE0 to gl_PointSize and DEPTH0 to
    // gl_FragDepth. Pixel VPOS0 comes from gl_FragCoord.xy - 0.5, VFACE0 is +1 or -1 from
    // gl_FrontFacing, and pixel POSITION0 takes gl_FragCoord. Example: a float4 VPOS gets
    // vec4((gl_FragCoord.xy - vec2(0.5)), 0.0, 1.0).
    for (const auto &s : specials) {
        std::string type;
        DemoteDeclaration(code, s.name, type);
        if (s.semantic == "POSITION0" && profile.stage == Stage::Vertex) {
            epilogue += "    gl_Position = " + Convert(s.name, type, "vec4") + ";\n";
        } else if (s.semantic == "PSIZE0") {
            epilogue += "    gl_PointSize = " + Convert(s.name, type, "float") + ";\n";
        } else if (s.semantic == "DEPTH0") {
            epilogue += "    gl_FragDepth = " + Convert(s.name, type, "float") + ";\n";
        } else if (s.semantic == "VPOS0") {
            // D3D9 pixel centres are at integer positions.
            prologue += "    " + s.name + " = " +
                        Convert("(gl_FragCoord.xy - vec2(0.5))", "vec2", type) + ";\n";
        } else if (s.semantic == "VFACE0") {
            prologue += "    " + s.name + " = " +
                        Convert("(gl_FrontFacing ? 1.0 : -1.0)", "float", type) + ";\n";
        } else if (s.semantic == "POSITION0") {
            prologue += "    " + s.name + " = " + Convert("gl_FragCoord", "vec4", type) + ";\n";
        }
    }
    if (profile.stage == Stage::Vertex) {
        // Separate shader objects need the per-vertex block redeclared.
        size_t afterVersion = code.find('\n') + 1;
        code.insert(afterVersion, "out gl_PerVertex { vec4 gl_Position; float gl_PointSize; };\n");
    }
    // Built-in inputs are copied before fxc_main() runs and built-in outputs after it returns.
    code += "\nvoid main()\n{\n" + prologue + "    fxc_main();\n" + epilogue + "}\n";
    out.glsl = code;
    return true;
}

} // namespace

} // namespace glimmer::hlsl

namespace glimmer::hlsl {

// Parses desktop GLSL 4.50 for OpenGL with no SPIR-V generation or linking. The return value is
// the parse result, and `log` receives glslang's whole info log, warnings included.
bool ValidateGlsl(const std::string &glsl, Stage stage, std::string &log) {
    InitGlslang();
    EShLanguage lang = stage == Stage::Vertex ? EShLangVertex : EShLangFragment;
    glslang::TShader shader(lang);
    const char *strings[] = {glsl.c_str()};
    shader.setStrings(strings, 1);
    shader.setEnvInput(glslang::EShSourceGlsl, lang, glslang::EShClientOpenGL, 450);
    shader.setEnvClient(glslang::EShClientOpenGL, glslang::EShTargetOpenGL_450);
    shader.setEnvTarget(glslang::EShTargetNone, glslang::EShTargetSpv_1_0);
    bool ok = shader.parse(GetDefaultResources(), 450, false, EShMsgDefault);
    log = shader.getInfoLog();
    return ok;
}

} // namespace glimmer::hlsl
