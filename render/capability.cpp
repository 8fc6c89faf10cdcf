/*
 * Decides whether a Direct3D 9 device is good enough and records which features it offers.
 * AcceptDevice refuses a software device and credits a reference device with every feature. For
 * any other device it runs check indices 0 to 27 through a CheckRun: passing checks raise
 * FeatureSet flags, and a failing check writes its error.log line only the first time that index
 * fails for the global checker. A failed required check marks the device unsuitable. FeatureSet
 * reaches its fields by index through a table of member pointers. FindSupportedFormat returns the
 * first candidate format the device's adapter accepts; when none is accepted it describes the
 * request in debug output.
 */
#include "capability.h"

#include "device_enumeration.h"

#include <glimmer_files.h>

#include <cstdarg>
#include <cstdio>
#include <initializer_list>

// Cleared to 0 at the start of every hardware check in AcceptDevice.
INT g_bNprTwoTargets = 0;

// ---------------------------------------------------------------------------
// FeatureSet

namespace {

// Member pointers in the same order as kNames, and both arrays are sized by kCount. Index i names
// the same field in both tables, so a new field needs an entry at the same place in each.
constexpr BYTE FeatureSet::*kMembers[FeatureSet::kCount] = {
    &FeatureSet::Txt_A32B32G32R32F,
    &FeatureSet::Txt_A16B16G16R16F,
    &FeatureSet::Txt_A8R8G8B8,
    &FeatureSet::Txt_DXT1,
    &FeatureSet::Txt_DXT5,
    &FeatureSet::Txt_R32F,
    &FeatureSet::Cube_DXT1,
    &FeatureSet::Cube_A16B16G16R16F,
    &FeatureSet::Volume_L16,
    &FeatureSet::RT_A32B32G32R32F,
    &FeatureSet::RT_A16B16G16R16F,
    &FeatureSet::RT_A16B16G16R16F_Blending,
    &FeatureSet::RT_A16B16G16R16,
    &FeatureSet::RT_X8R8G8B8,
    &FeatureSet::RT_A8R8G8B8,
    &FeatureSet::RT_R32F,
    &FeatureSet::RT_AUTOMIPMAP,
    &FeatureSet::PS_20,
    &FeatureSet::VS_20,
    &FeatureSet::PS_2X,
    &FeatureSet::VS_2X,
    &FeatureSet::PS_30,
    &FeatureSet::VS_30,
    &FeatureSet::FullScreenGamma,
    &FeatureSet::NonPOW2RTs,
    &FeatureSet::NonSQUARETextures,
    &FeatureSet::MaxTxtSize,
    &FeatureSet::MRTs,
};

constexpr LPCSTR kNames[FeatureSet::kCount] = {
    "Txt_A32B32G32R32F",
    "Txt_A16B16G16R16F",
    "Txt_A8R8G8B8",
    "Txt_DXT1",
    "Txt_DXT5",
    "Txt_R32F",
    "Cube_DXT1",
    "Cube_A16B16G16R16F",
    "Volume_L16",
    "RT_A32B32G32R32F",
    "RT_A16B16G16R16F",
    "RT_A16B16G16R16F_Blending",
    "RT_A16B16G16R16",
    "RT_X8R8G8B8",
    "RT_A8R8G8B8",
    "RT_R32F",
    "RT_AUTOMIPMAP",
    "PS_20",
    "VS_20",
    "PS_2X",
    "VS_2X",
    "PS_30",
    "VS_30",
    "FullScreenGamma",
    "NonPOW2RTs",
    "NonSQUARETextures",
    "MaxTxtSize",
    "MRTs",
};

} // namespace

// Indexes kMembers with no range check, so i must lie in 0..kCount-1; only Name returns "" outside
// that range.
BYTE& FeatureSet::operator[](int i) {
    return this->*kMembers[i];
}

BYTE FeatureSet::operator[](int i) const {
    return this->*kMembers[i];
}

