/*
 * Generates every archive entry and executable resource in memory and files them by name in an
 * AssetSet. Plain files (text meshes, BMP, TGA, the AVI clip) go straight into entries as bytes.
 * Textures meant for DDS entries are kept as TextureData in ddsTextures and become bytes only when
 * EncodeDdsEntries runs afterwards. The torus-knot mesh built first is shared by the mesh entry,
 * the dialog clip, the logo, the splash, the banner and the icons.
 */
#include "assets.h"

#include "avi.h"
#include "horizon.h"
#include "image_files.h"
#include "meshes.h"
#include "resources.h"
#include "sky.h"
#include "textures.h"

#include <cstdio>

namespace assetgen {

namespace {

// Copies the characters of a text encoding, such as an .x mesh, into an entry's byte vector
// unchanged.
std::vector<uint8_t> Bytes(const std::string& s) {
    return std::vector<uint8_t>(s.begin(), s.end());
}

} // namespace

const std::vector<std::string>& ArchiveEntryNames() {
    // Built once on first call and kept for the program's life. Each of the 33 names is produced
    // below, either in entries or in ddsTextures, so once EncodeDdsEntries has run every listed
    // name has bytes.
    static const std::vector<std::string> names = {
        "AnisoStrand.tga",
        "wavy.tga",
        "carpaint.dds",
        "fleck_normal.dds",
        "SFX006_s.bmp",
        "TileColorRamp.tga",
        "pulse_train.tga",
        "lerp_0.dds",
        "lerp_1.dds",
        "lerp_2.dds",
        "lerp_3.dds",
        "horizonmap0.dds",
        "horizonmap1.dds",
        "horizonmap2.dds",
        "horizonmap3.dds",
        "fins.dds",
        "fur.dds",
        "hatch_lerp1.dds",
        "hatch_lerp2.dds",
        "hatch_0-2.dds",
        "hatch_3-5.dds",
        "jitter.dds",
        "sfx006_b.bmp",
        "SFX006_c.bmp",
        "noise.dds",
        "_hdr_cube_512_512.dds",
        "_hdr_cube_256_256.dds",
        "_low_cube_512_512.dds",
        "_low_cube_256_256.dds",
        "object.x",
        "sphere.x",
        "skybox.x",
        "Default.dat",
    };
    return names;
}

AssetSet BuildAssets() {
    AssetSet set;
    auto& e = set.entries;
    auto& dds = set.ddsTextures;

    // Meshes.
    MeshData object = MakeTorusKnot(240, 16);
    e["object.x"] = Bytes(EncodeXText(object, "GlimmerKnot"));
    e["sphere.x"] = Bytes(EncodeXText(MakeSphere(32, 16), "LightSphere"));
    e["skybox.x"] = Bytes(EncodeXText(MakeSkyBox(4), "SkyBox"));

    // Stone material and the horizon maps of its relief.
    StoneSet stone = MakeStone(kStoneSize);
    e["SFX006_c.bmp"] = EncodeBmp24(stone.colour);
    e["sfx006_b.bmp"] = EncodeBmp24(stone.heightImage);
    e["SFX006_s.bmp"] = EncodeBmp24(stone.gloss);
    // The horizon maps are computed from the stone's height field, so the relief and its horizon
    // data describe the same surface. The loop below reads indices 0 to 3 of both vectors, so each
    // must hold at least four images.
    std::vector<ImageF> horizon = MakeHorizonMaps(stone.height);
    std::vector<ImageF> basis = MakeBasisMaps();
    for (int i = 0; i < 4; ++i) {
        dds["horizonmap" + std::to_string(i) + ".dds"] = MakeTexture2D(horizon[i], TexFormat::A8R8G8B8);
        // Basis weights are looked up by direction; one level keeps the lobes exact.
        dds["lerp_" + std::to_string(i) + ".dds"] = MakeTexture2D(basis[i], TexFormat::A8R8G8B8, false);
    }

    // Material textures.
    e["AnisoStrand.tga"] = EncodeTgaRle32(MakeAnisoStrand(256));
    e["wavy.tga"] = EncodeTga24(MakeWavyHeight(256));
    e["TileColorRamp.tga"] = EncodeTga24(MakeTileColorRamp(256));
    e["pulse_train.tga"] = EncodeTga24(MakePulseTrain(256));
    dds["carpaint.dds"] = MakeTexture2D(MakeCarPaint(256), TexFormat::A8R8G8B8);
    dds["fleck_normal.dds"] = MakeTexture2D(MakeFleckNormals(256), TexFormat::A8R8G8B8);
    dds["fur.dds"] = MakeTexture2D(MakeFurShells(256), TexFormat::A8R8G8B8);
    // Fins are 256 x 128 in DXT3, at 16 bytes per 4 x 4 block: 64 x 32 blocks, or 32768 bytes for
    // the top level.
    dds["fins.dds"] = MakeTexture2D(MakeFurFins(256, 128), TexFormat::DXT3);

    // Hatching.
    std::vector<TextureData> hatch = MakeHatchTextures(256);
    // The hatching maker returns finished textures, so these go into ddsTextures without another
    // MakeTexture2D.
    dds["hatch_0-2.dds"] = hatch[0];
    dds["hatch_3-5.dds"] = hatch[1];
    std::vector<ImageF> weights = MakeHatchWeights(256);
    dds["hatch_lerp1.dds"] = MakeTexture2D(weights[0], TexFormat::A8R8G8B8, false);
    dds["hatch_lerp2.dds"] = MakeTexture2D(weights[1], TexFormat::A8R8G8B8, false);

    // Volumes.
    dds["jitter.dds"] = MakeJitterVolume(32, 16);
    dds["noise.dds"] = MakeNoiseVolume(64);

    // Environment.
    std::vector<ImageF> sky = RenderSkyFaces(kSkySize);
    std::vector<ImageF> skySmall;
    for (const ImageF& f : sky)
        skySmall.push_back(Downsample(Downsample(Downsample(f)))); // 64 x 64
    // The diffuse faces are computed from the 64-pixel copies, not from the full 512 faces.
    std::vector<ImageF> diffuse = DiffuseFaces(skySmall, kDiffuseSkySize);
    // HDR cubes keep the untone-mapped values as half floats. The _low_ cubes below are
    // tone-mapped first and then block-compressed to DXT1.
    dds["_hdr_cube_512_512.dds"] = MakeCubeTexture(sky, TexFormat::A16B16G16R16F);
    dds["_hdr_cube_256_256.dds"] = MakeCubeTexture(diffuse, TexFormat::A16B16G16R16F);
    std::vector<ImageF> skyLdr, diffuseLdr;
    for (const ImageF& f : sky)
        skyLdr.push_back(ToneMap(f));
    for (const ImageF& f : diffuse)
        diffuseLdr.push_back(ToneMap(f));
    dds["_low_cube_512_512.dds"] = MakeCubeTexture(skyLdr, TexFormat::DXT1);
    dds["_low_cube_256_256.dds"] = MakeCubeTexture(diffuseLdr, TexFormat::DXT1);

    // The launch dialog's clip: 3 seconds at 15 frames a second.
    e["Default.dat"] = EncodeAvi(MakeDialogClip(object, 288, 180, 45), 15);

    // Resources of the executable.
    set.resources["logo.tga"] = EncodeTgaRle32(MakeLogo(object));
    set.resources["splash.dib"] = EncodeDib24(MakeSplash(object));
    set.resources["banner.dib"] = EncodeDib24(MakeBanner(object));
    std::vector<ImageF> icon = MakeIconImages(object);
    set.resources["icon.ico"] = EncodeIco(icon);
    // The group is given 1 and the images are named from icon_1 upward, so the n-th image of the
    // icon list becomes icon_n.res.
    set.resources["icon_group.res"] = EncodeIconGroup(icon, 1);
    for (size_t i = 0; i < icon.size(); ++i)
        set.resources["icon_" + std::to_string(i + 1) + ".res"] = EncodeIconImage(icon[i]);
    set.resources["launch_dialog.dlg"] = EncodeLaunchDialogTemplate();
    return set;
}

} // namespace assetgen
