// The procedural textures of the data archive. Each function returns the
// picture (or the ready texture) for one archive entry; main.cpp writes them
// in their file formats. Channel meanings, for the effect authors, are listed
// in tools/assetgen/README.md.
#pragma once

#include "gen_common.h"
#include "horizon.h"

namespace assetgen {

// Fills a w x h image from f(u, v, x, y) with u, v at texel centres.
template <class F> ImageF FillImage(int w, int h, F f) {
    ImageF img(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.at(x, y) = f((static_cast<float>(x) + 0.5f) / static_cast<float>(w),
                             (static_cast<float>(y) + 0.5f) / static_cast<float>(h), x, y);
    return img;
}

// The stone material: flagstones separated by mortar. One height field feeds
// the height bitmap, the horizon maps and (through the program) the normal map.
struct StoneSet {
    HeightField height;
    ImageF heightImage; // grey, the height in every channel
    ImageF colour;
    ImageF gloss;
};
StoneSet MakeStone(int size);

ImageF MakeAnisoStrand(int size); // lookup over (L.T, V.T): diffuse in rgb, specular in alpha
ImageF MakeWavyHeight(int size);
ImageF MakeCarPaint(int size);     // two-tone paint over (N.V, N.H)
ImageF MakeFleckNormals(int size); // flake normals in rgb, sparkle in alpha
ImageF MakeTileColorRamp(int width);
ImageF MakePulseTrain(int width);
ImageF MakeFurShells(int size);            // fur colour in rgb, strand length in alpha
ImageF MakeFurFins(int width, int height); // side view of strands: colour in rgb, coverage in alpha

// Tonal art maps: six hatching tones, tones 0-2 in red/green/blue of the
// first texture and 3-5 of the second, every mip level drawn at its own
// resolution so strokes keep their width. Returns the two textures.
std::vector<TextureData> MakeHatchTextures(int size);
// Blend weights of the six tones over intensity (u = 0 black .. 1 white):
// tones 0-2 in the first texture's rgb, 3-5 in the second's.
std::vector<ImageF> MakeHatchWeights(int width);

// Jitter offsets for soft shadow-map filtering: an A8R8G8B8 volume of
// size x size x slices. Texel (x, y, z) holds two 2D offsets in [-1, 1]
// (blue, green and red, alpha); slice z visits stratum z of a disc, with a
// rotation that changes from texel to texel.
TextureData MakeJitterVolume(int size, int slices);
// Tileable fractal noise, L16 volume with a full mip chain.
TextureData MakeNoiseVolume(int size);

} // namespace assetgen
