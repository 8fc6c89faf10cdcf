// ID3DXMesh: CPU contents are authoritative; device buffers follow them.
#include "d3dx9_mesh_object.h"

#include <atomic>
#include <cstddef>
#include <cstring>
#include <new>

namespace d3dxmesh {

// The CPU structures are handed out as the D3D ones.
static_assert(sizeof(Element) == sizeof(D3DVERTEXELEMENT9) && offsetof(Element, usageIndex) == 7);
// GetAttributeTable and SetAttributeTable copy ranges with memcpy and a pointer cast, which relies
// on the two range structs having the same size.
static_assert(sizeof(AttributeRange) == sizeof(D3DXATTRIBUTERANGE));

namespace {

// Interface id that QueryInterface accepts besides IID_ID3DXMesh and IID_ID3DXBaseMesh.
constexpr GUID kIidUnknown = {0x00000000, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// Translates mesh option bits into D3DUSAGE bits for one buffer: index picks the IB_ or VB_
// variant of write-only, dynamic and software processing, while the clipping, points and patch
// bits apply to both buffers alike.
DWORD usageOf(DWORD options, bool index) {
    DWORD usage = 0;
    if (options & (index ? D3DXMESH_IB_WRITEONLY : D3DXMESH_VB_WRITEONLY)) usage |= D3DUSAGE_WRITEONLY;
    if (options & (index ? D3DXMESH_IB_DYNAMIC : D3DXMESH_VB_DYNAMIC)) usage |= D3DUSAGE_DYNAMIC;
    if (options & (index ? D3DXMESH_IB_SOFTWAREPROCESSING : D3DXMESH_VB_SOFTWAREPROCESSING))
        usage |= D3DUSAGE_SOFTWAREPROCESSING;
    if (options & D3DXMESH_DONOTCLIP) usage |= D3DUSAGE_DONOTCLIP;
    if (options & D3DXMESH_POINTS) usage |= D3DUSAGE_POINTS;
    if (options & D3DXMESH_RTPATCHES) usage |= D3DUSAGE_RTPATCHES;
    if (options & D3DXMESH_NPATCHES) usage |= D3DUSAGE_NPATCHES;
    return usage;
}

// System memory is tested first, so it wins when both pool bits are set for the buffer; with
// neither bit the buffer goes to the default pool.
D3DPOOL poolOf(DWORD options, bool index) {
    if (options & (index ? D3DXMESH_IB_SYSTEMMEM : D3DXMESH_VB_SYSTEMMEM)) return D3DPOOL_SYSTEMMEM;
    if (options & (index ? D3DXMESH_IB_MANAGED : D3DXMESH_VB_MANAGED)) return D3DPOOL_MANAGED;
    return D3DPOOL_DEFAULT;
}

// Vertex declaration of a fixed-function vertex format (positions, normal,
// diffuse, specular, 2D texture coordinates); false for other bits.
bool declarationFromFVF(DWORD fvf, std::vector<Element>* decl) {
    // The list is cleared first because GetFVF reuses this function to build many candidate
    // declarations.
    decl->clear();
    uint16_t off = 0;
    const DWORD known = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEXCOUNT_MASK;
    // Any bit outside the known set, which includes the other position kinds and texture sizes
    // other than two floats, rejects the format, as does an fvf without the XYZ position.
    if ((fvf & ~known) || (fvf & D3DFVF_POSITION_MASK) != D3DFVF_XYZ) return false;
    // Offsets follow the FVF order with no padding: XYZ|NORMAL|TEX1 gives position 0, normal 12,
    // texcoord 24 and 32 bytes per vertex.
    decl->push_back({0, off, kFloat3, 0, kUsagePosition, 0}), off += 12;
    if (fvf & D3DFVF_NORMAL) decl->push_back({0, off, kFloat3, 0, kUsageNormal, 0}), off += 12;
    if (fvf & D3DFVF_DIFFUSE) decl->push_back({0, off, kColor, 0, kUsageColor, 0}), off += 4;
    if (fvf & D3DFVF_SPECULAR) decl->push_back({0, off, kColor, 0, kUsageColor, 1}), off += 4;
    const DWORD texCount = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    for (DWORD t = 0; t < texCount; ++t)
        decl->push_back({0, off, kFloat2, 0, kUsageTexcoord, uint8_t(t)}), off += 8;
    return true;
}

// COM object over one MeshData whose CPU copy holds the real contents: locks hand out its storage,
// the dirty flags record which device buffer flush() must rewrite before drawing or handing
// buffers out, and buffers already handed out are read back by pullExposed() before CPU access.
class MeshImpl final : public ID3DXMesh {
  public:
    // Takes over data and holds its own reference on the device, released in the destructor;
    // device may be null.
    MeshImpl(MeshData&& data, DWORD options, IDirect3DDevice9* device)
        : data_(std::move(data)), options_(options), device_(device) {
        if (device_) device_->AddRef();
    }
    ~MeshImpl() override {
        if (decl_) decl_->Release();
        if (vb_) vb_->Release();
        if (ib_) ib_->Release();
        if (device_) device_->Release();
    }

    // Creates the vertex buffer, an index buffer of 16 or 32 bits per D3DXMESH_32BIT, and the
    // declaration, then uploads everything; objects made before a failure stay in the members and
    // the destructor releases them. Without a device it succeeds with nothing created, so the
    // device-facing methods fail later.
    HRESULT createDeviceObjects() {
        if (!device_) return D3D_OK;
        const uint64_t vbBytes = uint64_t(data_.vertices.size());
        // For example 100 faces with 16-bit indices need 300 * 2 = 600 bytes.
        const uint64_t ibBytes = uint64_t(data_.indices.size()) * (is32() ? 4 : 2);
        // Both sizes must be non-zero and fit the UINT parameters as positive 31-bit values.
        if (vbBytes == 0 || ibBytes == 0 || vbBytes > 0x7fffffff || ibBytes > 0x7fffffff)
            return D3DERR_INVALIDCALL;
        HRESULT hr = device_->CreateVertexBuffer(UINT(vbBytes), usageOf(options_, false), 0,
                                                 poolOf(options_, false), &vb_, nullptr);
        if (FAILED(hr)) return hr;
        hr = device_->CreateIndexBuffer(UINT(ibBytes), usageOf(options_, true),
                                        is32() ? D3DFMT_INDEX32 : D3DFMT_INDEX16, poolOf(options_, true),
                                        &ib_, nullptr);
        if (FAILED(hr)) return hr;
        // The device wants an end-terminated array and data_.decl holds no end marker; the
        // static_assert above lets the elements be copied bytewise.
        std::vector<D3DVERTEXELEMENT9> decl(data_.decl.size() + 1);
        std::memcpy(decl.data(), data_.decl.data(), data_.decl.size() * sizeof(Element));
        decl.back() = D3DVERTEXELEMENT9 D3DDECL_END();
        hr = device_->CreateVertexDeclaration(decl.data(), &decl_);
        if (FAILED(hr)) return hr;
        // New buffers hold nothing yet, so both are marked dirty before the upload.
        vbDirty_ = ibDirty_ = true;
        return flush();
    }

    MeshData& data() {
        // Reads back buffers the caller may have written through GetVertexBuffer or
        // GetIndexBuffer, so CPU work starts from those edits.
        pullExposed();
        return data_;
    }
    // Marks both buffers for upload by the next flush().
    void changed() { vbDirty_ = ibDirty_ = true; }
    bool is32() const { return (options_ & D3DXMESH_32BIT) != 0; }

    // IUnknown
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        // All three ids yield the same pointer, with one reference added for the caller.
        if (riid == IID_ID3DXMesh || riid == IID_ID3DXBaseMesh || riid == kIidUnknown) {
            AddRef();
            *ppv = static_cast<ID3DXMesh*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    // The count is atomic; the object deletes itself when the last reference is released.
    ULONG Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

    // ID3DXBaseMesh
    HRESULT DrawSubset(DWORD attribId) override {
        // A mesh made without a device has none of these objects and fails here.
        if (!device_ || !vb_ || !ib_ || !decl_) return D3DERR_INVALIDCALL;
        HRESULT hr = flush();
        if (FAILED(hr)) return hr;
        // Without a stored table, ranges come from runs of equal attributes in the current face
        // order, so a subset split over several runs is drawn with several calls; the copy keeps
        // the loop independent of the member.
        const std::vector<AttributeRange> runs = data_.table.empty() ? attributeRuns(data_) : data_.table;
        bool bound = false;
        for (const AttributeRange& r : runs) {
            if (r.attribId != attribId || r.faceCount == 0) continue;
            // Declaration, stream and indices are set once, before the first matching range; a
            // subset with no faces sets no state.
            if (!bound) {
                if (FAILED(hr = device_->SetVertexDeclaration(decl_))) return hr;
                if (FAILED(hr = device_->SetStreamSource(0, vb_, 0, data_.stride))) return hr;
                if (FAILED(hr = device_->SetIndices(ib_))) return hr;
                bound = true;
            }
            // Ranges hold absolute vertex numbers, so the base vertex is 0; the start is counted
            // in indices, three per face, so faceStart 10 begins at index 30.
            hr = device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, r.vertexStart, r.vertexCount,
                                               r.faceStart * 3, r.faceCount);
            if (FAILED(hr)) return hr;
        }
        return D3D_OK;
    }
    DWORD GetNumFaces() override { return data_.numFaces(); }
    DWORD GetNumVertices() override { return data_.numVertices(); }
    // Works by trial: builds XYZ with and without NORMAL for 0 to 8 texture sets and returns the
    // first whose elements match bytewise; any other declaration, such as one with a colour
    // element, gives 0.
    DWORD GetFVF() override {
        for (DWORD texCount = 0; texCount <= 8; ++texCount)
            for (DWORD extra : {0u, DWORD(D3DFVF_NORMAL)}) {
                const DWORD fvf = D3DFVF_XYZ | extra | (texCount << D3DFVF_TEXCOUNT_SHIFT);
                std::vector<Element> d;
                if (declarationFromFVF(fvf, &d) && d.size() == data_.decl.size() &&
                    std::memcmp(d.data(), data_.decl.data(), d.size() * sizeof(Element)) == 0)
                    return fvf;
            }
        return 0;
    }
    HRESULT GetDeclaration(D3DVERTEXELEMENT9 decl[MAX_FVF_DECL_SIZE]) override {
        // The caller's array must have room for the elements plus the end marker.
        if (!decl) return D3DERR_INVALIDCALL;
        std::memcpy(decl, data_.decl.data(), data_.decl.size() * sizeof(Element));
        decl[data_.decl.size()] = D3DVERTEXELEMENT9 D3DDECL_END();
        return D3D_OK;
    }
    DWORD GetNumBytesPerVertex() override { return data_.stride; }
    DWORD GetOptions() override { return options_; }
    HRESULT GetDevice(IDirect3DDevice9** ppDevice) override {
        if (!ppDevice || !device_) return D3DERR_INVALIDCALL;
        // The caller receives its own reference on the device.
        device_->AddRef();
        *ppDevice = device_;
        return D3D_OK;
    }
    HRESULT CloneMeshFVF(DWORD options, DWORD fvf, IDirect3DDevice9* device, LPD3DXMESH* ppClone) override {
        std::vector<Element> decl;
        // Only formats that declarationFromFVF accepts can be cloned this way.
        if (!ppClone || !declarationFromFVF(fvf, &decl)) return D3DERR_INVALIDCALL;
        return cloneWith(options, decl, device, ppClone);
    }
    HRESULT CloneMesh(DWORD options, const D3DVERTEXELEMENT9* declaration, IDirect3DDevice9* device,
                      LPD3DXMESH* ppClone) override {
        std::vector<Element> decl;
        // The caller's array is read up to its end marker, and a declaration with no elements is
        // refused.
        if (!ppClone || !readDeclaration(reinterpret_cast<const Element*>(declaration), &decl) ||
            decl.empty())
            return D3DERR_INVALIDCALL;
        return cloneWith(options, decl, device, ppClone);
    }
    HRESULT GetVertexBuffer(IDirect3DVertexBuffer9** ppVB) override {
        if (!ppVB || !vb_) return D3DERR_INVALIDCALL;
        // The buffer is uploaded first so the caller sees current contents; the exposed flag then
        // makes later CPU access read it back.
        HRESULT hr = flush();
        if (FAILED(hr)) return hr;
        vbExposed_ = true;
        vb_->AddRef();
        *ppVB = vb_;
        return D3D_OK;
    }
    HRESULT GetIndexBuffer(IDirect3DIndexBuffer9** ppIB) override {
        if (!ppIB || !ib_) return D3DERR_INVALIDCALL;
        HRESULT hr = flush();
        if (FAILED(hr)) return hr;
        ibExposed_ = true;
        ib_->AddRef();
        *ppIB = ib_;
        return D3D_OK;
    }
    HRESULT LockVertexBuffer(DWORD flags, LPVOID* ppData) override {
        // Locks hand out the CPU copy, not the device buffer. A writable lock marks the buffer
        // dirty at once, and flush() skips a locked buffer, so the upload happens at the first
        // flush after unlocking.
        if (!ppData || vbLocked_) return D3DERR_INVALIDCALL;
        pullExposed();
        vbLocked_ = true;
        if (!(flags & D3DLOCK_READONLY)) vbDirty_ = true;
        *ppData = data_.vertices.data();
        return D3D_OK;
    }
    HRESULT UnlockVertexBuffer() override {
        if (!vbLocked_) return D3DERR_INVALIDCALL;
        vbLocked_ = false;
        return D3D_OK;
    }
    HRESULT LockIndexBuffer(DWORD flags, LPVOID* ppData) override {
        if (!ppData || ibLocked_) return D3DERR_INVALIDCALL;
        pullExposed();
        ibLocked_ = true;
        ibLockReadOnly_ = (flags & D3DLOCK_READONLY) != 0;
        if (!ibLockReadOnly_) ibDirty_ = true;
        // 32-bit meshes hand out data_.indices directly; 16-bit meshes get a narrowed copy in
        // indices16_, which UnlockIndexBuffer widens back unless the lock was read-only.
        if (is32()) {
            *ppData = data_.indices.data();
        } else {
            indices16_.assign(data_.indices.begin(), data_.indices.end());
            *ppData = indices16_.data();
        }
        return D3D_OK;
    }
    HRESULT UnlockIndexBuffer() override {
        if (!ibLocked_) return D3DERR_INVALIDCALL;
        ibLocked_ = false;
        if (!is32() && !ibLockReadOnly_) data_.indices.assign(indices16_.begin(), indices16_.end());
        return D3D_OK;
    }
    HRESULT GetAttributeTable(D3DXATTRIBUTERANGE* table, DWORD* size) override {
        // With a null table only the count is returned; otherwise the caller's array must hold
        // that many entries.
        if (!size) return D3DERR_INVALIDCALL;
        if (table) std::memcpy(table, data_.table.data(), data_.table.size() * sizeof(D3DXATTRIBUTERANGE));
        *size = DWORD(data_.table.size());
        return D3D_OK;
    }
    HRESULT ConvertPointRepsToAdjacency(const DWORD*, DWORD*) override { return E_NOTIMPL; }
    HRESULT ConvertAdjacencyToPointReps(const DWORD*, DWORD*) override { return E_NOTIMPL; }
    HRESULT GenerateAdjacency(FLOAT epsilon, DWORD* adjacency) override {
        // The caller's array must hold three entries per face; epsilon is the per-coordinate
        // tolerance for joining positions.
        if (!adjacency || epsilon < 0) return D3DERR_INVALIDCALL;
        const std::vector<uint32_t> adj = generateAdjacency(data(), epsilon);
        std::memcpy(adjacency, adj.data(), adj.size() * sizeof(DWORD));
        return D3D_OK;
    }
    HRESULT UpdateSemantics(D3DVERTEXELEMENT9*) override { return E_NOTIMPL; }

    // ID3DXMesh
    HRESULT LockAttributeBuffer(DWORD flags, DWORD** ppData) override {
        // The per-face attribute array is handed out directly and the flags are ignored, since no
        // device buffer holds attributes.
        if (!ppData || attrLocked_) return D3DERR_INVALIDCALL;
        (void)flags;
        attrLocked_ = true;
        *ppData = data_.attributes.data();
        return D3D_OK;
    }
    HRESULT UnlockAttributeBuffer() override {
        if (!attrLocked_) return D3DERR_INVALIDCALL;
        attrLocked_ = false;
        return D3D_OK;
    }
    HRESULT Optimize(DWORD flags, const DWORD* adjIn, DWORD* adjOut, DWORD* faceRemap,
                     LPD3DXBUFFER* ppVertexRemap, LPD3DXMESH* ppOptMesh) override {
        // Clones with the same options and declaration and optimises the clone in place, leaving
        // this mesh unchanged; the clone is released if optimising fails.
        if (!ppOptMesh) return D3DERR_INVALIDCALL;
        *ppOptMesh = nullptr;
        ID3DXMesh* copy = nullptr;
        HRESULT hr = cloneWith(options_, data_.decl, device_, &copy);
        if (FAILED(hr)) return hr;
        hr = copy->OptimizeInplace(flags, adjIn, adjOut, faceRemap, ppVertexRemap);
        if (FAILED(hr)) {
            copy->Release();
            return hr;
        }
        *ppOptMesh = copy;
        return D3D_OK;
    }
    HRESULT OptimizeInplace(DWORD flags, const DWORD* adjIn, DWORD* adjOut, DWORD* faceRemap,
                            LPD3DXBUFFER* ppVertexRemap) override {
        const DWORD kinds =
            D3DXMESHOPT_COMPACT | D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_VERTEXCACHE | D3DXMESHOPT_STRIPREORDER;
        // At least one optimisation kind is required, and no lock may be held because the arrays
        // handed out are reordered or resized.
        if (!(flags & kinds) || vbLocked_ || ibLocked_ || attrLocked_) return D3DERR_INVALIDCALL;
        if (ppVertexRemap) *ppVertexRemap = nullptr;
        MeshData& m = data();
        // Cache ordering works per subset, so it sorts by attribute too.
        const bool vertexCache = (flags & (D3DXMESHOPT_VERTEXCACHE | D3DXMESHOPT_STRIPREORDER)) != 0;
        const bool attrSort = vertexCache || (flags & D3DXMESHOPT_ATTRSORT);
        std::vector<uint32_t> adj;
        // The input adjacency, three entries per face, is copied so optimize() can remap it in
        // place without writing the caller's array.
        if (adjIn) adj.assign(adjIn, adjIn + 3 * size_t(m.numFaces()));
        std::vector<uint32_t> faces, verts;
        optimize(m, attrSort, vertexCache, adjIn ? adj.data() : nullptr, &faces, &verts,
                 (flags & D3DXMESHOPT_COMPACT) != 0);
        // Without input adjacency, output adjacency is computed from the optimised mesh with exact
        // position matches.
        if (!adjIn && adjOut) adj = generateAdjacency(m, 0.0f);
        if (adjOut) std::memcpy(adjOut, adj.data(), adj.size() * sizeof(DWORD));
        // faceRemap receives one entry per face of the result: new face to old face.
        if (faceRemap) std::memcpy(faceRemap, faces.data(), faces.size() * sizeof(DWORD));
        if (ppVertexRemap) {
            // The new vertex-to-old vertex map goes into a new D3DX buffer that the caller
            // receives.
            HRESULT hr = D3DXCreateBuffer(DWORD(verts.size() * sizeof(DWORD)), ppVertexRemap);
            if (FAILED(hr)) return hr;
            std::memcpy((*ppVertexRemap)->GetBufferPointer(), verts.data(), verts.size() * sizeof(DWORD));
        }
        // Compacting may have dropped vertices, so the device objects are recreated when the
        // vertex buffer no longer has the right size.
        return resizeDeviceBuffers();
    }
    HRESULT SetAttributeTable(const D3DXATTRIBUTERANGE* table, DWORD count) override {
        // count 0 clears the table, after which DrawSubset falls back to runs of the face order.
        if (!table && count) return D3DERR_INVALIDCALL;
        data_.table.assign(reinterpret_cast<const AttributeRange*>(table),
                           reinterpret_cast<const AttributeRange*>(table) + count);
        return D3D_OK;
    }

    // After a change of the vertex count: new device buffers of the right size.
    HRESULT resizeDeviceBuffers() {
        changed();
        // Marks both buffers dirty and just uploads when the vertex buffer still has the right
        // size; otherwise all three device objects are released and recreated, and buffers handed
        // out earlier are no longer read back.
        if (!device_ || !vb_ || vb_size_matches()) return flush();
        if (decl_) decl_->Release(), decl_ = nullptr;
        if (vb_) vb_->Release(), vb_ = nullptr;
        if (ib_) ib_->Release(), ib_ = nullptr;
        vbExposed_ = ibExposed_ = false;
        return createDeviceObjects();
    }

  private:
    // A failing GetDesc counts as a size mismatch.
    bool vb_size_matches() {
        D3DVERTEXBUFFER_DESC desc;
        return SUCCEEDED(vb_->GetDesc(&desc)) && desc.Size == data_.vertices.size();
    }

    // Shared by CloneMesh, CloneMeshFVF and Optimize: converts the read-back contents to decl and
    // wraps them in a new mesh on the given device, or on this mesh's device when none is given.
    HRESULT cloneWith(DWORD options, const std::vector<Element>& decl, IDirect3DDevice9* device,
                      LPD3DXMESH* out) {
        *out = nullptr;
        MeshData copy;
        if (!cloneTo(data(), decl, &copy)) return D3DERR_INVALIDCALL;
        // Without 32-bit indices the clone may have at most 65535 vertices.
        if (!(options & D3DXMESH_32BIT) && copy.numVertices() > 0xFFFF) return D3DXERR_INVALIDMESH;
        return createMeshObject(std::move(copy), options, device ? device : device_, out);
    }

    // Brings the device buffers up to date with the CPU contents.
    HRESULT flush() {
        // Nothing to do without device buffers; a buffer that is still locked stays dirty and a
        // later flush uploads it.
        if (!vb_ || !ib_) return D3D_OK;
        if (vbDirty_ && !vbLocked_) {
            void* p = nullptr;
            // Offset and size 0 lock the whole buffer.
            HRESULT hr = vb_->Lock(0, 0, &p, 0);
            if (FAILED(hr)) return hr;
            std::memcpy(p, data_.vertices.data(), data_.vertices.size());
            if (FAILED(hr = vb_->Unlock())) return hr;
            vbDirty_ = false;
        }
        if (ibDirty_ && !ibLocked_) {
            void* p = nullptr;
            HRESULT hr = ib_->Lock(0, 0, &p, 0);
            if (FAILED(hr)) return hr;
            if (is32()) {
                std::memcpy(p, data_.indices.data(), data_.indices.size() * 4);
            } else {
                // Each index is written truncated to its low 16 bits.
                uint16_t* d = static_cast<uint16_t*>(p);
                for (size_t i = 0; i < data_.indices.size(); ++i)
                    d[i] = uint16_t(data_.indices[i]);
            }
            if (FAILED(hr = ib_->Unlock())) return hr;
            ibDirty_ = false;
        }
        return D3D_OK;
    }

    // Buffers handed out may have been written through their own interface.
    void pullExposed() {
        // Only clean exposed buffers are read back: a dirty buffer is older than the CPU copy and
        // would overwrite newer edits. A failed lock leaves the CPU copy as it was.
        if (vbExposed_ && !vbDirty_ && vb_) {
            void* p = nullptr;
            if (SUCCEEDED(vb_->Lock(0, 0, &p, D3DLOCK_READONLY)) && p) {
                std::memcpy(data_.vertices.data(), p, data_.vertices.size());
                vb_->Unlock();
            }
        }
        if (ibExposed_ && !ibDirty_ && ib_) {
            void* p = nullptr;
            if (SUCCEEDED(ib_->Lock(0, 0, &p, D3DLOCK_READONLY)) && p) {
                // 16-bit indices are widened one by one into the 32-bit CPU array.
                if (is32())
                    std::memcpy(data_.indices.data(), p, data_.indices.size() * 4);
                else
                    for (size_t i = 0; i < data_.indices.size(); ++i)
                        data_.indices[i] = static_cast<const uint16_t*>(p)[i];
                ib_->Unlock();
            }
        }
    }

    // Starts at 1 for the reference that createMeshObject hands to its caller.
    std::atomic<ULONG> refs_{1};
    MeshData data_;
    DWORD options_;
    IDirect3DDevice9* device_;
    IDirect3DVertexBuffer9* vb_ = nullptr;
    IDirect3DIndexBuffer9* ib_ = nullptr;
    IDirect3DVertexDeclaration9* decl_ = nullptr;
    // Staging copy handed out by LockIndexBuffer for 16-bit meshes, meaningful only until the
    // unlock.
    std::vector<uint16_t> indices16_;
    // Dirty means the CPU copy is newer than the device buffer; both start dirty so the first
    // flush uploads.
    bool vbDirty_ = true, ibDirty_ = true;
    // ibLockReadOnly_ tells UnlockIndexBuffer whether to copy the 16-bit staging indices back.
    bool vbLocked_ = false, ibLocked_ = false, attrLocked_ = false, ibLockReadOnly_ = false;
    // Set once a buffer is handed out, so CPU access reads it back; cleared when the buffers are
    // recreated.
    bool vbExposed_ = false, ibExposed_ = false;
};

} // namespace

HRESULT createMeshObject(MeshData&& data, DWORD options, IDirect3DDevice9* device, ID3DXMesh** out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    // Empty contents are refused, and above 65535 vertices only a 32-bit mesh is allowed.
    if (data.stride == 0 || data.numFaces() == 0 || data.numVertices() == 0) return D3DERR_INVALIDCALL;
    if (!(options & D3DXMESH_32BIT) && data.numVertices() > 0xFFFF) return D3DXERR_INVALIDMESH;
    MeshImpl* mesh = new (std::nothrow) MeshImpl(std::move(data), options, device);
    if (!mesh) return E_OUTOFMEMORY;
    // If device objects cannot be made, the single reference is released, which deletes the
    // object.
    HRESULT hr = mesh->createDeviceObjects();
    if (FAILED(hr)) {
        mesh->Release();
        return hr;
    }
    *out = mesh;
    return D3D_OK;
}

MeshData* contents(ID3DXBaseMesh* mesh) {
    // dynamic_cast tells this layer's meshes from other ID3DXBaseMesh objects; the contents are
    // read back from exposed buffers before being returned.
    MeshImpl* impl = dynamic_cast<MeshImpl*>(mesh);
    return impl ? &impl->data() : nullptr;
}

HRESULT contentsChanged(ID3DXBaseMesh* mesh) {
    MeshImpl* impl = dynamic_cast<MeshImpl*>(mesh);
    // Marks the contents changed and recreates the device objects if the vertex buffer size no
    // longer matches.
    return impl ? impl->resizeDeviceBuffers() : D3DERR_INVALIDCALL;
}

} // namespace d3dxmesh
