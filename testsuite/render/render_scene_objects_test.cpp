// Scene-object poses and matrices against hand-computed values.

#include "scene_object.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A quarter turn in radians, used for the single-angle cases below.
constexpr float kHalfPi = 1.57079632679f;

// Checks each component within 1e-5 and labels any failure with what, so one call reports every
// wrong component, not only the first.
void ExpectVector(const D3DXVECTOR3& v, float x, float y, float z, const char* what) {
    EXPECT_NEAR(v.x, x, 1e-5f) << what;
    EXPECT_NEAR(v.y, y, 1e-5f) << what;
    EXPECT_NEAR(v.z, z, 1e-5f) << what;
}

// Compares all 16 entries m[r][c] within 1e-5; the failure message gives the row and column.
void ExpectMatrix(const D3DXMATRIX& m, const float (&expected)[4][4], const char* what) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(m.m[r][c], expected[r][c], 1e-5f) << what << " [" << r << "][" << c << "]";
}

// D3DXVec3TransformCoord treats v as a point with w = 1 and divides by the resulting w, so
// translation rows take effect.
D3DXVECTOR3 Transform(const D3DXVECTOR3& v, const D3DXMATRIX& m) {
    D3DXVECTOR3 out;
    D3DXVec3TransformCoord(&out, &v, &m);
    return out;
}

} // namespace

