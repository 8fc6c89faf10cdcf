// On-disk translation cache (see d3dx9_shader_cache.h).
#include "d3dx9_shader_cache.h"

#include <spirv_cross_c.h>

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace glimmer::fx {

// ---------------------------------------------------------------- SHA-256

std::vector<uint8_t> Sha256(const void* data, size_t size) {
    static const uint32_t k[64] = {
        0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
        0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
        0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
        0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
        0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
        0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
        0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
        0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};
    uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                     0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    auto rotr = [](uint32_t x, int n) { return (x >> n) | (x << (32 - n)); };
    // Compresses one 64-byte block, read big-endian, and adds the result into the running state
    // `h` in place. Blocks must therefore be fed strictly in order.
    auto block = [&](const uint8_t* p) {
        uint32_t w[64];
        for (int i = 0; i < 16; ++i)
            w[i] = uint32_t(p[4 * i]) << 24 | uint32_t(p[4 * i + 1]) << 16 | uint32_t(p[4 * i + 2]) << 8 |
                   p[4 * i + 3];
        for (int i = 16; i < 64; ++i) {
            uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
            uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
        for (int i = 0; i < 64; ++i) {
            uint32_t t1 = hh + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + k[i] + w[i];
            uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
            hh = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e, h[5] += f, h[6] += g, h[7] += hh;
    };
    const uint8_t* p = static_cast<const uint8_t*>(data);
    // Only whole 64-byte blocks are hashed straight from the input; the remainder goes through the
    // padded tail below.
    size_t full = size / 64 * 64;
    for (size_t i = 0; i < full; i += 64)
        block(p + i);
    // The tail holds the leftover bytes, the 0x80 marker and the 64-bit bit length. For a size of
    // 100, rest is 36 and 36+1+8=45 fits in one block. For a size of 60, 60+9=69 needs two blocks
    // (tailLen 128).
    uint8_t tail[128] = {};
    size_t rest = size - full;
    if (rest) std::memcpy(tail, p + full, rest);
    tail[rest] = 0x80;
    size_t tailLen = rest + 1 + 8 <= 64 ? 64 : 128;
    // The message length in bits is written big-endian into the last 8 bytes of the tail. Size 100
    // gives 800.
    uint64_t bits = static_cast<uint64_t>(size) * 8;
    for (int i = 0; i < 8; ++i)
        tail[tailLen - 1 - i] = static_cast<uint8_t>(bits >> (8 * i));
    for (size_t i = 0; i < tailLen; i += 64)
        block(tail + i);
    // The digest is the eight state words, each written most-significant byte first, for 32 bytes
    // in all.
    std::vector<uint8_t> out(32);
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 4; ++j)
            out[4 * i + j] = static_cast<uint8_t>(h[i] >> (24 - 8 * j));
    return out;
}

// ---------------------------------------------------------- serialisation

namespace {

// Appends integers little-endian, low byte first. Each string is a 64-bit length followed by its
// raw bytes, which is the layout Reader expects.
struct Writer {
    std::string out;
    void U32(uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out += static_cast<char>(v >> (8 * i));
    }
    void U64(uint64_t v) {
        for (int i = 0; i < 8; ++i)
            out += static_cast<char>(v >> (8 * i));
    }
    void Str(const std::string& s) {
        U64(s.size());
        out += s;
    }
};

// `ok` is sticky: after the first short read every later read returns 0 or empty. Callers may read
// a whole record and check `ok` once at the end.
struct Reader {
    const std::string& in;
    size_t at = 0;
    bool ok = true;
    uint64_t Raw(int bytes) {
        // `at` never passes `in.size()`, so this subtraction cannot wrap. A read past the end
        // fails instead of touching memory.
        if (in.size() - at < static_cast<size_t>(bytes)) {
            ok = false;
            return 0;
        }
        uint64_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v |= static_cast<uint64_t>(static_cast<uint8_t>(in[at + i])) << (8 * i);
        at += bytes;
        return v;
    }
    uint32_t U32() { return static_cast<uint32_t>(Raw(4)); }
    std::string Str() {
        uint64_t n = Raw(8);
        // A stored length longer than what remains marks the input bad instead of taking a short
        // substring.
        if (!ok || n > in.size() - at) {
            ok = false;
            return {};
        }
        std::string s = in.substr(at, n);
        at += n;
        return s;
    }
    // A count of following records, each at least `minBytes` long.
    uint32_t Count(size_t minBytes) {
        uint32_t n = U32();
        // Caps the count at what the remaining bytes could hold. A corrupt count of four billion
        // fails at once instead of driving a long loop.
        if (ok && n > (in.size() - at) / minBytes) ok = false;
        return ok ? n : 0;
    }
};

void PutVaryings(Writer& w, const std::vector<hlsl::Varying>& list) {
    w.U32(static_cast<uint32_t>(list.size()));
    for (const auto& v : list) {
        w.Str(v.semantic);
        w.U32(v.usage);
        w.U32(v.usageIndex);
        w.U32(v.components);
        w.U32(static_cast<uint32_t>(v.location));
        w.Str(v.name);
    }
}

void GetVaryings(Reader& r, std::vector<hlsl::Varying>& list) {
    // Each varying needs at least 32 bytes: two 8-byte string lengths plus four 4-byte fields.
    uint32_t n = r.Count(32);
    for (uint32_t i = 0; i < n && r.ok; ++i) {
        hlsl::Varying v;
        v.semantic = r.Str();
        v.usage = r.U32();
        v.usageIndex = r.U32();
        v.components = r.U32();
        v.location = static_cast<int>(r.U32());
        v.name = r.Str();
        list.push_back(v);
    }
}

} // namespace

// The field order here must match DeserializeShader exactly, because nothing in the bytes names a
// field. Stage is 0 for vertex and 1 for anything else.
std::string SerializeShader(const hlsl::CompiledShader& s) {
    Writer w;
    w.U32(s.stage == hlsl::Stage::Vertex ? 0 : 1);
    w.U32(static_cast<uint32_t>(s.profile.stage == hlsl::Stage::Vertex ? 0 : 1));
    w.U32(static_cast<uint32_t>(s.profile.major));
    w.U32(static_cast<uint32_t>(s.profile.minor));
    w.Str(s.glsl);
    w.Str(s.comparisonGlsl);
    w.U32(static_cast<uint32_t>(s.comparisonSamplers.size()));
    for (const auto& c : s.comparisonSamplers)
        w.Str(c);
    w.U32(static_cast<uint32_t>(s.uniforms.size()));
    for (const auto& u : s.uniforms) {
        w.Str(u.name);
        for (uint32_t v : {u.offset, u.size, u.arrayStride, u.matrixStride, u.elements, u.vecsize, u.columns})
            w.U32(v);
        w.U32(u.rowMajor ? 1 : 0);
        w.U32(u.isInt ? 1 : 0);
    }
    w.U32(s.globalsSize);
    w.U32(static_cast<uint32_t>(s.samplers.size()));
    for (const auto& smp : s.samplers) {
        w.Str(smp.name);
        w.U32(static_cast<uint32_t>(smp.binding));
        w.U32(static_cast<uint32_t>(smp.dim));
    }
    PutVaryings(w, s.inputs);
    PutVaryings(w, s.outputs);
    return w.out;
}

// Everything is parsed into a local shader and moved into `out` only on full success, so `out` is
// untouched when the bytes are bad.
bool DeserializeShader(const std::string& bytes, hlsl::CompiledShader& out) {
    Reader r{bytes};
    hlsl::CompiledShader s;
    uint32_t stage = r.U32(), profileStage = r.U32();
    // Only 0 and 1 are valid stage codes, matching what SerializeShader writes.
    if (stage > 1 || profileStage > 1) return false;
    s.stage = stage == 0 ? hlsl::Stage::Vertex : hlsl::Stage::Pixel;
    s.profile.stage = profileStage == 0 ? hlsl::Stage::Vertex : hlsl::Stage::Pixel;
    s.profile.major = static_cast<int>(r.U32());
    s.profile.minor = static_cast<int>(r.U32());
    s.glsl = r.Str();
    s.comparisonGlsl = r.Str();
    // Each comparison sampler is at least its 8-byte length prefix.
    uint32_t n = r.Count(8);
    for (uint32_t i = 0; i < n && r.ok; ++i)
        s.comparisonSamplers.push_back(r.Str());
    // Minimum uniform record: an 8-byte name length, seven 4-byte fields and two 4-byte flags, 44
    // bytes in all.
    n = r.Count(44);
    for (uint32_t i = 0; i < n && r.ok; ++i) {
        hlsl::UniformMember u;
        u.name = r.Str();
        for (uint32_t* v :
             {&u.offset, &u.size, &u.arrayStride, &u.matrixStride, &u.elements, &u.vecsize, &u.columns})
            *v = r.U32();
        u.rowMajor = r.U32() != 0;
        u.isInt = r.U32() != 0;
        s.uniforms.push_back(u);
    }
    s.globalsSize = r.U32();
    // Minimum sampler record: an 8-byte name length plus binding and dimension, 16 bytes.
    n = r.Count(16);
    for (uint32_t i = 0; i < n && r.ok; ++i) {
        hlsl::SamplerBinding smp;
        smp.name = r.Str();
        smp.binding = static_cast<int>(r.U32());
        smp.dim = static_cast<int>(r.U32());
        s.samplers.push_back(smp);
    }
    GetVaryings(r, s.inputs);
    GetVaryings(r, s.outputs);
    // Trailing bytes are rejected as well as short ones, so the payload must be consumed exactly.
    if (!r.ok || r.at != bytes.size()) return false;
    out = std::move(s);
    return true;
}

// ------------------------------------------------------------- the cache

namespace {

constexpr char kMagic[4] = {'G', 'F', 'S', 'C'};
// Raised whenever the file layout or the serialised fields change.
constexpr uint32_t kFormatVersion = 1;
// 64 << 20 is 67,108,864 bytes. Larger entries are refused by Directory::Read before anything is
// read.
constexpr size_t kMaxEntryBytes = 64u << 20;

} // namespace

// Two lowercase digits per byte, high nibble first: 0x3a becomes "3a".
std::string Hex(const std::vector<uint8_t>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (uint8_t b : bytes) {
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

// The build id of the module that holds `address`: a rebuilt module gets a
// new one, so entries made by one build never mix with another's.
std::string BuildIdOf(uintptr_t address) {
    struct Search {
        uintptr_t address;
        std::string id;
    } search{address, {}};
    // The callback returns 0 to go on to the next loaded object and nonzero to stop the walk.
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) -> int {
            auto* s = static_cast<Search*>(data);
            bool inside = false;
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                const auto& ph = info->dlpi_phdr[i];
                uintptr_t start = info->dlpi_addr + ph.p_vaddr;
                if (ph.p_type == PT_LOAD && s->address >= start && s->address < start + ph.p_memsz)
                    inside = true;
            }
            // An object whose loaded segments do not contain the address is skipped.
            if (!inside) return 0;
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                const auto& ph = info->dlpi_phdr[i];
                if (ph.p_type != PT_NOTE) continue;
                const char* p = reinterpret_cast<const char*>(info->dlpi_addr + ph.p_vaddr);
                const char* end = p + ph.p_memsz;
                while (p + sizeof(ElfW(Nhdr)) <= end) {
                    const auto* note = reinterpret_cast<const ElfW(Nhdr)*>(p);
                    const char* name = p + sizeof(ElfW(Nhdr));
                    // Note names and descriptors are padded to 4-byte boundaries. A name size of 4
                    // needs no padding, and 5 would round up to 8.
                    const char* desc = name + ((note->n_namesz + 3) & ~3u);
                    if (desc + note->n_descsz > end) break;
                    // A name size of 4 covers "GNU" plus its terminating NUL.
                    if (note->n_type == NT_GNU_BUILD_ID && note->n_namesz == 4 &&
                        std::memcmp(name, "GNU", 4) == 0) {
                        s->id = Hex(std::vector<uint8_t>(desc, desc + note->n_descsz));
                        return 1;
                    }
                    p = desc + ((note->n_descsz + 3) & ~3u);
                }
            }
            // The owning object was found but has no build-id note. Stopping here leaves the id
            // empty, which keeps the cache off.
            return 1;
        },
        &search);
    return search.id;
}

