// glimmer_refpics: converts between the pictures a picture-quality run writes
// ("pic_N.bmp") and the reference pictures kept in the repository as PNG.
//
//   glimmer_refpics to-png <picture.bmp> <reference.png>
//   glimmer_refpics to-bmp <reference.png> <ref_N.bmp>
//
// Both directions keep all four bytes of every pixel: the program compares
// blue, green, red and alpha, so the BMP written here is 32 bits per pixel,
// uncompressed, rows bottom-up, with the alpha the PNG holds.

#include <stb_image.h>
#include <stb_image_write.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using Pixels = std::unique_ptr<stbi_uc, void (*)(void*)>;

void Put16(std::vector<uint8_t>& f, uint32_t v) {
    f.push_back(uint8_t(v));
    f.push_back(uint8_t(v >> 8));
}

void Put32(std::vector<uint8_t>& f, uint32_t v) {
    Put16(f, v & 0xffff);
    Put16(f, v >> 16);
}

bool WriteBmp32(const char* path, const stbi_uc* rgba, int w, int h) {
    const uint32_t dataBytes = uint32_t(w) * uint32_t(h) * 4;
    std::vector<uint8_t> f;
    f.reserve(54 + dataBytes);
    f.push_back('B');
    f.push_back('M');
    Put32(f, 54 + dataBytes);
    Put32(f, 0);
    Put32(f, 54);
    Put32(f, 40);
    Put32(f, uint32_t(w));
    Put32(f, uint32_t(h));
    Put16(f, 1);
    Put16(f, 32);
    Put32(f, 0);
    Put32(f, dataBytes);
    Put32(f, 2835);
    Put32(f, 2835);
    Put32(f, 0);
    Put32(f, 0);
    for (int row = h - 1; row >= 0; --row) {
        const stbi_uc* p = rgba + size_t(row) * size_t(w) * 4;
        for (int x = 0; x < w; ++x, p += 4) {
            f.push_back(p[2]);
            f.push_back(p[1]);
            f.push_back(p[0]);
            f.push_back(p[3]);
        }
    }
    FILE* out = std::fopen(path, "wb");
    if (!out) return false;
    bool ok = std::fwrite(f.data(), 1, f.size(), out) == f.size();
    return std::fclose(out) == 0 && ok;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4 || (std::strcmp(argv[1], "to-png") != 0 && std::strcmp(argv[1], "to-bmp") != 0)) {
        std::fprintf(stderr, "usage: glimmer_refpics to-png <picture.bmp> <reference.png>\n"
                             "       glimmer_refpics to-bmp <reference.png> <ref_N.bmp>\n");
        return 2;
    }
    int w = 0, h = 0, comp = 0;
    Pixels pixels(stbi_load(argv[2], &w, &h, &comp, 4), stbi_image_free);
    if (!pixels) {
        std::fprintf(stderr, "glimmer_refpics: cannot read %s: %s\n", argv[2], stbi_failure_reason());
        return 1;
    }
    bool ok = std::strcmp(argv[1], "to-png") == 0 ? stbi_write_png(argv[3], w, h, 4, pixels.get(), w * 4) != 0
                                                  : WriteBmp32(argv[3], pixels.get(), w, h);
    if (!ok) {
        std::fprintf(stderr, "glimmer_refpics: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
