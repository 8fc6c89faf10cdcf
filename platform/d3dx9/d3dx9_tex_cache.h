// Built textures kept in the private on-disk cache, so that a texture whose
// levels had to be compressed, converted or filtered is made once and read
// back on later starts. Only builds that do such work are kept: a texture the
// source file already holds level for level is copied, which is cheaper than
// reading a cache entry.
//
// An entry is named by the SHA-256 of its key (the texture code's build, the
// libsquish build, the request and the SHA-256 of the source file's bytes),
// repeats the whole key and carries a SHA-256 of its contents; anything else
// (missing, damaged, another key) is a miss and the texture is built afresh.
#pragma once

#include "d3dx9_tex_image.h"

#include <string>

namespace d3dxtex {

// True when building `request` from `src` copies every level unchanged.
bool buildIsCopy(const dds::Image& src, const BuildRequest& request);

// The cache key of building `request` from the file bytes `data`; empty when
// the cache is off.
std::string builtTextureKey(const void* data, size_t size, const BuildRequest& request);

// The texture stored under `key`, checked against the request; false on a miss.
bool loadBuiltTexture(const std::string& key, const BuildRequest& request, dds::Image* out);
// Stores a built texture under `key` (failures are silent).
void storeBuiltTexture(const std::string& key, const dds::Image& built);

} // namespace d3dxtex
