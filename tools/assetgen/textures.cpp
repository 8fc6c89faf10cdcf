/*
 * Builds the procedural pictures and textures of the data archive from hash, cellular and fractal
 * noise helpers with fixed seeds. Most functions hand a per-texel lambda to FillImage, which
 * samples at texel centres. MakeStone and MakeFurFins fill their images in their own loops, and
 * the two volumes lay out their bytes directly. MakeHatchTextures calls HatchLevel once per mip
 * level, so every level is drawn rather than filtered. The functions share no state and can be
 * called in any order.
 */
#include "textures.h"

#include <algorithm>

namespace assetgen {

namespace {

Rgba Grey(float v, float a = 1.0f) {
    return {v, v, v, a};
}

// Interpolates all four channels, alpha included: t = 0 gives a and t = 1 gives b.
Rgba Mix(const Rgba& a, const Rgba& b, float t) {
    return {Lerp(a.r, b.r, t), Lerp(a.g, b.g, t), Lerp(a.b, b.b, t), Lerp(a.a, b.a, t)};
}

// Scales only the colour channels, so brightening or darkening never changes coverage.
Rgba Scale(const Rgba& c, float s) {
    return {c.r * s, c.g * s, c.b * s, c.a};
}

// Maps the low 24 bits of a hash to [0, 1]: 0 gives 0, 0xffffff gives exactly 1 and 0x800000 gives
// about 0.5.
float Unit(uint32_t h) {
    return static_cast<float>(h & 0xffffffu) / 16777215.0f;
}

} // namespace

// All outputs come from one cell sample per texel, so joints line up in the height, colour and
// gloss maps.
StoneSet MakeStone(int size) {
    StoneSet s;
    s.height.width = s.height.height = size;
    s.height.h.resize(static_cast<size_t>(size) * size);
    s.heightImage = ImageF(size, size);
    s.colour = ImageF(size, size);
    s.gloss = ImageF(size, size);
    const int cells = 6;
    // Each stone takes its hue by cell id modulo 4, and a separate hash then varies its
    // brightness.
    const Rgba palette[4] = {{0.55f, 0.52f, 0.47f, 1},
                             {0.62f, 0.55f, 0.44f, 1},
                             {0.45f, 0.46f, 0.47f, 1},
                             {0.58f, 0.50f, 0.45f, 1}};
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(size);
            float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(size);
            // Warp the lookup a little so the joints wander like hand-laid stones.
            float wu = u + 0.012f * Fbm2(u * 8, v * 8, 8, 3, 0.5f, 11);
            float wv = v + 0.012f * Fbm2(u * 8, v * 8, 8, 3, 0.5f, 12);
            // The warp can push a coordinate just outside the unit square, and subtracting the
            // floor wraps it back. For example, u = 0.002 warped by -0.01 gives -0.008, which is
            // looked up at 0.992.
            CellSample c = Cells(wu - std::floor(wu), wv - std::floor(wv), cells, 5);
            float edge = c.f2 - c.f1; // roughly twice the distance to the joint, in cell units
            float detail = Fbm2(u * 16, v * 16, 16, 5, 0.55f, 21);
            float grain = Fbm2(u * 64, v * 64, 64, 3, 0.5f, 22);
            // Stone tops start at 140, and each stone gets up to 50 more from its own id, so
            // neighbouring stones sit at different heights.
            float stoneTop = 140.0f + 50.0f * Unit(c.id) + 22.0f * detail + 6.0f * grain;
            float mortar = 28.0f + 8.0f * grain;
            // t is 0 inside the joint (edge below 0.05) and 1 on the stone face (edge above 0.22).
            // The same t drives height, colour and gloss.
            float t = Smoothstep(0.05f, 0.22f, edge);
            // t * t * (2 - t) leaves the mortar flat and meets the top at full slope, giving a
            // rounded bevel. For example, t = 0.5 gives 0.375 of the way up.
            float hgt = Lerp(mortar, stoneTop, t * t * (2.0f - t));
            // Clamping before rounding keeps an overshooting sum from wrapping in the byte cast.
            // The grey image is built from this same byte, so both height outputs agree exactly.
            uint8_t hb = static_cast<uint8_t>(std::lround(std::clamp(hgt, 0.0f, 255.0f)));
            s.height.h[static_cast<size_t>(y) * size + x] = hb;
            s.heightImage.at(x, y) = Grey(static_cast<float>(hb) / 255.0f);

            Rgba base = palette[c.id % 4u];
            float tint = 0.85f + 0.3f * Unit(Hash(c.id));
            Rgba stone = Scale(base, tint * (0.9f + 0.18f * detail + 0.1f * grain));
            // The lichen mask is 0 below a noise value of 0.35 and 1 above 0.7. It greens the
            // stone by up to 35% and removes up to 60% of the gloss.
            float lichen = Smoothstep(0.35f, 0.7f, Fbm2(u * 6, v * 6, 6, 4, 0.5f, 31));
            stone = Mix(stone, Rgba{0.38f, 0.42f, 0.28f, 1}, 0.35f * lichen);
            Rgba mortarCol = Scale(Rgba{0.70f, 0.67f, 0.60f, 1}, 0.85f + 0.15f * grain);
            Rgba col = Mix(mortarCol, stone, t);
            col = Scale(col, 0.75f + 0.25f * Smoothstep(0.0f, 0.12f, edge)); // dark joints
            // Tint and detail can push channels past 1, hence the clamp.
            s.colour.at(x, y) = {Clamp01(col.r), Clamp01(col.g), Clamp01(col.b), 1};

            // Gloss runs from 0.12 in the mortar to 0.55 + 0.25 * detail on the stone faces.
            float gl = Lerp(0.12f, 0.55f + 0.25f * detail, t) * (1.0f - 0.6f * lichen);
            s.gloss.at(x, y) = Grey(Clamp01(gl));
        }
    }
    return s;
}

