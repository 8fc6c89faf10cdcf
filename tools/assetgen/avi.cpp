/*
 * Writes the dialog clip as an uncompressed RIFF AVI and renders the frames for it with a small
 * software rasteriser. EncodeAvi writes every chunk size as a zero placeholder, remembers its
 * offset, and patches it once the chunk's contents are written. It also records each frame's
 * offset for the idx1 index at the end. RenderMeshPreview scales a mesh to a unit sphere, rotates
 * and projects it, and shades each covered pixel with a depth test. MakeDialogClip calls it once
 * per frame along one full turn.
 */
#include "avi.h"

#include <algorithm>
#include <limits>

namespace assetgen {

std::vector<uint8_t> EncodeAvi(const std::vector<ImageF>& frames, int fps) {
    // The first frame sets the size for every frame, so frames must be non-empty and all of one
    // size. fps must be non-zero, since it divides below.
    const int w = frames.front().width, h = frames.front().height;
    // DIB rows are padded to a multiple of 4 bytes. For w = 5, 15 bytes round up to 16; for w =
    // 288, 864 stays 864.
    const uint32_t stride = (static_cast<uint32_t>(w) * 3 + 3) & ~3u;
    const uint32_t frameBytes = stride * static_cast<uint32_t>(h);
    const uint32_t count = static_cast<uint32_t>(frames.size());
    ByteWriter b;
    b.tag("RIFF");
    // Offset of the RIFF size field, patched at the end once the total length is known.
    size_t riffSize = b.size();
    b.u32(0);
    b.tag("AVI ");

    b.tag("LIST");
    size_t hdrlSize = b.size();
    b.u32(0);
    b.tag("hdrl");
    b.tag("avih");
    b.u32(56);
    // For 15 fps this is 1000000 / 15 = 66666 microseconds.
    b.u32(static_cast<uint32_t>(1000000 / fps)); // microseconds per frame
    // Maximum bytes per second: every frame has the same uncompressed size.
    b.u32(frameBytes * static_cast<uint32_t>(fps));
    b.u32(0);
    b.u32(0x10); // AVIF_HASINDEX
    b.u32(count);
    b.u32(0);
    b.u32(1); // streams
    b.u32(frameBytes);
    b.u32(static_cast<uint32_t>(w));
    b.u32(static_cast<uint32_t>(h));
    for (int i = 0; i < 4; ++i)
        b.u32(0);

    b.tag("LIST");
    size_t strlSize = b.size();
    b.u32(0);
    b.tag("strl");
    b.tag("strh");
    b.u32(56);
    b.tag("vids");
    b.tag("DIB ");
    b.u32(0);                          // flags
    b.u16(0);                          // priority
    b.u16(0);                          // language
    b.u32(0);                          // initial frames
    b.u32(1);                          // scale
    b.u32(static_cast<uint32_t>(fps)); // rate: fps = rate / scale
    b.u32(0);                          // start
    b.u32(count);
    b.u32(frameBytes);
    b.u32(0xffffffffu); // quality: default
    b.u32(0);           // sample size: varies per frame
    b.u16(0);
    b.u16(0);
    b.u16(static_cast<uint16_t>(w));
    b.u16(static_cast<uint16_t>(h));
    b.tag("strf");
    b.u32(40);
    b.u32(40);
    b.i32(w);
    b.i32(h); // bottom-up rows
    b.u16(1);
    b.u16(24);
    b.u32(0); // BI_RGB
    b.u32(frameBytes);
    b.i32(0);
    b.i32(0);
    b.u32(0);
    b.u32(0);
    // Each LIST size counts the bytes after its own size field, hence the extra minus 4. strl is
    // patched before hdrl because hdrl encloses it.
    b.patch32(strlSize, static_cast<uint32_t>(b.size() - strlSize - 4));
    b.patch32(hdrlSize, static_cast<uint32_t>(b.size() - hdrlSize - 4));

    b.tag("LIST");
    size_t moviSize = b.size();
    b.u32(0);
    // Index offsets are measured from the "movi" tag itself, so the first frame's chunk sits at
    // offset 4.
    size_t moviStart = b.size();
    b.tag("movi");
    std::vector<uint32_t> offsets;
    for (const ImageF& f : frames) {
        offsets.push_back(static_cast<uint32_t>(b.size() - moviStart));
        b.tag("00db");
        b.u32(frameBytes);
        // Rows are written from the bottom up to match the positive height in the bitmap header,
        // with channels in B, G, R order.
        for (int y = h - 1; y >= 0; --y) {
            for (int x = 0; x < w; ++x) {
                const Rgba& p = f.at(x, y);
                b.u8(ToByte(p.b));
                b.u8(ToByte(p.g));
                b.u8(ToByte(p.r));
            }
            for (uint32_t pad = static_cast<uint32_t>(w) * 3; pad < stride; ++pad)
                b.u8(0);
        }
    }
    b.patch32(moviSize, static_cast<uint32_t>(b.size() - moviSize - 4));

    b.tag("idx1");
    // Each index entry is four 32-bit fields (tag, flags, offset, size), so 16 bytes per frame.
    b.u32(16 * count);
    for (uint32_t off : offsets) {
        b.tag("00db");
        b.u32(0x10); // AVIIF_KEYFRAME
        b.u32(off);
        b.u32(frameBytes);
    }
    // The RIFF size excludes the 8 bytes of the "RIFF" tag and of the size field itself.
    b.patch32(riffSize, static_cast<uint32_t>(b.size() - 8));
    return b.bytes;
}

ImageF RenderMeshPreview(const MeshData& mesh, int width, int height, float yaw, float pitch,
                         const Rgba& colour, const Rgba& background) {
    ImageF img(width, height);
    for (auto& p : img.px)
        p = background;
    // Smaller z is nearer; starting at the float maximum lets the first triangle over a pixel
    // always pass.
    std::vector<float> depth(img.px.size(), std::numeric_limits<float>::max());
    const float cy = std::cos(yaw), sy = std::sin(yaw), cp = std::cos(pitch), sp = std::sin(pitch);
    // Turns by yaw about the y axis, then by pitch about the x axis.
    auto rotate = [&](const Vec3& v) {
        Vec3 a{cy * v.x + sy * v.z, v.y, -sy * v.x + cy * v.z};
        return Vec3{a.x, cp * a.y - sp * a.z, sp * a.y + cp * a.z};
    };
    // Fit the mesh: centre and radius of its bounding box.
    Vec3 lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
    for (const Vec3& p : mesh.positions) {
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    Vec3 c{(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f};
    float radius = 0.0f;
    // Radius is the largest distance from the box centre to any vertex. Dividing by it below puts
    // every vertex within a unit sphere.
    for (const Vec3& p : mesh.positions) {
        float dx = p.x - c.x, dy = p.y - c.y, dz = p.z - c.z;
        radius = std::max(radius, std::sqrt(dx * dx + dy * dy + dz * dz));
    }
    const float camDist = 3.2f;
    // A point at depth camDist with q.x = 1 lands 0.5 * min(width, height) / 1.15 pixels from the
    // centre. At 288 x 180 that is about 78 of the 90 pixels to the top edge.
    const float focal = 0.5f * static_cast<float>(std::min(width, height)) * camDist / 1.15f;
    struct V {
        float sx, sy, z;
        Vec3 n;
    };
    std::vector<V> vs(mesh.positions.size());
    for (size_t i = 0; i < vs.size(); ++i) {
        const Vec3& p = mesh.positions[i];
        Vec3 q = rotate({(p.x - c.x) / radius, (p.y - c.y) / radius, (p.z - c.z) / radius});
        float z = q.z + camDist;
        // Perspective divide by view depth. Screen y is flipped so that +y in view space points up
        // the image.
        vs[i] = {static_cast<float>(width) * 0.5f + focal * q.x / z,
                 static_cast<float>(height) * 0.5f - focal * q.y / z, z, rotate(mesh.normals[i])};
    }
    const Vec3 light{-0.45f, 0.6f, -0.66f}; // towards the light, view space (camera looks along +z)
    // Reads indices in triples; a trailing partial triangle is ignored.
    for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
        const V& a = vs[mesh.indices[t]];
        const V& b = vs[mesh.indices[t + 1]];
        const V& d = vs[mesh.indices[t + 2]];
        // Twice the signed screen area of the triangle. It also divides the edge functions below,
        // giving barycentric weights that sum to 1.
        float area = (b.sx - a.sx) * (d.sy - a.sy) - (b.sy - a.sy) * (d.sx - a.sx);
        if (area <= 0.0f) continue; // front faces are clockwise as seen, positive here (screen y runs down)
        int x0 = std::max(0, static_cast<int>(std::floor(std::min({a.sx, b.sx, d.sx}))));
        int x1 = std::min(width - 1, static_cast<int>(std::ceil(std::max({a.sx, b.sx, d.sx}))));
        int y0 = std::max(0, static_cast<int>(std::floor(std::min({a.sy, b.sy, d.sy}))));
        int y1 = std::min(height - 1, static_cast<int>(std::ceil(std::max({a.sy, b.sy, d.sy}))));
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
                // w0 is the weight of vertex a, from the sub-triangle (b, d, pixel); w1 comes from
                // (d, a, pixel) and w2 is what remains.
                float w0 = ((b.sx - px) * (d.sy - py) - (b.sy - py) * (d.sx - px)) / area;
                float w1 = ((d.sx - px) * (a.sy - py) - (d.sy - py) * (a.sx - px)) / area;
                float w2 = 1.0f - w0 - w1;
                // Pixel centres exactly on an edge, where a weight is 0, are still drawn.
                if (w0 < 0.0f || w1 < 0.0f || w2 < 0.0f) continue;
                float z = w0 * a.z + w1 * b.z + w2 * d.z;
                size_t i = static_cast<size_t>(y) * width + x;
                if (z >= depth[i]) continue;
                depth[i] = z;
                // Normals are interpolated linearly in screen space and renormalised, since
                // blending unit vectors shortens them.
                Vec3 n{w0 * a.n.x + w1 * b.n.x + w2 * d.n.x, w0 * a.n.y + w1 * b.n.y + w2 * d.n.y,
                       w0 * a.n.z + w1 * b.n.z + w2 * d.n.z};
                float len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
                n = {n.x / len, n.y / len, n.z / len};
                float ll = std::sqrt(light.x * light.x + light.y * light.y + light.z * light.z);
                float ndl = std::max(0.0f, (n.x * light.x + n.y * light.y + n.z * light.z) / ll);
                // Half vector between light and the viewer (at -z).
                Vec3 hv{light.x / ll, light.y / ll, light.z / ll - 1.0f};
                float hl = std::sqrt(hv.x * hv.x + hv.y * hv.y + hv.z * hv.z);
                float spec = std::pow(std::max(0.0f, (n.x * hv.x + n.y * hv.y + n.z * hv.z) / hl), 40.0f);
                // Rim light grows as the normal turns away from the camera: 0 when facing it
                // straight on (n.z = -1), 1 when edge-on.
                float rim = std::pow(1.0f - std::max(0.0f, -n.z), 3.0f);
                // Ambient 0.12 plus diffuse 0.8 tint the base colour, specular adds white, and the
                // rim adds more blue than green than red. Every pixel is opaque.
                img.px[i] = {Clamp01(colour.r * (0.12f + 0.8f * ndl) + spec * 0.9f + rim * 0.35f),
                             Clamp01(colour.g * (0.12f + 0.8f * ndl) + spec * 0.9f + rim * 0.45f),
                             Clamp01(colour.b * (0.12f + 0.8f * ndl) + spec * 0.9f + rim * 0.6f), 1.0f};
            }
        }
    }
    return img;
}

std::vector<ImageF> MakeDialogClip(const MeshData& object, int width, int height, int frameCount) {
    std::vector<ImageF> frames;
    const Rgba background{0.035f, 0.045f, 0.075f, 1.0f};
    for (int f = 0; f < frameCount; ++f) {
        // t runs over [0, 1), so the last frame stops one step short of the first and the clip
        // loops without a repeated frame.
        float t = static_cast<float>(f) / static_cast<float>(frameCount);
        // Pitch swings by 0.15 radians about 0.35 once per turn, so it also returns to its start
        // at the loop point.
        frames.push_back(RenderMeshPreview(object, width, height, 2.0f * kPi * t,
                                           0.35f + 0.15f * std::sin(2.0f * kPi * t),
                                           Rgba{0.95f, 0.62f, 0.18f, 1}, background));
    }
    return frames;
}

} // namespace assetgen
