// Fuzzes the DDS reader, the texture assembly from what it read, and the writer
// (what was read must be written back and read again unchanged).
#include "d3dx9_tex_image.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    dds::Image img;
    if (!dds::decode(data, size, &img)) return 0;
    std::vector<uint8_t> file;
    if (!dds::encode(img, &file)) std::abort();
    dds::Image again;
    if (!dds::decode(file.data(), file.size(), &again) || again.data != img.data ||
        again.levels != img.levels)
        std::abort();
    if (img.expectedSize() > (1u << 20)) return 0; // keep runs fast
    d3dxtex::BuildRequest req;
    req.type = img.type;
    req.format = dds::kA8R8G8B8;
    req.width = img.width;
    req.height = img.height;
    req.depth = img.depth;
    req.levels = dds::fullChainLevels(img.width, img.height, img.type == dds::Type::Volume ? img.depth : 1);
    dds::Image out;
    d3dxtex::buildTexture(img, req, &out, nullptr);
    return 0;
}
