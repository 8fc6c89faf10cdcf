// D3DX 9 stand-in, math: vectors, matrices, quaternions and colours with D3DX's
// row-vector convention (v' = v * M, translation in row 3), and the functions
// this program calls. All functions return their output pointer, and outputs
// may alias inputs.
#pragma once

#include <windows.h>
#include <d3d9.h>

#include <cstring>

// D3DVECTOR, D3DCOLORVALUE and D3DMATRIX come from d3d9.h.

#ifndef D3DX_PI
#define D3DX_PI ((FLOAT)3.141592654f)
// D3DX_1BYPI is the reciprocal of pi. The conversion macros parenthesise their argument, so
// D3DXToRadian(a + b) converts the sum, and D3DXToRadian(90.0f) gives about 1.5708. All four are
// defined only when D3DX_PI is not already defined.
#define D3DX_1BYPI ((FLOAT)0.318309886f)
#define D3DXToRadian(degree) ((degree) * (D3DX_PI / 180.0f))
#define D3DXToDegree(radian) ((radian) * (180.0f / D3DX_PI))
#endif

// 16-bit float (IEEE half).
struct D3DXFLOAT16 {
    // Raw half-float bits with no arithmetic of their own. Values reach and leave FLOAT only
    // through D3DXFloat16To32Array and D3DXFloat32To16Array.
    WORD value;
};

// The defaulted constructor leaves x and y uninitialised. The FLOAT* conversions return &x, so
// callers read x and y as a two-float array, which relies on the two members lying next to each
// other.
struct D3DXVECTOR2 {
    FLOAT x, y;
    D3DXVECTOR2() = default;
    D3DXVECTOR2(FLOAT fx, FLOAT fy) : x(fx), y(fy) {}
    // Reads p[0] and p[1], so p must point at two or more floats. It is explicit so that a stray
    // pointer cannot silently become a vector.
    explicit D3DXVECTOR2(const FLOAT* p) : x(p[0]), y(p[1]) {}
    operator FLOAT*() { return &x; }
    operator const FLOAT*() const { return &x; }
    D3DXVECTOR2& operator+=(const D3DXVECTOR2& v) {
        x += v.x, y += v.y;
        return *this;
    }
    D3DXVECTOR2& operator-=(const D3DXVECTOR2& v) {
        x -= v.x, y -= v.y;
        return *this;
    }
    D3DXVECTOR2& operator*=(FLOAT f) {
        x *= f, y *= f;
        return *this;
    }
    // Each component is divided directly with no zero check, so f of 0 gives infinities or NaN
    // under IEEE float rules.
    D3DXVECTOR2& operator/=(FLOAT f) {
        x /= f, y /= f;
        return *this;
    }
    D3DXVECTOR2 operator+() const { return *this; }
    D3DXVECTOR2 operator-() const { return D3DXVECTOR2(-x, -y); }
    D3DXVECTOR2 operator+(const D3DXVECTOR2& v) const { return D3DXVECTOR2(x + v.x, y + v.y); }
    D3DXVECTOR2 operator-(const D3DXVECTOR2& v) const { return D3DXVECTOR2(x - v.x, y - v.y); }
    D3DXVECTOR2 operator*(FLOAT f) const { return D3DXVECTOR2(x * f, y * f); }
    D3DXVECTOR2 operator/(FLOAT f) const { return D3DXVECTOR2(x / f, y / f); }
    friend D3DXVECTOR2 operator*(FLOAT f, const D3DXVECTOR2& v) { return v * f; }
    // Components are compared exactly, with no tolerance. So 0.1f + 0.2f may not equal 0.3f, -0
    // equals +0, and a NaN component never compares equal.
    bool operator==(const D3DXVECTOR2& v) const { return x == v.x && y == v.y; }
    bool operator!=(const D3DXVECTOR2& v) const { return !(*this == v); }
};

