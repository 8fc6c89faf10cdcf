// Private cache directory (see d3dx9_private_cache.h).
#include "d3dx9_private_cache.h"

#include <glimmer_log.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace glimmer::cache {

struct Directory::State {
    std::string path;
    int fd = -1;
    ~State() {
        if (fd >= 0) close(fd);
    }
};

namespace {

const std::string kNoPath;

bool WriteAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// A plain file name inside the directory: no separators, no dot names.
bool PlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// Creates `path` (0700) when missing and opens it without following a final
// link; empty reason when it is a directory only this user can write into.
int OpenPrivate(const std::string& path, std::string* why) {
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        *why = std::string("cannot be created (") + std::strerror(errno) + ")";
        return -1;
    }
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        *why = errno == ELOOP || errno == ENOTDIR
                   ? "is not a directory"
                   : std::string("cannot be opened (") + std::strerror(errno) + ")";
        return -1;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode)) {
        *why = "is not a directory";
    } else if (st.st_uid != geteuid()) {
        *why = "is owned by another user";
    } else if (st.st_mode & (S_IWGRP | S_IWOTH)) {
        *why = "is writable by other users";
    } else {
        return fd;
    }
    close(fd);
    return -1;
}

} // namespace

Directory Directory::Open(const std::string& path, std::string* why) {
    std::string reason;
    Directory d;
    int fd = path.empty() ? -1 : OpenPrivate(path, &reason);
    if (fd >= 0) {
        auto state = std::make_shared<State>();
        state->path = path;
        state->fd = fd;
        d.state_ = std::move(state);
    }
    if (why) *why = reason;
    return d;
}

const std::string& Directory::Path() const {
    return state_ ? state_->path : kNoPath;
}

bool Directory::Read(const std::string& name, size_t maxBytes, std::string* out) const {
    if (!state_ || !PlainName(name)) return false;
    // Non-blocking, so that a FIFO or a device in the cache cannot stall the
    // start; fstat on the descriptor decides what was really opened.
    int fd = openat(state_->fd, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && st.st_size >= 0 &&
              static_cast<uint64_t>(st.st_size) <= maxBytes;
    if (ok) {
        out->resize(static_cast<size_t>(st.st_size));
        size_t got = 0;
        while (ok && got < out->size()) {
            ssize_t n = read(fd, out->data() + got, out->size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0)
                ok = false;
            else
                got += static_cast<size_t>(n);
        }
    }
    close(fd);
    if (!ok) out->clear();
    return ok;
}

bool Directory::Write(const std::string& name, const std::string& bytes) const {
    if (!state_ || !PlainName(name)) return false;
    static std::atomic<unsigned> serial{0};
    std::string temp = name + ".tmp." + std::to_string(getpid()) + "." + std::to_string(serial++);
    int fd = openat(state_->fd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = WriteAll(fd, bytes);
    ok = close(fd) == 0 && ok;
    if (ok && renameat(state_->fd, temp.c_str(), state_->fd, name.c_str()) == 0) return true;
    unlinkat(state_->fd, temp.c_str(), 0);
    return false;
}

Directory FromEnvironment(std::string* why) {
    if (why) why->clear();
    const char* off = std::getenv("GLIMMER_SHADER_CACHE");
    if (off && std::strcmp(off, "0") == 0) return {};
    // Only absolute locations: a relative one would depend on the working
    // directory the program happens to start in.
    auto absolute = [](const char* v) { return v && v[0] == '/'; };
    std::string dir;
    std::string reason;
    if (const char* d = std::getenv("GLIMMER_SHADER_CACHE_DIR"); absolute(d)) {
        dir = d;
    } else {
        std::string base;
        if (const char* x = std::getenv("XDG_CACHE_HOME"); absolute(x))
            base = x;
        else if (const char* home = std::getenv("HOME"); absolute(home))
            base = std::string(home) + "/.cache";
        if (base.empty()) return {};
        // The parent only has to exist (made private when missing); the
        // cache's own directory is the one that must be private.
        if (mkdir(base.c_str(), 0700) != 0 && errno != EEXIST) {
            if (why) *why = base + " cannot be created (" + std::strerror(errno) + ")";
            return {};
        }
        dir = base + "/glimmerfen";
    }
    Directory d = Directory::Open(dir, &reason);
    if (!d.Enabled() && why) *why = dir + " " + reason;
    return d;
}

const Directory& Process() {
    static const Directory dir = [] {
        std::string why;
        Directory d = FromEnvironment(&why);
        if (!why.empty()) GlimmerLog(("cache: " + why + "; the cache is off for this run\n").c_str());
        return d;
    }();
    return dir;
}

} // namespace glimmer::cache
