// The precision probe measured the way the program measures it: powers of two
// through a 4 x 4 32-bit float target, counting up until the shader no longer
// reports exact arithmetic. On this 32-bit pipeline it must stop at s23e8 in
// every technique and precision flag; the calibration variant that rounds
// each result to 16 bits must report s10e5, which shows the probe measures the
// pipeline and not a constant.
#include "d3d9_fixture.h"

#include <d3dx9.h>

#include <cmath>
#include <string>

namespace {

// Two texture-coordinate pairs follow the pre-transformed position; the probe quad gives both
// pairs the same 0..1 values.
struct ProbeVertex {
    float x, y, z, rhw;
    float u0, v0, u1, v1;
};

class PrecisionProbe : public DeviceTest {
  protected:
    void SetUp() override {
        DeviceTest::SetUp();
        // A 4 x 4 target with 32-bit float channels keeps the read-back values from being rounded
        // on the way out; readback_ is the system-memory copy that GetRenderTargetData fills.
        ASSERT_EQ(device->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A32B32G32R32F, D3DPOOL_DEFAULT,
                                        &target_, nullptr),
                  D3D_OK);
        target_->GetSurfaceLevel(0, &targetSurface_);
        ASSERT_EQ(device->CreateOffscreenPlainSurface(4, 4, D3DFMT_A32B32G32R32F, D3DPOOL_SYSTEMMEM,
                                                      &readback_, nullptr),
                  D3D_OK);
        // values_ and values2_ are dynamic so that Fill can lock and rewrite them before every
        // draw.
        for (auto** t : {&values_, &values2_})
            ASSERT_EQ(device->CreateTexture(4, 4, 1, D3DUSAGE_DYNAMIC, D3DFMT_A32B32G32R32F, D3DPOOL_DEFAULT,
                                            t, nullptr),
                      D3D_OK);
        device->SetRenderTarget(0, targetSurface_);
        // The probe draws use no depth buffer.
        device->SetDepthStencilSurface(nullptr);
        device->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX3);
    }
    void TearDown() override {
        for (IUnknown* p : {static_cast<IUnknown*>(targetSurface_), static_cast<IUnknown*>(target_),
                            static_cast<IUnknown*>(readback_), static_cast<IUnknown*>(values_),
                            static_cast<IUnknown*>(values2_)})
            if (p) p->Release();
        DeviceTest::TearDown();
    }

    // Reads the effect source as text so it can be edited before compiling; a define, when given,
    // is passed as a macro with value "1". Any compiler message is reported as a test failure even
    // when creation succeeds, and the effect, possibly null, is returned either way.
    ID3DXEffect* Load(DWORD flags, const char* define = nullptr, bool stripPrecise = false) {
        std::string path = std::string(GLIMMER_SOURCE_DIR) + "/data/hlsl_precision.fx";
        std::string text;
        FILE* f = fopen(path.c_str(), "rb");
        EXPECT_NE(f, nullptr);
        if (!f) return nullptr;
        char buf[4096];
        for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;)
            text.append(buf, n);
        fclose(f);
        // Removes every occurrence of "precise " (8 characters) until none is left.
        if (stripPrecise)
            for (size_t at; (at = text.find("precise ")) != std::string::npos;)
                text.erase(at, 8);
        D3DXMACRO macros[] = {{define, "1"}, {nullptr, nullptr}};
        ID3DXEffect* effect = nullptr;
        ID3DXBuffer* messages = nullptr;
        HRESULT hr = D3DXCreateEffect(device, text.data(), static_cast<UINT>(text.size()),
                                      define ? macros : nullptr, nullptr, flags, nullptr, &effect, &messages);
        if (messages) {
            ADD_FAILURE() << static_cast<const char*>(messages->GetBufferPointer());
            messages->Release();
        }
        EXPECT_EQ(hr, S_OK);
        return effect;
    }

    void Fill(IDirect3DTexture9* t, float value) {
        D3DLOCKED_RECT r;
        ASSERT_EQ(t->LockRect(0, &r, nullptr, 0), D3D_OK);
        for (int y = 0; y < 4; ++y) {
            // Rows are addressed through Pitch, which may exceed the 64 bytes a row needs; each
            // row holds 16 floats, the four channels of four texels.
            float* row = reinterpret_cast<float*>(static_cast<uint8_t*>(r.pBits) + y * r.Pitch);
            for (int i = 0; i < 16; ++i)
                row[i] = value;
        }
        t->UnlockRect(0);
    }

    // One draw of the technique's pass; true when the first texel's red and
    // alpha are exactly 1.
    bool Exact(ID3DXEffect* effect, const char* technique, UINT pass) {
        // Positions are offset by half a pixel so the quad maps texel centres onto the 4 x 4
        // target's pixel centres.
        const ProbeVertex quad[4] = {{-0.5f, -0.5f, 0, 1, 0, 0, 0, 0},
                                     {3.5f, -0.5f, 0, 1, 1, 0, 1, 0},
                                     {-0.5f, 3.5f, 0, 1, 0, 1, 0, 1},
                                     {3.5f, 3.5f, 0, 1, 1, 1, 1, 1}};
        effect->SetTexture("tHighPrecRenderTarget", values_);
        effect->SetTexture("tHighPrecRenderTarget2", values2_);
        effect->SetTechnique(effect->GetTechniqueByName(technique));
        UINT passes = 0;
        effect->Begin(&passes, 7);
        effect->BeginPass(pass);
        // CommitChanges pushes the vector and textures set since the last draw before the draw
        // call.
        effect->CommitChanges();
        device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(ProbeVertex));
        effect->EndPass();
        effect->End();
        // A failed copy or lock counts as inexact, which ends either probe loop.
        if (FAILED(device->GetRenderTargetData(targetSurface_, readback_))) return false;
        D3DLOCKED_RECT r;
        if (FAILED(readback_->LockRect(&r, nullptr, D3DLOCK_READONLY))) return false;
        const float* texel = static_cast<const float*>(r.pBits);
        bool exact = texel[0] == 1.0f && texel[3] == 1.0f;
        readback_->UnlockRect();
        return exact;
    }

    // The program's loops, bounded: a pipeline that never fails reports the bound.
    int Significand(ID3DXEffect* effect, const char* technique) {
        // Each step fills values_ with 2^n and the loop stops at the first inexact draw or at n =
        // 64. Returning n - 1 gives the last exact power: a first failure at n = 24 reports 23,
        // and a pipeline that never fails reports 63.
        int n = 0;
        do {
            ++n;
            D3DXVECTOR4 v(1.0f, float(n), float(n), 2.0f);
            effect->SetVector("values", &v);
            Fill(values_, static_cast<float>(std::pow(2.0, n)));
        } while (Exact(effect, technique, 0) && n < 64);
        return n - 1;
    }
    int Exponent(ID3DXEffect* effect, const char* technique) {
        int n = 0;
        double v = 2.0;
        do {
            ++n;
            // Squaring each step makes v = 2^(2^n): 4, 16, 256, 65536, 2^32, 2^64, 2^128; values2_
            // receives 1 / v^2.
            v = v * v;
            D3DXVECTOR4 c(1.0f, static_cast<float>(v), float(n), 2.0f);
            effect->SetVector("values", &c);
            Fill(values_, static_cast<float>(v));
            Fill(values2_, static_cast<float>(1.0 / (v * v)));
        } while (Exact(effect, technique, 1) && n < 12);
        // Reports the failing step plus 2: a first failure at n = 6 gives 8, at n = 3 gives 5, and
        // reaching the bound of 12 gives 14.
        return n + 2;
    }

    IDirect3DTexture9 *target_ = nullptr, *values_ = nullptr, *values2_ = nullptr;
    IDirect3DSurface9 *targetSurface_ = nullptr, *readback_ = nullptr;
};