// The constructor's position (1, 2, 3) plays no part here: the look-at point is the point passed
// to UpdateAxes plus the forward axis.
TEST(SceneObject, AxesFollowTheAngles) {
    struct Case {
        float yaw, pitch, roll;
        D3DXVECTOR3 forward, up, right;
    };
    const Case cases[] = {
        {0, 0, 0, {0, 0, 1}, {0, 1, 0}, {-1, 0, 0}},
        {kHalfPi, 0, 0, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {0, kHalfPi, 0, {0, -1, 0}, {0, 0, 1}, {-1, 0, 0}},
        {0, 0, kHalfPi, {0, 0, 1}, {-1, 0, 0}, {0, -1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "yaw " << c.yaw << " pitch " << c.pitch << " roll " << c.roll);
        SceneObject o(c.yaw, c.pitch, c.roll, D3DXVECTOR3(1, 2, 3));
        o.UpdateAxes(D3DXVECTOR3(10, 20, 30));
        ExpectVector(o.vForward, c.forward.x, c.forward.y, c.forward.z, "forward");
        ExpectVector(o.vUp, c.up.x, c.up.y, c.up.z, "up");
        ExpectVector(o.vRight, c.right.x, c.right.y, c.right.z, "right");
        ExpectVector(o.vLookAt, 10 + c.forward.x, 20 + c.forward.y, 30 + c.forward.z, "look-at");
    }
}

// Yaw a quarter turn at (1, 2, 3): R has rows (0,0,-1), (0,1,0), (1,0,0).
TEST(SceneObject, MatricesOfAQuarterYaw) {
    SceneObject o(kHalfPi, 0, 0, D3DXVECTOR3(1, 2, 3));
    D3DXMATRIX m;

    o.GetWorldMatrix(&m); // R^-1 * T(-p)
    // In row-vector order R^-1 is applied first, so the translation row is just -p = (-1, -2, -3),
    // unrotated.
    const float world[4][4] = {{0, 0, 1, 0}, {0, 1, 0, 0}, {-1, 0, 0, 0}, {-1, -2, -3, 1}};
    ExpectMatrix(m, world, "world");

    o.GetMarkerWorldMatrix(&m); // (R * T(-p))^-1 = T(p) * R^-1
    // The translation row is p times R^-1: 1*(0,0,1) + 2*(0,1,0) + 3*(-1,0,0) = (-3, 2, 1).
    const float marker[4][4] = {{0, 0, 1, 0}, {0, 1, 0, 0}, {-1, 0, 0, 0}, {-3, 2, 1, 1}};
    ExpectMatrix(m, marker, "marker");

    const D3DXVECTOR3* worldPos = o.GetWorldPosition();
    // The pointer is to the member itself, so it tracks later changes to the pose.
    EXPECT_EQ(worldPos, &o.vWorldPos);
    // The world position is the negated marker translation: -(-3, 2, 1).
    ExpectVector(*worldPos, 3, -2, -1, "world position");

    o.GetViewMatrix(&m); // looks from (1, 2, 3) along +x with +y up
    // The eye (1, 2, 3) maps to the origin: the last row is minus the dot of each axis with the
    // eye, giving (3, -2, -1).
    const float view[4][4] = {{0, 0, 1, 0}, {0, 1, 0, 0}, {-1, 0, 0, 0}, {3, -2, -1, 1}};
    ExpectMatrix(m, view, "view");

    // The light looks from the negated world position towards that position's look-at point.
    o.GetLightViewMatrix(&m);
    // The eye is -(3, -2, -1); the target is the world position plus forward (1, 0, 0).
    const D3DXVECTOR3 eye(-3, 2, 1), at(4, -2, -1);
    ExpectVector(Transform(eye, m), 0, 0, 0, "light eye");
    const D3DXVECTOR3 d = at - eye;
    // The target lands on the light's +z axis at distance |(7, -4, -2)| = sqrt(69).
    ExpectVector(Transform(at, m), 0, 0, std::sqrt(D3DXVec3Dot(&d, &d)), "light target");
}

TEST(SceneObject, MoveIntegratesAlongTheLastAxes) {
    SceneObject o(0, 0, 0, D3DXVECTOR3(1, 0, 0));
    o.UpdateAxes(o.vPosition); // forward +z, up +y, right -x
    o.Move(0.5f, 1.0f, 0.0f, 0.0f, 2.0f, 0.0f, 4.0f);
    // With the default speed 5 and step 0.5, right 2 along -x gives x = 1 - 5 = -4 and forward 4
    // along +z gives z = 10; yaw ends at 0.5 * 1.0.
    ExpectVector(o.vPosition, 1 - 0.5f * 5 * 2, 0, 0.5f * 5 * 4, "position");
    ExpectVector(o.vPrevPos, 1, 0, 0, "previous position");
    EXPECT_FLOAT_EQ(o.GetYaw(), 0.5f);
    ExpectVector(o.vPrevAngles, 0, 0, 0, "previous angles");
    // The move used the axes of the last UpdateAxes, not the turned ones.
    ExpectVector(o.vForward, 0, 0, 1, "forward");

    // A zero step keeps the pose but still records it as the previous one.
    const D3DXVECTOR3 pos = o.vPosition;
    // Yaw already holds 0.5, so the recorded previous angles are (0.5, 0, 0).
    o.Move(0.5f, 0, 0, 0, 0, 0, 0);
    ExpectVector(o.vPosition, pos.x, pos.y, pos.z, "position after zero step");
    ExpectVector(o.vPrevPos, pos.x, pos.y, pos.z, "previous position after zero step");
    ExpectVector(o.vPrevAngles, 0.5f, 0, 0, "previous angles after zero step");
}

TEST(SceneObject, TranslateByZeroChangesNothing) {
    SceneObject o(0, 0, 0, D3DXVECTOR3(0, 0, 0));
    o.UpdateAxes(o.vPosition);
    // Step 1 with forward input 1 at speed 5 gives z = 5.
    o.Move(1.0f, 0, 0, 0, 0, 0, 1.0f); // previous (0,0,0), position (0,0,5)
    const D3DXVECTOR3 zero(0, 0, 0), step(1, 2, 3);
    o.Translate(&zero);
    // A zero shift does not even copy the position into the previous one.
    ExpectVector(o.vPrevPos, 0, 0, 0, "previous position kept");
    ExpectVector(o.vPosition, 0, 0, 5, "position kept");
    o.Translate(&step);
    // (0, 0, 5) + (1, 2, 3) = (1, 2, 8); the previous and working positions take the same value.
    ExpectVector(o.vPosition, 1, 2, 8, "translated");
    ExpectVector(o.vPrevPos, 1, 2, 8, "previous follows");
    ExpectVector(o.vMovePos, 1, 2, 8, "working position follows");
}

TEST(SceneObject, SetPoseAndConstructors) {
    SceneObject d;
    // The default constructor sets each of the three speeds to 5; the Move cases rely on that.
    EXPECT_EQ(d.fForwardSpeed, 5.0f);
    EXPECT_EQ(d.fRightSpeed, 5.0f);
    EXPECT_EQ(d.fUpSpeed, 5.0f);
    ExpectVector(*d.GetPosition(), 0, 0, 0, "default position");

    // SetPose fills the current and previous copies of both angles and position.
    d.SetPose(0.1f, 0.2f, 0.3f, 4, 5, 6);
    EXPECT_EQ(d.GetPitch(), 0.2f);
    EXPECT_EQ(d.GetRoll(), 0.3f);
    ExpectVector(d.vAngles, 0.1f, 0.2f, 0.3f, "angles");
    ExpectVector(d.vPrevAngles, 0.1f, 0.2f, 0.3f, "previous angles");
    ExpectVector(d.vMovePos, 4, 5, 6, "working position");
    ExpectVector(d.vPrevPos, 4, 5, 6, "previous position");

    MeshObject m("object.x");
    EXPECT_STREQ(m.szName, "object.x");
    EXPECT_EQ(m.pMesh, nullptr);
    EXPECT_EQ(m.pFins, nullptr);
}

// DrawWith hands the meshes to the test only when there is a mesh.
TEST(SceneObject, DrawWithoutMeshDrawsNothing) {
    // Only Render is needed for DrawWith's template parameter; calls counts how often it was
    // reached.
    struct RecordingTest {
        int calls = 0;
        void Render(IDirect3DDevice9*, ID3DXMesh*, ID3DXMesh*) { ++calls; }
    } test;
    MeshObject m("sphere.x");
    // Both a real recorder and a null pointer give true, and Render is never reached.
    EXPECT_TRUE(m.DrawWith(nullptr, &test));
    EXPECT_TRUE(m.DrawWith<RecordingTest>(nullptr, nullptr));
    EXPECT_EQ(test.calls, 0);
}
