// Basic Win32 types, handles, HRESULT and common constants.
#pragma once

#include <cstddef>
#include <cstdint>

// The fixed-width typedefs keep DWORD, LONG, ULONG, UINT, INT and BOOL at 32 bits even where the
// compiler's long is 64 bits, so LONG is int32_t and never long; structures built from them keep
// the Windows sizes and offsets.
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef uint32_t UINT;
typedef int32_t INT;
typedef int32_t BOOL;
typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef int16_t SHORT;
typedef uint16_t USHORT;
typedef char CHAR;
typedef unsigned char UCHAR;
typedef float FLOAT;
// HRESULT is signed so that SUCCEEDED and FAILED can test the sign bit alone.
typedef int32_t HRESULT;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
// The pointer-sized types follow uintptr_t/intptr_t, so WPARAM, LPARAM, LRESULT and the *_PTR
// types are 64 bits on a 64-bit build and can carry a pointer, while DWORD stays 32.
typedef uintptr_t UINT_PTR;
typedef intptr_t INT_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t ULONG_PTR;
typedef uintptr_t DWORD_PTR;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef void VOID;
typedef void* PVOID;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef DWORD* LPDWORD;
typedef BYTE* LPBYTE;
typedef LONG* LPLONG;
typedef WORD ATOM;

// QuadPart overlays the LowPart/HighPart pair; on a little-endian host QuadPart 0x100000002 reads
// as LowPart 2 and HighPart 1.
typedef union _LARGE_INTEGER {
    struct {
        DWORD LowPart;
        LONG HighPart;
    } u;
    LONGLONG QuadPart;
} LARGE_INTEGER, *PLARGE_INTEGER;

typedef struct _GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
} GUID, IID, CLSID;
typedef const GUID& REFGUID;
typedef const IID& REFIID;
typedef const CLSID& REFCLSID;
// Byte-wise comparison over sizeof(GUID) is exact because the fields (4 + 2 + 2 + 8 bytes) leave
// no padding, so every compared byte belongs to a field.
inline bool operator==(const GUID& a, const GUID& b) {
    const uint8_t* pa = reinterpret_cast<const uint8_t*>(&a);
    const uint8_t* pb = reinterpret_cast<const uint8_t*>(&b);
    for (size_t i = 0; i < sizeof(GUID); ++i)
        if (pa[i] != pb[i]) return false;
    return true;
}
inline bool operator!=(const GUID& a, const GUID& b) {
    return !(a == b);
}

// Rectangles and points (GDI geometry), shared by the window layer and Direct3D.
typedef struct tagRECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
} RECT, *PRECT, *LPRECT;
typedef const RECT* LPCRECT;
typedef struct tagPOINT {
    LONG x;
    LONG y;
} POINT, *PPOINT, *LPPOINT;

// Handles are opaque pointers, distinct types as with STRICT.
#define GLIMMER_DECLARE_HANDLE(name)                                                                         \
    struct name##__ {                                                                                        \
        int unused;                                                                                          \
    };                                                                                                       \
    typedef struct name##__* name
// HANDLE stays a plain void*, unlike the handle types below, so any pointer converts to it without
// a cast.
typedef void* HANDLE;
// Each handle is a pointer to its own empty struct, so passing, say, an HMENU where an HWND is
// expected fails to compile instead of converting silently.
GLIMMER_DECLARE_HANDLE(HWND);
GLIMMER_DECLARE_HANDLE(HINSTANCE);
GLIMMER_DECLARE_HANDLE(HMENU);
GLIMMER_DECLARE_HANDLE(HICON);
GLIMMER_DECLARE_HANDLE(HCURSOR);
GLIMMER_DECLARE_HANDLE(HBRUSH);
GLIMMER_DECLARE_HANDLE(HDC);
GLIMMER_DECLARE_HANDLE(HBITMAP);
GLIMMER_DECLARE_HANDLE(HFONT);
GLIMMER_DECLARE_HANDLE(HGDIOBJ_);
GLIMMER_DECLARE_HANDLE(HMONITOR);
GLIMMER_DECLARE_HANDLE(HRSRC);
// HMODULE is the same type as HINSTANCE, so module and instance handles pass for each other with
// no cast.
typedef HINSTANCE HMODULE;
typedef void* HGLOBAL;
// HGDIOBJ is void*, so every distinct handle type above converts to it implicitly; HGDIOBJ_ above
// is a separate strict type and does not take part in that conversion.
typedef void* HGDIOBJ;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
#ifndef MAX_PATH
#define MAX_PATH 260
#endif
#define CALLBACK
#define WINAPI
#define APIENTRY
#define STDMETHODCALLTYPE
#define INFINITE 0xFFFFFFFFu