LPCSTR FeatureSet::Name(int i) {
    return i >= 0 && i < kCount ? kNames[i] : "";
}

// Sets all kCount fields, MaxTxtSize and MRTs included, which AcceptDevice otherwise sets only to
// 0 or 1.
void FeatureSet::SetAll(BYTE value) {
    for (auto member : kMembers)
        this->*member = value;
}

void FeatureSet::WriteFeatureReport() const {
    // Mode "w" rewrites the report on every call; when the file cannot be opened, nothing is
    // written.
    FILE* f = GlimmerFopenWrite("HAL_featureset.txt", "w");
    if (!f) return;
    fprintf(
        f,
        "\nTxt_A32B32G32R32F: %d\nTxt_A16B16G16R16F: %d\nTxt_A8R8G8B8: %d\nTxt_DXT1: %d\nTxt_DXT5: "
        "%d\nTxt_R32F: %d\nCube_DXT1: %d\nCube_A16B16G16R16F: %d\nVolume_L16: %d\nRT_A32B32G32R32F: "
        "%d\nRT_A16B16G16R16F: %d\nRT_A16B16G16R16F_Blending: %d\nRT_A16B16G16R16: %d\nRT_X8R8G8B8: "
        "%d\nRT_A8R8G8B8: %d\nRT_R32F: %d\nRT_AUTOMIPMAP: %d\t\t\nPS_20: %d\nVS_20: %d\nPS_30: %d\nVS_30: "
        "%d\nFullScreenGamma: %d\nNonPOW2RTs: %d\nNonSQUARETextures: %d\nMaxTxtSize: %d\nMRTs: %d",
        Txt_A32B32G32R32F, Txt_A16B16G16R16F, Txt_A8R8G8B8, Txt_DXT1, Txt_DXT5, Txt_R32F, Cube_DXT1,
        Cube_A16B16G16R16F, Volume_L16, RT_A32B32G32R32F, RT_A16B16G16R16F, RT_A16B16G16R16F_Blending,
        RT_A16B16G16R16, RT_X8R8G8B8, RT_A8R8G8B8, RT_R32F, RT_AUTOMIPMAP, PS_20, VS_20, PS_30, VS_30,
        FullScreenGamma, NonPOW2RTs, NonSQUARETextures, MaxTxtSize, MRTs);
    fclose(f);
}

// ---------------------------------------------------------------------------
// Texts of Direct3D values

namespace {

// "D3DFMT_" and the enumerator name, or "Unknown format".
LPCSTR FormatText(D3DFORMAT format) {
    return D3DFormatToString(format, true);
}

LPCSTR ResourceTypeText(D3DRESOURCETYPE type) {
    static const LPCSTR kTypes[] = {"D3DRTYPE_SURFACE",       "D3DRTYPE_VOLUME",      "D3DRTYPE_TEXTURE",
                                    "D3DRTYPE_VOLUMETEXTURE", "D3DRTYPE_CUBETEXTURE", "D3DRTYPE_VERTEXBUFFER",
                                    "D3DRTYPE_INDEXBUFFER"};
    // The table follows the enumerators' order from D3DRTYPE_SURFACE, so D3DRTYPE_TEXTURE, two
    // after it, reads kTypes[2].
    if (type >= D3DRTYPE_SURFACE && type <= D3DRTYPE_INDEXBUFFER) return kTypes[type - D3DRTYPE_SURFACE];
    return "Unknown resource type";
}

} // namespace

// ---------------------------------------------------------------------------
// AcceptDevice

