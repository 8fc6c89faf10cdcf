// A malloc'ed byte buffer that can grow in place (realloc); Release() hands it
// to a caller that frees it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace glimmer::rar {

class MallocBuffer {
  public:
    MallocBuffer() = default;
    ~MallocBuffer() { std::free(data_); }
    MallocBuffer(const MallocBuffer&) = delete;
    MallocBuffer& operator=(const MallocBuffer&) = delete;

    // A fresh buffer of size bytes (at least one byte, so an empty entry still
    // has a buffer); the old contents are dropped.
    bool Allocate(size_t size);
    // Changes the size keeping the first min(old, new) bytes. On failure the
    // buffer is left as it was.
    bool Resize(size_t size);
    uint8_t* data() const { return data_; }
    size_t size() const { return size_; }
    void Reset() {
        std::free(data_);
        data_ = nullptr;
        size_ = 0;
    }
    uint8_t* Release() {
        uint8_t* p = data_;
        data_ = nullptr;
        size_ = 0;
        return p;
    }

  private:
    uint8_t* data_ = nullptr;
    size_t size_ = 0;
};

} // namespace glimmer::rar