// Derives from D3DVECTOR, so a D3DXVECTOR3 can be passed wherever d3d9.h expects a D3DVECTOR. Its
// x, y and z live in that base. The non-explicit D3DVECTOR constructor lets plain D3DVECTORs take
// part in the operators below.
struct D3DXVECTOR3 : public D3DVECTOR {
    D3DXVECTOR3() = default;
    D3DXVECTOR3(FLOAT fx, FLOAT fy, FLOAT fz) { x = fx, y = fy, z = fz; }
    explicit D3DXVECTOR3(const FLOAT* p) { x = p[0], y = p[1], z = p[2]; }
    D3DXVECTOR3(const D3DVECTOR& v) { x = v.x, y = v.y, z = v.z; }
    operator FLOAT*() { return &x; }
    operator const FLOAT*() const { return &x; }
    D3DXVECTOR3& operator+=(const D3DXVECTOR3& v) {
        x += v.x, y += v.y, z += v.z;
        return *this;
    }
    D3DXVECTOR3& operator-=(const D3DXVECTOR3& v) {
        x -= v.x, y -= v.y, z -= v.z;
        return *this;
    }
    D3DXVECTOR3& operator*=(FLOAT f) {
        x *= f, y *= f, z *= f;
        return *this;
    }
    D3DXVECTOR3& operator/=(FLOAT f) {
        x /= f, y /= f, z /= f;
        return *this;
    }
    D3DXVECTOR3 operator+() const { return *this; }
    D3DXVECTOR3 operator-() const { return D3DXVECTOR3(-x, -y, -z); }
    D3DXVECTOR3 operator+(const D3DXVECTOR3& v) const { return D3DXVECTOR3(x + v.x, y + v.y, z + v.z); }
    D3DXVECTOR3 operator-(const D3DXVECTOR3& v) const { return D3DXVECTOR3(x - v.x, y - v.y, z - v.z); }
    D3DXVECTOR3 operator*(FLOAT f) const { return D3DXVECTOR3(x * f, y * f, z * f); }
    D3DXVECTOR3 operator/(FLOAT f) const { return D3DXVECTOR3(x / f, y / f, z / f); }
    friend D3DXVECTOR3 operator*(FLOAT f, const D3DXVECTOR3& v) { return v * f; }
    bool operator==(const D3DXVECTOR3& v) const { return x == v.x && y == v.y && z == v.z; }
    bool operator!=(const D3DXVECTOR3& v) const { return !(*this == v); }
};

// w is the homogeneous coordinate. The constructor taking a D3DVECTOR and fw builds a point with
// fw = 1 or a direction with fw = 0.
struct D3DXVECTOR4 {
    FLOAT x, y, z, w;
    D3DXVECTOR4() = default;
    D3DXVECTOR4(FLOAT fx, FLOAT fy, FLOAT fz, FLOAT fw) : x(fx), y(fy), z(fz), w(fw) {}
    explicit D3DXVECTOR4(const FLOAT* p) : x(p[0]), y(p[1]), z(p[2]), w(p[3]) {}
    D3DXVECTOR4(const D3DVECTOR& v, FLOAT fw) : x(v.x), y(v.y), z(v.z), w(fw) {}
    operator FLOAT*() { return &x; }
    operator const FLOAT*() const { return &x; }
    D3DXVECTOR4& operator+=(const D3DXVECTOR4& v) {
        x += v.x, y += v.y, z += v.z, w += v.w;
        return *this;
    }
    D3DXVECTOR4& operator-=(const D3DXVECTOR4& v) {
        x -= v.x, y -= v.y, z -= v.z, w -= v.w;
        return *this;
    }
    D3DXVECTOR4& operator*=(FLOAT f) {
        x *= f, y *= f, z *= f, w *= f;
        return *this;
    }
    D3DXVECTOR4& operator/=(FLOAT f) {
        x /= f, y /= f, z /= f, w /= f;
        return *this;
    }
    D3DXVECTOR4 operator+() const { return *this; }
    D3DXVECTOR4 operator-() const { return D3DXVECTOR4(-x, -y, -z, -w); }
    D3DXVECTOR4 operator+(const D3DXVECTOR4& v) const {
        return D3DXVECTOR4(x + v.x, y + v.y, z + v.z, w + v.w);
    }
    D3DXVECTOR4 operator-(const D3DXVECTOR4& v) const {
        return D3DXVECTOR4(x - v.x, y - v.y, z - v.z, w - v.w);
    }
    D3DXVECTOR4 operator*(FLOAT f) const { return D3DXVECTOR4(x * f, y * f, z * f, w * f); }
    D3DXVECTOR4 operator/(FLOAT f) const { return D3DXVECTOR4(x / f, y / f, z / f, w / f); }
    friend D3DXVECTOR4 operator*(FLOAT f, const D3DXVECTOR4& v) { return v * f; }
    bool operator==(const D3DXVECTOR4& v) const { return x == v.x && y == v.y && z == v.z && w == v.w; }
    bool operator!=(const D3DXVECTOR4& v) const { return !(*this == v); }
};