namespace {

// One hardware check run: the format queries and the error.log messages.
class CheckRun {
  public:
    // Everything is borrowed from AcceptDevice. reported points at the checker's persistent array,
    // and noSuitableHal is the caller's flag, written through a reference.
    CheckRun(IDirect3D9* d3d, const D3DCAPS9* caps, D3DFORMAT adapterFormat, FILE* log, BYTE* reported,
             bool& noSuitableHal)
        : d3d_(d3d), caps_(caps), adapterFormat_(adapterFormat), log_(log), reported_(reported),
          noSuitableHal_(noSuitableHal) {
        // REF devices return before any CheckRun is made, so "REF" labels any non-HAL type that
        // gets this far.
        type_ = caps->DeviceType == D3DDEVTYPE_HAL ? "HAL" : "REF";
    }

    // With no IDirect3D9, every query counts as failed.
    bool Query(DWORD usage, D3DRESOURCETYPE type, D3DFORMAT format) const {
        return d3d_ && SUCCEEDED(d3d_->CheckDeviceFormat(caps_->AdapterOrdinal, caps_->DeviceType,
                                                         adapterFormat_, usage, type, format));
    }

    // A failed check: its message once per run, the device rejected when required.
#if defined(__GNUC__)
    __attribute__((format(printf, 4, 5)))
#endif
    void
    Fail(int check, bool required, const char* format, ...) {
        // The text is written only the first time this check index fails for the checker, and only
        // when the log is open.
        if (!reported_[check] && log_) {
            va_list args;
            va_start(args, format);
            vfprintf(log_, format, args);
            va_end(args);
        }
        // The index is marked even without a log, so a line lost to a failed open is not written
        // later either.
        reported_[check] = 1;
        if (required) noSuitableHal_ = true;
    }

    // A format check with the usual message text.
    void Format(int check, bool required, BYTE& flag, DWORD usage, LPCSTR usageText, D3DRESOURCETYPE type,
                LPCSTR typeText, D3DFORMAT format) {
        // On success the flag becomes 1. On failure the flag keeps its value and the line always
        // ends "0 (req. 1)".
        if (Query(usage, type, format))
            flag = 1;
        else
            Fail(check, required, "(%s) CheckDeviceFormat(%s, %s, %s): %d (req. %d)\n", type_, usageText,
                 typeText, FormatText(format), 0, 1);
    }

    // Public so that AcceptDevice can pass it to its own Fail calls.
    LPCSTR type_;

  private:
    IDirect3D9* d3d_;
    const D3DCAPS9* caps_;
    D3DFORMAT adapterFormat_;
    FILE* log_;
    BYTE* reported_;
    bool& noSuitableHal_;
};

// Shader versions keep the major number in bits 8 to 15 and the minor in the low byte, so
// D3DVS_VERSION(3, 0) gives 3 here and 0 from Minor.
int Major(DWORD version) {
    return (int)((version >> 8) & 0xFF);
}

int Minor(DWORD version) {
    return (int)(version & 0xFF);
}

DeviceCapabilityCheck g_CapabilityCheck;

} // namespace

