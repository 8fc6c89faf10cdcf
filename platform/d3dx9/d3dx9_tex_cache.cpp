// Built textures in the private cache (see d3dx9_tex_cache.h).
#include "d3dx9_tex_cache.h"

#include "d3dx9_private_cache.h"
#include "d3dx9_shader_cache.h"

#include <squish.h>

#include <cstring>

namespace d3dxtex {
namespace {

// Every entry starts with these four bytes; a file without them is a miss.
constexpr char kMagic[4] = {'G', 'F', 'T', 'X'};
// Raised whenever the entry layout or the way textures are built changes.
constexpr uint32_t kFormatVersion = 1;
// Entries above 512 MiB are not read, which bounds the memory a single load can take.
constexpr size_t kMaxEntryBytes = size_t(512) << 20;

// The builds of the code that makes the texels: this module and libsquish.
const std::string& Identity() {
    // Built once per process; empty when either module has no build id, which makes
    // builtTextureKey return an empty key and so turns this cache off.
    static const std::string id = [] {
        // The address of a function in each module names the module whose build id is taken: this
        // code for the texels it builds and libsquish for the compression.
        std::string own = glimmer::fx::BuildIdOf(reinterpret_cast<uintptr_t>(&buildTexture));
        std::string squishId = glimmer::fx::BuildIdOf(reinterpret_cast<uintptr_t>(&squish::CompressMasked));
        if (own.empty() || squishId.empty()) return std::string();
        return own + " squish " + squishId;
    }();
    return id;
}

// Little-endian one byte at a time, so the entry layout does not depend on the host's byte order.
void PutU32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out += char(v >> (8 * i));
}
void PutU64(std::string& out, uint64_t v) {
    for (int i = 0; i < 8; ++i)
        out += char(v >> (8 * i));
}
// Reads a little-endian 64-bit value at at and advances past it; when fewer than 8 bytes remain it
// fails and leaves at where it was.
bool GetU64(const std::string& in, size_t& at, uint64_t* v) {
    if (in.size() - at < 8) return false;
    *v = 0;
    for (int i = 0; i < 8; ++i)
        *v |= uint64_t(uint8_t(in[at + i])) << (8 * i);
    at += 8;
    return true;
}

// The file name is the 64 hex digits of the key's SHA-256, so keys of any length or content map to
// a plain name.
std::string EntryName(const std::string& key) {
    return glimmer::fx::Hex(glimmer::fx::Sha256(key.data(), key.size()));
}

} // namespace

// Every requested level must match some source level in size, at any index: a 64 by 64 request
// with 3 levels from a 128 by 128 source with 8 levels finds 64, 32 and 16, so it is a copy.
bool buildIsCopy(const dds::Image& src, const BuildRequest& req) {
    // A different format or any colour key means the texels themselves change, so the build is
    // never a copy.
    if (src.format != req.format || req.colorKey != 0) return false;
    if (req.type == dds::Type::Cube && src.type != dds::Type::Cube) return false;
    for (uint32_t l = 0; l < req.levels; ++l) {
        const uint32_t w = dds::mipDim(req.width, l), h = dds::mipDim(req.height, l);
        // Depth is only compared for volumes; for other types both sides count as 1.
        const uint32_t d = req.type == dds::Type::Volume ? dds::mipDim(req.depth, l) : 1;
        bool found = false;
        for (uint32_t k = 0; k < src.levels && !found; ++k)
            found = src.levelWidth(k) == w && src.levelHeight(k) == h &&
                    (req.type == dds::Type::Volume ? src.levelDepth(k) : 1u) == d;
        if (!found) return false;
    }
    return true;
}

// The parts are separated by NUL bytes and each of the nine request numbers is followed by a
// space, so changing the build, the format version, any request field or the source bytes gives a
// different key.
std::string builtTextureKey(const void* data, size_t size, const BuildRequest& req) {
    if (!glimmer::cache::Process().Enabled() || Identity().empty()) return {};
    std::string key = "texture";
    key += '\0';
    key += Identity();
    key += '\0';
    key += std::to_string(kFormatVersion);
    key += '\0';
    for (uint32_t v : {uint32_t(req.type), req.format, req.width, req.height, req.depth, req.levels,
                       req.filter, req.mipFilter, req.colorKey}) {
        key += std::to_string(v);
        key += ' ';
    }
    key += '\0';
    key += glimmer::fx::Hex(glimmer::fx::Sha256(data, size));
    return key;
}

// Checks in order the trailing SHA-256, the magic, the version, the stored key against the asked
// one, the image length, the DDS decode and the image's shape against the request; any failure is
// a miss.
bool loadBuiltTexture(const std::string& key, const BuildRequest& req, dds::Image* out) {
    if (key.empty()) return false;
    std::string bytes;
    // Anything shorter than magic, version and checksum (4 + 4 + 32 bytes) cannot be an entry.
    if (!glimmer::cache::Process().Read(EntryName(key), kMaxEntryBytes, &bytes) || bytes.size() < 4 + 4 + 32)
        return false;
    // The last 32 bytes are the SHA-256 of everything before them.
    const size_t body = bytes.size() - 32;
    if (std::memcmp(glimmer::fx::Sha256(bytes.data(), body).data(), bytes.data() + body, 32) != 0)
        return false;
    if (bytes.compare(0, 4, kMagic, 4) != 0) return false;
    std::string version;
    PutU32(version, kFormatVersion);
    if (bytes.compare(4, 4, version) != 0) return false;
    size_t at = 8;
    uint64_t keyBytes = 0, imageBytes = 0;
    // The stored key length must fit before the checksum and equal the asked key's length, and its
    // bytes must match, so a different key whose name hashes the same still misses.
    if (!GetU64(bytes, at, &keyBytes) || keyBytes > body - at || bytes.compare(at, keyBytes, key) != 0 ||
        keyBytes != key.size())
        return false;
    at += keyBytes;
    // The image must run exactly up to the checksum, with no bytes left over.
    if (!GetU64(bytes, at, &imageBytes) || imageBytes != body - at) return false;
    dds::Image img;
    if (!dds::decode(bytes.data() + at, imageBytes, &img)) return false;
    // The stored texture must be what the request asks for.
    if (img.type != req.type || img.format != req.format || img.width != req.width ||
        img.height != req.height || img.levels != req.levels ||
        (req.type == dds::Type::Volume && img.depth != req.depth))
        return false;
    *out = std::move(img);
    return true;
}

// Writes magic, version, key length, key, image length and DDS image, then appends the SHA-256 of
// all of it; a failed encode or write leaves no entry and reports nothing.
void storeBuiltTexture(const std::string& key, const dds::Image& built) {
    if (key.empty()) return;
    std::vector<uint8_t> image;
    if (!dds::encode(built, &image)) return;
    std::string entry(kMagic, 4);
    PutU32(entry, kFormatVersion);
    PutU64(entry, key.size());
    entry += key;
    PutU64(entry, image.size());
    entry.append(reinterpret_cast<const char*>(image.data()), image.size());
    std::vector<uint8_t> sum = glimmer::fx::Sha256(entry.data(), entry.size());
    entry.append(reinterpret_cast<const char*>(sum.data()), sum.size());
    glimmer::cache::Process().Write(EntryName(key), entry);
}

} // namespace d3dxtex
