// Picture-quality run: saving frames as bitmaps and comparing them with the
// reference pictures into "mse.txt".
#include "benchmark_app.h"

#include "debug_log.h"
#include "exit_status.h"
#include "picture_quality.h"
#include "report.h"
#include "run_output.h"

#include <glimmer_files.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {
constexpr HRESULT kInvalidData = static_cast<HRESULT>(0x88760B59); // D3DXERR_INVALIDDATA

// A file the user keeps could not be written: one line naming it and why.
void ReportNotWritten(const char* name, const std::string& reason) {
    fprintf(stderr, "glimmerfen: \"%s\" could not be written (%s)\n", name, reason.c_str());
    DebugLog("not written: %s: %s\n", name, reason.c_str());
    SetExitStatus(kExitResultsNotWritten);
}
} // namespace

void BenchmarkApp::SavePicture(int n) {
    IDirect3DSurface9* surface = nullptr;
    if (m_pd3dDevice && SUCCEEDED(m_pd3dDevice->CreateOffscreenPlainSurface(
                            m_BackBufferDesc.Width, m_BackBufferDesc.Height, D3DFMT_A8R8G8B8,
                            D3DPOOL_SYSTEMMEM, &surface, nullptr))) {
        if (SUCCEEDED(m_pd3dDevice->GetFrontBufferData(0, surface))) {
            char name[64];
            snprintf(name, sizeof name, "pic_%d.bmp", n);
            DeleteFileA(name);
            // Written under a new unique name and renamed when complete, so that
            // pic_N.bmp is either missing or whole.
            std::string temp, reason;
            bool saved = GlimmerCreateUniqueFile((std::string(name) + ".").c_str(), "", &temp, &reason);
            if (saved) {
                saved =
                    SUCCEEDED(D3DXSaveSurfaceToFileA(temp.c_str(), D3DXIFF_BMP, surface, nullptr, nullptr));
                if (!saved) reason = "the picture could not be saved";
                saved = saved && GlimmerCommitFile(temp.c_str(), name, &reason);
                if (!saved) DeleteFileA(temp.c_str());
            }
            if (saved) {
                if (n >= 0 && n <= kStepFlagCount) m_abPictureWritten[n] = true;
            } else {
                ReportNotWritten(name, reason);
                Beep(500, 500);
            }
        }
    }
    Sleep(1000);
    if (surface) surface->Release();
}

namespace {
// The 32-bit pixels of a picture file as stored: a 32-bit BMP is taken byte for
// byte (its alpha bytes included, whatever they hold); other formats go through
// the texture loader as A8R8G8B8.
HRESULT LoadPicture(IDirect3DDevice9* device, const char* name, std::vector<BYTE>* pixels, UINT* width,
                    UINT* height) {
    std::string file, reason;
    if (!GlimmerReadFile(name, &file, &reason)) return kInvalidData;
    if (StoredBmpPixels(file, width, height, pixels)) return S_OK;
    IDirect3DTexture9* texture = nullptr;
    HRESULT hr = D3DXCreateTextureFromFileInMemoryEx(
        device, file.data(), static_cast<UINT>(file.size()), D3DX_DEFAULT_NONPOW2, D3DX_DEFAULT_NONPOW2, 1, 0,
        D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DX_FILTER_NONE, D3DX_FILTER_NONE, 0, nullptr, nullptr, &texture);
    if (FAILED(hr)) return hr;
    D3DSURFACE_DESC desc = {};
    D3DLOCKED_RECT locked = {};
    texture->GetLevelDesc(0, &desc);
    hr = texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY);
    if (SUCCEEDED(hr)) {
        pixels->resize(size_t(desc.Width) * desc.Height * 4);
        for (UINT y = 0; y < desc.Height; ++y)
            memcpy(pixels->data() + size_t(y) * desc.Width * 4,
                   static_cast<const BYTE*>(locked.pBits) + ptrdiff_t(y) * locked.Pitch,
                   size_t(desc.Width) * 4);
        texture->UnlockRect(0);
        *width = desc.Width;
        *height = desc.Height;
    }
    texture->Release();
    return hr;
}

std::string ComparePicture(IDirect3DDevice9* device, int n, std::vector<MseValue>* values) {
    double value = 0.0;
    HRESULT status = 0;
    char ref[32], pic[32];
    snprintf(ref, sizeof ref, "ref_%d.bmp", n);
    snprintf(pic, sizeof pic, "pic_%d.bmp", n);
    std::vector<BYTE> reference, picture;
    UINT rw = 0, rh = 0, pw = 0, ph = 0;
    status |= LoadPicture(device, ref, &reference, &rw, &rh);
    status |= LoadPicture(device, pic, &picture, &pw, &ph);
    if (status == 0) {
        // Both pictures must cover the compared 1024 x 768 area.
        if (rw < 1024 || rh < 768 || pw < 1024 || ph < 768)
            status = kInvalidData;
        else
            value = PictureDifference(picture.data(), static_cast<INT>(pw * 4), reference.data(),
                                      static_cast<INT>(rw * 4), 1024, 768);
    }
    values->push_back(MseValue{n, status, value});
    return FormatMseEntry(n, status, value);
}
} // namespace

void BenchmarkApp::RunQualityCheck() {
    if (!m_pd3dDevice) return;
    D3DDISPLAYMODE mode = {};
    m_pd3dDevice->GetDisplayMode(0, &mode);
    const bool ok =
        MseDisplayOk(mode.Format, m_BackBufferDesc.Format, m_BackBufferDesc.Width, m_BackBufferDesc.Height,
                     m_BackBufferDesc.MultiSampleType, m_BackBufferDesc.MultiSampleQuality, g_bGammaFbw != 0);
    // The whole text is built first and then appended all or nothing.
    std::string text;
    std::vector<MseValue> values;
    if (!ok) {
        text = kMseSettingsFileText;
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
        text = FormatReportHead(in);
        for (int n : kMseCompareList)
            text += ComparePicture(m_pd3dDevice, n, &values);
    }
    const GlimmerAppendItem item = {"mse.txt", &text};
    std::string failedName, reason;
    m_bMseWritten = GlimmerAppendAll(&item, 1, kMseUndoFile, &failedName, &reason);
    if (!m_bMseWritten) {
        // The values are not lost: they follow on standard output.
        ReportNotWritten("mse.txt", reason);
        fwrite(text.data(), 1, text.size(), stdout);
    }
    if (!values.empty()) {
        // The values on the terminal too, with the worst of them.
        const std::string summary = FormatMseSummary(values);
        fwrite(summary.data(), 1, summary.size(), stdout);
    }
    fflush(stdout);
    g_bGammaDac = 1;
    g_bGammaFbw = 0;
    ApplyGammaRamp();
}