// D3DXMATRIX and D3DXMatrixMultiply are declared ahead so that the matrix operators below can call
// the free multiply. That function must allow pOut to alias pM1, because operator*= passes this as
// both.
struct D3DXMATRIX;
D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* pOut, const D3DXMATRIX* pM1, const D3DXMATRIX* pM2);

// The loops below treat &_11 as 16 contiguous floats in row order (_11, _12, ..., _44). This
// relies on D3DMATRIX laying its named members out in that order and sharing storage with m[4][4].
struct D3DXMATRIX : public D3DMATRIX {
    D3DXMATRIX() = default;
    // Copies 16 floats from p in row order, so p[12], p[13] and p[14] land in the translation row.
    explicit D3DXMATRIX(const FLOAT* p) { std::memcpy(&_11, p, sizeof(D3DMATRIX)); }
    D3DXMATRIX(const D3DMATRIX& mat) { std::memcpy(&_11, &mat, sizeof(D3DMATRIX)); }
    D3DXMATRIX(FLOAT f11, FLOAT f12, FLOAT f13, FLOAT f14, FLOAT f21, FLOAT f22, FLOAT f23, FLOAT f24,
               FLOAT f31, FLOAT f32, FLOAT f33, FLOAT f34, FLOAT f41, FLOAT f42, FLOAT f43, FLOAT f44) {
        _11 = f11, _12 = f12, _13 = f13, _14 = f14;
        _21 = f21, _22 = f22, _23 = f23, _24 = f24;
        _31 = f31, _32 = f32, _33 = f33, _34 = f34;
        _41 = f41, _42 = f42, _43 = f43, _44 = f44;
    }
    // Indexes are zero-based and unchecked: (3, 0) is _41, the x translation.
    FLOAT& operator()(UINT row, UINT col) { return m[row][col]; }
    FLOAT operator()(UINT row, UINT col) const { return m[row][col]; }
    operator FLOAT*() { return &_11; }
    operator const FLOAT*() const { return &_11; }
    // Gives this * o. In the row-vector convention, o's transform is applied after this matrix's
    // own.
    D3DXMATRIX& operator*=(const D3DXMATRIX& o) { return *D3DXMatrixMultiply(this, this, &o); }
    D3DXMATRIX& operator+=(const D3DXMATRIX& o) {
        for (int i = 0; i < 16; ++i)
            (&_11)[i] += (&o._11)[i];
        return *this;
    }
    D3DXMATRIX& operator-=(const D3DXMATRIX& o) {
        for (int i = 0; i < 16; ++i)
            (&_11)[i] -= (&o._11)[i];
        return *this;
    }
    D3DXMATRIX& operator*=(FLOAT f) {
        for (int i = 0; i < 16; ++i)
            (&_11)[i] *= f;
        return *this;
    }
    // Multiplies by the reciprocal, so only one division is done. f of 0 makes every element
    // infinite or NaN.
    D3DXMATRIX& operator/=(FLOAT f) { return *this *= 1.0f / f; }
    D3DXMATRIX operator+() const { return *this; }
    D3DXMATRIX operator-() const { return *this * -1.0f; }
    // Writes into a separate r, leaving both operands untouched. The order matters: for a row
    // vector v, v * (A * B) applies A first and then B.
    D3DXMATRIX operator*(const D3DXMATRIX& o) const {
        D3DXMATRIX r;
        return *D3DXMatrixMultiply(&r, this, &o);
    }
    D3DXMATRIX operator+(const D3DXMATRIX& o) const { return D3DXMATRIX(*this) += o; }
    D3DXMATRIX operator-(const D3DXMATRIX& o) const { return D3DXMATRIX(*this) -= o; }
    D3DXMATRIX operator*(FLOAT f) const { return D3DXMATRIX(*this) *= f; }
    D3DXMATRIX operator/(FLOAT f) const { return D3DXMATRIX(*this) /= f; }
    friend D3DXMATRIX operator*(FLOAT f, const D3DXMATRIX& mat) { return mat * f; }
    // Compares raw bytes, unlike the vectors' float comparisons. Here +0 and -0 differ, while two
    // NaNs with identical bits compare equal.
    bool operator==(const D3DXMATRIX& o) const { return std::memcmp(&_11, &o._11, sizeof(D3DMATRIX)) == 0; }
    bool operator!=(const D3DXMATRIX& o) const { return !(*this == o); }
};

