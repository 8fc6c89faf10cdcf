// DDS encoding of the generated textures, through the DDS codec of the D3DX
// stand-in (platform/d3dx9/dds_codec).
#pragma once

#include "assets.h"

#include <string>

namespace assetgen {

std::vector<uint8_t> EncodeDds(const TextureData& texture, std::string* error);
// Encodes every texture of set.ddsTextures into set.entries under its name.
bool EncodeDdsEntries(AssetSet& set, std::string* error);

} // namespace assetgen
