// glimmer_contactsheet: decodes the generated archive entries and resources
// and lays them out on one PNG, each with its name. DDS files go through the
// texture loader's codec, TGA/BMP through stb_image, meshes through assimp
// with the loader's import flags, so the sheet shows what the files hold.
//
//   glimmer_contactsheet <entries-dir> <resources-dir> <out.png> [tile-size]

#include "avi.h"
#include "gen_common.h"
#include "meshes.h"

#include "dds_codec.h"

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <squish.h>
#include <stb_easy_font.h>
#include <stb_image.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace assetgen;

namespace {

// This is the tile edge in pixels. main overrides it from the optional fourth argument and
// recomputes kColumns.
int kTile = 160;
// Pixel rows reserved above each tile for its label.
constexpr int kLabel = 14;
int kColumns = 8;

struct Tile {
    std::string label;
    ImageF image; // alpha shown over a checkerboard
};

std::vector<uint8_t> ReadAll(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// Expects tightly packed 8-bit RGBA, four bytes per texel.
ImageF FromRgba8(const uint8_t* px, int w, int h) {
    ImageF img(w, h);
    for (int i = 0; i < w * h; ++i)
        img.px[i] = {px[i * 4] / 255.0f, px[i * 4 + 1] / 255.0f, px[i * 4 + 2] / 255.0f,
                     px[i * 4 + 3] / 255.0f};
    return img;
}

// Any texel below 0.999 counts, so a byte alpha of 255, which converts to exactly 1, reads as
// opaque.
bool HasAlpha(const ImageF& img) {
    return std::any_of(img.px.begin(), img.px.end(), [](const Rgba& p) { return p.a < 0.999f; });
}

ImageF AlphaAsGrey(const ImageF& img) {
    ImageF out(img.width, img.height);
    for (size_t i = 0; i < img.px.size(); ++i)
        out.px[i] = {img.px[i].a, img.px[i].a, img.px[i].a, 1.0f};
    return out;
}

ImageF Opaque(const ImageF& img) {
    ImageF out = img;
    for (Rgba& p : out.px)
        p.a = 1.0f;
    return out;
}

// Pictures with transparency become two tiles, colour made opaque and alpha as grey, so colour
// under zero alpha is visible too.
void AddPicture(std::vector<Tile>& tiles, const std::string& label, const ImageF& img) {
    if (HasAlpha(img)) {
        tiles.push_back({label + " rgb", Opaque(img)});
        tiles.push_back({label + " alpha", AlphaAsGrey(img)});
    } else {
        tiles.push_back({label, img});
    }
}

// One 2D image (face / slice, level 0) of a decoded DDS as floats; HDR values
// are compressed with x / (1 + x) for display.
ImageF DdsSlice(const dds::Image& d, uint32_t face, uint32_t slice) {
    const int w = static_cast<int>(d.width), h = static_cast<int>(d.height);
    // This reads level 0 of the face. Volume slices follow one another, each sliceSize bytes long.
    const uint8_t* base = d.level(face, 0) + dds::sliceSize(d.format, d.width, d.height) * slice;
    ImageF img(w, h);
    // A8R8G8B8 texels are stored blue, green, red, alpha, so byte 2 is red.
    if (d.format == dds::kA8R8G8B8) {
        for (int i = 0; i < w * h; ++i)
            img.px[i] = {base[i * 4 + 2] / 255.0f, base[i * 4 + 1] / 255.0f, base[i * 4] / 255.0f,
                         base[i * 4 + 3] / 255.0f};
    } else if (d.format == dds::kL16) {
        for (int i = 0; i < w * h; ++i) {
            float v = static_cast<float>(base[i * 2] | base[i * 2 + 1] << 8) / 65535.0f;
            img.px[i] = {v, v, v, 1.0f};
        }
    } else if (d.format == dds::kA16B16G16R16F) {
        for (int i = 0; i < w * h; ++i) {
            float c[4];
            for (int k = 0; k < 4; ++k)
                c[k] = HalfToFloat(static_cast<uint16_t>(base[i * 8 + k * 2] | base[i * 8 + k * 2 + 1] << 8));
            // x / (1 + x) * 1.6 keeps 0 at 0, maps 1 to 0.8 and 3 to 1.2. Alpha is set opaque.
            img.px[i] = {c[0] / (1 + c[0]) * 1.6f, c[1] / (1 + c[1]) * 1.6f, c[2] / (1 + c[2]) * 1.6f, 1.0f};
        }
    } else if (d.format == dds::kDXT1 || d.format == dds::kDXT3) {
        std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
        // DXT blocks are decompressed to packed RGBA8 and converted like a TGA.
        squish::DecompressImage(rgba.data(), w, h, base,
                                d.format == dds::kDXT1 ? squish::kDxt1 : squish::kDxt3);
        img = FromRgba8(rgba.data(), w, h);
    }
    return img;
}

// The extension, compared exactly as written, picks the decoder. Other extensions add no tile, and
// decoding failures print a message and add none.
void AddFile(std::vector<Tile>& tiles, const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    const std::string ext = path.extension().string();
    std::vector<uint8_t> bytes = ReadAll(path);
    if (ext == ".tga" || ext == ".bmp") {
        int w, h, n;
        // Asking for 4 channels makes stb_image expand any source to the RGBA layout that
        // FromRgba8 expects.
        stbi_uc* px = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &n, 4);
        if (!px) {
            std::fprintf(stderr, "contact sheet: cannot decode %s\n", name.c_str());
            return;
        }
        AddPicture(tiles, name, FromRgba8(px, w, h));
        stbi_image_free(px);
    } else if (ext == ".dds") {
        dds::Image d;
        std::string err;
        if (!dds::decode(bytes.data(), bytes.size(), &d, &err)) {
            std::fprintf(stderr, "contact sheet: %s: %s\n", name.c_str(), err.c_str());
            return;
        }
        if (d.type == dds::Type::Cube) {
            static const char* faces[] = {"+x", "-x", "+y", "-y", "+z", "-z"};
            for (uint32_t f = 0; f < 6; ++f)
                tiles.push_back({name + " " + faces[f], DdsSlice(d, f, 0)});
        } else if (d.type == dds::Type::Volume) {
            // This shows the first, middle and last slice. A depth of 1 shows slice 0 three times,
            // and a depth of 2 shows 0, 1, 1.
            for (uint32_t z : {0u, d.depth / 2, d.depth - 1})
                AddPicture(tiles, name + " z" + std::to_string(z), DdsSlice(d, 0, z));
        } else {
            AddPicture(tiles, name, DdsSlice(d, 0, 0));
        }
    } else if (ext == ".x") {
        Assimp::Importer importer;
        // The "x" hint names the format, since reading from memory gives assimp no file name.
        const aiScene* scene = importer.ReadFileFromMemory(
            bytes.data(), bytes.size(), aiProcess_ConvertToLeftHanded | aiProcess_JoinIdenticalVertices, "x");
        if (!scene || scene->mNumMeshes == 0) {
            std::fprintf(stderr, "contact sheet: %s: %s\n", name.c_str(), importer.GetErrorString());
            return;
        }
        // Only the first mesh is previewed.
        const aiMesh* m = scene->mMeshes[0];
        MeshData mesh;
        for (unsigned i = 0; i < m->mNumVertices; ++i) {
            mesh.positions.push_back({m->mVertices[i].x, m->mVertices[i].y, m->mVertices[i].z});
            mesh.normals.push_back({m->mNormals[i].x, m->mNormals[i].y, m->mNormals[i].z});
        }
        for (unsigned f = 0; f < m->mNumFaces; ++f)
            for (unsigned k = 0; k < m->mFaces[f].mNumIndices; ++k)
                mesh.indices.push_back(m->mFaces[f].mIndices[k]);
        // The preview is rendered at twice the tile size, then passed through Downsample.
        ImageF view = RenderMeshPreview(mesh, kTile * 2, kTile * 2, 0.5f, 0.4f, Rgba{0.8f, 0.8f, 0.85f, 1},
                                        Rgba{0.1f, 0.1f, 0.12f, 1});
        tiles.push_back({name + " (" + std::to_string(m->mNumFaces) + " faces)", Downsample(view)});
    } else if (ext == ".dat") {
        // The AVI clip: frames are the '00db' chunks of 24-bit bottom-up rows.
        int w = 288, h = 180, frame = 0;
        // The loop scans byte by byte for chunk tags. Width and height start at 288 x 180 and are
        // replaced from a 'strf' chunk, whose BITMAPINFOHEADER width and height sit 4 and 8 bytes
        // past the 8-byte chunk header.
        for (size_t i = 0; i + 8 < bytes.size(); ++i) {
            if (std::memcmp(&bytes[i], "strf", 4) == 0) {
                std::memcpy(&w, &bytes[i + 12], 4);
                std::memcpy(&h, &bytes[i + 16], 4);
            }
            // Tags that are not frames are skipped, as are frames whose pixels would run past the
            // end of the file.
            if (std::memcmp(&bytes[i], "00db", 4) != 0 ||
                i + 8 + static_cast<size_t>(w) * h * 3 > bytes.size())
                continue;
            // Every 15th frame becomes a tile: frames 0, 15, 30 and so on.
            if (frame++ % 15 == 0) {
                ImageF img(w, h);
                const uint8_t* p = &bytes[i + 8];
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) {
                        // Rows are stored bottom-up as BGR, with no row padding.
                        const uint8_t* q = p + (static_cast<size_t>(h - 1 - y) * w + x) * 3;
                        img.at(x, y) = {q[2] / 255.0f, q[1] / 255.0f, q[0] / 255.0f, 1.0f};
                    }
                tiles.push_back({name + " frame " + std::to_string(frame - 1), img});
            }
            // Together with the loop's ++i, this moves past the 8-byte chunk header only, so the
            // scan continues through the frame's pixel bytes.
            i += 7;
        }
    } else if (ext == ".dib" || ext == ".ico") {
        // Bitmap resources and icons: BITMAPINFOHEADER pictures, bottom-up.
        size_t at = 0;
        // The first directory entry follows the 6-byte header, and its image offset field lies 12
        // bytes into that entry.
        if (ext == ".ico") std::memcpy(&at, &bytes[18], 4); // first (largest) image
        int32_t w, h;
        uint16_t bpp;
        std::memcpy(&w, &bytes[at + 4], 4);
        std::memcpy(&h, &bytes[at + 8], 4);
        std::memcpy(&bpp, &bytes[at + 14], 2);
        // An icon's header height counts the colour image and its mask together, so it is halved.
        if (ext == ".ico") h /= 2;
        int bytesPer = bpp / 8;
        // Rows are padded to 4 bytes, so a 30-pixel 24-bit row takes 92.
        size_t stride = (static_cast<size_t>(w) * bytesPer + 3) & ~size_t(3);
        ImageF img(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Pixels are read straight after the 40-byte header, as BGR or BGRA.
                const uint8_t* q = &bytes[at + 40 + static_cast<size_t>(h - 1 - y) * stride + x * bytesPer];
                img.at(x, y) = {q[2] / 255.0f, q[1] / 255.0f, q[0] / 255.0f,
                                bytesPer == 4 ? q[3] / 255.0f : 1.0f};
            }
        AddPicture(tiles, name, img);
    }
}

