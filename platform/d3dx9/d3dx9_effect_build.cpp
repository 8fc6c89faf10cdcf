// Device-independent effect building (see d3dx9_effect_build.h).
#include "d3dx9_effect_build.h"

#include "d3dx9_effect_nesting.h"
#include "d3dx9_shader_cache.h"

#include <functional>
#include <mutex>
#include <unordered_map>

namespace glimmer::fx {
namespace {

// HLSL -> GLSL results keyed by everything that decides the output: the
// blanked effect text, the shader reference (profile, entry, arguments), the
// sampler table and the flags. Twelve variants of an effect differ mostly in
// their technique blocks, which are blanked, so most translations repeat.
struct CacheEntry {
    std::string key;
    std::shared_ptr<const hlsl::CompiledShader> shader;
};

// Guards g_cache and g_stats; BuildEffect takes it only around cache lookups, inserts and counter
// updates, never while a translation runs.
std::mutex g_cacheMutex;
std::unordered_map<size_t, std::vector<CacheEntry>> g_cache;
// Counts memory hits, disk hits and fresh translations; GetTranslationStats returns a copy of it.
TranslationStats g_stats;

// Joins the fields with NUL separators so neighbouring fields cannot run together. Only the stage
// of the profile goes in, not its version, so a vs_2_0 and a vs_3_0 reference to the same entry
// share one translation. Of the flags, only the partial-precision bit takes part.
std::string CacheKey(const EffectDesc& desc, const ShaderRef& ref, const std::map<std::string, int>& samplers,
                     uint32_t flags) {
    std::string key = desc.hlsl;
    key += '\0';
    hlsl::Profile p;
    hlsl::ParseProfile(ref.profile, p);
    key += p.stage == hlsl::Stage::Vertex ? "vs" : "ps";
    key += '\0' + ref.entry;
    for (const auto& a : ref.args)
        key += '\0' + a;
    // samplers is a std::map, so names come in sorted order and equal tables give equal keys.
    for (const auto& [name, binding] : samplers)
        key += '\0' + name + '=' + std::to_string(binding);
    key += '\0' + std::to_string(flags & hlsl::kFlagPartialPrecision);
    return key;
}

} // namespace

// Copies the counters under the lock, so all of them come from the same moment.
TranslationStats GetTranslationStats() {
    std::lock_guard<std::mutex> lock(g_cacheMutex);
    return g_stats;
}

// Empties only the in-memory cache; the statistics stay as they are and the disk cache is not
// touched.
void ClearTranslationCache() {
    std::lock_guard<std::mutex> lock(g_cacheMutex);
    g_cache.clear();
}

// Returns false at the first front-end failure. After that, shader errors are gathered across all
// passes, and the result is false if any occurred, with out still holding the passes built so far.
bool BuildEffect(const std::string& path, const std::string& text,
                 const std::vector<MacroDefinition>& defines, uint32_t flags, CompiledEffect& out,
                 std::string& messages) {
    if (!Preprocess(path, text, defines, out.source, messages)) return false;
    // Before anything reads the text by recursive descent.
    if (!CheckNesting(out.source, messages)) return false;
    if (!ParseEffect(out.source, out.desc, messages)) return false;
    // A global declared twice (the HLSL front end crashes on one redeclared
    // with another type).
    std::map<std::string, const Parameter*> globals;
    // The first declaration of a name is kept; the second one stops the build at its own line.
    for (const auto& p : out.desc.params) {
        auto [it, fresh] = globals.emplace(p.name, &p);
        if (!fresh) {
            messages += out.source.Where(p.line, 1) + ": error X3003: redefinition of '" + p.name + "'\n";
            return false;
        }
    }

    // Samplers get consecutive bindings in declaration order, and an array takes Count() slots:
    // s0, s1[4], s2 bind to 0, 1 and 5, using 6 slots.
    int nextSampler = 0;
    for (const auto& p : out.desc.params)
        if (IsSamplerType(p.type)) {
            int count = p.Count();
            out.samplerBindings[p.name] = nextSampler;
            nextSampler += count;
        }
    // Checked after every sampler is assigned, so the message reports the full total.
    if (nextSampler > 16) {
        messages += path + "(1,1): error X4510: the effect declares " + std::to_string(nextSampler) +
                    " samplers; at most 16 are available\n";
        return false;
    }

    // Shader variables (VertexShader vs = compile ...) by name.
    std::map<std::string, const ShaderRef*> shaderVars;
    // These pointers point into out.desc.params, which must not change while they are in use.
    for (const auto& p : out.desc.params)
        if (p.type == BaseType::VertexShader || p.type == BaseType::PixelShader)
            shaderVars[p.name] = &p.shader;

    // Within this effect, a shader already placed in out.shaders is reused, so passes that share a
    // shader share one index.
    std::map<std::string, int> compiledIndex; // cache key -> index into out.shaders
    bool ok = true;
    out.passes.clear();
    for (const auto& tech : out.desc.techniques) {
        // One pass list per technique, in technique order. A pass whose shader failed still gets
        // an entry, with PassShaders' default left for that stage.
        out.passes.emplace_back();
        for (const auto& pass : tech.passes) {
            PassShaders ps;
            for (const auto& st : pass.states) {
                if (st.kind != StateKind::VertexShader && st.kind != StateKind::PixelShader) continue;
                bool vertex = st.kind == StateKind::VertexShader;
                const ShaderRef* ref = &st.shader;
                // A named reference replaces the inline one; an unknown name is reported and that
                // state is skipped.
                if (!st.ref.empty()) {
                    auto it = shaderVars.find(st.ref);
                    if (it == shaderVars.end()) {
                        messages += out.source.Where(st.line, 1) + ": error X3004: undeclared shader '" +
                                    st.ref + "'\n";
                        ok = false;
                        continue;
                    }
                    ref = it->second;
                }
                // A null assignment only sets the flag and takes no slot in out.shaders.
                if (ref->isNull) {
                    (vertex ? ps.vertexNull : ps.pixelNull) = true;
                    continue;
                }
                hlsl::Profile profile;
                bool known = hlsl::ParseProfile(ref->profile, profile);
                // Only a profile that parses is checked against the stage of the state; an unknown
                // profile is passed on to the translator.
                if (known && (profile.stage == hlsl::Stage::Vertex) != vertex) {
                    messages += out.source.Where(ref->line, ref->col) + ": error X3000: profile '" +
                                ref->profile + "' does not fit a " + (vertex ? "vertex" : "pixel") +
                                " shader assignment\n";
                    ok = false;
                    continue;
                }
                std::string key = CacheKey(out.desc, *ref, out.samplerBindings, flags);
                int index;
                // The GLSL does not depend on the profile, the version the
                // shader object reports does: one slot per profile.
                auto local = compiledIndex.find(key + '\0' + ref->profile);
                if (local != compiledIndex.end()) {
                    index = local->second;
                } else {
                    std::shared_ptr<const hlsl::CompiledShader> shader;
                    // Picks the bucket; different keys with equal hashes sit side by side in its
                    // vector and are told apart by the string compare.
                    size_t h = std::hash<std::string>()(key);
                    {
                        std::lock_guard<std::mutex> lock(g_cacheMutex);
                        // There is no break, so if a key occurs twice the last match is used.
                        for (const auto& e : g_cache[h])
                            if (e.key == key) shader = e.shader;
                        if (shader) ++g_stats.hits;
                    }
                    if (!shader) {
                        // A translation an earlier run stored on disk: only
                        // clean ones are stored, so no message is lost.
                        if (auto stored = DiskShaderCache::Process().Load(key)) {
                            // A disk hit is also added to the memory cache, so later builds in
                            // this process find it without reading the disk.
                            shader = std::make_shared<hlsl::CompiledShader>(std::move(*stored));
                            std::lock_guard<std::mutex> lock(g_cacheMutex);
                            ++g_stats.diskHits;
                            g_cache[h].push_back({key, shader});
                        }
                    }
                    if (!shader) {
                        hlsl::CompileInput in;
                        in.effect = &out.desc;
                        in.source = &out.source;
                        in.shader = *ref;
                        in.flags = flags;
                        in.samplerBindings = &out.samplerBindings;
                        auto compiled = std::make_shared<hlsl::CompiledShader>();
                        std::string shaderMessages;
                        bool compiledOk = hlsl::CompileShader(in, *compiled, shaderMessages);
                        messages += shaderMessages;
                        // On failure nothing is stored and this stage of the pass gets no index,
                        // but the translator's messages have already been kept.
                        if (!compiledOk) {
                            ok = false;
                            continue;
                        }
                        shader = compiled;
                        // Only clean translations are cached, so that a cached
                        // result never hides a warning.
                        if (shaderMessages.empty()) DiskShaderCache::Process().Store(key, *compiled);
                        std::lock_guard<std::mutex> lock(g_cacheMutex);
                        // misses counts every successful translation, including those with
                        // warnings that are not cached.
                        ++g_stats.misses;
                        if (shaderMessages.empty()) g_cache[h].push_back({key, shader});
                    }
                    // A shared translation may carry another profile version, since the key
                    // ignores it. A copy with this profile is made so the shared object stays
                    // unchanged for its other users.
                    if (shader->profile.major != profile.major || shader->profile.minor != profile.minor) {
                        auto copy = std::make_shared<hlsl::CompiledShader>(*shader);
                        copy->profile = profile;
                        shader = copy;
                    }
                    index = static_cast<int>(out.shaders.size());
                    out.shaders.push_back(shader);
                    // Registered under the key plus the full profile, matching the lookup above.
                    compiledIndex[key + '\0' + ref->profile] = index;
                }
                (vertex ? ps.vertex : ps.pixel) = index;
            }
            // Appended to the list of the technique currently being built.
            out.passes.back().push_back(ps);
        }
    }
    return ok;
}

} // namespace glimmer::fx
