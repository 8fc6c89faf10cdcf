// Uncompressed AVI clips as the animation control plays them: one video
// stream of 24- or 32-bit BI_RGB DIB frames. Internal to platform/.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dialog {

struct AviClip {
    int width = 0;
    int height = 0;
    double framesPerSecond = 0;
    // One RGBA image per frame (top row first), 8 bits per channel.
    std::vector<std::vector<uint8_t>> frames;
};

// Reads a clip from memory. False (with *error set) for anything but an
// uncompressed 24/32-bit video clip with at least one complete frame.
bool ParseAvi(const uint8_t* data, size_t size, AviClip* out, std::string* error);
bool LoadAviFile(const char* path, AviClip* out, std::string* error);

} // namespace dialog