// The first argument is the low byte: MAKEWORD(0x34, 0x12) is 0x1234; bits above each byte are
// masked off.
#define MAKEWORD(a, b) ((WORD)(((BYTE)((DWORD_PTR)(a)&0xff)) | ((WORD)((BYTE)((DWORD_PTR)(b)&0xff))) << 8))
// The first argument is the low word: MAKELONG(0x5678, 0x1234) is 0x12345678; a result with bit 31
// set becomes a negative LONG.
#define MAKELONG(a, b)                                                                                       \
    ((LONG)(((WORD)((DWORD_PTR)(a)&0xffff)) | ((DWORD)((WORD)((DWORD_PTR)(b)&0xffff))) << 16))
#define LOWORD(l) ((WORD)((DWORD_PTR)(l)&0xffff))
// The shift runs on the 64-bit DWORD_PTR and the WORD cast drops everything above bit 31, so
// HIWORD(0x12345678) is 0x1234 whatever the upper half of a 64-bit value holds.
#define HIWORD(l) ((WORD)((DWORD_PTR)(l) >> 16))
#define LOBYTE(w) ((BYTE)((DWORD_PTR)(w)&0xff))

// HRESULT values and helpers.
#define MAKE_HRESULT(sev, fac, code)                                                                         \
    ((HRESULT)(((uint32_t)(sev) << 31) | ((uint32_t)(fac) << 16) | ((uint32_t)(code))))
// Any non-negative value counts as success, so S_FALSE (1) passes SUCCEEDED just as S_OK does.
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)
#define S_OK ((HRESULT)0)
#define S_FALSE ((HRESULT)1)
// These codes have bit 31 set, so as a signed HRESULT they are negative and FAILED holds for each
// of them.
#define E_FAIL ((HRESULT)0x80004005)
#define E_NOTIMPL ((HRESULT)0x80004001)
#define E_NOINTERFACE ((HRESULT)0x80004002)
#define E_POINTER ((HRESULT)0x80004003)
#define E_ABORT ((HRESULT)0x80004004)
#define E_UNEXPECTED ((HRESULT)0x8000FFFF)
#define E_OUTOFMEMORY ((HRESULT)0x8007000E)
#define E_INVALIDARG ((HRESULT)0x80070057)

// Error codes for GetLastError.
#define ERROR_SUCCESS 0L
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_PATH_NOT_FOUND 3L
#define ERROR_ACCESS_DENIED 5L
#define ERROR_INVALID_HANDLE 6L
#define ERROR_NOT_ENOUGH_MEMORY 8L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_INSUFFICIENT_BUFFER 122L
#define ERROR_ALREADY_EXISTS 183L

// Base of every COM interface the stand-in declares.
struct IUnknown {
    virtual HRESULT QueryInterface(REFIID riid, void** ppvObj) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    // The virtual destructor lets an object be deleted through an IUnknown pointer and still run
    // the derived destructor.
    virtual ~IUnknown() = default;
};
typedef IUnknown* LPUNKNOWN;
// inline constexpr gives one definition shared by every translation unit that includes this
// header, so no separate source file must define it.
inline constexpr IID IID_IUnknown = {
    0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
