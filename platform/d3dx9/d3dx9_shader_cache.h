// On-disk cache of HLSL -> GLSL translations, so that a second start of the
// program does not translate the same shaders again. One file per
// translation, named by the SHA-256 of its key; the file repeats the whole
// key and carries a SHA-256 of its contents, so a collision, a truncated or a
// corrupt file reads as a miss and the shader is translated afresh.
//
// The files live in the private cache directory (d3dx9_private_cache.h),
// which decides where it is and whether it can be trusted.
#pragma once

#include "d3dx9_hlsl.h"
#include "d3dx9_private_cache.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace glimmer::fx {

// SHA-256 of `data` as 32 bytes.
std::vector<uint8_t> Sha256(const void* data, size_t size);
// Lower-case hexadecimal digits of `bytes`.
std::string Hex(const std::vector<uint8_t>& bytes);
// The GNU build id (hex) of the loaded module that holds `address`; empty
// when it has none.
std::string BuildIdOf(uintptr_t address);

// Serialised form of a translation (what a cache file carries).
std::string SerializeShader(const hlsl::CompiledShader& shader);
bool DeserializeShader(const std::string& bytes, hlsl::CompiledShader& out);

class DiskShaderCache {
  public:
    // The cache the environment names; disabled when GLIMMER_SHADER_CACHE=0,
    // when no location can be found or when the translator's identity cannot
    // be determined (a cache that outlives a changed translator would lie).
    static DiskShaderCache& Process();
    // The same choice made afresh from the environment as it is now.
    static DiskShaderCache FromEnvironment();

    // A cache in `directory` (created when missing, used only when private);
    // `identity` names the translator build, so a different build never
    // reads another's entries.
    DiskShaderCache(std::string directory, std::string identity);
    DiskShaderCache(cache::Directory directory, std::string identity);

    // The identity of this translator build (empty when it has no build id).
    static std::string ModuleIdentity();

    bool Enabled() const { return dir_.Enabled(); }
    const std::string& Directory() const { return dir_.Path(); }

    // The translation stored under `key`, or nothing (missing, unreadable,
    // truncated, corrupt or for another key).
    std::optional<hlsl::CompiledShader> Load(const std::string& key) const;
    // Stores a translation under `key` (temporary file + rename). Failures
    // are silent: the cache is an optimisation only.
    void Store(const std::string& key, const hlsl::CompiledShader& shader) const;

    // The file a key is stored in (tests corrupt it).
    std::string PathFor(const std::string& key) const;

  private:
    std::string FullKey(const std::string& key) const;
    std::string EntryName(const std::string& key) const;
    cache::Directory dir_;
    std::string identity_;
};

} // namespace glimmer::fx