HRESULT DeviceCapabilityCheck::AcceptDevice(IDirect3D9* pD3D, const D3DCAPS9* pCaps, D3DFORMAT adapterFormat,
                                            FeatureSet& hal, FeatureSet& ref, bool& bNoSuitableHal) {
    // Null caps fail at once, leaving bNoSuitableHal and both feature sets untouched.
    if (!pCaps) return E_FAIL;
    if (pCaps->DeviceType == D3DDEVTYPE_REF) {
        // A reference device returns without opening the log or touching hal or bNoSuitableHal.
        ref.SetAll(1);
        return S_OK;
    }
    if (pCaps->DeviceType == D3DDEVTYPE_SW) return E_FAIL;

    // Cleared here and raised only by a failed required check. A failing check leaves its hal flag
    // at the value it had on entry; the exceptions are MRTs, and RT_A16B16G16R16, which check 12
    // can clear.
    bNoSuitableHal = false;
    // The first hardware check of the run starts the file; later ones add to it.
    FILE* log = GlimmerFopenWrite("error.log", m_bErrorLogStarted ? "a" : "w");
    // The flag is raised only after a successful open, so a failed open leaves the next check to
    // start the file afresh.
    if (log) m_bErrorLogStarted = true;
    g_bNprTwoTargets = 0;

    CheckRun run(pD3D, pCaps, adapterFormat, log, m_abReported, bNoSuitableHal);
    const char* kVsVersion = "(%s) pCaps->VertexShaderVersion: %d.%d (req. %d.%d)\n";
    const char* kPsVersion = "(%s) pCaps->PixelShaderVersion: %d.%d (req. %d.%d)\n";
    // The caps carry the same high-word tag as D3DVS_VERSION and D3DPS_VERSION, so comparing whole
    // DWORDs orders versions by major, then minor.
    DWORD vs = pCaps->VertexShaderVersion, ps = pCaps->PixelShaderVersion;

    // 0, 1: vertex shader versions.
    if (vs >= D3DVS_VERSION(2, 0))
        hal.VS_20 = 1;
    else
        run.Fail(0, true, kVsVersion, run.type_, Major(vs), Minor(vs), 2, 0);
    // Version 3.0 is optional: lacking it only logs check 1.
    if (vs >= D3DVS_VERSION(3, 0))
        hal.VS_30 = 1;
    else
        run.Fail(1, false, kVsVersion, run.type_, Major(vs), Minor(vs), 3, 0);

    // 2: texture size.
    if (pCaps->MaxTextureWidth >= 2048 && pCaps->MaxTextureHeight >= 2048)
        hal.MaxTxtSize = 1;
    else
        run.Fail(2, false,
                 "(%s) pCaps->MaxTextureWidth: %d (req. %d) / pCaps->MaxTextureHeight: %d (req. %d)\n",
                 run.type_, (int)pCaps->MaxTextureWidth, 2048, (int)pCaps->MaxTextureHeight, 2048);

    // 3: multiple render targets.
    if (pCaps->NumSimultaneousRTs >= 2) {
        hal.MRTs = 1;
    } else {
        // MRTs is the one flag cleared when its check fails.
        hal.MRTs = 0;
        run.Fail(3, false, "(%s) MRTs not supported on this device.\n", run.type_);
    }

    // 4, 5: texture shapes.
    if ((pCaps->TextureCaps & D3DPTEXTURECAPS_NONPOW2CONDITIONAL) ||
        !(pCaps->TextureCaps & D3DPTEXTURECAPS_POW2))
        hal.NonPOW2RTs = 1;
    else
        run.Fail(4, true, "(%s) Only power of two render targets supported on this device.\n", run.type_);
    if (!(pCaps->TextureCaps & D3DPTEXTURECAPS_SQUAREONLY))
        hal.NonSQUARETextures = 1;
    else
        run.Fail(5, true, "(%s) Only square textures supported on this device.\n", run.type_);

    // 6: full-screen gamma; only a hardware device's lack is worth a line.
    if (pCaps->Caps2 & D3DCAPS2_FULLSCREENGAMMA) {
        hal.FullScreenGamma = 1;
    } else if (pCaps->DeviceType == D3DDEVTYPE_HAL) {
        run.Fail(6, false, "(%s) pCaps->Caps2 & D3DCAPS2_FULLSCREENGAMMA: %d (req. %d)\n", run.type_, 0, 1);
    } else {
        // A device type other than HAL, REF or SW marks check 6 as reported without a line. This
        // also silences check 6 for any later hardware device checked by the same object.
        m_abReported[6] = 1;
    }

    // 7, 8: pixel shader versions; 9: room for the longer shaders.
    if (ps >= D3DPS_VERSION(2, 0))
        hal.PS_20 = 1;
    else
        run.Fail(7, true, kPsVersion, run.type_, Major(ps), Minor(ps), 2, 0);
    if (ps >= D3DPS_VERSION(3, 0))
        hal.PS_30 = 1;
    else
        run.Fail(8, false, kPsVersion, run.type_, Major(ps), Minor(ps), 3, 0);
    // Check 9 sets no flag; it only logs when fewer than 512 pixel-shader 2.0 instruction slots
    // are reported.
    if ((INT)pCaps->PS20Caps.NumInstructionSlots < 512)
        run.Fail(9, false, "(%s) Some shaders require 2_a, 2_b or 3_0 pixel shaders in order to work.\n",
                 run.type_);

    // 10, 11: float render targets.
    run.Format(10, false, hal.RT_R32F, D3DUSAGE_RENDERTARGET, "D3DUSAGE_RENDERTARGET", D3DRTYPE_TEXTURE,
               "D3DRTYPE_TEXTURE", D3DFMT_R32F);
    // Checks 12 and 13 read RT_A16B16G16R16F, so this check must run before them.
    run.Format(11, false, hal.RT_A16B16G16R16F, D3DUSAGE_RENDERTARGET, "D3DUSAGE_RENDERTARGET",
               D3DRTYPE_TEXTURE, "D3DRTYPE_TEXTURE", D3DFMT_A16B16G16R16F);

    // 12: 16-bit integer targets stand in for half-float ones that cannot be filtered.
    if (run.Query(D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_A16B16G16R16)) {
        hal.RT_A16B16G16R16 = 1;
        // Both render-target formats present and half-float filterable: the integer flag ends at
        // 0. Filtering missing: it stays 1 and check 12 logs. Half-float targets missing: it stays
        // 1 with no line.
        if (hal.RT_A16B16G16R16F) {
            if (run.Query(D3DUSAGE_QUERY_FILTER, D3DRTYPE_TEXTURE, D3DFMT_A16B16G16R16F))
                hal.RT_A16B16G16R16 = 0;
            else
                run.Fail(12, false,
                         "(%s) Using some A16B16G16R16 render targets instead of A16B16G16R16F, because of "
                         "missing filter capabilities.\n",
                         run.type_);
        }
    }

    // 13: blending into half-float targets.
    if (hal.RT_A16B16G16R16F) {
        // Asked only when half-float targets passed; otherwise the blending flag is left alone and
        // check 13 never logs.
        if (run.Query(D3DUSAGE_QUERY_POSTPIXELSHADER_BLENDING, D3DRTYPE_TEXTURE, D3DFMT_A16B16G16R16F))
            hal.RT_A16B16G16R16F_Blending = 1;
        else
            run.Fail(
                13, false,
                "(%s) Floating point blending not supported. The shadow map shader and the fur shader won't "
                "work together.\n",
                run.type_);
    }

    // 14-16: further render-target formats.
    run.Format(14, false, hal.RT_A32B32G32R32F, D3DUSAGE_RENDERTARGET, "D3DUSAGE_RENDERTARGET",
               D3DRTYPE_TEXTURE, "D3DRTYPE_TEXTURE", D3DFMT_A32B32G32R32F);
    run.Format(15, false, hal.RT_X8R8G8B8, D3DUSAGE_RENDERTARGET, "D3DUSAGE_RENDERTARGET", D3DRTYPE_TEXTURE,
               "D3DRTYPE_TEXTURE", D3DFMT_X8R8G8B8);
    run.Format(16, false, hal.RT_A8R8G8B8, D3DUSAGE_RENDERTARGET, "D3DUSAGE_RENDERTARGET", D3DRTYPE_TEXTURE,
               "D3DRTYPE_TEXTURE", D3DFMT_A8R8G8B8);

    // 17-22: texture formats.
    run.Format(17, false, hal.Txt_A16B16G16R16F, 0, "0", D3DRTYPE_TEXTURE, "D3DRTYPE_TEXTURE",
               D3DFMT_A16B16G16R16F);
    run.Format(18, false, hal.Txt_A32B32G32R32F, 0, "0", D3DRTYPE_TEXTURE, "D3DRTYPE_TEXTURE",
               D3DFMT_A32B32G32R32F);
    run.Format(19, false, hal.Txt_R32F, 0, "0", D3DRTYPE_TEXTURE, "D3DRTYPE_TEXTURE", D3DFMT_R32F);
    // Checks 20 to 22 are required: a device without A8R8G8B8, DXT1 or DXT5 textures is refused.
    run.Format(20, true, hal.Txt_A8R8G8B8, 0, "0", D3DRTYPE_TEXTURE, "D3DRTYPE_TEXTURE", D3DFMT_A8R8G8B8);
    run.Format(21, true, hal.Txt_DXT1, 0, "0", D3DRTYPE_TEXTURE, "D3DRTYPE_TEXTURE", D3DFMT_DXT1);
    run.Format(22, true, hal.Txt_DXT5, 0, "0", D3DRTYPE_TEXTURE, "D3DRTYPE_TEXTURE", D3DFMT_DXT5);

    // 23: render targets that generate their own mip maps.
    run.Format(23, true, hal.RT_AUTOMIPMAP, D3DUSAGE_RENDERTARGET | D3DUSAGE_AUTOGENMIPMAP,
               "D3DUSAGE_RENDERTARGET|D3DUSAGE_AUTOGENMIPMAP", D3DRTYPE_TEXTURE, "D3DRTYPE_TEXTURE",
               D3DFMT_A8R8G8B8);

    // 24: sRGB survey, once per run; it records nothing.
    if (!m_abReported[24]) {
        // Only the first hardware device checked runs the survey. Its lines bypass Fail, so each
        // missing sRGB read or write capability is logged once, when the log is open.
        m_abReported[24] = 1;
        for (D3DFORMAT format : {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_DXT1}) {
            if (!run.Query(D3DUSAGE_QUERY_SRGBREAD, D3DRTYPE_TEXTURE, format) && log)
                fprintf(
                    log,
                    "(%s) CheckDeviceFormat(D3DUSAGE_QUERY_SRGBREAD, D3DRTYPE_TEXTURE, %s): %d (req. %d)\n",
                    run.type_, FormatText(format), 0, 1);
            // DXT1 is never a render target, so it is not asked about sRGB writes.
            if (format != D3DFMT_DXT1 && !run.Query(D3DUSAGE_QUERY_SRGBWRITE, D3DRTYPE_TEXTURE, format) &&
                log)
                fprintf(
                    log,
                    "(%s) CheckDeviceFormat(D3DUSAGE_QUERY_SRGBWRITE, D3DRTYPE_TEXTURE, %s): %d (req. %d)\n",
                    run.type_, FormatText(format), 0, 1);
        }
    }

    // 25-27: cube and volume formats.
    run.Format(25, false, hal.Cube_A16B16G16R16F, 0, "0", D3DRTYPE_CUBETEXTURE, "D3DRTYPE_CUBETEXTURE",
               D3DFMT_A16B16G16R16F);
    // Cube DXT1 and volume L16 are required; cube half-float is not.
    run.Format(26, true, hal.Cube_DXT1, 0, "0", D3DRTYPE_CUBETEXTURE, "D3DRTYPE_CUBETEXTURE", D3DFMT_DXT1);
    run.Format(27, true, hal.Volume_L16, 0, "0", D3DRTYPE_VOLUMETEXTURE, "D3DRTYPE_VOLUMETEXTURE",
               D3DFMT_L16);

    // The log is closed after each call and reopened in append mode by the next one.
    if (log) fclose(log);
    // E_FAIL exactly when a required check failed during this call.
    return bNoSuitableHal ? E_FAIL : S_OK;
}

