// D3DX math: row-vector convention, left-handed projections.
#include <d3dx9math.h>

#include <cmath>
#include <cstring>

FLOAT D3DXVec3Dot(const D3DXVECTOR3* a, const D3DXVECTOR3* b) {
    return a->x * b->x + a->y * b->y + a->z * b->z;
}

FLOAT D3DXVec3LengthSq(const D3DXVECTOR3* v) {
    return D3DXVec3Dot(v, v);
}

FLOAT D3DXVec3Length(const D3DXVECTOR3* v) {
    return std::sqrt(D3DXVec3LengthSq(v));
}

// The result is built in a temporary before it is stored, so `out` may be the same object as `a`
// or `b`.
D3DXVECTOR3* D3DXVec3Cross(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b) {
    const D3DXVECTOR3 r(a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z, a->x * b->y - a->y * b->x);
    *out = r;
    return out;
}

D3DXVECTOR3* D3DXVec3Normalize(D3DXVECTOR3* out, const D3DXVECTOR3* v) {
    const FLOAT len = D3DXVec3Length(v);
    // A zero-length vector gives the zero vector rather than dividing by zero. Any nonzero length,
    // however small, is divided through.
    if (len == 0.0f)
        *out = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    else
        *out = D3DXVECTOR3(v->x / len, v->y / len, v->z / len);
    return out;
}

D3DXVECTOR4* D3DXVec3Transform(D3DXVECTOR4* out, const D3DXVECTOR3* v, const D3DXMATRIX* m) {
    // Setting w to 1 makes the matrix's fourth row (the translation) take effect.
    const D3DXVECTOR4 in(v->x, v->y, v->z, 1.0f);
    return D3DXVec4Transform(out, &in, m);
}

D3DXVECTOR3* D3DXVec3TransformCoord(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m) {
    // The 4D result is divided by its own w to project back to 3D. For an affine matrix w stays 1.
    // For a perspective matrix w is the view-space z.
    D3DXVECTOR4 r;
    D3DXVec3Transform(&r, v, m);
    *out = D3DXVECTOR3(r.x / r.w, r.y / r.w, r.z / r.w);
    return out;
}

D3DXVECTOR3* D3DXVec3TransformNormal(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m) {
    // Only the upper-left 3x3 is used, which is the same as transforming with w = 0. Translation
    // therefore never moves a direction vector.
    const D3DXVECTOR3 r(v->x * m->_11 + v->y * m->_21 + v->z * m->_31,
                        v->x * m->_12 + v->y * m->_22 + v->z * m->_32,
                        v->x * m->_13 + v->y * m->_23 + v->z * m->_33);
    *out = r;
    return out;
}

FLOAT D3DXVec4Dot(const D3DXVECTOR4* a, const D3DXVECTOR4* b) {
    return a->x * b->x + a->y * b->y + a->z * b->z + a->w * b->w;
}

FLOAT D3DXVec4Length(const D3DXVECTOR4* v) {
    return std::sqrt(D3DXVec4Dot(v, v));
}

D3DXVECTOR4* D3DXVec4Normalize(D3DXVECTOR4* out, const D3DXVECTOR4* v) {
    const FLOAT len = D3DXVec4Length(v);
    // A zero-length vector gives all zeros instead of NaNs.
    if (len == 0.0f)
        *out = D3DXVECTOR4(0.0f, 0.0f, 0.0f, 0.0f);
    else
        *out = *v / len;
    return out;
}

D3DXVECTOR4* D3DXVec4Transform(D3DXVECTOR4* out, const D3DXVECTOR4* v, const D3DXMATRIX* m) {
    D3DXVECTOR4 r;
    // Row-vector convention: component c is the sum over k of v[k] * m[k][c], that is, v * M.
    // Writing into the temporary `r` first lets `out` equal `v`.
    for (int c = 0; c < 4; ++c)
        (&r.x)[c] = v->x * m->m[0][c] + v->y * m->m[1][c] + v->z * m->m[2][c] + v->w * m->m[3][c];
    *out = r;
    return out;
}

D3DXMATRIX* D3DXMatrixIdentity(D3DXMATRIX* out) {
    *out = D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    return out;
}

BOOL D3DXMatrixIsIdentity(const D3DXMATRIX* m) {
    // Exact float comparison with no tolerance. A matrix that differs from identity by rounding
    // error returns FALSE.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (m->m[r][c] != (r == c ? 1.0f : 0.0f)) return FALSE;
    return TRUE;
}

