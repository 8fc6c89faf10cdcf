// precision: measures how many significand and exponent bits the pixel
// pipeline keeps, for pixel shaders 1.1, 1.4, 2.0 and 3.0 (2.0 and 3.0 also in
// partial precision). Powers of two go through a 4 x 4 32-bit float target
// until the shader no longer reports exact arithmetic.
#pragma once

#include "precision_values.h"
#include "shaderbase.h"

// A measurement loop stops here even if the pipeline never fails the check:
// no float format the probe can read back keeps more than 64 significand
// bits or an exponent range beyond 2^(2^30), so reaching the bound means the
// probe is broken, not that the pipeline is that wide.
constexpr int kPrecisionSignificandLimit = 64;
constexpr int kPrecisionExponentLimit = 30;

class precision : public shaderbase {
  public:
    explicit precision(FeatureSet features);
    SHADER_TEST_OPERATIONS
    bool InitHighPriority(IDirect3DDevice9* device, ID3DXEffectStateManager* stateMgr, UINT width,
                          UINT height, shaderbase* partner) override;
    bool AcquireSurfaces(shaderbase* partner) override;
    // Runs the four groups on the device of the Render call in progress (a
    // pointer does not fit the 32-bit arguments, which are unused).
    void RunPrecisionTests(DWORD a, DWORD b) override;
    // a = bits read per component (16 or 32); the other values are unused.
    // 1.0 when the first texel's red and alpha are exactly 1, else 0.0.
    float MeasurePrecision(DWORD a, DWORD b, DWORD c, DWORD d, DWORD e, DWORD f) override;

    // Extra preprocessor symbols for the probe effect (null-terminated list, or
    // null). The program never sets them; the calibration check compiles the
    // probe with PROBE_ROUNDS_TO_HALF through it.
    const D3DXMACRO* m_pProbeDefines = nullptr;

    IDirect3DTexture9* m_cHighPrecRT = nullptr;
    IDirect3DTexture9* m_cReadback = nullptr;
    IDirect3DSurface9* m_sHighPrecRT = nullptr;
    IDirect3DSurface9* m_sReadback = nullptr;
    IDirect3DTexture9* m_cValues = nullptr;
    IDirect3DTexture9* m_cValues2 = nullptr;
    int m_nTargetWidth = 0;
    int m_nTargetHeight = 0;

  private:
    IDirect3DDevice9* m_pDevice = nullptr; // the device of the measurement in progress
    bool m_bLockFailed = false;
    bool FillValues(IDirect3DTexture9* texture, float value);
    void Draw(ID3DXEffect* effect, const char* technique, UINT pass, bool twoTextures);
    int SignificandTest(ID3DXEffect* effect, const char* technique);
    int ExponentTest(ID3DXEffect* effect, const char* technique);
};