// u and v are mapped back to cosines, and rgb holds the sine of the light angle. Alpha raises sl *
// sv - lt * vt to the 32nd power. For example, lt = 0.6 and vt = -0.6 give 0.64 + 0.36 = 1, the
// full highlight.
ImageF MakeAnisoStrand(int size) {
    return FillImage(size, size, [](float u, float v, int, int) {
        // u = L.T and v = V.T mapped from [-1, 1].
        float lt = u * 2.0f - 1.0f, vt = v * 2.0f - 1.0f;
        // max keeps the square root's argument from going slightly negative through rounding.
        float sl = std::sqrt(std::max(0.0f, 1.0f - lt * lt));
        float sv = std::sqrt(std::max(0.0f, 1.0f - vt * vt));
        float diffuse = sl;
        float spec = std::pow(std::max(0.0f, sl * sv - lt * vt), 32.0f);
        return Rgba{diffuse, diffuse, diffuse, spec};
    });
}

// Two sine bands, each bent by a sine along the other axis, plus a little noise, centred on 0.5.
// Every sine completes whole periods across the unit square.
ImageF MakeWavyHeight(int size) {
    return FillImage(size, size, [](float u, float v, int, int) {
        float a = std::sin(2.0f * kPi * (3.0f * u + 0.35f * std::sin(2.0f * kPi * 2.0f * v)));
        float b = std::sin(2.0f * kPi * (2.0f * v + 0.25f * std::sin(2.0f * kPi * u)));
        float n = Fbm2(u * 4, v * 4, 4, 3, 0.5f, 41);
        float h = 0.5f + 0.22f * a + 0.15f * b + 0.08f * n;
        return Grey(h);
    });
}

// The paint goes from the deep colour to the body colour as pow(u, 1.4), so u = 0.5 lies about 38%
// of the way. v^24 keeps the highlight near v = 1; v = 0.9 gives only 0.08.
ImageF MakeCarPaint(int size) {
    const Rgba deep{0.16f, 0.01f, 0.06f, 1}, body{0.78f, 0.06f, 0.10f, 1}, glow{1.0f, 0.62f, 0.35f, 1};
    return FillImage(size, size, [&](float u, float v, int, int) {
        // u: facing ratio N.V (grazing .. facing); v: N.H (broad .. sharp highlight).
        Rgba c = Mix(deep, body, std::pow(u, 1.4f));
        float hl = std::pow(v, 24.0f);
        // The highlight weight peaks at 0.8 when u and v are both 1, and keeps 40% of it at
        // grazing angles.
        c = Mix(c, glow, 0.8f * hl * (0.4f + 0.6f * u));
        return Rgba{c.r, c.g, c.b, 1.0f};
    });
}

