// Fuzzes the BMP path of the image decoder: every input is read as a file that
// starts with the BMP signature.
#include "d3dx9_tex_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> file = {'B', 'M'};
    file.insert(file.end(), data, data + size);
    dds::Image img;
    uint32_t format;
    if (d3dxtex::decodeFile(file.data(), file.size(), &img, &format, nullptr) &&
        img.data.size() != img.expectedSize())
        __builtin_trap();
    return 0;
}
