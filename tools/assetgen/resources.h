// The program's own resources: logo (RLE TGA), splash and banner bitmaps,
// window icon and the launch dialog's template.
#pragma once

#include "meshes.h"

namespace assetgen {

ImageF MakeLogo(const MeshData& object);   // 287 x 164 with alpha
ImageF MakeSplash(const MeshData& object); // 640 x 480
ImageF MakeBanner(const MeshData& object); // 870 x 133
// Icon pictures at 96, 48, 32 and 16 pixels, with alpha.
std::vector<ImageF> MakeIconImages(const MeshData& object);

// The launch dialog as a binary extended dialog template (DLGTEMPLATEEX with
// its DLGITEMTEMPLATEEX records), in dialog units.
std::vector<uint8_t> EncodeLaunchDialogTemplate();

} // namespace assetgen
