// State-name tables for effect passes (see d3dx9_effect_states.h). The numbers
// are Direct3D 9's D3DRENDERSTATETYPE / D3DSAMPLERSTATETYPE values and the
// values of the enumerations they take.
#include "d3dx9_effect_states.h"

#include <cctype>
#include <cstring>

namespace glimmer::fx {
namespace {

// One row of a state-name table: the upper-case name an effect may write, the Direct3D 9 state
// number, and the ValueKind that decides which enumerator names FindStateValue accepts for the
// state's value.
struct NamedState {
    const char* name;
    uint32_t id;
    ValueKind kind;
};

// Names are stored upper-case and without any D3DRS_ prefix, because Find upper-cases the input
// and compares it whole; "D3DRS_ZFUNC" therefore finds nothing. The ids are not contiguous
// (SHADEMODE is 9, the next is 14; WRAP0-7 are 128-135 but WRAP8-15 are 198-205), so a lookup
// scans by name and never indexes by id.
const NamedState kRenderStates[] = {
    {"ZENABLE", 7, ValueKind::ZBuffer},
    {"FILLMODE", 8, ValueKind::Fill},
    {"SHADEMODE", 9, ValueKind::Shade},
    {"ZWRITEENABLE", 14, ValueKind::Bool},
    {"ALPHATESTENABLE", 15, ValueKind::Bool},
    {"LASTPIXEL", 16, ValueKind::Bool},
    {"SRCBLEND", 19, ValueKind::Blend},
    {"DESTBLEND", 20, ValueKind::Blend},
    {"CULLMODE", 22, ValueKind::Cull},
    {"ZFUNC", 23, ValueKind::Cmp},
    {"ALPHAREF", 24, ValueKind::UInt},
    {"ALPHAFUNC", 25, ValueKind::Cmp},
    {"DITHERENABLE", 26, ValueKind::Bool},
    {"ALPHABLENDENABLE", 27, ValueKind::Bool},
    {"FOGENABLE", 28, ValueKind::Bool},
    {"SPECULARENABLE", 29, ValueKind::Bool},
    {"FOGCOLOR", 34, ValueKind::UInt},
    {"FOGTABLEMODE", 35, ValueKind::Fog},
    {"FOGSTART", 36, ValueKind::Float},
    {"FOGEND", 37, ValueKind::Float},
    {"FOGDENSITY", 38, ValueKind::Float},
    {"RANGEFOGENABLE", 48, ValueKind::Bool},
    {"STENCILENABLE", 52, ValueKind::Bool},
    {"STENCILFAIL", 53, ValueKind::StencilOp},
    {"STENCILZFAIL", 54, ValueKind::StencilOp},
    {"STENCILPASS", 55, ValueKind::StencilOp},
    {"STENCILFUNC", 56, ValueKind::Cmp},
    {"STENCILREF", 57, ValueKind::UInt},
    {"STENCILMASK", 58, ValueKind::UInt},
    {"STENCILWRITEMASK", 59, ValueKind::UInt},
    {"TEXTUREFACTOR", 60, ValueKind::UInt},
    {"WRAP0", 128, ValueKind::Wrap},
    {"WRAP1", 129, ValueKind::Wrap},
    {"WRAP2", 130, ValueKind::Wrap},
    {"WRAP3", 131, ValueKind::Wrap},
    {"WRAP4", 132, ValueKind::Wrap},
    {"WRAP5", 133, ValueKind::Wrap},
    {"WRAP6", 134, ValueKind::Wrap},
    {"WRAP7", 135, ValueKind::Wrap},
    {"CLIPPING", 136, ValueKind::Bool},
    {"LIGHTING", 137, ValueKind::Bool},
    {"AMBIENT", 139, ValueKind::UInt},
    {"FOGVERTEXMODE", 140, ValueKind::Fog},
    {"COLORVERTEX", 141, ValueKind::Bool},
    {"LOCALVIEWER", 142, ValueKind::Bool},
    {"NORMALIZENORMALS", 143, ValueKind::Bool},
    {"DIFFUSEMATERIALSOURCE", 145, ValueKind::MaterialSource},
    {"SPECULARMATERIALSOURCE", 146, ValueKind::MaterialSource},
    {"AMBIENTMATERIALSOURCE", 147, ValueKind::MaterialSource},
    {"EMISSIVEMATERIALSOURCE", 148, ValueKind::MaterialSource},
    {"VERTEXBLEND", 151, ValueKind::VertexBlend},
    {"CLIPPLANEENABLE", 152, ValueKind::UInt},
    {"POINTSIZE", 154, ValueKind::Float},
    {"POINTSIZE_MIN", 155, ValueKind::Float},
    {"POINTSPRITEENABLE", 156, ValueKind::Bool},
    {"POINTSCALEENABLE", 157, ValueKind::Bool},
    {"POINTSCALE_A", 158, ValueKind::Float},
    {"POINTSCALE_B", 159, ValueKind::Float},
    {"POINTSCALE_C", 160, ValueKind::Float},
    {"MULTISAMPLEANTIALIAS", 161, ValueKind::Bool},
    {"MULTISAMPLEMASK", 162, ValueKind::UInt},
    {"PATCHEDGESTYLE", 163, ValueKind::PatchEdge},
    {"POINTSIZE_MAX", 166, ValueKind::Float},
    {"INDEXEDVERTEXBLENDENABLE", 167, ValueKind::Bool},
    {"COLORWRITEENABLE", 168, ValueKind::ColorWrite},
    {"TWEENFACTOR", 170, ValueKind::Float},
    {"BLENDOP", 171, ValueKind::BlendOp},
    {"POSITIONDEGREE", 172, ValueKind::Degree},
    {"NORMALDEGREE", 173, ValueKind::Degree},
    {"SCISSORTESTENABLE", 174, ValueKind::Bool},
    {"SLOPESCALEDEPTHBIAS", 175, ValueKind::Float},
    {"ANTIALIASEDLINEENABLE", 176, ValueKind::Bool},
    {"MINTESSELLATIONLEVEL", 178, ValueKind::Float},
    {"MAXTESSELLATIONLEVEL", 179, ValueKind::Float},
    {"ADAPTIVETESS_X", 180, ValueKind::Float},
    {"ADAPTIVETESS_Y", 181, ValueKind::Float},
    {"ADAPTIVETESS_Z", 182, ValueKind::Float},
    {"ADAPTIVETESS_W", 183, ValueKind::Float},
    {"ENABLEADAPTIVETESSELLATION", 184, ValueKind::Bool},
    {"TWOSIDEDSTENCILMODE", 185, ValueKind::Bool},
    {"CCW_STENCILFAIL", 186, ValueKind::StencilOp},
    {"CCW_STENCILZFAIL", 187, ValueKind::StencilOp},
    {"CCW_STENCILPASS", 188, ValueKind::StencilOp},
    {"CCW_STENCILFUNC", 189, ValueKind::Cmp},
    {"COLORWRITEENABLE1", 190, ValueKind::ColorWrite},
    {"COLORWRITEENABLE2", 191, ValueKind::ColorWrite},
    {"COLORWRITEENABLE3", 192, ValueKind::ColorWrite},
    {"BLENDFACTOR", 193, ValueKind::UInt},
    {"SRGBWRITEENABLE", 194, ValueKind::Bool},
    {"DEPTHBIAS", 195, ValueKind::Float},
    {"WRAP8", 198, ValueKind::Wrap},
    {"WRAP9", 199, ValueKind::Wrap},
    {"WRAP10", 200, ValueKind::Wrap},
    {"WRAP11", 201, ValueKind::Wrap},
    {"WRAP12", 202, ValueKind::Wrap},
    {"WRAP13", 203, ValueKind::Wrap},
    {"WRAP14", 204, ValueKind::Wrap},
    {"WRAP15", 205, ValueKind::Wrap},
    {"SEPARATEALPHABLENDENABLE", 206, ValueKind::Bool},
    {"SRCBLENDALPHA", 207, ValueKind::Blend},
    {"DESTBLENDALPHA", 208, ValueKind::Blend},
    {"BLENDOPALPHA", 209, ValueKind::BlendOp},
};

// Sampler-state names for sampler_state blocks, searched the same way as kRenderStates by
// FindSamplerState; ids run 1 to 13 without gaps.
const NamedState kSamplerStates[] = {
    {"ADDRESSU", 1, ValueKind::TexAddress}, {"ADDRESSV", 2, ValueKind::TexAddress},
    {"ADDRESSW", 3, ValueKind::TexAddress}, {"BORDERCOLOR", 4, ValueKind::UInt},
    {"MAGFILTER", 5, ValueKind::TexFilter}, {"MINFILTER", 6, ValueKind::TexFilter},
    {"MIPFILTER", 7, ValueKind::TexFilter}, {"MIPMAPLODBIAS", 8, ValueKind::Float},
    {"MAXMIPLEVEL", 9, ValueKind::UInt},    {"MAXANISOTROPY", 10, ValueKind::UInt},
    {"SRGBTEXTURE", 11, ValueKind::Bool},   {"ELEMENTINDEX", 12, ValueKind::UInt},
    {"DMAPOFFSET", 13, ValueKind::UInt},
};

// Texture-stage names, searched by FindTextureStageState. The ids skip from 11 to 22 and from 28
// to 32. COLORARG0, ALPHAARG0 and RESULTARG share the TextureArg value names with the ARG1/ARG2
// entries.
const NamedState kTextureStageStates[] = {
    {"COLOROP", 1, ValueKind::TextureOp},     {"COLORARG1", 2, ValueKind::TextureArg},
    {"COLORARG2", 3, ValueKind::TextureArg},  {"ALPHAOP", 4, ValueKind::TextureOp},
    {"ALPHAARG1", 5, ValueKind::TextureArg},  {"ALPHAARG2", 6, ValueKind::TextureArg},
    {"BUMPENVMAT00", 7, ValueKind::Float},    {"BUMPENVMAT01", 8, ValueKind::Float},
    {"BUMPENVMAT10", 9, ValueKind::Float},    {"BUMPENVMAT11", 10, ValueKind::Float},
    {"TEXCOORDINDEX", 11, ValueKind::UInt},   {"BUMPENVLSCALE", 22, ValueKind::Float},
    {"BUMPENVLOFFSET", 23, ValueKind::Float}, {"TEXTURETRANSFORMFLAGS", 24, ValueKind::TextureTransform},
    {"COLORARG0", 26, ValueKind::TextureArg}, {"ALPHAARG0", 27, ValueKind::TextureArg},
    {"RESULTARG", 28, ValueKind::TextureArg}, {"CONSTANT", 32, ValueKind::UInt},
};

// One enumerator name under one ValueKind. A name can appear under several kinds with different
// numbers (NONE is 1 for Cull but 0 for Fog and TexFilter; LINEAR is 3 for Fog, 2 for TexFilter, 1
// for Degree), so a lookup must match kind and name together.
struct NamedValue {
    ValueKind kind;
    const char* name;
    uint32_t value;
};

// Scanned linearly and first match wins, so rows within a kind must have distinct names.
// ColorWrite and Wrap values are single bits, and Wrap gives two names to the same bit (U and
// COORD0 are both 1). FindStateValue returns one name's value and does no OR-ing of several names.
// COMPLEMENT (16) and ALPHAREPLICATE (32) are modifier bits beside the argument numbers 0-6.
// ZBuffer has its own FALSE/TRUE rows because FindStateValue's generic TRUE/FALSE shortcut skips
// that kind.
const NamedValue kValues[] = {
    {ValueKind::Blend, "ZERO", 1},
    {ValueKind::Blend, "ONE", 2},
    {ValueKind::Blend, "SRCCOLOR", 3},
    {ValueKind::Blend, "INVSRCCOLOR", 4},
    {ValueKind::Blend, "SRCALPHA", 5},
    {ValueKind::Blend, "INVSRCALPHA", 6},
    {ValueKind::Blend, "DESTALPHA", 7},
    {ValueKind::Blend, "INVDESTALPHA", 8},
    {ValueKind::Blend, "DESTCOLOR", 9},
    {ValueKind::Blend, "INVDESTCOLOR", 10},
    {ValueKind::Blend, "SRCALPHASAT", 11},
    {ValueKind::Blend, "BOTHSRCALPHA", 12},
    {ValueKind::Blend, "BOTHINVSRCALPHA", 13},
    {ValueKind::Blend, "BLENDFACTOR", 14},
    {ValueKind::Blend, "INVBLENDFACTOR", 15},
    {ValueKind::BlendOp, "ADD", 1},
    {ValueKind::BlendOp, "SUBTRACT", 2},
    {ValueKind::BlendOp, "REVSUBTRACT", 3},
    {ValueKind::BlendOp, "MIN", 4},
    {ValueKind::BlendOp, "MAX", 5},
    {ValueKind::Cmp, "NEVER", 1},
    {ValueKind::Cmp, "LESS", 2},
    {ValueKind::Cmp, "EQUAL", 3},
    {ValueKind::Cmp, "LESSEQUAL", 4},
    {ValueKind::Cmp, "GREATER", 5},
    {ValueKind::Cmp, "NOTEQUAL", 6},
    {ValueKind::Cmp, "GREATEREQUAL", 7},
    {ValueKind::Cmp, "ALWAYS", 8},
    {ValueKind::Cull, "NONE", 1},
    {ValueKind::Cull, "CW", 2},
    {ValueKind::Cull, "CCW", 3},
    {ValueKind::Fill, "POINT", 1},
    {ValueKind::Fill, "WIREFRAME", 2},
    {ValueKind::Fill, "SOLID", 3},
    {ValueKind::Shade, "FLAT", 1},
    {ValueKind::Shade, "GOURAUD", 2},
    {ValueKind::Shade, "PHONG", 3},
    {ValueKind::StencilOp, "KEEP", 1},
    {ValueKind::StencilOp, "ZERO", 2},
    {ValueKind::StencilOp, "REPLACE", 3},
    {ValueKind::StencilOp, "INCRSAT", 4},
    {ValueKind::StencilOp, "DECRSAT", 5},
    {ValueKind::StencilOp, "INVERT", 6},
    {ValueKind::StencilOp, "INCR", 7},
    {ValueKind::StencilOp, "DECR", 8},
    {ValueKind::ZBuffer, "FALSE", 0},
    {ValueKind::ZBuffer, "TRUE", 1},
    {ValueKind::ZBuffer, "USEW", 2},
    {ValueKind::Fog, "NONE", 0},
    {ValueKind::Fog, "EXP", 1},
    {ValueKind::Fog, "EXP2", 2},
    {ValueKind::Fog, "LINEAR", 3},
    {ValueKind::ColorWrite, "RED", 1},
    {ValueKind::ColorWrite, "GREEN", 2},
    {ValueKind::ColorWrite, "BLUE", 4},
    {ValueKind::ColorWrite, "ALPHA", 8},
    {ValueKind::MaterialSource, "MATERIAL", 0},
    {ValueKind::MaterialSource, "COLOR1", 1},
    {ValueKind::MaterialSource, "COLOR2", 2},
    {ValueKind::VertexBlend, "DISABLE", 0},
    {ValueKind::VertexBlend, "1WEIGHTS", 1},
    {ValueKind::VertexBlend, "2WEIGHTS", 2},
    {ValueKind::VertexBlend, "3WEIGHTS", 3},
    {ValueKind::VertexBlend, "TWEENING", 255},
    {ValueKind::VertexBlend, "0WEIGHTS", 256},
    {ValueKind::Wrap, "U", 1},
    {ValueKind::Wrap, "V", 2},
    {ValueKind::Wrap, "W", 4},
    {ValueKind::Wrap, "COORD0", 1},
    {ValueKind::Wrap, "COORD1", 2},
    {ValueKind::Wrap, "COORD2", 4},
    {ValueKind::Wrap, "COORD3", 8},
    {ValueKind::TexFilter, "NONE", 0},
    {ValueKind::TexFilter, "POINT", 1},
    {ValueKind::TexFilter, "LINEAR", 2},
    {ValueKind::TexFilter, "ANISOTROPIC", 3},
    {ValueKind::TexFilter, "PYRAMIDALQUAD", 6},
    {ValueKind::TexFilter, "GAUSSIANQUAD", 7},
    {ValueKind::TexAddress, "WRAP", 1},
    {ValueKind::TexAddress, "MIRROR", 2},
    {ValueKind::TexAddress, "CLAMP", 3},
    {ValueKind::TexAddress, "BORDER", 4},
    {ValueKind::TexAddress, "MIRRORONCE", 5},
    {ValueKind::PatchEdge, "DISCRETE", 0},
    {ValueKind::PatchEdge, "CONTINUOUS", 1},
    {ValueKind::Degree, "LINEAR", 1},
    {ValueKind::Degree, "QUADRATIC", 2},
    {ValueKind::Degree, "CUBIC", 3},
    {ValueKind::Degree, "QUINTIC", 5},
    {ValueKind::TextureOp, "DISABLE", 1},
    {ValueKind::TextureOp, "SELECTARG1", 2},
    {ValueKind::TextureOp, "SELECTARG2", 3},
    {ValueKind::TextureOp, "MODULATE", 4},
    {ValueKind::TextureOp, "MODULATE2X", 5},
    {ValueKind::TextureOp, "MODULATE4X", 6},
    {ValueKind::TextureOp, "ADD", 7},
    {ValueKind::TextureOp, "ADDSIGNED", 8},
    {ValueKind::TextureOp, "ADDSIGNED2X", 9},
    {ValueKind::TextureOp, "SUBTRACT", 10},
    {ValueKind::TextureOp, "ADDSMOOTH", 11},
    {ValueKind::TextureOp, "BLENDDIFFUSEALPHA", 12},
    {ValueKind::TextureOp, "BLENDTEXTUREALPHA", 13},
    {ValueKind::TextureOp, "BLENDFACTORALPHA", 14},
    {ValueKind::TextureOp, "BLENDTEXTUREALPHAPM", 15},
    {ValueKind::TextureOp, "BLENDCURRENTALPHA", 16},
    {ValueKind::TextureOp, "PREMODULATE", 17},
    {ValueKind::TextureOp, "MODULATEALPHA_ADDCOLOR", 18},
    {ValueKind::TextureOp, "MODULATECOLOR_ADDALPHA", 19},
    {ValueKind::TextureOp, "MODULATEINVALPHA_ADDCOLOR", 20},
    {ValueKind::TextureOp, "MODULATEINVCOLOR_ADDALPHA", 21},
    {ValueKind::TextureOp, "BUMPENVMAP", 22},
    {ValueKind::TextureOp, "BUMPENVMAPLUMINANCE", 23},
    {ValueKind::TextureOp, "DOTPRODUCT3", 24},
    {ValueKind::TextureOp, "MULTIPLYADD", 25},
    {ValueKind::TextureOp, "LERP", 26},
    {ValueKind::TextureArg, "DIFFUSE", 0},
    {ValueKind::TextureArg, "CURRENT", 1},
    {ValueKind::TextureArg, "TEXTURE", 2},
    {ValueKind::TextureArg, "TFACTOR", 3},
    {ValueKind::TextureArg, "SPECULAR", 4},
    {ValueKind::TextureArg, "TEMP", 5},
    {ValueKind::TextureArg, "CONSTANT", 6},
    {ValueKind::TextureArg, "COMPLEMENT", 16},
    {ValueKind::TextureArg, "ALPHAREPLICATE", 32},
    {ValueKind::TextureTransform, "DISABLE", 0},
    {ValueKind::TextureTransform, "COUNT1", 1},
    {ValueKind::TextureTransform, "COUNT2", 2},
    {ValueKind::TextureTransform, "COUNT3", 3},
    {ValueKind::TextureTransform, "COUNT4", 4},
    {ValueKind::TextureTransform, "PROJECTED", 256},
};

// Each byte goes through unsigned char before std::toupper, so bytes above 127 do not pass a
// negative value to it. The result has the same length as the input.
std::string Upper(const std::string& s) {
    std::string u = s;
    for (char& c : u)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return u;
}

// The array reference lets the range-for know the table size N. The name is upper-cased once, then
// compared with each row in order; the first equal row fills `out`. Example: "ZFunc" becomes
// "ZFUNC" and yields {23, Cmp}. On a miss `out` is left as it was and false is returned.
template <size_t N> bool Find(const NamedState (&table)[N], const std::string& name, StateInfo& out) {
    std::string u = Upper(name);
    for (const auto& s : table)
        if (u == s.name) {
            out = {s.id, s.kind};
            return true;
        }
    return false;
}

} // namespace

// Case-insensitive search of kRenderStates; "alphablendenable" gives {27, Bool}.
bool FindRenderState(const std::string& name, StateInfo& out) {
    return Find(kRenderStates, name, out);
}

// Case-insensitive search of kSamplerStates; "MinFilter" gives {6, TexFilter}.
bool FindSamplerState(const std::string& name, StateInfo& out) {
    return Find(kSamplerStates, name, out);
}

// Case-insensitive search of kTextureStageStates; "colorop" gives {1, TextureOp}.
bool FindTextureStageState(const std::string& name, StateInfo& out) {
    return Find(kTextureStageStates, name, out);
}

// The name is upper-cased, at most one C prefix is removed, TRUE/FALSE are handled for most kinds,
// and kValues is then searched for a row of the requested kind. Example: kind Cmp with
// "d3dcmp_lessEqual" becomes "D3DCMP_LESSEQUAL", then "LESSEQUAL", and yields 4.
bool FindStateValue(ValueKind kind, const std::string& name, uint32_t& out) {
    std::string u = Upper(name);
    // Effect files may spell enumerators with their C prefix (D3DBLEND_ONE).
    for (const char* prefix : {"D3DBLENDOP_", "D3DBLEND_", "D3DCMP_", "D3DCULL_", "D3DFILL_", "D3DSHADE_",
                               "D3DSTENCILOP_", "D3DZB_", "D3DFOG_", "D3DTEXF_", "D3DTADDRESS_", "D3DMCS_",
                               "D3DVBF_", "D3DCOLORWRITEENABLE_", "D3DTOP_", "D3DTA_", "D3DTTFF_"}) {
        // The prefix length is measured each time so the compare below covers exactly the prefix
        // characters.
        size_t n = std::strlen(prefix);
        // compare(0, n, prefix) is non-zero when u is shorter than the prefix, so short names are
        // left alone. The prefix is not checked against `kind`: "D3DCMP_ONE" asked for as Blend is
        // reduced to "ONE" and gives 2. The break means only the first matching prefix is
        // stripped.
        if (u.compare(0, n, prefix) == 0) {
            u = u.substr(n);
            break;
        }
    }
    // TRUE and FALSE are accepted for every kind except ZBuffer, including UInt, Float and
    // enumeration kinds, giving 1 and 0. ZBuffer falls through to its table rows, so ZENABLE =
    // TRUE still gives 1, and USEW gives 2.
    if (u == "TRUE" && kind != ValueKind::ZBuffer) {
        out = 1;
        return true;
    }
    if (u == "FALSE" && kind != ValueKind::ZBuffer) {
        out = 0;
        return true;
    }
    // Only rows of the requested kind are compared. An unknown name returns false and leaves `out`
    // unchanged.
    for (const auto& v : kValues)
        if (v.kind == kind && u == v.name) {
            out = v.value;
            return true;
        }
    return false;
}

} // namespace glimmer::fx
