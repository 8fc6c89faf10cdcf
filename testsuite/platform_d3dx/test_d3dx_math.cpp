/*
 * Checks D3DX math against values worked by hand: left-handed view and projection matrices,
 * yaw-pitch-roll rotations built through quaternions and directly, affine composition, inverse and
 * transpose with row vectors, vector helpers and half-float conversion. Points are pushed through
 * D3DXVec3TransformCoord, which divides by the resulting w, so projected results are compared
 * after the perspective divide.
 */
#include <d3dx9math.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// Compares every element; the message names the row and column that failed.
void expectMatrixNear(const D3DXMATRIX& a, const D3DXMATRIX& b, float tol = 1e-5f) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(a.m[r][c], b.m[r][c], tol) << "element " << r << "," << c;
}

void expectVecNear(const D3DXVECTOR3& a, const D3DXVECTOR3& b, float tol = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

// The point is a row vector with w = 1, multiplied by m and divided by the resulting w.
D3DXVECTOR3 xform(const D3DXVECTOR3& v, const D3DXMATRIX& m) {
    D3DXVECTOR3 r;
    return *D3DXVec3TransformCoord(&r, &v, &m);
}

TEST(D3DXMath, LookAtLHFromTheSide) {
    // Eye on +x looking at the origin: view z is -x, view x is +z.
    D3DXMATRIX view;
    const D3DXVECTOR3 eye(5, 0, 0), at(0, 0, 0), up(0, 1, 0);
    ASSERT_EQ(D3DXMatrixLookAtLH(&view, &eye, &at, &up), &view);
    // The expected matrix gives out = (z, y, 5 - x), so the eye lands on the origin and (0, 0, 2)
    // on (2, 0, 5).
    expectMatrixNear(view, D3DXMATRIX(0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 5, 1));
    expectVecNear(xform(eye, view), D3DXVECTOR3(0, 0, 0));
    expectVecNear(xform(D3DXVECTOR3(0, 0, 2), view), D3DXVECTOR3(2, 0, 5));
}

TEST(D3DXMath, PerspectiveFovLHMapsNearAndFarToZeroAndOne) {
    D3DXMATRIX p;
    D3DXMatrixPerspectiveFovLH(&p, 0.7853982f, 4.0f / 3.0f, 0.01f, 1000.0f);
    // ys is the cotangent of half the field of view; x is scaled by ys / aspect = ys * 0.75, z by
    // far / (far - near) = 1000 / 999.99 with offset -near * far / (far - near) = -10 / 999.99,
    // and w takes z.
    const float ys = 1.0f / std::tan(0.7853982f / 2);
    expectMatrixNear(p, D3DXMATRIX(ys * 0.75f, 0, 0, 0, 0, ys, 0, 0, 0, 0, 1000.0f / 999.99f, 1, 0, 0,
                                   -10.0f / 999.99f, 0));
    // At z = 0.01 the numerator is 0.01 * 1000 / 999.99 - 10 / 999.99 = 0; at z = 1000 it is
    // 999990 / 999.99 = 1000, divided by w = 1000 gives 1.
    EXPECT_NEAR(xform(D3DXVECTOR3(0, 0, 0.01f), p).z, 0.0f, 1e-5f);
    EXPECT_NEAR(xform(D3DXVECTOR3(0, 0, 1000.0f), p).z, 1.0f, 1e-5f);
    // A point on the top edge of the field of view lands on y = 1.
    EXPECT_NEAR(xform(D3DXVECTOR3(0, std::tan(0.7853982f / 2) * 10, 10), p).y, 1.0f, 1e-5f);
}

TEST(D3DXMath, OrthoLHAsTheLightUsesIt) {
    D3DXMATRIX o;
    // Width 4.2, height 4, near -0.25, far 450: scales 2 / 4.2, 2 / 4 and 1 / 450.25, with z
    // offset 0.25 / 450.25 so that z = -0.25 maps to 0.
    D3DXMatrixOrthoLH(&o, 4.2f, 4.0f, -0.25f, 450.0f);
    expectMatrixNear(
        o, D3DXMATRIX(2 / 4.2f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1 / 450.25f, 0, 0, 0, 0.25f / 450.25f, 1),
        1e-7f);
    // x: 2.1 * 2 / 4.2 = 1; y: -2 * 0.5 = -1; z at 450: (450 + 0.25) / 450.25 = 1.
    EXPECT_NEAR(xform(D3DXVECTOR3(2.1f, -2.0f, -0.25f), o).x, 1.0f, 1e-6f);
    EXPECT_NEAR(xform(D3DXVECTOR3(2.1f, -2.0f, -0.25f), o).y, -1.0f, 1e-6f);
    EXPECT_NEAR(xform(D3DXVECTOR3(0, 0, 450.0f), o).z, 1.0f, 1e-6f);
}

TEST(D3DXMath, YawPitchRollRotatesRollThenPitchThenYaw) {
    struct Case {
        float yaw, pitch, roll;
        D3DXVECTOR3 in, out;
    };
    const float h = D3DX_PI / 2;
    // In the mixed cases, pitch first sends forward to -y, which yaw about y leaves alone; roll
    // sends +x to +y, which yaw also leaves alone.
    const Case cases[] = {
        {h, 0, 0, {0, 0, 1}, {1, 0, 0}},  // yaw turns forward towards +x
        {0, h, 0, {0, 0, 1}, {0, -1, 0}}, // pitch turns forward down
        {0, 0, h, {1, 0, 0}, {0, 1, 0}},  // roll turns right towards up
        {h, h, 0, {0, 0, 1}, {0, -1, 0}}, {h, 0, h, {1, 0, 0}, {0, 1, 0}},
        {0, h, h, {1, 0, 0}, {0, 0, 1}}, // roll first: +x -> +y, then pitch: +y -> +z
    };
    for (const Case& c : cases) {
        D3DXQUATERNION q;
        D3DXQuaternionRotationYawPitchRoll(&q, c.yaw, c.pitch, c.roll);
        // The quaternion must be unit length, or the matrix built from it would also scale.
        EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1.0f, 1e-6f);
        D3DXMATRIX fromQ, direct;
        D3DXMatrixRotationQuaternion(&fromQ, &q);
        D3DXMatrixRotationYawPitchRoll(&direct, c.yaw, c.pitch, c.roll);
        expectMatrixNear(fromQ, direct);
        expectVecNear(xform(c.in, fromQ), c.out);
    }
    // The forward axis of a general pose matches (sy*cp, -sp, cp*cy).
    const float yaw = 0.7f, pitch = -0.3f, roll = 1.1f;
    D3DXQUATERNION q;
    D3DXMATRIX r;
    D3DXMatrixRotationQuaternion(&r, D3DXQuaternionRotationYawPitchRoll(&q, yaw, pitch, roll));
    expectVecNear(
        xform(D3DXVECTOR3(0, 0, 1), r),
        D3DXVECTOR3(std::sin(yaw) * std::cos(pitch), -std::sin(pitch), std::cos(pitch) * std::cos(yaw)));
}