// Holds only storage and comparison; rotations are built and combined through the free quaternion
// functions.
struct D3DXQUATERNION {
    FLOAT x, y, z, w;
    D3DXQUATERNION() = default;
    D3DXQUATERNION(FLOAT fx, FLOAT fy, FLOAT fz, FLOAT fw) : x(fx), y(fy), z(fz), w(fw) {}
    explicit D3DXQUATERNION(const FLOAT* p) : x(p[0]), y(p[1]), z(p[2]), w(p[3]) {}
    operator FLOAT*() { return &x; }
    operator const FLOAT*() const { return &x; }
    bool operator==(const D3DXQUATERNION& q) const { return x == q.x && y == q.y && z == q.z && w == q.w; }
    bool operator!=(const D3DXQUATERNION& q) const { return !(*this == q); }
};

// Channels are unclamped floats in r, g, b, a order. The DWORD constructor reads A8R8G8B8, so
// 0x80FF0000 gives r = 1, g = 0, b = 0 and a = 128/255, about 0.502.
struct D3DXCOLOR {
    FLOAT r, g, b, a;
    D3DXCOLOR() = default;
    D3DXCOLOR(FLOAT fr, FLOAT fg, FLOAT fb, FLOAT fa) : r(fr), g(fg), b(fb), a(fa) {}
    // From a packed A8R8G8B8 value.
    D3DXCOLOR(DWORD argb)
        : r(FLOAT((argb >> 16) & 0xff) / 255.0f), g(FLOAT((argb >> 8) & 0xff) / 255.0f),
          b(FLOAT(argb & 0xff) / 255.0f), a(FLOAT((argb >> 24) & 0xff) / 255.0f) {}
    explicit D3DXCOLOR(const FLOAT* p) : r(p[0]), g(p[1]), b(p[2]), a(p[3]) {}
    D3DXCOLOR(const D3DCOLORVALUE& c) : r(c.r), g(c.g), b(c.b), a(c.a) {}
    // Packs to A8R8G8B8, clamping each channel to 0..1.
    operator DWORD() const {
        // Clamps to 0..255 and rounds by adding 0.5 before truncating. 0.5 gives 127.5 + 0.5 =
        // 128, and 0.502 gives 128.51, which truncates to 128. Because of this, 0x80FF0000
        // survives a round trip unchanged.
        auto ch = [](FLOAT v) -> DWORD {
            return v >= 1.0f ? 0xffu : v <= 0.0f ? 0u : DWORD(v * 255.0f + 0.5f);
        };
        // Alpha goes in bits 24-31, then red, green and blue in descending bytes, matching the
        // DWORD constructor.
        return ch(a) << 24 | ch(r) << 16 | ch(g) << 8 | ch(b);
    }
    operator FLOAT*() { return &r; }
    operator const FLOAT*() const { return &r; }
    // The arithmetic does not clamp, so sums may exceed 1 or go below 0. Only packing to DWORD
    // clamps them.
    D3DXCOLOR operator+(const D3DXCOLOR& c) const { return D3DXCOLOR(r + c.r, g + c.g, b + c.b, a + c.a); }
    D3DXCOLOR operator-(const D3DXCOLOR& c) const { return D3DXCOLOR(r - c.r, g - c.g, b - c.b, a - c.a); }
    D3DXCOLOR operator*(FLOAT f) const { return D3DXCOLOR(r * f, g * f, b * f, a * f); }
    bool operator==(const D3DXCOLOR& c) const { return r == c.r && g == c.g && b == c.b && a == c.a; }
    bool operator!=(const D3DXCOLOR& c) const { return !(*this == c); }
};

// Vectors.
FLOAT D3DXVec3Dot(const D3DXVECTOR3* pV1, const D3DXVECTOR3* pV2);
FLOAT D3DXVec3Length(const D3DXVECTOR3* pV);
FLOAT D3DXVec3LengthSq(const D3DXVECTOR3* pV);
D3DXVECTOR3* D3DXVec3Cross(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV1, const D3DXVECTOR3* pV2);
// A zero vector normalises to zero.
D3DXVECTOR3* D3DXVec3Normalize(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV);
// (x, y, z, 1) * M.
D3DXVECTOR4* D3DXVec3Transform(D3DXVECTOR4* pOut, const D3DXVECTOR3* pV, const D3DXMATRIX* pM);
// (x, y, z, 1) * M, divided by the resulting w.
D3DXVECTOR3* D3DXVec3TransformCoord(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV, const D3DXMATRIX* pM);
// (x, y, z, 0) * M.
D3DXVECTOR3* D3DXVec3TransformNormal(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV, const D3DXMATRIX* pM);
// D3DXVec4Transform uses the vector's own w, unlike D3DXVec3Transform, which forces w to 1. A w of
// 0 therefore transforms a direction without translating it.
FLOAT D3DXVec4Dot(const D3DXVECTOR4* pV1, const D3DXVECTOR4* pV2);
FLOAT D3DXVec4Length(const D3DXVECTOR4* pV);
D3DXVECTOR4* D3DXVec4Normalize(D3DXVECTOR4* pOut, const D3DXVECTOR4* pV);
D3DXVECTOR4* D3DXVec4Transform(D3DXVECTOR4* pOut, const D3DXVECTOR4* pV, const D3DXMATRIX* pM);

