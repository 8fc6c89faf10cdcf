// Shared building blocks of the asset generator: a small deterministic random
// generator, periodic gradient noise, float images and the texture container
// that the DDS writer consumes. Everything here is pure CPU and deterministic:
// the same build produces the same bytes on every run.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace assetgen {

constexpr float kPi = 3.14159265358979323846f;

// PCG32 (O'Neill): small, fast, and identical output on every platform.
class Rng {
  public:
    explicit Rng(uint64_t seed, uint64_t stream = 1) : inc_((stream << 1u) | 1u) {
        next();
        state_ += seed;
        next();
    }
    uint32_t next() {
        uint64_t old = state_;
        state_ = old * 6364136223846793005ULL + inc_;
        uint32_t xorshifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
        uint32_t rot = static_cast<uint32_t>(old >> 59u);
        return (xorshifted >> rot) | (xorshifted << ((32 - rot) & 31));
    }
    // Uniform in [0, 1).
    float uniform() { return static_cast<float>(next() >> 8) * (1.0f / 16777216.0f); }
    float range(float lo, float hi) { return lo + (hi - lo) * uniform(); }

  private:
    uint64_t state_ = 0;
    uint64_t inc_;
};

// Integer hash used by the noise functions (no state, so lookups are order-free).
uint32_t Hash(uint32_t x);
uint32_t Hash3(int x, int y, int z, uint32_t seed);

// Gradient noise that tiles with the given integer periods; the result lies
// roughly in [-1, 1]. Coordinates are in lattice units.
float Noise2(float x, float y, int periodX, int periodY, uint32_t seed);
float Noise3(float x, float y, float z, int period, uint32_t seed);
// Fractal sums of the above: octave i has frequency 2^i and amplitude gain^i,
// normalised so the result stays roughly in [-1, 1]. Tiles with the base period.
float Fbm2(float x, float y, int period, int octaves, float gain, uint32_t seed);
float Fbm3(float x, float y, float z, int period, int octaves, float gain, uint32_t seed);

// Cellular (Worley) distances on a periodic jittered grid of cells x cells:
// f1 / f2 are the nearest and second-nearest feature distances (in cell units),
// id is a hash of the nearest cell. u and v are in [0, 1).
struct CellSample {
    float f1, f2;
    uint32_t id;
    float cx, cy; // nearest feature point, in [0, cells) cell units (unwrapped)
};
CellSample Cells(float u, float v, int cells, uint32_t seed);

inline float Clamp01(float v) {
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}
inline float Lerp(float a, float b, float t) {
    return a + (b - a) * t;
}
inline float Smoothstep(float e0, float e1, float x) {
    float t = Clamp01((x - e0) / (e1 - e0));
    return t * t * (3.0f - 2.0f * t);
}
// Float in [0, 1] to a byte, rounded and clamped.
inline uint8_t ToByte(float v) {
    return static_cast<uint8_t>(std::lround(Clamp01(v) * 255.0f));
}

struct Rgba {
    float r = 0, g = 0, b = 0, a = 1;
};

// A 2D image of RGBA floats, row 0 at the top.
struct ImageF {
    int width = 0, height = 0;
    std::vector<Rgba> px;
    ImageF() = default;
    ImageF(int w, int h) : width(w), height(h), px(static_cast<size_t>(w) * h) {}
    Rgba& at(int x, int y) { return px[static_cast<size_t>(y) * width + x]; }
    const Rgba& at(int x, int y) const { return px[static_cast<size_t>(y) * width + x]; }
};

// Half of the size (at least 1) in each direction, each output texel the mean
// of its 2x2 (or 2x1 / 1x2) block.
ImageF Downsample(const ImageF& src);

// IEEE 754 binary16 from a float, round to nearest even; values beyond the half
// range become infinity, NaN stays NaN.
uint16_t FloatToHalf(float f);
float HalfToFloat(uint16_t h);

// D3DFORMAT codes of the formats the generator writes.
enum class TexFormat : uint32_t {
    A8R8G8B8 = 21,
    L16 = 81,
    A16B16G16R16F = 113,
    DXT1 = 0x31545844, // 'DXT1'
    DXT3 = 0x33545844, // 'DXT3'
};

// A texture ready to be written as a DDS file. Images are ordered as the file
// stores them: for a cube, face by face (+X, -X, +Y, -Y, +Z, -Z), each face's
// mip levels from largest to smallest; for a volume, level by level, each
// level holding its slices back to back. Rows are tightly packed (DXT: rows of
// 4x4 blocks).
struct TextureData {
    enum class Kind { Tex2D, Cube, Volume };
    Kind kind = Kind::Tex2D;
    TexFormat format = TexFormat::A8R8G8B8;
    int width = 0, height = 0, depth = 1;
    int levels = 1;
    std::vector<std::vector<uint8_t>> images;
};

// Bytes of one 2D level of the given size (one slice for volumes).
size_t LevelBytes(TexFormat format, int width, int height);
// Number of levels of a full mip chain down to 1x1(x1).
int FullChainLevels(int width, int height, int depth = 1);

// A8R8G8B8 bytes (blue, green, red, alpha in memory) of an image.
std::vector<uint8_t> ToBgra8(const ImageF& img);
// DXT1 or DXT3 blocks of an image (libsquish, range fit: fast and stable).
std::vector<uint8_t> ToDxt(const ImageF& img, TexFormat format);

// A 2D texture with a full box-filtered mip chain in the given format.
TextureData MakeTexture2D(const ImageF& top, TexFormat format, bool mips = true);
// A 2D texture whose levels are given one by one (for hand-made mip levels).
TextureData MakeTexture2DLevels(const std::vector<ImageF>& levels, TexFormat format);

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);

// Little-endian byte writer for the file formats.
struct ByteWriter {
    std::vector<uint8_t> bytes;
    void u8(uint8_t v) { bytes.push_back(v); }
    void u16(uint16_t v) {
        u8(static_cast<uint8_t>(v));
        u8(static_cast<uint8_t>(v >> 8));
    }
    void u32(uint32_t v) {
        u16(static_cast<uint16_t>(v));
        u16(static_cast<uint16_t>(v >> 16));
    }
    void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
    void tag(const char* fourcc) {
        for (int i = 0; i < 4; ++i)
            u8(static_cast<uint8_t>(fourcc[i]));
    }
    void append(const std::vector<uint8_t>& v) { bytes.insert(bytes.end(), v.begin(), v.end()); }
    void patch32(size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
    size_t size() const { return bytes.size(); }
};

} // namespace assetgen