TEST(D3DXMath, AffineTransformationScalesRotatesAboutCentreAndTranslates) {
    D3DXQUATERNION q;
    D3DXQuaternionRotationYawPitchRoll(&q, D3DX_PI / 2, 0, 0);
    const D3DXVECTOR3 centre(1, 0, 0), move(0, 10, 0);
    D3DXMATRIX m;
    D3DXMatrixAffineTransformation(&m, 2.0f, &centre, &q, &move);
    // (1,0,0) scales to (2,0,0), is (1,0,0) from the centre, turns to (0,0,-1),
    // back to (1,0,-1) and moves up by 10.
    expectVecNear(xform(D3DXVECTOR3(1, 0, 0), m), D3DXVECTOR3(1, 10, -1));
    D3DXMATRIX plain, expect;
    // Without centre and translation, scale 1 reduces the result to the rotation alone, a yaw of
    // pi/2, which is rotation about Y.
    D3DXMatrixAffineTransformation(&plain, 1.0f, nullptr, &q, nullptr);
    expectMatrixNear(plain, *D3DXMatrixRotationY(&expect, D3DX_PI / 2));
}

TEST(D3DXMath, InverseTransposeAndMultiply) {
    D3DXMATRIX rot, trans, scale, m;
    D3DXMatrixRotationX(&rot, 0.4f);
    D3DXMatrixTranslation(&trans, 3, -2, 7);
    D3DXMatrixScaling(&scale, 2, 3, 4);
    // With row vectors the left factor applies first: scale, then rotation, then translation. Only
    // the scale changes volume, so the determinant is 2 * 3 * 4 = 24.
    m = scale * rot * trans;
    D3DXMATRIX inv, id;
    float det = 0;
    ASSERT_NE(D3DXMatrixInverse(&inv, &det, &m), nullptr);
    EXPECT_NEAR(det, 24.0f, 1e-4f);
    expectMatrixNear(m * inv, *D3DXMatrixIdentity(&id));
    // In place, without determinant.
    D3DXMATRIX copy = m;
    ASSERT_EQ(D3DXMatrixInverse(&copy, nullptr, &copy), &copy);
    expectMatrixNear(copy, inv);
    // Singular: no result, output untouched.
    D3DXMATRIX singular(1, 2, 3, 4, 2, 4, 6, 8, 0, 0, 1, 0, 0, 0, 0, 1), out = id;
    EXPECT_EQ(D3DXMatrixInverse(&out, &det, &singular), nullptr);
    EXPECT_EQ(det, 0.0f);
    EXPECT_TRUE(D3DXMatrixIsIdentity(&out));

    D3DXMATRIX t;
    D3DXMatrixTranspose(&t, &trans);
    // Translation sits in row 4 (_41 to _43); after transposing it is in column 4, and _41 becomes
    // 0.
    EXPECT_EQ(t._14, 3.0f);
    EXPECT_EQ(t._24, -2.0f);
    EXPECT_EQ(t._34, 7.0f);
    EXPECT_EQ(t._41, 0.0f);
    // Row vectors: translation is applied after the rotation.
    expectVecNear(xform(D3DXVECTOR3(0, 1, 0), rot * trans),
                  D3DXVECTOR3(3, -2 + std::cos(0.4f), 7 + std::sin(0.4f)));
}