// Matrices.
D3DXMATRIX* D3DXMatrixIdentity(D3DXMATRIX* pOut);
BOOL D3DXMatrixIsIdentity(const D3DXMATRIX* pM);
FLOAT D3DXMatrixDeterminant(const D3DXMATRIX* pM);
// Null (and pOut untouched) when the matrix is singular.
D3DXMATRIX* D3DXMatrixInverse(D3DXMATRIX* pOut, FLOAT* pDeterminant, const D3DXMATRIX* pM);
D3DXMATRIX* D3DXMatrixTranspose(D3DXMATRIX* pOut, const D3DXMATRIX* pM);
D3DXMATRIX* D3DXMatrixTranslation(D3DXMATRIX* pOut, FLOAT x, FLOAT y, FLOAT z);
D3DXMATRIX* D3DXMatrixScaling(D3DXMATRIX* pOut, FLOAT sx, FLOAT sy, FLOAT sz);
// Angles are in radians; convert degrees with D3DXToRadian first.
D3DXMATRIX* D3DXMatrixRotationX(D3DXMATRIX* pOut, FLOAT angle);
D3DXMATRIX* D3DXMatrixRotationY(D3DXMATRIX* pOut, FLOAT angle);
D3DXMATRIX* D3DXMatrixRotationZ(D3DXMATRIX* pOut, FLOAT angle);
D3DXMATRIX* D3DXMatrixRotationQuaternion(D3DXMATRIX* pOut, const D3DXQUATERNION* pQ);
// Roll about z, then pitch about x, then yaw about y.
D3DXMATRIX* D3DXMatrixRotationYawPitchRoll(D3DXMATRIX* pOut, FLOAT yaw, FLOAT pitch, FLOAT roll);
D3DXMATRIX* D3DXMatrixLookAtLH(D3DXMATRIX* pOut, const D3DXVECTOR3* pEye, const D3DXVECTOR3* pAt,
                               const D3DXVECTOR3* pUp);
// fovy is a vertical angle in radians, so pass D3DXToRadian(45.0f) rather than 45. aspect is width
// over height, for example 1280 / 720, about 1.778.
D3DXMATRIX* D3DXMatrixPerspectiveFovLH(D3DXMATRIX* pOut, FLOAT fovy, FLOAT aspect, FLOAT zn, FLOAT zf);
D3DXMATRIX* D3DXMatrixOrthoLH(D3DXMATRIX* pOut, FLOAT w, FLOAT h, FLOAT zn, FLOAT zf);
// Scaling * inverse(centre) * rotation * centre * translation; null pointers
// stand for no centre, no rotation and no translation.
D3DXMATRIX* D3DXMatrixAffineTransformation(D3DXMATRIX* pOut, FLOAT scaling,
                                           const D3DXVECTOR3* pRotationCenter,
                                           const D3DXQUATERNION* pRotation, const D3DXVECTOR3* pTranslation);

// Quaternions.
D3DXQUATERNION* D3DXQuaternionIdentity(D3DXQUATERNION* pOut);
D3DXQUATERNION* D3DXQuaternionNormalize(D3DXQUATERNION* pOut, const D3DXQUATERNION* pQ);
// The rotation of D3DXMatrixRotationYawPitchRoll as a unit quaternion.
D3DXQUATERNION* D3DXQuaternionRotationYawPitchRoll(D3DXQUATERNION* pOut, FLOAT yaw, FLOAT pitch, FLOAT roll);

// Half floats.
FLOAT* D3DXFloat16To32Array(FLOAT* pOut, const D3DXFLOAT16* pIn, UINT n);
// Rounds to nearest even; out-of-range values become infinities.
D3DXFLOAT16* D3DXFloat32To16Array(D3DXFLOAT16* pOut, const FLOAT* pIn, UINT n);
