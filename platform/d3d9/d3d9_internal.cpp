// Internal hooks of the Direct3D 9 layer.
#include "d3d9_internal.h"

#include "d3d9_device.h"

namespace d3d9 {

unsigned GlimmerTextureName(IDirect3DBaseTexture9* texture) {
    TextureBase* t = AsTexture(texture);
    // 0 when AsTexture yields nothing for the pointer.
    return t ? t->storage()->texture() : 0;
}

bool GlimmerActivateDevice(IDirect3DDevice9* device) {
    // Any non-null interface is cast straight to this layer's Device.
    return device && static_cast<Device*>(device)->Activate();
}

bool GlimmerReadPresentedImage(IDirect3DDevice9* device, std::vector<uint8_t>* pixels, UINT* width,
                               UINT* height) {
    // A null device or output pointer returns false without reading anything.
    return device && pixels && width && height &&
           static_cast<Device*>(device)->ReadPresented(pixels, width, height);
}

uint64_t GlimmerPresentWaits(IDirect3DDevice9* device) {
    // A null device counts as zero waits.
    return device ? static_cast<Device*>(device)->presentWaits() : 0;
}

uint64_t GlimmerDrawCalls(IDirect3DDevice9* device) {
    // A null device counts as zero draws.
    return device ? static_cast<Device*>(device)->drawCalls() : 0;
}

uint64_t GlimmerBufferStoreAllocations(IDirect3DVertexBuffer9* buffer) {
    // A null buffer counts as zero allocations; any non-null one is cast to VertexBufferImpl.
    return buffer ? static_cast<VertexBufferImpl*>(buffer)->storeAllocations() : 0;
}

} // namespace d3d9