HRESULT AcceptDeviceCapabilities(IDirect3D9* pD3D, const D3DCAPS9* pCaps, D3DFORMAT adapterFormat,
                                 FeatureSet& halFeatures, FeatureSet& refFeatures, bool& bNoSuitableHal) {
    // Every call goes through one global checker, so the reported marks and the log's started
    // state carry over from call to call.
    return g_CapabilityCheck.AcceptDevice(pD3D, pCaps, adapterFormat, halFeatures, refFeatures,
                                          bNoSuitableHal);
}

// ---------------------------------------------------------------------------
// FindSupportedFormat

D3DFORMAT FindSupportedFormat(IDirect3DDevice9* pDevice, const D3DFORMAT* pCandidates, UINT count,
                              DWORD usage, D3DRESOURCETYPE type) {
    // GetDirect3D adds a COM reference to d3d; both return paths release it.
    IDirect3D9* d3d = nullptr;
    D3DDISPLAYMODE mode = {};
    D3DDEVICE_CREATION_PARAMETERS creation = {};
    if (pDevice && SUCCEEDED(pDevice->GetDirect3D(&d3d)) && d3d) {
        // The current display mode's format stands in for the adapter format, and adapter 0 is
        // queried whatever adapter the device was made on.
        pDevice->GetDisplayMode(0, &mode);
        pDevice->GetCreationParameters(&creation);
        // Candidates are tried in order and the first accepted one wins, so callers list preferred
        // formats first; a null pCandidates tries none.
        for (UINT i = 0; i < count && pCandidates; ++i) {
            if (SUCCEEDED(d3d->CheckDeviceFormat(0, creation.DeviceType, mode.Format, usage, type,
                                                 pCandidates[i]))) {
                d3d->Release();
                return pCandidates[i];
            }
        }
    }

    char text[256];
    snprintf(text, sizeof(text), "FindSupportedFormat: No available resource of type %s, and usage type: \n",
             ResourceTypeText(type));
    OutputDebugStringA(text);
    static const struct {
        DWORD flag;
        LPCSTR name;
    } kUsages[] = {
        {D3DUSAGE_RENDERTARGET, "D3DUSAGE_RENDERTARGET"},
        {D3DUSAGE_DEPTHSTENCIL, "D3DUSAGE_DEPTHSTENCIL"},
        {D3DUSAGE_WRITEONLY, "D3DUSAGE_WRITEONLY"},
        {D3DUSAGE_SOFTWAREPROCESSING, "D3DUSAGE_SOFTWAREPROCESSING"},
        {D3DUSAGE_DONOTCLIP, "D3DUSAGE_DONOTCLIP"},
        {D3DUSAGE_POINTS, "D3DUSAGE_POINTS"},
        {D3DUSAGE_RTPATCHES, "D3DUSAGE_RTPATCHES"},
        {D3DUSAGE_NPATCHES, "D3DUSAGE_NPATCHES"},
        {D3DUSAGE_DYNAMIC, "D3DUSAGE_DYNAMIC"},
        {D3DUSAGE_AUTOGENMIPMAP, "D3DUSAGE_AUTOGENMIPMAP"},
        {D3DUSAGE_DMAP, "D3DUSAGE_DMAP"},
    };
    // Each usage bit present prints its name followed by " |": RENDERTARGET with AUTOGENMIPMAP
    // gives "D3DUSAGE_RENDERTARGET |D3DUSAGE_AUTOGENMIPMAP |".
    for (const auto& u : kUsages) {
        if (!(usage & u.flag)) continue;
        snprintf(text, sizeof(text), "%s |", u.name);
        OutputDebugStringA(text);
    }
    OutputDebugStringA("\nthat supports format types :\n");
    for (UINT i = 0; i < count && pCandidates; ++i) {
        snprintf(text, sizeof(text), "%s, ", FormatText(pCandidates[i]));
        OutputDebugStringA(text);
    }
    OutputDebugStringA("\n");
    if (d3d) d3d->Release();
    // D3DFMT_UNKNOWN tells the caller that no candidate was accepted, including when the device or
    // its Direct3D object could not be reached.
    return D3DFMT_UNKNOWN;
}
