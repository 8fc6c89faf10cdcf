// glimmer_appicon: the desktop icon, made from the program's logo resource.
//
//   glimmer_appicon <logo.tga> <icon.png> [<size>]
//
// The logo (any size, with alpha) is scaled to fit a square of <size> pixels
// (default 256) keeping its aspect ratio, centred, with transparent borders.
// Scaling averages the exact area each output pixel covers, in premultiplied
// alpha so that transparent pixels add no colour at the edges. Integer and
// double arithmetic only, and stb's own PNG encoder: the same logo always gives
// the same bytes.

#include <stb_image.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct Image {
    int width = 0, height = 0;
    std::vector<double> rgba; // premultiplied, 0..1
};

// How much of source cell [i, i+1) lies in [lo, hi).
double Overlap(int i, double lo, double hi) {
    return std::max(0.0, std::min<double>(i + 1, hi) - std::max<double>(i, lo));
}

// Area-average resampling of a premultiplied image to width x height.
Image Resample(const Image& src, int width, int height) {
    Image out{width, height, std::vector<double>(size_t(width) * height * 4, 0.0)};
    const double sx = double(src.width) / width, sy = double(src.height) / height;
    for (int y = 0; y < height; ++y) {
        const double y0 = y * sy, y1 = (y + 1) * sy;
        for (int x = 0; x < width; ++x) {
            const double x0 = x * sx, x1 = (x + 1) * sx;
            double sum[4] = {0, 0, 0, 0};
            for (int j = int(y0); j < src.height && j < y1; ++j) {
                const double wy = Overlap(j, y0, y1);
                for (int i = int(x0); i < src.width && i < x1; ++i) {
                    const double w = wy * Overlap(i, x0, x1);
                    const double* p = &src.rgba[(size_t(j) * src.width + i) * 4];
                    for (int c = 0; c < 4; ++c)
                        sum[c] += w * p[c];
                }
            }
            double* q = &out.rgba[(size_t(y) * width + x) * 4];
            for (int c = 0; c < 4; ++c)
                q[c] = sum[c] / (sx * sy);
        }
    }
    return out;
}

unsigned char ToByte(double v) {
    return static_cast<unsigned char>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: glimmer_appicon <logo.tga> <icon.png> [<size>]\n");
        return 2;
    }
    const int size = argc == 4 ? std::atoi(argv[3]) : 256;
    if (size < 16 || size > 1024) {
        std::fprintf(stderr, "glimmer_appicon: size %s is not between 16 and 1024\n", argv[3]);
        return 2;
    }
    int w = 0, h = 0, channels = 0;
    stbi_uc* pixels = stbi_load(argv[1], &w, &h, &channels, 4);
    if (!pixels) {
        std::fprintf(stderr, "glimmer_appicon: cannot read %s: %s\n", argv[1], stbi_failure_reason());
        return 1;
    }
    Image logo{w, h, std::vector<double>(size_t(w) * h * 4)};
    for (size_t i = 0; i < size_t(w) * h; ++i) {
        const double a = pixels[i * 4 + 3] / 255.0;
        for (int c = 0; c < 3; ++c)
            logo.rgba[i * 4 + c] = pixels[i * 4 + c] / 255.0 * a;
        logo.rgba[i * 4 + 3] = a;
    }
    stbi_image_free(pixels);

    // Fit the longer side; the shorter one keeps the aspect ratio.
    const int fitW = w >= h ? size : std::max(1, int(std::lround(double(size) * w / h)));
    const int fitH = w >= h ? std::max(1, int(std::lround(double(size) * h / w))) : size;
    const Image scaled = Resample(logo, fitW, fitH);

    std::vector<unsigned char> icon(size_t(size) * size * 4, 0);
    const int left = (size - fitW) / 2, top = (size - fitH) / 2;
    for (int y = 0; y < fitH; ++y) {
        for (int x = 0; x < fitW; ++x) {
            const double* p = &scaled.rgba[(size_t(y) * fitW + x) * 4];
            unsigned char* q = &icon[(size_t(y + top) * size + x + left) * 4];
            const double a = p[3];
            for (int c = 0; c < 3; ++c)
                q[c] = a > 0 ? ToByte(p[c] / a) : 0;
            q[3] = ToByte(a);
        }
    }
    stbi_write_png_compression_level = 9;
    if (!stbi_write_png(argv[2], size, size, 4, icon.data(), size * 4)) {
        std::fprintf(stderr, "glimmer_appicon: cannot write %s\n", argv[2]);
        std::remove(argv[2]);
        return 1;
    }
    return 0;
}