// Each cell is one flake. Hashes of its id tilt the normal, the tilt fades to zero near cell
// borders, and the result is normalised and packed as 0.5 + 0.5 * n.
ImageF MakeFleckNormals(int size) {
    return FillImage(size, size, [](float u, float v, int, int) {
        CellSample c = Cells(u, v, 48, 51);
        // Each tilt component lies in [-0.6, 0.6] before normalising.
        float nx = 0.6f * (Unit(c.id) - 0.5f) * 2.0f;
        float ny = 0.6f * (Unit(Hash(c.id)) - 0.5f) * 2.0f;
        float flake = Smoothstep(0.02f, 0.08f, c.f2 - c.f1); // flat between flakes
        nx *= flake;
        ny *= flake;
        // This normalises (nx, ny, 1). For example, nx = 0.6 and ny = 0 give a length of about
        // 1.166, encoding to red 0.757, green 0.5 and blue 0.929.
        float len = std::sqrt(nx * nx + ny * ny + 1.0f);
        float sparkle = flake * (0.3f + 0.7f * Unit(Hash(c.id ^ 0x5a5a5a5au)));
        return Rgba{0.5f + 0.5f * nx / len, 0.5f + 0.5f * ny / len, 0.5f + 0.5f / len, sparkle};
    });
}

ImageF MakeTileColorRamp(int width) {
    const Rgba stops[] = {{0.70f, 0.33f, 0.20f, 1}, {0.82f, 0.55f, 0.32f, 1}, {0.93f, 0.87f, 0.72f, 1},
                          {0.42f, 0.55f, 0.50f, 1}, {0.20f, 0.32f, 0.45f, 1}, {0.55f, 0.22f, 0.18f, 1},
                          {0.85f, 0.78f, 0.55f, 1}, {0.70f, 0.33f, 0.20f, 1}};
    // There are eight stops, the first and last equal so the ramp wraps; n counts the 7 intervals.
    const int n = static_cast<int>(sizeof(stops) / sizeof(stops[0])) - 1;
    return FillImage(width, 1, [&](float u, float, int, int) {
        float p = u * static_cast<float>(n);
        // The min keeps stops[i + 1] in range. For example, u = 0.5 gives p = 3.5, i = 3 and t =
        // 0.5, halfway between stops 3 and 4. A fraction of 0.2 gives t = 0, pure stop 3.
        int i = std::min(static_cast<int>(p), n - 1);
        float t = Smoothstep(0.35f, 0.65f, p - static_cast<float>(i)); // flat bands, soft joins
        return Mix(stops[i], stops[i + 1], t);
    });
}

ImageF MakePulseTrain(int width) {
    return FillImage(width, 1, [](float u, float, int, int) {
        // One growth ring: pale early wood rising slowly into a dark late-wood band
        // that ends sharply where the next year starts.
        float late = Smoothstep(0.45f, 0.85f, u) * (1.0f - Smoothstep(0.93f, 1.0f, u));
        // Grey falls to its darkest, 0.15, between u = 0.45 and 0.85, then returns to 1 by u = 1.
        // Both ends are pale, so the row repeats without a seam.
        return Grey(1.0f - 0.85f * late);
    });
}

ImageF MakeFurShells(int size) {
    return FillImage(size, size, [](float u, float v, int x, int y) {
        // Each texel is one strand keyed by its integer x and y. 55% of texels get a length of
        // 0.35 to 1; the rest get 0.
        uint32_t h = Hash3(x, y, 0, 61);
        float length = (Unit(h) < 0.55f) ? 0.35f + 0.65f * Unit(Hash(h)) : 0.0f;
        float patch = 0.5f + 0.5f * Fbm2(u * 4, v * 4, 4, 4, 0.5f, 62);
        Rgba base = Mix(Rgba{0.36f, 0.22f, 0.12f, 1}, Rgba{0.80f, 0.58f, 0.34f, 1}, patch);
        // A further hash gives each strand a brightness of 0.85 to 1.15, clamped afterwards.
        base = Scale(base, 0.85f + 0.3f * Unit(Hash(h ^ 0x1234u)));
        return Rgba{Clamp01(base.r), Clamp01(base.g), Clamp01(base.b), length};
    });
}

