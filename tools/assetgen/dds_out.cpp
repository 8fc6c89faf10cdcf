/*
 * Turns generated TextureData into DDS file bytes through the dds codec. EncodeDds allocates a
 * dds::Image from the texture's kind, format and sizes, checks that each stored image matches the
 * codec's size for that level, copies the images in, and encodes. EncodeDdsEntries applies this to
 * every texture of an AssetSet and stops at the first failure, naming the entry.
 */
#include "dds_out.h"

#include <algorithm>

#include "dds_codec.h"

namespace assetgen {

std::vector<uint8_t> EncodeDds(const TextureData& t, std::string* error) {
    dds::Image img;
    dds::Type type = t.kind == TextureData::Kind::Cube     ? dds::Type::Cube
                     : t.kind == TextureData::Kind::Volume ? dds::Type::Volume
                                                           : dds::Type::Texture2D;
    if (!img.allocate(type, static_cast<uint32_t>(t.format), static_cast<uint32_t>(t.width),
                      static_cast<uint32_t>(t.height), static_cast<uint32_t>(t.depth),
                      static_cast<uint32_t>(t.levels))) {
        if (error) *error = "invalid texture description";
        return {};
    }
    size_t i = 0;
    // Images are expected face by face, each face holding its whole mip chain, so image i is face
    // * levels + level.
    for (uint32_t face = 0; face < img.faces(); ++face) {
        for (uint32_t level = 0; level < img.levels; ++level, ++i) {
            if (i >= t.images.size() || t.images[i].size() != img.levelSize(level)) {
                if (error) *error = "image " + std::to_string(i) + " has the wrong size";
                return {};
            }
            std::copy(t.images[i].begin(), t.images[i].end(), img.level(face, level));
        }
    }
    std::vector<uint8_t> out;
    if (!dds::encode(img, &out, error)) return {};
    return out;
}

bool EncodeDdsEntries(AssetSet& set, std::string* error) {
    for (const auto& [name, texture] : set.ddsTextures) {
        std::string why;
        std::vector<uint8_t> bytes = EncodeDds(texture, &why);
        // An empty result is how EncodeDds reports failure. Entries encoded before a failure
        // remain in set.entries.
        if (bytes.empty()) {
            if (error) *error = name + ": " + why;
            return false;
        }
        set.entries[name] = std::move(bytes);
    }
    return true;
}

} // namespace assetgen