D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* a, const D3DXMATRIX* b) {
    D3DXMATRIX r;
    // Standard row-major product a * b. With row vectors, v * (a * b) applies `a` first and then
    // `b`. The temporary lets `out` alias either input.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = a->m[i][0] * b->m[0][j] + a->m[i][1] * b->m[1][j] + a->m[i][2] * b->m[2][j] +
                        a->m[i][3] * b->m[3][j];
    *out = r;
    return out;
}

namespace {

// Cofactor expansion in double precision; returns the determinant and fills
// the adjugate (transposed cofactor matrix).
double adjugate(const D3DXMATRIX* m, double adj[4][4]) {
    double a[16];
    // The 16 floats are read in row order _11.._44, so a[i] is m[i / 4][i % 4].
    for (int i = 0; i < 16; ++i)
        a[i] = (&m->_11)[i];
    double inv[16];
    // Each inv[i] is a 3x3 cofactor laid out already transposed, so inv read row-major is the
    // adjugate. For example, inv[4] is the cofactor of element (0,1).
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
             a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
             a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
             a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
              a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
             a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
             a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
             a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
              a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
             a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
             a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
              a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
              a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
             a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
             a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
              a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
              a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    for (int i = 0; i < 16; ++i)
        adj[i / 4][i % 4] = inv[i];
    // Laplace expansion along the first row: a[0..3] times their cofactors, which sit at inv[0],
    // inv[4], inv[8] and inv[12].
    return a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
}

} // namespace

FLOAT D3DXMatrixDeterminant(const D3DXMATRIX* m) {
    double adj[4][4];
    return FLOAT(adjugate(m, adj));
}

D3DXMATRIX* D3DXMatrixInverse(D3DXMATRIX* out, FLOAT* pDeterminant, const D3DXMATRIX* m) {
    double adj[4][4];
    // The work is done in double precision, and the result is narrowed to float only at the end.
    const double det = adjugate(m, adj);
    // The determinant is reported even when the matrix turns out to be singular.
    if (pDeterminant) *pDeterminant = FLOAT(det);
    // On a zero or non-finite determinant the function returns null and leaves `out` untouched. A
    // tiny nonzero determinant is still inverted.
    if (det == 0.0 || !std::isfinite(det)) return nullptr;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out->m[r][c] = FLOAT(adj[r][c] / det);
    return out;
}

D3DXMATRIX* D3DXMatrixTranspose(D3DXMATRIX* out, const D3DXMATRIX* m) {
    // The temporary allows an in-place transpose (`out == m`).
    D3DXMATRIX r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = m->m[j][i];
    *out = r;
    return out;
}

D3DXMATRIX* D3DXMatrixTranslation(D3DXMATRIX* out, FLOAT x, FLOAT y, FLOAT z) {
    D3DXMatrixIdentity(out);
    // The translation goes in the fourth row because points are row vectors multiplied on the
    // left.
    out->_41 = x, out->_42 = y, out->_43 = z;
    return out;
}

D3DXMATRIX* D3DXMatrixScaling(D3DXMATRIX* out, FLOAT sx, FLOAT sy, FLOAT sz) {
    D3DXMatrixIdentity(out);
    out->_11 = sx, out->_22 = sy, out->_33 = sz;
    return out;
}

D3DXMATRIX* D3DXMatrixRotationX(D3DXMATRIX* out, FLOAT a) {
    const FLOAT c = std::cos(a), s = std::sin(a);
    D3DXMatrixIdentity(out);
    // Example: at a = pi/2, the point (0,1,0) times this matrix is the second row (0,c,s), which
    // is (0,0,1).
    out->_22 = c, out->_23 = s, out->_32 = -s, out->_33 = c;
    return out;
}

D3DXMATRIX* D3DXMatrixRotationY(D3DXMATRIX* out, FLOAT a) {
    const FLOAT c = std::cos(a), s = std::sin(a);
    D3DXMatrixIdentity(out);
    // Example: at a = pi/2, the point (1,0,0) maps to the first row (c,0,-s), which is (0,0,-1).
    out->_11 = c, out->_13 = -s, out->_31 = s, out->_33 = c;
    return out;
}

D3DXMATRIX* D3DXMatrixRotationZ(D3DXMATRIX* out, FLOAT a) {
    const FLOAT c = std::cos(a), s = std::sin(a);
    D3DXMatrixIdentity(out);
    // Example: at a = pi/2, the point (1,0,0) maps to (c,s,0), which is (0,1,0).
    out->_11 = c, out->_12 = s, out->_21 = -s, out->_22 = c;
    return out;
}