// Scales an image into a tile, keeping its aspect ratio (rows of one texel
// are stretched to a band), over a checkerboard where it is transparent.
void Blit(std::vector<uint8_t>& sheet, int sheetW, const ImageF& img, int ox, int oy) {
    // s counts texels per tile pixel. Images under 8 rows are fitted by width and stretched to a
    // quarter tile, so a 256 x 1 ramp with kTile 160 gives 160 x 40. A 512 x 256 picture gives s =
    // 3.2 and 160 x 80.
    float sx = static_cast<float>(img.width) / kTile;
    float sy = img.height < 8 ? static_cast<float>(img.height) / (kTile / 4)
                              : static_cast<float>(img.height) / kTile;
    float s = std::max(sx, img.height < 8 ? sx : sy);
    int dw = std::min(kTile, static_cast<int>(img.width / s));
    int dh = img.height < 8 ? kTile / 4 : std::min(kTile, static_cast<int>(img.height / s));
    for (int y = 0; y < dh; ++y)
        for (int x = 0; x < dw; ++x) {
            int ix = std::min(img.width - 1, static_cast<int>((x + 0.5f) * img.width / dw));
            int iy = std::min(img.height - 1, static_cast<int>((y + 0.5f) * img.height / dh));
            const Rgba& p = img.at(ix, iy);
            // An 8-pixel checkerboard of two greys shows through wherever alpha is below 1.
            float check = ((x / 8 + y / 8) % 2) ? 0.35f : 0.55f;
            uint8_t* d = &sheet[(static_cast<size_t>(oy + y) * sheetW + ox + x) * 3];
            d[0] = ToByte(Lerp(check, p.r, p.a));
            d[1] = ToByte(Lerp(check, p.g, p.a));
            d[2] = ToByte(Lerp(check, p.b, p.a));
        }
}

