// The render-target queue without a device: the weight base of each request
// and the queue's life between StartRT_DSList and the batch.
#include "rt_pool.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

// Queues one request per case and checks each entry's dwPitch: width times the format's bit count,
// times the sample factor for depth surfaces, with height ignored. For example, "quality adds to
// the samples" expects 512 * 16 * (2 + 3) = 40960. With fsaa 0 or 1 the factor is 1.
TEST(RenderTargetQueue, WeightBaseOfRequests) {
    ScopedTempDir dir;
    // Empties the queue before the requests, so index i below is case i; its log line opens the
    // expected log.
    StartRT_DSList();
    IDirect3DTexture9* texture = nullptr;
    IDirect3DSurface9* surface = nullptr;
    struct Case {
        const char* what;
        bool rt;
        DWORD width, height;
        D3DFORMAT format;
        DWORD fsaa, quality;
        DWORD pitch;
    };
    const Case cases[] = {
        {"half float", true, 1024, 1024, D3DFMT_A16B16G16R16F, 0, 0, 1024 * 64},
        {"height does not count", true, 1024, 16, D3DFMT_A16B16G16R16F, 0, 0, 1024 * 64},
        {"float4", true, 100, 1, D3DFMT_A32B32G32R32F, 0, 0, 100 * 128},
        {"DXT1 counts 8 bits", true, 64, 64, D3DFMT_DXT1, 0, 0, 64 * 8},
        {"DXT5 counts 16 bits", true, 64, 64, D3DFMT_DXT5, 0, 0, 64 * 16},
        {"unlisted format", true, 64, 64, D3DFMT_UNKNOWN, 0, 0, 0},
        {"depth", false, 1024, 768, D3DFMT_D24X8, 0, 0, 1024 * 32},
        {"multisampled depth", false, 1024, 768, D3DFMT_D24X8, 4, 0, 1024 * 32 * 4},
        {"quality adds to the samples", false, 512, 512, D3DFMT_D16, 2, 3, 512 * 16 * 5},
        {"nonmaskable", false, 512, 512, D3DFMT_D24S8, 1, 0, 512 * 32 * 1},
    };
    // Every texture request shares &texture and every depth request shares &surface; each entry
    // keeps that address, not a copy of the pointer.
    for (const Case& c : cases) {
        if (c.rt)
            EXPECT_EQ(
                AllocateDeferredRT_DS(c.width, c.height, 1, D3DUSAGE_RENDERTARGET, c.format, 1.0f, &texture),
                S_OK);
        else
            EXPECT_EQ(
                AllocateDeferredRT_DS(c.width, c.height, c.format, c.fsaa, c.quality, FALSE, 1.0f, &surface),
                S_OK);
    }
    // One queue entry per call, kept in call order.
    ASSERT_EQ(g_DeferredRT_DSList.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        const DeferredRT_DS& r = *g_DeferredRT_DSList[i];
        EXPECT_EQ(r.dwPitch, cases[i].pitch);
        EXPECT_EQ(r.bRT, cases[i].rt ? 1 : 0);
        // The entry stores the address of the caller's pointer, cast to void**, so the batch can
        // fill it later.
        EXPECT_EQ(r.lplpRT_DS, cases[i].rt ? (void**)&texture : (void**)&surface);
    }
    // A second StartRT_DSList drops all queued requests and writes a second log line.
    StartRT_DSList();
    EXPECT_TRUE(g_DeferredRT_DSList.empty());
    std::string log = ReadFileText("debug.log");
    std::string expected = "StartRT_DSList\n";
    for (size_t i = 0; i < std::size(cases); ++i)
        expected += "AllocateDeferredRT_DS\n";
    // Each request logs one line, so ten AllocateDeferredRT_DS lines sit between the two
    // StartRT_DSList lines.
    EXPECT_EQ(log, expected + "StartRT_DSList\n");
    EXPECT_EQ(texture, nullptr); // nothing is created before the batch
}