ImageF MakeFurFins(int width, int height) {
    ImageF img(width, height);
    // Brown at zero alpha keeps texels that no strand reaches transparent, while they still carry
    // a fur colour.
    for (auto& p : img.px)
        p = Rgba{0.5f, 0.35f, 0.2f, 0.0f};
    // Row 0 is the strand tips, the last row the roots. Each strand is a slightly
    // leaning line that thins towards its tip.
    Rng rng(71);
    // The image gets one and a half strands per column, e.g. 96 for a width of 64.
    const int strands = width * 3 / 2;
    for (int i = 0; i < strands; ++i) {
        float x0 = rng.uniform() * static_cast<float>(width);
        float lean = rng.range(-0.25f, 0.25f);
        // Every strand starts at the root row and reaches 45% to 100% of the height.
        float length = rng.range(0.45f, 1.0f) * static_cast<float>(height);
        float shade = rng.range(0.7f, 1.15f);
        Rgba col =
            Scale(Mix(Rgba{0.36f, 0.22f, 0.12f, 1}, Rgba{0.80f, 0.58f, 0.34f, 1}, rng.uniform()), shade);
        for (int k = 0; k < static_cast<int>(length); ++k) {
            int y = height - 1 - k;
            float along = static_cast<float>(k) / length;
            // lean is horizontal pixels per row, so with 0.25 a 100-row strand ends 25 pixels to
            // one side.
            float fx = x0 + lean * static_cast<float>(k);
            int xi = static_cast<int>(std::floor(fx));
            float frac = fx - static_cast<float>(xi);
            // Coverage thins from 1 at the root to 0.2 at the far end.
            float cover = 1.0f - 0.8f * along;
            // This splits the coverage between the two columns around fx. For example, fx = 10.3
            // gives column 10 70% and column 11 30%.
            for (int j = 0; j < 2; ++j) {
                // The double modulo also wraps negative columns, so strands leaning past either
                // edge reappear on the other side.
                int xx = ((xi + j) % width + width) % width;
                float a = cover * (j == 0 ? 1.0f - frac : frac);
                Rgba& p = img.at(xx, y);
                float na = p.a + a * (1.0f - p.a);
                if (na > 0.0f) {
                    // Colour moves toward the strand by its share of the new alpha. On an empty
                    // texel w = 1, so the strand replaces the background; 0.5 over 0.5 gives na =
                    // 0.75 and w = 2/3. The na > 0 test avoids dividing by zero.
                    float w = a / na;
                    p.r = Lerp(p.r, Clamp01(col.r), w);
                    p.g = Lerp(p.g, Clamp01(col.g), w);
                    p.b = Lerp(p.b, Clamp01(col.b), w);
                }
                p.a = na;
            }
        }
    }
    return img;
}

namespace {

// One hatching level at a given resolution: tones t = 0..5 in order of
// darkness; every tone keeps all strokes of the lighter ones (nesting), so
// blending neighbouring tones never makes strokes pop.
std::vector<ImageF> HatchLevel(int size) {
    // All six tones read one ink buffer that only grows. Tone t is a snapshot taken after its own
    // strokes, which gives the nesting.
    std::vector<ImageF> tones(6, ImageF(size, size));
    std::vector<float> ink(static_cast<size_t>(size) * size, 0.0f);
    // The seed depends on the size, so each mip level gets its own strokes.
    Rng rng(81 + static_cast<uint64_t>(size));
    // Stroke counts added per tone, and their direction: 0 horizontal,
    // 1 vertical, 2 diagonal.
    const int perTone[6] = {10, 12, 16, 16, 20, 24};
    // Tones 0-2 add horizontal strokes, 3-4 cross them with vertical ones, and 5 adds diagonals.
    const int dirOf[6] = {0, 0, 0, 1, 1, 2};
    const float scale = static_cast<float>(size) / 256.0f;
    // Width is 1.1 pixels at size 256 and grows with the square root, but never drops below 0.7;
    // size 64 would otherwise give 0.55.
    const float width = std::max(0.7f, 1.1f * std::sqrt(scale));
    for (int t = 0; t < 6; ++t) {
        // Stroke count grows linearly with size: tone 0 gets 25 strokes at size 256 and 6 at size
        // 64.
        int strokes = std::max(1, static_cast<int>(std::lround(perTone[t] * 2.5f * scale)));
        if (size < 8) strokes = std::max(strokes, 1);
        for (int s = 0; s < strokes; ++s) {
            float pos = rng.uniform() * static_cast<float>(size);
            float start = rng.uniform() * static_cast<float>(size);
            float len = rng.range(0.2f, 0.45f) * static_cast<float>(size);
            // wobble is the drift across per pixel along, so a 100-pixel stroke drifts up to 2
            // pixels.
            float wobble = rng.range(-0.02f, 0.02f);
            for (int k = 0; k < static_cast<int>(len); ++k) {
                float along = start + static_cast<float>(k);
                float across = pos + wobble * static_cast<float>(k);
                // Tapered ends like a pen stroke.
                float taper =
                    std::min(1.0f, std::min(static_cast<float>(k), len - static_cast<float>(k)) / 6.0f);
                // This covers the five pixel rows nearest the line, by distance d from each
                // centre. With width 1.1, d = 0 gives 1 and d = 0.8 gives 0.25. The taper ramps
                // over 6 pixels at each end.
                for (int o = -2; o <= 2; ++o) {
                    float c = std::floor(across) + static_cast<float>(o);
                    float d = std::fabs(c + 0.5f - across);
                    float a = Clamp01(width * 0.5f + 0.5f - d) * taper;
                    if (a <= 0.0f) continue;
                    int px, py;
                    int ia = static_cast<int>(std::floor(along)), ic = static_cast<int>(c);
                    if (dirOf[t] == 0) {
                        px = ia, py = ic;
                    } else if (dirOf[t] == 1) {
                        px = ic, py = ia;
                    } else {
                        // Diagonal strokes step one pixel in y per pixel along, and the across
                        // offset shifts them vertically.
                        px = ia, py = ia + ic;
                    }
                    // Wrapping in both axes makes every tone tile.
                    px = ((px % size) + size) % size;
                    py = ((py % size) + size) % size;
                    float& dst = ink[static_cast<size_t>(py) * size + px];
                    // Ink combines like coverage, so 0.5 on 0.5 gives 0.75 and never exceeds 1.
                    dst = dst + a * (1.0f - dst);
                }
            }
        }
        // Full ink gives grey 0.1, and untouched paper gives 1.
        for (int i = 0; i < size * size; ++i)
            tones[t].px[i] = Grey(1.0f - 0.9f * ink[i]);
    }
    return tones;
}

} // namespace