D3DXMATRIX* D3DXMatrixRotationQuaternion(D3DXMATRIX* out, const D3DXQUATERNION* q) {
    // This is a pure rotation only for a unit quaternion; no normalization is done here. The
    // identity quaternion (0,0,0,1) yields the identity matrix.
    const FLOAT x = q->x, y = q->y, z = q->z, w = q->w;
    *out = D3DXMATRIX(1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w), 0, //
                      2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w), 0, //
                      2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y), 0, //
                      0, 0, 0, 1);
    return out;
}

D3DXMATRIX* D3DXMatrixRotationYawPitchRoll(D3DXMATRIX* out, FLOAT yaw, FLOAT pitch, FLOAT roll) {
    D3DXMATRIX rz, rx, ry;
    D3DXMatrixRotationZ(&rz, roll);
    D3DXMatrixRotationX(&rx, pitch);
    D3DXMatrixRotationY(&ry, yaw);
    *out = rz * rx * ry;
    return out;
}

D3DXMATRIX* D3DXMatrixLookAtLH(D3DXMATRIX* out, const D3DXVECTOR3* eye, const D3DXVECTOR3* at,
                               const D3DXVECTOR3* up) {
    // z points from eye toward the target. x is up × z. y is z × x, which needs no normalizing
    // because z and x are unit length and orthogonal.
    D3DXVECTOR3 zaxis = *at - *eye, xaxis, yaxis;
    D3DXVec3Normalize(&zaxis, &zaxis);
    D3DXVec3Cross(&xaxis, up, &zaxis);
    // If `up` is parallel to the view direction, the cross product is zero and the normalize above
    // yields a zero x axis.
    D3DXVec3Normalize(&xaxis, &xaxis);
    D3DXVec3Cross(&yaxis, &zaxis, &xaxis);
    *out = D3DXMATRIX(xaxis.x, yaxis.x, zaxis.x, 0, //
                      xaxis.y, yaxis.y, zaxis.y, 0, //
                      xaxis.z, yaxis.z, zaxis.z, 0, //
                      -D3DXVec3Dot(&xaxis, eye), -D3DXVec3Dot(&yaxis, eye), -D3DXVec3Dot(&zaxis, eye), 1);
    return out;
}

D3DXMATRIX* D3DXMatrixPerspectiveFovLH(D3DXMATRIX* out, FLOAT fovy, FLOAT aspect, FLOAT zn, FLOAT zf) {
    // yScale is cot(fovy / 2). Example: fovy = pi/2 gives yScale 1; with aspect 2, xScale is 0.5.
    const FLOAT yScale = 1.0f / std::tan(fovy / 2.0f);
    const FLOAT xScale = yScale / aspect;
    *out = D3DXMATRIX(xScale, 0, 0, 0,         //
                      0, yScale, 0, 0,         //
                      0, 0, zf / (zf - zn), 1, //
                      0, 0, -zn * zf / (zf - zn), 0);
    return out;
}

D3DXMATRIX* D3DXMatrixOrthoLH(D3DXMATRIX* out, FLOAT w, FLOAT h, FLOAT zn, FLOAT zf) {
    *out = D3DXMATRIX(2.0f / w, 0, 0, 0,         //
                      0, 2.0f / h, 0, 0,         //
                      0, 0, 1.0f / (zf - zn), 0, //
                      0, 0, zn / (zn - zf), 1);
    return out;
}

D3DXMATRIX* D3DXMatrixAffineTransformation(D3DXMATRIX* out, FLOAT scaling, const D3DXVECTOR3* center,
                                           const D3DXQUATERNION* rotation, const D3DXVECTOR3* translation) {
    D3DXMATRIX r;
    // The order is: scale, translate by -center, rotate, translate back, then add the translation.
    D3DXMatrixScaling(&r, scaling, scaling, scaling);
    if (rotation) {
        D3DXMATRIX rot, t;
        D3DXMatrixRotationQuaternion(&rot, rotation);
        // `center` is only used when `rotation` is given. Without a rotation the center has no
        // effect, since uniform scaling here is about the origin.
        if (center) r *= *D3DXMatrixTranslation(&t, -center->x, -center->y, -center->z);
        r *= rot;
        if (center) r *= *D3DXMatrixTranslation(&t, center->x, center->y, center->z);
    }
    // Adding to row 4 equals post-multiplying by a translation, because the last column stays
    // (0,0,0,1).
    if (translation) r._41 += translation->x, r._42 += translation->y, r._43 += translation->z;
    *out = r;
    return out;
}

D3DXQUATERNION* D3DXQuaternionIdentity(D3DXQUATERNION* out) {
    *out = D3DXQUATERNION(0, 0, 0, 1);
    return out;
}

