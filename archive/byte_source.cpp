#include "byte_source.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace glimmer::rar {

bool MemorySource::ReadAt(uint64_t offset, void* dst, size_t n) {
    if (offset > size_ || n > size_ - offset) return false;
    if (n) std::memcpy(dst, data_ + offset, n);
    return true;
}

FileSource::~FileSource() {
    if (fd_ >= 0) close(fd_);
}

bool FileSource::Open(const char* path) {
    std::string p(path);
    for (char& c : p)
        if (c == '\\') c = '/';
    // Non-blocking, so that a FIFO in the archive's place is refused below
    // instead of hanging the open (reads of a regular file are unaffected).
    fd_ = open(p.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) return false;
    struct stat st;
    if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd_);
        fd_ = -1;
        return false;
    }
    size_ = uint64_t(st.st_size);
    return true;
}

bool FileSource::ReadAt(uint64_t offset, void* dst, size_t n) {
    if (fd_ < 0 || offset > size_ || n > size_ - offset) return false;
    uint8_t* out = static_cast<uint8_t*>(dst);
    while (n > 0) {
        const ssize_t got = pread(fd_, out, n, off_t(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        out += got;
        offset += uint64_t(got);
        n -= size_t(got);
    }
    return true;
}

} // namespace glimmer::rar