std::vector<TextureData> MakeHatchTextures(int size) {
    std::vector<ImageF> first, second;
    // This halves the size down to 1, so 256 gives 9 levels. Odd sizes truncate: 100, 50, 25, 12,
    // 6, 3, 1. The tones are grey, so only their red channel is packed.
    for (int s = size; s >= 1; s /= 2) {
        std::vector<ImageF> tones = HatchLevel(s);
        ImageF a(s, s), b(s, s);
        for (int i = 0; i < s * s; ++i) {
            a.px[i] = {tones[0].px[i].r, tones[1].px[i].r, tones[2].px[i].r, 1.0f};
            b.px[i] = {tones[3].px[i].r, tones[4].px[i].r, tones[5].px[i].r, 1.0f};
        }
        first.push_back(std::move(a));
        second.push_back(std::move(b));
    }
    return {MakeTexture2DLevels(first, TexFormat::A8R8G8B8),
            MakeTexture2DLevels(second, TexFormat::A8R8G8B8)};
}

std::vector<ImageF> MakeHatchWeights(int width) {
    std::vector<ImageF> out(2, ImageF(width, 1));
    for (int x = 0; x < width; ++x) {
        float intensity = static_cast<float>(x) / static_cast<float>(width - 1);
        // Seven levels from white paper (intensity 1) to tone 5 (intensity 0).
        float pos = (1.0f - intensity) * 6.0f;
        float w[6];
        for (int t = 0; t < 6; ++t)
            w[t] = std::max(0.0f, 1.0f - std::fabs(pos - static_cast<float>(t + 1)));
        out[0].at(x, 0) = {w[0], w[1], w[2], 1.0f};
        out[1].at(x, 0) = {w[3], w[4], w[5], 1.0f};
    }
    return out;
}

