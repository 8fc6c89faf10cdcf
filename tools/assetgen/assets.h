// The whole set of generated files: every archive entry and every resource,
// by name, in memory. main.cpp writes them to disk; tests and the contact
// sheet inspect them directly.
#pragma once

#include "gen_common.h"

#include <map>
#include <string>

namespace assetgen {

// Sizes, chosen for what each texture is used for and to keep the archive
// and the generator's run time small. The stone size is also the size of the
// horizon maps.
constexpr int kStoneSize = 512;
constexpr int kSkySize = 512;
constexpr int kDiffuseSkySize = 256;

struct AssetSet {
    // Archive entry name -> file bytes ("object.x", "noise.dds", ...).
    std::map<std::string, std::vector<uint8_t>> entries;
    // Textures written as DDS entries, kept for inspection before encoding.
    std::map<std::string, TextureData> ddsTextures;
    // Resource file name -> bytes ("logo.tga", "splash.dib", "banner.dib",
    // "icon.ico", "icon_group.res", "icon_1.res"..., "launch_dialog.dlg");
    // bitmaps are packed DIBs as bitmap
    // resources hold them.
    std::map<std::string, std::vector<uint8_t>> resources;
};

// Builds every entry and resource. Textures of DDS entries go to ddsTextures;
// EncodeDdsEntries (dds_out.h) turns them into entry bytes.
AssetSet BuildAssets();

// Names of the archive entries the program reads, in a stable order.
const std::vector<std::string>& ArchiveEntryNames();

} // namespace assetgen