TEST_F(PrecisionProbe, ThirtyTwoBitPipelineReportsS23E8InEveryTechnique) {
    // Both flag sets compile the same file; the trace calls a set "partial" when bit 0x20 is set.
    for (DWORD flags : {0x204u, 0x224u}) {
        ID3DXEffect* effect = Load(flags);
        ASSERT_NE(effect, nullptr);
        for (const char* technique :
             {"PrecisionShader30", "PrecisionShader20", "PrecisionShader14", "PrecisionShader11"}) {
            SCOPED_TRACE(std::string(technique) + (flags & 0x20 ? " partial" : " full"));
            EXPECT_EQ(Significand(effect, technique), 23);
            EXPECT_EQ(Exponent(effect, technique), 8);
        }
        effect->Release();
    }
}

TEST_F(PrecisionProbe, SixteenBitRoundingReportsS10E5) {
    // The define selects the calibration variant within the same effect file.
    ID3DXEffect* effect = Load(0x204, "PROBE_ROUNDS_TO_HALF");
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(Significand(effect, "PrecisionShader20"), 10);
    EXPECT_EQ(Exponent(effect, "PrecisionShader20"), 5);
    effect->Release();
}

// Why the probe is precise: without it the driver may simplify (v + 1) - v.
// Not asserted (it is the driver's choice); the count is printed for the notes.
TEST_F(PrecisionProbe, WithoutPreciseTheDriverMayFoldTheProbe) {
    // The third argument removes the keyword from the source before compiling.
    ID3DXEffect* effect = Load(0x204, nullptr, true);
    ASSERT_NE(effect, nullptr);
    int s = Significand(effect, "PrecisionShader20");
    std::printf("significand count without precise: %d (63 = never failed)\n", s);
    effect->Release();
}

} // namespace