// Each texel takes one random rotation shared by all its slices. Slice z then takes one jittered
// point in stratum z and one half the slices further on, from a grid of rings by 4 sectors.
TextureData MakeJitterVolume(int size, int slices) {
    TextureData t;
    t.kind = TextureData::Kind::Volume;
    t.format = TexFormat::A8R8G8B8;
    t.width = t.height = size;
    t.depth = slices;
    t.levels = 1;
    std::vector<uint8_t> bytes(static_cast<size_t>(size) * size * slices * 4);
    // Slices form a rings x sectors grid over the unit disc; two offsets per
    // texel come from opposite strata so each texel sees 2 * slices samples.
    const int sectors = 4;
    // 8 slices give 2 rings and 8 strata. Fewer than 4 slices still give one ring.
    const int rings = std::max(1, slices / sectors);
    Rng rng(91);
    // This maps [-1, 1] to a byte: -1 gives 0, 0 gives 128 and 1 gives 255.
    auto enc = [](float v) { return static_cast<uint8_t>(std::lround(Clamp01(v * 0.5f + 0.5f) * 255.0f)); };
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            float rot = rng.uniform() * 2.0f * kPi;
            for (int z = 0; z < slices; ++z) {
                float off[2][2];
                for (int j = 0; j < 2; ++j) {
                    // With 8 slices, z = 1 uses strata 1 and 5, so each pair comes from opposite
                    // halves.
                    int stratum = (z + j * slices / 2) % slices;
                    int ring = stratum / sectors, sector = stratum % sectors;
                    float r =
                        std::sqrt((static_cast<float>(ring) + rng.uniform()) / static_cast<float>(rings));
                    // Each sector spans a quarter turn, jittered inside and turned by the texel's
                    // rotation.
                    float a = rot + (static_cast<float>(sector) + rng.uniform()) * 2.0f * kPi / sectors;
                    off[j][0] = r * std::cos(a);
                    off[j][1] = r * std::sin(a);
                }
                size_t i = ((static_cast<size_t>(z) * size + y) * size + x) * 4;
                // The first offset goes to bytes 0-1 and the second to bytes 2-3, the order
                // DdsSlice reads back for A8R8G8B8.
                bytes[i + 0] = enc(off[0][0]); // blue
                bytes[i + 1] = enc(off[0][1]); // green
                bytes[i + 2] = enc(off[1][0]); // red
                bytes[i + 3] = enc(off[1][1]); // alpha
            }
        }
    }
    t.images.push_back(std::move(bytes));
    return t;
}

// Noise is sampled at voxel centres and mapped to 0.5 + 0.75 * n, clamped. Each level is written
// as 16-bit values and then box-filtered into the next.
TextureData MakeNoiseVolume(int size) {
    TextureData t;
    t.kind = TextureData::Kind::Volume;
    t.format = TexFormat::L16;
    t.width = t.height = t.depth = size;
    t.levels = FullChainLevels(size, size, size);
    std::vector<float> vox(static_cast<size_t>(size) * size * size);
    const float base = 4.0f;
    for (int z = 0; z < size; ++z)
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                float fx = (static_cast<float>(x) + 0.5f) / static_cast<float>(size) * base;
                float fy = (static_cast<float>(y) + 0.5f) / static_cast<float>(size) * base;
                float fz = (static_cast<float>(z) + 0.5f) / static_cast<float>(size) * base;
                vox[(static_cast<size_t>(z) * size + y) * size + x] =
                    Clamp01(0.5f + 0.75f * Fbm3(fx, fy, fz, static_cast<int>(base), 4, 0.5f, 101));
            }
    int s = size;
    for (int level = 0; level < t.levels; ++level) {
        std::vector<uint8_t> bytes(vox.size() * 2);
        for (size_t i = 0; i < vox.size(); ++i) {
            // This maps [0, 1] to 0..65535, low byte first, the order DdsSlice reads for L16.
            uint16_t v = static_cast<uint16_t>(std::lround(vox[i] * 65535.0f));
            bytes[i * 2] = static_cast<uint8_t>(v);
            bytes[i * 2 + 1] = static_cast<uint8_t>(v >> 8);
        }
        t.images.push_back(std::move(bytes));
        // The loop stops at 1 voxel, so no level of size zero is built, whatever levels holds.
        if (s == 1) break;
        int n = s / 2;
        std::vector<float> next(static_cast<size_t>(n) * n * n);
        for (int z = 0; z < n; ++z)
            for (int y = 0; y < n; ++y)
                for (int x = 0; x < n; ++x) {
                    float acc = 0.0f;
                    // The bits of k pick the corner: bit 0 is x, bit 1 is y, bit 2 is z. For
                    // example, k = 5 reads (2x + 1, 2y, 2z + 1).
                    for (int k = 0; k < 8; ++k)
                        acc += vox[(static_cast<size_t>(2 * z + (k >> 2)) * s + 2 * y + ((k >> 1) & 1)) * s +
                                   2 * x + (k & 1)];
                    next[(static_cast<size_t>(z) * n + y) * n + x] = acc * 0.125f;
                }
        vox = std::move(next);
        s = n;
    }
    return t;
}

} // namespace assetgen
