// D3DX 9 stand-in: HLSL compiler flags, macros and shader profile queries.
#pragma once

#include <windows.h>

#include "d3d9.h"

// Compile flags (D3DXSHADER_*).
#define D3DXSHADER_DEBUG (1 << 0)
#define D3DXSHADER_SKIPVALIDATION (1 << 1)
#define D3DXSHADER_SKIPOPTIMIZATION (1 << 2)
#define D3DXSHADER_PACKMATRIX_ROWMAJOR (1 << 3)
#define D3DXSHADER_PACKMATRIX_COLUMNMAJOR (1 << 4)
#define D3DXSHADER_PARTIALPRECISION (1 << 5)
#define D3DXSHADER_FORCE_VS_SOFTWARE_NOOPT (1 << 6)
#define D3DXSHADER_FORCE_PS_SOFTWARE_NOOPT (1 << 7)
#define D3DXSHADER_NO_PRESHADER (1 << 8)
#define D3DXSHADER_AVOID_FLOW_CONTROL (1 << 9)
#define D3DXSHADER_PREFER_FLOW_CONTROL (1 << 10)
#define D3DXSHADER_ENABLE_BACKWARDS_COMPATIBILITY (1 << 12)
#define D3DXSHADER_IEEE_STRICTNESS (1 << 13)

// A preprocessor definition; arrays of them end with a {NULL, NULL} entry.
typedef struct _D3DXMACRO {
    LPCSTR Name;
    LPCSTR Definition;
} D3DXMACRO, *LPD3DXMACRO;

typedef enum _D3DXINCLUDE_TYPE {
    D3DXINC_LOCAL = 0,
    D3DXINC_SYSTEM = 1,
} D3DXINCLUDE_TYPE;

// Application hook for #include. The effect functions open includes relative
// to the effect file themselves; a non-null handler is not supported.
struct ID3DXInclude {
    virtual HRESULT Open(D3DXINCLUDE_TYPE IncludeType, LPCSTR pFileName, LPCVOID pParentData, LPCVOID* ppData,
                         UINT* pBytes) = 0;
    virtual HRESULT Close(LPCVOID pData) = 0;
};
typedef ID3DXInclude* LPD3DXINCLUDE;

// The highest profile the device runs: "ps_3_0", "ps_2_b", "ps_2_a", "ps_2_0",
// "ps_1_4" ... or NULL without a device or without pixel shaders.
LPCSTR D3DXGetPixelShaderProfile(LPDIRECT3DDEVICE9 pDevice);
// "vs_3_0", "vs_2_a", "vs_2_0", "vs_1_1" or NULL.
LPCSTR D3DXGetVertexShaderProfile(LPDIRECT3DDEVICE9 pDevice);
