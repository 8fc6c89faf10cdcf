// Listing and extraction of RAR 2.x archives: stored and RAR 2.0 compressed
// entries (unpack versions 20 and 26), solid archives, RAR 2.0 encryption.
#pragma once

#include "byte_source.h"
#include "rar_headers.h"
#include "rar_status.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace glimmer::rar {

// A malloc'ed byte buffer; Release() hands it to a caller that frees it.
class MallocBuffer {
  public:
    MallocBuffer() = default;
    ~MallocBuffer() { std::free(data_); }
    MallocBuffer(const MallocBuffer&) = delete;
    MallocBuffer& operator=(const MallocBuffer&) = delete;

    bool Allocate(size_t size); // at least one byte, so an empty entry still has a buffer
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

struct ArchiveListing {
    uint16_t mainFlags = 0;
    std::vector<FileEntry> entries;
};

Status ListArchive(ByteSource& source, ArchiveListing* listing);

// Entry names match ignoring ASCII case, as file names do on Windows; the
// first matching entry wins. password may be null for archives without
// encryption.
Status ExtractEntry(ByteSource& source, const char* entryName, const char* password, MallocBuffer* out);

// The largest entry this reader hands out (the callers keep sizes in 32 bits).
inline constexpr uint64_t kMaxEntrySize = 0xFFFFFFFFu;

} // namespace glimmer::rar
