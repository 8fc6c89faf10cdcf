// D3DX 9 stand-in, core: the memory buffer object that D3DX hands out (compiler
// messages, adjacency, materials) and the D3DX-wide constants and error codes.
#pragma once

#include <windows.h>

// Values the D3DX creation functions read as "choose for me".
#define D3DX_DEFAULT ((UINT)-1)
#define D3DX_DEFAULT_NONPOW2 ((UINT)-2)
#define D3DX_DEFAULT_FLOAT 3.402823466e+38F
#define D3DX_FROM_FILE ((UINT)-3)

// D3DX error codes (facility 0x876, codes from 2900 on).
#define D3DXERR_CANNOTMODIFYINDEXBUFFER ((HRESULT)0x88760B54)
#define D3DXERR_INVALIDMESH ((HRESULT)0x88760B55)
#define D3DXERR_CANNOTATTRSORT ((HRESULT)0x88760B56)
#define D3DXERR_SKINNINGNOTSUPPORTED ((HRESULT)0x88760B57)
#define D3DXERR_TOOMANYINFLUENCES ((HRESULT)0x88760B58)
#define D3DXERR_INVALIDDATA ((HRESULT)0x88760B59)
#define D3DXERR_LOADEDMESHASNODATA ((HRESULT)0x88760B5A)
#define D3DXERR_DUPLICATENAMEDFRAGMENT ((HRESULT)0x88760B5B)
#define D3DXERR_CANNOTREMOVELASTITEM ((HRESULT)0x88760B5C)

// {8BA5FB08-5195-40E2-AC58-0D989C3A0102}
inline constexpr GUID IID_ID3DXBuffer = {
    0x8ba5fb08, 0x5195, 0x40e2, {0xac, 0x58, 0x0d, 0x98, 0x9c, 0x3a, 0x01, 0x02}};

// A reference-counted block of bytes. The pointer stays valid and unchanged for
// the object's lifetime; the contents are writable by whoever holds it.
struct ID3DXBuffer : public IUnknown {
    virtual LPVOID GetBufferPointer() = 0;
    virtual DWORD GetBufferSize() = 0;
};
typedef ID3DXBuffer* LPD3DXBUFFER;

// Creates a zero-filled buffer of numBytes bytes (0 is allowed) with a reference
// count of 1. E_POINTER without an out pointer, E_OUTOFMEMORY when the block
// cannot be allocated.
HRESULT D3DXCreateBuffer(DWORD numBytes, LPD3DXBUFFER* ppBuffer);
