// Fuzzes the TGA path of the image decoder (stb_image behind our checks).
#include "d3dx9_tex_image.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Leave inputs that the decoder would hand to another reader.
    if (size >= 2 && ((data[0] == 'B' && data[1] == 'M') || (data[0] == 0xff && data[1] == 0xd8))) return 0;
    if (size >= 4 && (std::memcmp(data, "DDS ", 4) == 0 || std::memcmp(data, "\x89PNG", 4) == 0)) return 0;
    dds::Image img;
    uint32_t format;
    d3dxtex::decodeFile(data, size, &img, &format, nullptr);
    return 0;
}