DiskShaderCache::DiskShaderCache(std::string directory, std::string identity)
    : dir_(cache::Directory::Open(directory, nullptr)), identity_(std::move(identity)) {}

DiskShaderCache::DiskShaderCache(cache::Directory directory, std::string identity)
    : dir_(std::move(directory)), identity_(std::move(identity)) {}

// Without the translator's identity the cache stays off: a cache that
// outlives a changed translator would lie.
DiskShaderCache& DiskShaderCache::Process() {
    // Built once on first call and then shared; later changes to the environment have no effect.
    static DiskShaderCache cache = [] {
        std::string identity = ModuleIdentity();
        return identity.empty() ? DiskShaderCache(cache::Directory(), {})
                                : DiskShaderCache(cache::Process(), identity);
    }();
    return cache;
}

DiskShaderCache DiskShaderCache::FromEnvironment() {
    std::string identity = ModuleIdentity();
    return identity.empty() ? DiskShaderCache(cache::Directory(), {})
                            : DiskShaderCache(cache::FromEnvironment(nullptr), identity);
}

std::string DiskShaderCache::ModuleIdentity() {
    // Takes the build id of whatever object holds the translator's compile function. The
    // SPIRV-Cross version is appended, so a change to either one changes every entry name.
    std::string buildId = BuildIdOf(reinterpret_cast<uintptr_t>(&hlsl::CompileShader));
    if (buildId.empty()) return {};
    unsigned major = 0, minor = 0, patch = 0;
    spvc_get_version(&major, &minor, &patch);
    return buildId + " spvc " + std::to_string(major) + "." + std::to_string(minor) + "." +
           std::to_string(patch);
}

