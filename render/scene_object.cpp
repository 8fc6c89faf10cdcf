// Scene objects: poses, axes, matrices and the time-based move.

#include "scene_object.h"

#include <cmath>

namespace {

// The comparison is exact, with no tolerance. Translate uses it to ignore a zero offset.
bool IsZero(const D3DXVECTOR3& v) {
    return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f;
}

} // namespace

SceneObject::SceneObject()
    : vPosition(0, 0, 0), vLookAt(0, 0, 0), vUp(0, 0, 0), vForward(0, 0, 0), vRight(0, 0, 0), fYaw(0),
      fPitch(0), fRoll(0), vAngles(0, 0, 0), vPrevAngles(0, 0, 0), fForwardSpeed(5.0f), fRightSpeed(5.0f),
      fUpSpeed(5.0f), vMovePos(0, 0, 0), vPrevPos(0, 0, 0), vWorldPos(0, 0, 0) {}

SceneObject::SceneObject(float yaw, float pitch, float roll, const D3DXVECTOR3& position) : SceneObject() {
    fYaw = yaw;
    fPitch = pitch;
    fRoll = roll;
    // Setting the previous angles and positions along with the current ones means the first Move
    // step starts from this pose with no jump.
    vAngles = vPrevAngles = D3DXVECTOR3(yaw, pitch, roll);
    vPosition = vMovePos = vPrevPos = position;
}

SceneObject::~SceneObject() = default;

// The axes are derived in double precision from yaw, pitch and roll. Example: all angles 0 gives
// forward (0, 0, 1) and up (0, 1, 0), and right = forward x up = (-1, 0, 0). The position argument
// only offsets vLookAt.
void SceneObject::UpdateAxes(const D3DXVECTOR3& position) {
    const double cy = std::cos(double(fYaw)), sy = std::sin(double(fYaw));
    const double cp = std::cos(double(fPitch)), sp = std::sin(double(fPitch));
    const double cr = std::cos(double(fRoll)), sr = std::sin(double(fRoll));
    vForward = D3DXVECTOR3(float(sy * cp), float(-sp), float(cp * cy));
    vLookAt = vForward + position;
    vUp = D3DXVECTOR3(float(sy * sp * cr - cy * sr), float(cp * cr), float(sr * sy + cr * cy * sp));
    D3DXVec3Cross(&vRight, &vForward, &vUp);
}

void SceneObject::RotationMatrix(D3DXMATRIX* out) {
    D3DXQUATERNION q;
    D3DXQuaternionRotationYawPitchRoll(&q, fYaw, fPitch, fRoll);
    D3DXMatrixAffineTransformation(out, 1.0f, nullptr, &q, nullptr);
}

void SceneObject::GetWorldMatrix(D3DXMATRIX* out) {
    // UpdateAxes is called for its side effect on vForward, vUp and vRight; the matrix itself uses
    // only the rotation and vPosition.
    UpdateAxes(vPosition);
    D3DXMATRIX rotation, inverse, translation;
    RotationMatrix(&rotation);
    D3DXMatrixInverse(&inverse, nullptr, &rotation);
    D3DXMatrixTranslation(&translation, -vPosition.x, -vPosition.y, -vPosition.z);
    D3DXMatrixMultiply(out, &inverse, &translation);
}

void SceneObject::GetMarkerWorldMatrix(D3DXMATRIX* out) {
    UpdateAxes(vPosition);
    D3DXMATRIX rotation, translation, product;
    RotationMatrix(&rotation);
    D3DXMatrixTranslation(&translation, -vPosition.x, -vPosition.y, -vPosition.z);
    D3DXMatrixMultiply(&product, &rotation, &translation);
    // In the D3DX row-vector order the inverse equals T(p) * R^-1, so the translation row holds p
    // times R^-1.
    D3DXMatrixInverse(out, nullptr, &product);
}

void SceneObject::GetViewMatrix(D3DXMATRIX* out) {
    UpdateAxes(vPosition);
    D3DXMatrixLookAtLH(out, &vPosition, &vLookAt, &vUp);
}

void SceneObject::GetLightViewMatrix(D3DXMATRIX* out) {
    // With all angles 0 the eye is -vPosition, so the view looks from vPosition toward vForward -
    // vPosition.
    const D3DXVECTOR3 eye = *GetWorldPosition();
    UpdateAxes(eye);
    const D3DXVECTOR3 from = -eye;
    D3DXMatrixLookAtLH(out, &from, &vLookAt, &vUp);
}

// The move uses the axes left by the last UpdateAxes call and does not recompute them. Example: dt
// 0.1, fForwardSpeed 5 and dForward 1 move 0.5 units along vForward.
void SceneObject::Move(float dt, float dYaw, float dPitch, float dRoll, float dRight, float dUp,
                       float dForward) {
    vPrevAngles = vAngles;
    vPrevPos = vMovePos;
    if (dRight != 0.0f) vMovePos += vRight * (dt * fRightSpeed * dRight);
    if (dUp != 0.0f) vMovePos += vUp * (dt * fUpSpeed * dUp);
    if (dForward != 0.0f) vMovePos += vForward * (dt * fForwardSpeed * dForward);
    if (dYaw != 0.0f) vAngles += D3DXVECTOR3(dt * dYaw, 0.0f, 0.0f);
    if (dPitch != 0.0f) vAngles += D3DXVECTOR3(0.0f, dt * dPitch, 0.0f);
    if (dRoll != 0.0f) vAngles += D3DXVECTOR3(0.0f, 0.0f, dt * dRoll);
    // The accumulated angles become the pose angles, and vPosition takes the integrated position,
    // so the next matrix call sees both.
    fYaw = vAngles.x;
    fPitch = vAngles.y;
    fRoll = vAngles.z;
    vPosition = vMovePos;
}

void SceneObject::SetPose(float yaw, float pitch, float roll, float x, float y, float z) {
    fYaw = yaw;
    fPitch = pitch;
    fRoll = roll;
    vAngles = vPrevAngles = D3DXVECTOR3(yaw, pitch, roll);
    vPosition = vMovePos = vPrevPos = D3DXVECTOR3(x, y, z);
}

float SceneObject::GetYaw() {
    return fYaw;
}
float SceneObject::GetPitch() {
    return fPitch;
}
float SceneObject::GetRoll() {
    return fRoll;
}
D3DXVECTOR3* SceneObject::GetPosition() {
    return &vPosition;
}

D3DXVECTOR3* SceneObject::GetWorldPosition() {
    D3DXMATRIX m;
    GetMarkerWorldMatrix(&m);
    // With all angles 0 the marker matrix is T(vPosition), so this stores -vPosition.
    vWorldPos = D3DXVECTOR3(-m._41, -m._42, -m._43);
    return &vWorldPos;
}

void SceneObject::SetPosition(const D3DXVECTOR3* position) {
    // vPosition is unchanged until the next Move copies vMovePos into it.
    vMovePos = *position;
}

void SceneObject::Translate(const D3DXVECTOR3* d) {
    if (IsZero(*d)) return;
    // The offset is applied to vPosition rather than vMovePos, so a pending SetPosition value is
    // discarded. All three positions end equal, so Move sees no jump.
    vMovePos = vPosition + *d;
    vPrevPos = vMovePos;
    vPosition = vPrevPos;
}