void Label(std::vector<uint8_t>& sheet, int sheetW, const std::string& text, int ox, int oy) {
    static char buffer[99999];
    std::string t = text.substr(0, 30);
    // stb_easy_font writes 4 vertices of 16 bytes per quad. v[0], v[1] is the first corner and
    // v[8], v[9] the third, opposite one. Text is cut to 30 characters and clipped to the tile
    // width.
    int quads = stb_easy_font_print(0, 0, const_cast<char*>(t.c_str()), nullptr, buffer, sizeof buffer);
    for (int q = 0; q < quads; ++q) {
        float* v = reinterpret_cast<float*>(buffer + q * 4 * 16);
        int x0 = static_cast<int>(v[0]), y0 = static_cast<int>(v[1]);
        int x1 = static_cast<int>(v[8]), y1 = static_cast<int>(v[9]);
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1 && x < kTile; ++x) {
                uint8_t* d = &sheet[(static_cast<size_t>(oy + y + 2) * sheetW + ox + x + 2) * 3];
                d[0] = d[1] = d[2] = 230;
            }
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: %s <entries-dir> <resources-dir> <out.png> [tile-size]\n", argv[0]);
        return 2;
    }
    // A non-numeric argument reads as 0 and is clamped to 32.
    if (argc == 5) kTile = std::clamp(std::atoi(argv[4]), 32, 1024);
    // This keeps the sheet near the width of 8 default columns, so kTile 320 gives 4 columns.
    kColumns = std::max(1, 8 * 166 / (kTile + 6));
    std::vector<Tile> tiles;
    // Entries come first, then resources. Each directory is sorted by path, so the layout stays
    // stable between runs.
    for (const char* dir : {argv[1], argv[2]}) {
        std::vector<std::filesystem::path> files;
        for (const auto& e : std::filesystem::directory_iterator(dir))
            files.push_back(e.path());
        std::sort(files.begin(), files.end());
        for (const auto& f : files)
            AddFile(tiles, f);
    }
    // Each cell holds the label band, the tile and a 6-pixel margin.
    const int cell = kTile + kLabel + 6;
    const int rows = (static_cast<int>(tiles.size()) + kColumns - 1) / kColumns;
    const int w = kColumns * (kTile + 6), h = rows * cell;
    std::vector<uint8_t> sheet(static_cast<size_t>(w) * h * 3, 24);
    for (size_t i = 0; i < tiles.size(); ++i) {
        // The +3 centres each tile in its 6-pixel gutter.
        int ox = static_cast<int>(i % kColumns) * (kTile + 6) + 3, oy = static_cast<int>(i / kColumns) * cell;
        Label(sheet, w, tiles[i].label, ox, oy);
        Blit(sheet, w, tiles[i].image, ox, oy + kLabel + 2);
    }
    // main returns 2 for bad usage and 1 when the PNG cannot be written.
    if (!stbi_write_png(argv[3], w, h, 3, sheet.data(), w * 3)) {
        std::fprintf(stderr, "contact sheet: cannot write %s\n", argv[3]);
        return 1;
    }
    std::printf("%zu pictures on %s (%d x %d)\n", tiles.size(), argv[3], w, h);
    return 0;
}
