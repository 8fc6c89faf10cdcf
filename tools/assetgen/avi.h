// The launch dialog's animation clip: an uncompressed AVI (24-bit DIB frames,
// no sound) of the benchmark object turning in a small software rendering.
#pragma once

#include "meshes.h"

namespace assetgen {

// Frames as a RIFF AVI with one video stream, key frames only, and an index.
std::vector<uint8_t> EncodeAvi(const std::vector<ImageF>& frames, int framesPerSecond);

// Draws the mesh (unit-radius scale expected) lit and depth-tested into a
// width x height image, rotated by the given angles; background is flat.
ImageF RenderMeshPreview(const MeshData& mesh, int width, int height, float yaw, float pitch,
                         const Rgba& colour, const Rgba& background);

// The dialog clip's frames: frameCount frames of one full turn.
std::vector<ImageF> MakeDialogClip(const MeshData& object, int width, int height, int frameCount);

} // namespace assetgen
