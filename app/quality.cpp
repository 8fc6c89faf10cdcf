// Picture-quality run: saving frames as bitmaps and comparing them with the
// reference pictures into "mse.txt".
#include "benchmark_app.h"

#include "picture_quality.h"
#include "report.h"
#include "run_output.h"

#include <cstdio>
#include <string>
#include <vector>

// Copies the front buffer into a system-memory A8R8G8B8 surface the size of the back buffer and
// saves it as pic_<n>.bmp, beeping when the save fails. The one-second pause and the release
// happen whether or not the capture worked.
void BenchmarkApp::SavePicture(int n) {
    IDirect3DSurface9* surface = nullptr;
    if (m_pd3dDevice && SUCCEEDED(m_pd3dDevice->CreateOffscreenPlainSurface(
                            m_BackBufferDesc.Width, m_BackBufferDesc.Height, D3DFMT_A8R8G8B8,
                            D3DPOOL_SYSTEMMEM, &surface, nullptr))) {
        if (SUCCEEDED(m_pd3dDevice->GetFrontBufferData(0, surface))) {
            char name[64];
            snprintf(name, sizeof name, "pic_%d.bmp", n);
            // The old file goes first, so after a failed save no earlier picture of that number is
            // left for the comparison.
            DeleteFileA(name);
            if (FAILED(D3DXSaveSurfaceToFileA(name, D3DXIFF_BMP, surface, nullptr, nullptr))) Beep(500, 500);
        }
    }
    Sleep(1000);
    if (surface) surface->Release();
}

namespace {
// Reads a picture as a 32-bit texture exactly as stored.
HRESULT LoadPicture(IDirect3DDevice9* device, const char* name, IDirect3DTexture9** texture) {
    // The non-power-of-two default keeps the file's own size, and one level with no filter keeps
    // the pixels unscaled, so the compared bytes are those of the file.
    return D3DXCreateTextureFromFileExA(device, name, D3DX_DEFAULT_NONPOW2, D3DX_DEFAULT_NONPOW2, 1, 0,
                                        D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DX_FILTER_NONE, D3DX_FILTER_NONE,
                                        0, nullptr, nullptr, texture);
}

// Builds one record and one formatted entry for picture n. status stays 0 only when the reference
// file opens, both textures load and both lock. Any failure leaves value at 0.0 but still adds the
// record and the entry.
std::string ComparePicture(IDirect3DDevice9* device, int n, std::vector<MseValue>* values) {
    double value = 0.0;
    HRESULT status = 0;
    char ref[32], pic[32];
    snprintf(ref, sizeof ref, "ref_%d.bmp", n);
    snprintf(pic, sizeof pic, "pic_%d.bmp", n);
    if (FILE* f = fopen(ref, "rb"))
        fclose(f);
    else
        status = static_cast<HRESULT>(0x88760B59); // D3DXERR_INVALIDDATA

    IDirect3DTexture9* reference = nullptr;
    IDirect3DTexture9* picture = nullptr;
    // OR-ing keeps any failure nonzero, so the comparison below runs only when the reference
    // exists and both loads succeed.
    status |= LoadPicture(device, ref, &reference);
    status |= LoadPicture(device, pic, &picture);
    if (status == 0) {
        D3DSURFACE_DESC rd = {}, pd = {};
        reference->GetLevelDesc(0, &rd);
        picture->GetLevelDesc(0, &pd);
        D3DLOCKED_RECT rr = {}, pr = {};
        // Both pictures must cover the compared 1024 x 768 area.
        if (rd.Width < 1024 || rd.Height < 768 || pd.Width < 1024 || pd.Height < 768 ||
            FAILED(reference->LockRect(0, &rr, nullptr, 0))) {
            status = static_cast<HRESULT>(0x88760B59);
        } else if (FAILED(picture->LockRect(0, &pr, nullptr, 0))) {
            // The reference is already locked at this point and must be unlocked before its
            // release.
            reference->UnlockRect(0);
            status = static_cast<HRESULT>(0x88760B59);
        } else {
            // Only the top-left 1024 x 768 pixels of each texture are compared, even when a file
            // is larger. The picture is the first argument and the reference the second.
            value = PictureDifference(static_cast<const BYTE*>(pr.pBits), pr.Pitch,
                                      static_cast<const BYTE*>(rr.pBits), rr.Pitch, 1024, 768);
            picture->UnlockRect(0);
            reference->UnlockRect(0);
        }
    }
    // Both pointers start null, so a texture that was never created is not released.
    if (reference) reference->Release();
    if (picture) picture->Release();
    values->push_back(MseValue{n, status, value});
    return FormatMseEntry(n, status, value);
}
} // namespace

// Compares the saved pictures only when the display meets the comparison's needs; otherwise it
// writes and shows the settings notice and pauses five seconds. When mse.txt cannot be opened, the
// comparison still runs and prints its summary; only the file writes are skipped.
void BenchmarkApp::RunQualityCheck() {
    if (!m_pd3dDevice) return;
    FILE* file = fopen("mse.txt", "a+");
    D3DDISPLAYMODE mode = {};
    m_pd3dDevice->GetDisplayMode(0, &mode);
    const bool ok =
        MseDisplayOk(mode.Format, m_BackBufferDesc.Format, m_BackBufferDesc.Width, m_BackBufferDesc.Height,
                     m_BackBufferDesc.MultiSampleType, m_BackBufferDesc.MultiSampleQuality, g_bGammaFbw != 0);
    if (!ok) {
        if (file) fputs(kMseSettingsFileText, file);
        ShowNoticeFrame(kMseSettingsScreenText);
        if (m_bAutoRun) fprintf(stderr, "glimmerfen: %s\n", kMseSettingsFileText);
        Beep(500, 1000);
        Sleep(5000);
    } else {
        ShowNoticeFrame("calculating Mean Square Error (MSE) values...");
        ReadModShaders();
        ReportInput in;
        in.modeStats = m_szModeStats;
        in.deviceDesc = m_szDeviceDesc;
        in.gammaDac = g_bGammaDac != 0;
        in.profileDisplayName = GetProfileDisplayName();
        std::string text = FormatReportHead(in);
        std::vector<MseValue> values;
        // Entries are appended in list order, one per compared picture.
        for (int n : kMseCompareList)
            text += ComparePicture(m_pd3dDevice, n, &values);
        if (file) fwrite(text.data(), 1, text.size(), file);
        // The values on the terminal too, with the worst of them.
        const std::string summary = FormatMseSummary(values);
        fwrite(summary.data(), 1, summary.size(), stdout);
        fflush(stdout);
    }
    // The capture pass switched gamma to frame-buffer writes; DAC gamma is restored and applied
    // whether or not the comparison ran.
    g_bGammaDac = 1;
    g_bGammaFbw = 0;
    ApplyGammaRamp();
    if (file) fclose(file);
}
