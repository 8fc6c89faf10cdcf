// ID3DXBuffer: a heap block with a COM reference count.
#include <d3dx9core.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

constexpr GUID kIidUnknown = {0x00000000, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// Wraps a block from calloc that it owns and frees with std::free; the reference count starts at 1
// and belongs to whoever created the buffer.
class Buffer final : public ID3DXBuffer {
  public:
    Buffer(void* data, DWORD size) : data_(data), size_(size) {}
    ~Buffer() override { std::free(data_); }

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (riid == IID_ID3DXBuffer || riid == kIidUnknown) {
            AddRef();
            *ppv = static_cast<ID3DXBuffer*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    // Deletes on the drop to zero and returns the remaining count; the atomic counter keeps
    // references taken and dropped on separate threads consistent.
    ULONG Release() override {
        ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    LPVOID GetBufferPointer() override { return data_; }
    DWORD GetBufferSize() override { return size_; }

  private:
    std::atomic<ULONG> refs_{1};
    void* data_;
    DWORD size_;
};

} // namespace

// On every failure *ppBuffer stays null and no memory is kept; a request for 0 bytes allocates one
// byte while GetBufferSize still reports 0.
HRESULT D3DXCreateBuffer(DWORD numBytes, LPD3DXBUFFER* ppBuffer) {
    if (!ppBuffer) return E_POINTER;
    *ppBuffer = nullptr;
    // calloc(0) may return null; keep a valid pointer for empty buffers too.
    void* data = std::calloc(numBytes ? numBytes : 1, 1);
    if (!data) return E_OUTOFMEMORY;
    Buffer* buffer = new (std::nothrow) Buffer(data, numBytes);
    if (!buffer) {
        std::free(data);
        return E_OUTOFMEMORY;
    }
    *ppBuffer = buffer;
    return S_OK;
}
