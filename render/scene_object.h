// Scene objects: the camera and the drawable things of the scene (lit object,
// light marker, sky box). A SceneObject is a pose with derived axes and
// matrices; a MeshObject adds the mesh read from the data archive and,
// for the lit object, its fur fins.
#pragma once

#include <d3d9.h>
#include <d3dx9.h>

class SceneObject {
  public:
    // All vectors zero, angles 0, speeds 5.0.
    SceneObject();
    // Camera: the three angles and the position.
    SceneObject(float yaw, float pitch, float roll, const D3DXVECTOR3& position);
    virtual ~SceneObject();

    // Recomputes vForward, vLookAt (= position + vForward), vUp and vRight
    // from the current angles.
    virtual void UpdateAxes(const D3DXVECTOR3& position);
    // out = R^-1 * T(-p), R the rotation of the pose, p the position.
    virtual void GetWorldMatrix(D3DXMATRIX* out);
    // out = (R * T(-p))^-1.
    virtual void GetMarkerWorldMatrix(D3DXMATRIX* out);
    // Left-handed look-at from the position along the forward axis.
    virtual void GetViewMatrix(D3DXMATRIX* out);
    // Left-handed look-at from the negated world position.
    virtual void GetLightViewMatrix(D3DXMATRIX* out);
    // One time step: moves along the current axes by dt * speed * amount and
    // turns by dt * rate.
    virtual void Move(float dt, float dYaw, float dPitch, float dRoll, float dRight, float dUp,
                      float dForward);
    virtual void SetPose(float yaw, float pitch, float roll, float x, float y, float z);
    virtual float GetYaw();
    virtual float GetPitch();
    virtual float GetRoll();
    virtual D3DXVECTOR3* GetPosition();
    // The position the marker world matrix places the object at.
    virtual D3DXVECTOR3* GetWorldPosition();
    // Sets only the working position that Move and Translate integrate.
    virtual void SetPosition(const D3DXVECTOR3* position);
    // Moves the position by d; a zero vector changes nothing.
    virtual void Translate(const D3DXVECTOR3* d);

    D3DXVECTOR3 vPosition;
    D3DXVECTOR3 vLookAt;
    D3DXVECTOR3 vUp;
    D3DXVECTOR3 vForward;
    D3DXVECTOR3 vRight;
    float fYaw, fPitch, fRoll;
    D3DXVECTOR3 vAngles;
    D3DXVECTOR3 vPrevAngles;
    float fForwardSpeed, fRightSpeed, fUpSpeed;
    D3DXVECTOR3 vMovePos;
    D3DXVECTOR3 vPrevPos;
    D3DXVECTOR3 vWorldPos;

  private:
    void RotationMatrix(D3DXMATRIX* out);
};

// The vertex layout of every prepared mesh: position, normal, texture
// coordinate, tangent, binormal; 56 bytes a vertex.
extern const D3DVERTEXELEMENT9 g_aMeshVertexDecl[6];
constexpr DWORD kMeshVertexSize = 56;

struct MeshVertex {
    D3DXVECTOR3 position;
    D3DXVECTOR3 normal;
    float u, v;
    D3DXVECTOR3 tangent;
    D3DXVECTOR3 binormal;
};
static_assert(sizeof(MeshVertex) == kMeshVertexSize);

// Prepares a mesh from the bytes of an .x file: rescaled to a bounding sphere
// of radius 1 centred on the origin (times size when size is not 0), with
// normals, tangents and binormals in the layout above, optimised, managed
// pool, 32-bit indices.
HRESULT PrepareMesh(const void* data, DWORD byteCount, IDirect3DDevice9* device, float size,
                    ID3DXMesh** ppMesh);

class MeshObject : public SceneObject {
  public:
    // name: the mesh's entry in the data archive.
    explicit MeshObject(const char* name);
    ~MeshObject() override;

    // Returns true and does nothing else.
    virtual bool SetMatrices(IDirect3DDevice9* device, D3DXMATRIX world, D3DXMATRIX view,
                             D3DXMATRIX projection, D3DXVECTOR3 eye);
    // Reads the mesh from "data.dat" and prepares it; with withFins also builds
    // the fur fins. False when the entry cannot be read or the fins fail.
    virtual bool Load(IDirect3DDevice9* device, bool withFins, float size);
    // Releases the mesh and the fins.
    virtual bool Release();
    // Hands the mesh and fins to a shader test's Render when both the test and
    // the mesh exist; always true. A template so that this layer needs no
    // declaration of the shader tests above it.
    template <class Test> bool DrawWith(IDirect3DDevice9* device, Test* test) {
        if (test && pMesh) test->Render(device, pMesh, pFins);
        return true;
    }

    ID3DXMesh* pMesh = nullptr;
    ID3DXMesh* pFins = nullptr;
    char szName[256];
    HRESULT hrLast = S_OK;
};
