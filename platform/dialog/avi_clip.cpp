// RIFF AVI reading: the main header, the first video stream's header and
// format, and the frame chunks of the movie list in file order.
#include "avi_clip.h"

#include <glimmer_files.h>
#include <algorithm>
#include <cstdio>
#include <cstring>

namespace dialog {
namespace {

// Frames wider or taller than kMaxSide are rejected. Video chunks beyond kMaxFrames are dropped
// without an error.
constexpr int kMaxSide = 4096;
constexpr size_t kMaxFrames = 100000;

uint32_t U32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t U16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
// Compares four bytes, so the caller must have at least four readable bytes at p.
bool Tag(const uint8_t* p, const char* tag) {
    return memcmp(p, tag, 4) == 0;
}

// One State is shared by every recursive Walk call. streamIndex counts strl lists, starting at 0
// for the first. chunks points into the caller's buffer, so ParseAvi copies the pixels out before
// that buffer can go away.
struct State {
    bool haveFormat = false;
    bool inVideoStream = false;
    bool videoSeen = false;
    int streamIndex = -1;
    int videoStream = -1;
    uint32_t usPerFrame = 0;
    uint32_t rate = 0, scale = 0;
    int width = 0, height = 0, bits = 0;
    bool bottomUp = true;
    std::vector<std::pair<const uint8_t*, uint32_t>> chunks;
    std::string error;
};

// Ids look like "01dc": two decimal digits naming the stream, then "db" or "dc". So "01dc" matches
// stream 1, and streams above 99 never match.
bool IsVideoChunk(const uint8_t* id, int stream) {
    if (!(id[2] == 'd' && (id[3] == 'b' || id[3] == 'c'))) return false;
    if (id[0] < '0' || id[0] > '9' || id[1] < '0' || id[1] > '9') return false;
    return (id[0] - '0') * 10 + (id[1] - '0') == stream;
}

// Walks the chunks of [p, end); lists are entered.
bool Walk(const uint8_t* p, const uint8_t* end, State& s, bool inMovi) {
    // Each chunk needs 8 bytes of id and size before its body.
    while (end - p >= 8) {
        const uint8_t* id = p;
        uint32_t size = U32(p + 4);
        const uint8_t* body = p + 8;
        // Compared as a size_t against the bytes left, so an oversized size never forms a pointer
        // past end.
        if (size > static_cast<size_t>(end - body)) {
            // A truncated last chunk ends the walk; what was read so far stays.
            return true;
        }
        if (Tag(id, "LIST") || Tag(id, "RIFF")) {
            if (size < 4) return true;
            // The movi state passes into nested lists, so frame chunks grouped in sub-lists inside
            // movi are still collected.
            bool movi = inMovi || Tag(body, "movi");
            // A new stream list resets inVideoStream, so a later non-video strf is not taken as
            // the video format.
            if (Tag(body, "strl")) {
                ++s.streamIndex;
                s.inVideoStream = false;
            }
            if (!Walk(body + 4, body + size, s, movi)) return false;
        } else if (Tag(id, "avih") && size >= 40) {
            s.usPerFrame = U32(body);
        } else if (Tag(id, "strh") && size >= 36) {
            s.inVideoStream = Tag(body, "vids") && !s.videoSeen;
            if (s.inVideoStream) {
                s.videoSeen = true;
                s.videoStream = s.streamIndex;
                s.scale = U32(body + 20);
                s.rate = U32(body + 24);
            }
        } else if (Tag(id, "strf") && s.inVideoStream && size >= 40) {
            int32_t w = static_cast<int32_t>(U32(body + 4));
            int32_t h = static_cast<int32_t>(U32(body + 8));
            uint16_t bits = U16(body + 14);
            uint32_t compression = U32(body + 16);
            if (compression != 0) {
                s.error = "compressed clips are not supported";
                return false;
            }
            if (bits != 24 && bits != 32) {
                s.error = "only 24- and 32-bit frames are supported";
                return false;
            }
            if (w <= 0 || w > kMaxSide || h == 0 || h > kMaxSide || h < -kMaxSide) {
                s.error = "frame size out of range";
                return false;
            }
            s.width = w;
            s.bottomUp = h > 0;
            s.height = h > 0 ? h : -h;
            s.bits = bits;
            s.haveFormat = true;
        } else if (inMovi && s.videoStream >= 0 && IsVideoChunk(id, s.videoStream)) {
            if (s.chunks.size() < kMaxFrames) s.chunks.emplace_back(body, size);
        }
        // Chunk bodies are padded to an even length, so an odd size skips one extra byte.
        p = body + size + (size & 1);
    }
    return true;
}

} // namespace

bool ParseAvi(const uint8_t* data, size_t size, AviClip* out, std::string* error) {
    auto fail = [&](const std::string& what) {
        if (error) *error = what;
        return false;
    };
    if (!data || size < 12 || !Tag(data, "RIFF") || !Tag(data + 8, "AVI ")) return fail("not an AVI file");
    State s;
    uint32_t riffSize = U32(data + 4);
    // The walk stops at the RIFF size plus its 8-byte header, or at the buffer end if that comes
    // first.
    const uint8_t* end = data + std::min<size_t>(size, static_cast<size_t>(riffSize) + 8);
    if (!Walk(data + 12, end, s, false)) return fail(s.error);
    if (!s.haveFormat) return fail("no video stream");
    // Bitmap rows are padded to 4 bytes. For example, width 3 at 24 bits gives 9 bytes rounded up
    // to 12, while 32-bit rows need no padding.
    const size_t stride = (static_cast<size_t>(s.width) * (s.bits / 8) + 3) & ~static_cast<size_t>(3);
    const size_t frameBytes = stride * static_cast<size_t>(s.height);
    AviClip clip;
    clip.width = s.width;
    clip.height = s.height;
    // Rate and scale take precedence over the main header's microseconds per frame, with 15 as the
    // fallback. For example, rate 30000 and scale 1001 gives about 29.97.
    if (s.rate && s.scale)
        clip.framesPerSecond = static_cast<double>(s.rate) / s.scale;
    else if (s.usPerFrame)
        clip.framesPerSecond = 1e6 / s.usPerFrame;
    else
        clip.framesPerSecond = 15.0;
    // Values outside 0.1 to 1000, such as 1e6 / 1 microsecond, also fall back to 15.
    if (clip.framesPerSecond < 0.1 || clip.framesPerSecond > 1000) clip.framesPerSecond = 15.0;
    for (auto& [body, bytes] : s.chunks) {
        if (bytes < frameBytes) continue; // an empty (dropped) or short frame is skipped
        std::vector<uint8_t> rgba(static_cast<size_t>(s.width) * s.height * 4);
        const int step = s.bits / 8;
        for (int y = 0; y < s.height; ++y) {
            // Bottom-up clips store the last row first, so output row y reads source row
            // height-1-y.
            const uint8_t* row = body + stride * (s.bottomUp ? s.height - 1 - y : y);
            uint8_t* dst = &rgba[static_cast<size_t>(y) * s.width * 4];
            for (int x = 0; x < s.width; ++x) {
                // Source texels are blue, green, red order. Any fourth byte of 32-bit frames is
                // dropped and alpha is set to 255.
                dst[4 * x + 0] = row[step * x + 2];
                dst[4 * x + 1] = row[step * x + 1];
                dst[4 * x + 2] = row[step * x + 0];
                dst[4 * x + 3] = 255;
            }
        }
        clip.frames.push_back(std::move(rgba));
    }
    // Fails when every recorded chunk was shorter than one frame.
    if (clip.frames.empty()) return fail("the clip has no complete frame");
    *out = std::move(clip);
    return true;
}

bool LoadAviFile(const char* path, AviClip* out, std::string* error) {
    // Reads the whole file into memory in 64 KiB pieces, then parses it with ParseAvi.
    FILE* f = path ? GlimmerFopenRead(path, "rb") : nullptr;
    if (!f) {
        if (error) *error = "cannot open the clip file";
        return false;
    }
    std::vector<uint8_t> bytes;
    uint8_t buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + n);
    // The error state is taken before fclose, because the stream cannot be queried after closing.
    bool readError = ferror(f) != 0;
    fclose(f);
    if (readError) {
        if (error) *error = "cannot read the clip file";
        return false;
    }
    return ParseAvi(bytes.data(), bytes.size(), out, error);
}

} // namespace dialog
