// fur: the object covered in fur in three passes of one technique: the skin,
// fins standing on the mesh's edges, and fifteen shells pushed out along the
// normals. The fur sways with a time value that grows from frame to frame.
#pragma once

#include "shaderbase.h"

// The fur time and the description of the render target the last Render
// found bound; shared by every fur test object of the program. The program
// puts the time back to 0 when a run step begins; while g_bFurClockHeld is
// set (a quality run's captured frames) Render does not advance it.
extern float g_fFurTime;
extern bool g_bFurClockHeld;
extern D3DSURFACE_DESC g_FurTargetDesc;

constexpr int kFurShellCount = 15;

class fur : public shaderbase {
  public:
    explicit fur(FeatureSet features);
    SHADER_TEST_OPERATIONS

    IDirect3DTexture9* m_cShellMap = nullptr;
    IDirect3DTexture9* m_cFinMap = nullptr;
    IDirect3DTexture9* m_cStrandMap = nullptr;
    D3DXHANDLE m_hTechnique = nullptr;
    D3DXHANDLE m_hFurConstants = nullptr;
};