TEST(D3DXMath, Vectors) {
    const D3DXVECTOR3 a(1, 0, 0), b(0, 1, 0);
    D3DXVECTOR3 c;
    expectVecNear(*D3DXVec3Cross(&c, &a, &b), D3DXVECTOR3(0, 0, 1));
    EXPECT_EQ(D3DXVec3Dot(&a, &b), 0.0f);
    D3DXVECTOR3 n(3, 0, 4);
    expectVecNear(*D3DXVec3Normalize(&n, &n), D3DXVECTOR3(0.6f, 0, 0.8f));
    const D3DXVECTOR3 zero(0, 0, 0);
    EXPECT_EQ(*D3DXVec3Normalize(&c, &zero), zero); // no NaNs for a zero vector
    D3DXMATRIX t;
    D3DXMatrixTranslation(&t, 1, 2, 3);
    D3DXVECTOR4 v4;
    // Vec3Transform keeps w: (1, 0, 0, 1) plus the translation gives (2, 2, 3, 1); TransformNormal
    // uses w = 0, so translation has no effect.
    D3DXVec3Transform(&v4, &a, &t);
    EXPECT_EQ(v4, D3DXVECTOR4(2, 2, 3, 1));
    D3DXVec3TransformNormal(&c, &a, &t);
    EXPECT_EQ(c, a);
    // Splitting a DWORD into ARGB float channels and packing it again must give back the same
    // value.
    EXPECT_EQ(DWORD(D3DXCOLOR(0xff804020u)), 0xff804020u);
}

TEST(D3DXMath, HalfFloats) {
    const struct {
        WORD half;
        float value;
    } cases[] = {{0x0000, 0.0f},        {0x3c00, 1.0f},          {0xc000, -2.0f},
                 {0x7bff, 65504.0f},    {0x0001, 5.9604645e-8f}, {0x0400, 6.1035156e-5f},
                 {0x3555, 0.33325195f}, {0x7c00, INFINITY},      {0xfc00, -INFINITY}};
    for (const auto& c : cases) {
        D3DXFLOAT16 h{c.half};
        float f;
        D3DXFloat16To32Array(&f, &h, 1);
        EXPECT_EQ(f, c.value) << std::hex << c.half;
    }
    D3DXFLOAT16 nanHalf{0x7e00};
    float f;
    EXPECT_TRUE(std::isnan(*D3DXFloat16To32Array(&f, &nanHalf, 1)));
    // Every finite half survives 16 -> 32 -> 16.
    for (uint32_t bits = 0; bits < 0x10000; ++bits) {
        // Patterns with all exponent bits set (infinities and NaNs) are skipped; the other 63488,
        // both zeros and all subnormals included, must come back exactly.
        if ((bits & 0x7c00) == 0x7c00) continue;
        D3DXFLOAT16 in{WORD(bits)}, out{};
        D3DXFloat16To32Array(&f, &in, 1);
        D3DXFloat32To16Array(&out, &f, 1);
        ASSERT_EQ(out.value, bits);
    }
    // 65520 lies halfway between the largest half, 65504, and 65536; round-to-nearest-even goes
    // up, which is infinity, and 1e6 overflows as well.
    const float big[2] = {1e6f, 65520.0f};
    D3DXFLOAT16 out[2];
    D3DXFloat32To16Array(out, big, 2);
    EXPECT_EQ(out[0].value, 0x7c00);
    EXPECT_EQ(out[1].value, 0x7c00);
}

} // namespace