D3DXQUATERNION* D3DXQuaternionNormalize(D3DXQUATERNION* out, const D3DXQUATERNION* q) {
    const FLOAT len = std::sqrt(q->x * q->x + q->y * q->y + q->z * q->z + q->w * q->w);
    // A zero quaternion stays zero rather than producing NaNs.
    if (len == 0.0f)
        *out = D3DXQUATERNION(0, 0, 0, 0);
    else
        *out = D3DXQUATERNION(q->x / len, q->y / len, q->z / len, q->w / len);
    return out;
}

D3DXQUATERNION* D3DXQuaternionRotationYawPitchRoll(D3DXQUATERNION* out, FLOAT yaw, FLOAT pitch, FLOAT roll) {
    // The quaternion is built from the half angles of each rotation. With all three angles 0 the
    // result is (0,0,0,1), the identity.
    const FLOAT cy = std::cos(yaw / 2), sy = std::sin(yaw / 2);
    const FLOAT cp = std::cos(pitch / 2), sp = std::sin(pitch / 2);
    const FLOAT cr = std::cos(roll / 2), sr = std::sin(roll / 2);
    *out = D3DXQUATERNION(cy * sp * cr + sy * cp * sr, sy * cp * cr - cy * sp * sr,
                          cy * cp * sr - sy * sp * cr, cy * cp * cr + sy * sp * sr);
    return out;
}

FLOAT* D3DXFloat16To32Array(FLOAT* out, const D3DXFLOAT16* in, UINT n) {
    for (UINT i = 0; i < n; ++i) {
        const uint32_t h = in[i].value;
        // The half sign bit (bit 15) moves to the float sign bit (bit 31).
        const uint32_t sign = (h & 0x8000u) << 16;
        const uint32_t exp = (h >> 10) & 0x1f;
        const uint32_t mant = h & 0x3ff;
        float f;
        // In the subnormal branch the sign is applied afterwards, so 0x8000 becomes -0.0.
        if (exp == 0) {
            // Zero or subnormal: mant * 2^-24.
            f = std::ldexp(float(mant), -24);
            if (sign) f = -f;
        } else {
            // A normal half is rebased from exponent bias 15 to 127 by adding 112, and its 10
            // mantissa bits shift into the top of the 23-bit field. Example: 0x3C00 has exp 15 and
            // mant 0, giving bits (127 << 23) = 1.0f. Exponent 31 keeps its mantissa, so infinity
            // and NaN carry over.
            uint32_t bits =
                exp == 31 ? sign | 0x7f800000u | mant << 13 : sign | (exp + 112) << 23 | mant << 13;
            std::memcpy(&f, &bits, 4);
        }
        out[i] = f;
    }
    return out;
}

D3DXFLOAT16* D3DXFloat32To16Array(D3DXFLOAT16* out, const FLOAT* in, UINT n) {
    for (UINT i = 0; i < n; ++i) {
        uint32_t bits;
        std::memcpy(&bits, &in[i], 4);
        // The float sign bit (bit 31) is moved down to bit 15.
        const uint32_t sign = (bits >> 16) & 0x8000u;
        const uint32_t absBits = bits & 0x7fffffffu;
        uint32_t h;
        if (absBits >= 0x7f800000u) {
            // Every NaN becomes the single quiet half NaN 0x7e00 (plus the sign), so its payload
            // is dropped.
            h = absBits > 0x7f800000u ? 0x7e00u : 0x7c00u; // NaN or infinity
        } else if (absBits >= 0x477ff000u) {
            h = 0x7c00u; // rounds beyond the largest half
        } else if (absBits < 0x38800000u) {
            // Subnormal half (or zero): round mant * 2^-24 to nearest even.
            float a;
            std::memcpy(&a, &absBits, 4);
            // The value is scaled into units of 2^-24 and rounded with the current rounding mode
            // (nearest-even by default). A result of 0x400 is the smallest normal half, so
            // rounding up across the boundary still encodes correctly.
            h = uint32_t(std::nearbyint(std::ldexp(a, 24)));
        } else {
            const uint32_t mant = absBits & 0x7fffff;
            // The exponent is rebased from bias 127 to 15. Example: 1.0f has exponent 127, giving
            // 15 and h = 0x3C00.
            const uint32_t exp = (absBits >> 23) - 112;
            h = exp << 10 | mant >> 13;
            const uint32_t rest = mant & 0x1fff;
            // Round half to even on the 13 dropped bits: above 0x1000 rounds up, and exactly
            // 0x1000 rounds up only when h is odd. A carry out of the mantissa increments the
            // exponent field, which is still a correct encoding.
            if (rest > 0x1000 || (rest == 0x1000 && (h & 1))) ++h;
        }
        // The sign is ORed back in, so negative NaN and infinity keep their sign.
        out[i].value = WORD(sign | h);
    }
    return out;
}
