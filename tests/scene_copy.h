// SceneCopyOwner: a test that holds a full-size copy of the rendered scene and
// lends it to the post-processing tests initialised after it, so that the
// program never keeps two full-screen copies. The lender keeps ownership: a
// borrower never releases what it got here.
#pragma once

#include <d3d9.h>

class SceneCopyOwner {
  public:
    virtual ~SceneCopyOwner() = default;
    // The copy and its level-0 surface; null until the owner has them.
    virtual IDirect3DTexture9* SceneCopyTexture() const = 0;
    virtual IDirect3DSurface9* SceneCopySurface() const = 0;
};