std::string DiskShaderCache::FullKey(const std::string& key) const {
    std::string full = identity_;
    // NUL separators keep identity, format version and key apart, so shifting text between fields
    // cannot produce the same full key.
    full += '\0';
    full += std::to_string(kFormatVersion);
    full += '\0';
    full += key;
    return full;
}

std::string DiskShaderCache::EntryName(const std::string& key) const {
    std::string full = FullKey(key);
    // The entry name is 64 hex characters. It holds no slash or dot name, so it passes the
    // directory's plain-name check.
    return Hex(Sha256(full.data(), full.size()));
}

std::string DiskShaderCache::PathFor(const std::string& key) const {
    return dir_.Path() + "/" + EntryName(key);
}

std::optional<hlsl::CompiledShader> DiskShaderCache::Load(const std::string& key) const {
    if (!Enabled()) return std::nullopt;
    std::string bytes;
    // 40 bytes is the least a valid entry can hold: 4 magic, 4 version and the 32-byte checksum.
    if (!dir_.Read(EntryName(key), kMaxEntryBytes, &bytes) || bytes.size() < 8 + 32) return std::nullopt;
    // The last 32 bytes are the SHA-256 of everything before them.
    size_t body = bytes.size() - 32;
    std::vector<uint8_t> sum = Sha256(bytes.data(), body);
    // A checksum mismatch catches truncated or torn files and is treated as a plain miss.
    if (std::memcmp(sum.data(), bytes.data() + body, 32) != 0) return std::nullopt;
    std::string content = bytes.substr(0, body);
    Reader r{content};
    if (content.compare(0, 4, kMagic, 4) != 0) return std::nullopt;
    r.at = 4;
    if (r.U32() != kFormatVersion) return std::nullopt;
    // The stored full key must match the requested one, so a different identity, version or key is
    // a miss even under the same file name.
    if (r.Str() != FullKey(key) || !r.ok) return std::nullopt;
    std::string payload = r.Str();
    // After the payload nothing may remain before the checksum.
    if (!r.ok || r.at != content.size()) return std::nullopt;
    hlsl::CompiledShader shader;
    if (!DeserializeShader(payload, shader)) return std::nullopt;
    return shader;
}

// Layout: magic, version, the full key as a string, the serialised shader as a string, then the
// SHA-256 of all of that.
void DiskShaderCache::Store(const std::string& key, const hlsl::CompiledShader& shader) const {
    if (!Enabled()) return;
    Writer w;
    w.out.append(kMagic, 4);
    w.U32(kFormatVersion);
    w.Str(FullKey(key));
    w.Str(SerializeShader(shader));
    std::vector<uint8_t> sum = Sha256(w.out.data(), w.out.size());
    w.out.append(reinterpret_cast<const char*>(sum.data()), sum.size());

    // The write result is ignored. A failed store just means the next Load misses.
    dir_.Write(EntryName(key), w.out);
}

} // namespace glimmer::fx
