// Random-access input for the archive reader: a file on disk or a block of
// memory (tests and fuzzing).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace glimmer::rar {

class ByteSource {
  public:
    virtual ~ByteSource() = default;
    virtual uint64_t Size() const = 0;
    // Reads exactly n bytes at offset; false when they are not all there.
    virtual bool ReadAt(uint64_t offset, void* dst, size_t n) = 0;
};

class MemorySource final : public ByteSource {
  public:
    MemorySource(const void* data, size_t size) : data_(static_cast<const uint8_t*>(data)), size_(size) {}
    uint64_t Size() const override { return size_; }
    bool ReadAt(uint64_t offset, void* dst, size_t n) override;

  private:
    const uint8_t* data_;
    size_t size_;
};

class FileSource final : public ByteSource {
  public:
    FileSource() = default;
    ~FileSource() override;
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    // Opens a regular file; '\' counts as a path separator, as on Windows.
    bool Open(const char* path);
    uint64_t Size() const override { return size_; }
    bool ReadAt(uint64_t offset, void* dst, size_t n) override;

  private:
    int fd_ = -1;
    uint64_t size_ = 0;
};

} // namespace glimmer::rar
