/*
 * Works out where a user's run directory is, creates it, and keeps it filled with symbolic links
 * to the installed data files. OpenRunDirectory builds the path with MakeParents and returns a
 * descriptor. Every later step works relative to that descriptor through the *at calls, so no path
 * is looked up again. SyncShippedFiles compares the installation with the record that ReadManifest
 * returns. It removes links made for an earlier record, links each shipped name that is missing,
 * and calls WriteManifest only when something differed. ListShippedFiles sorts the names so that
 * two ShippedFiles values can be compared with ==.
 */
#include "run_directory.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace launcher {
namespace {

// First field of the manifest. A file whose first field differs is treated as if there were no
// record, so the run directory is refreshed and the manifest is written again.
constexpr const char* kManifestMagic = "glimmerfen-run-directory 1";
// A manifest larger than 1 MiB (1 << 20 bytes) is not read, and counts as no record.
constexpr size_t kManifestMaxBytes = 1 << 20;

std::string Reason(const std::string& what, int err) {
    return what + ": " + std::strerror(err);
}

// At least one character is kept, so "/" stays "/" and "/home/u//" becomes "/home/u".
std::string StripTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// mkdir -p with mode 0700 for every directory it creates; existing parents are
// used as they are (following links there is the user's own choice).
bool MakeParents(const std::string& path, std::string& error) {
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            error = Reason("cannot create " + part, errno);
            return false;
        }
    }
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        error = Reason("cannot create " + path, errno);
        return false;
    }
    return true;
}

// readlinkat does not add a NUL and silently cuts the target to the buffer size. A result that
// fills the whole buffer may be cut, so the buffer doubles (4096, 8192, ...) until the result fits
// with room to spare.
bool ReadLinkAt(int dir, const std::string& name, std::string& target) {
    std::string buffer(4096, '\0');
    for (;;) {
        const ssize_t n = readlinkat(dir, name.c_str(), buffer.data(), buffer.size());
        if (n < 0) return false;
        if (size_t(n) < buffer.size()) {
            target.assign(buffer.data(), size_t(n));
            return true;
        }
        buffer.resize(buffer.size() * 2);
    }
}

// False for a name that is missing, not a link, or unreadable, as well as for a link to some other
// target.
bool IsLinkTo(int dir, const std::string& name, const std::string& target) {
    std::string actual;
    return ReadLinkAt(dir, name, actual) && actual == target;
}

// The manifest holds NUL-terminated fields (so any byte of a path survives):
// magic, version, data directory, then one name per field.
bool ReadManifest(int runDir, ShippedFiles& recorded) {
    // O_NOFOLLOW makes the open fail on a link planted under the manifest name, which then counts
    // as no record. O_NONBLOCK keeps a FIFO under that name from blocking the open, and S_ISREG
    // rejects it afterwards.
    const int fd = openat(runDir, kManifestName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    std::string text;
    // Only a regular file owned by the effective user, and within the size cap, is read.
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
              size_t(st.st_size) <= kManifestMaxBytes;
    if (ok) {
        text.resize(size_t(st.st_size));
        size_t done = 0;
        // Short reads and EINTR are retried. If the file shrank after fstat, done stays short and
        // the record is rejected.
        while (done < text.size()) {
            const ssize_t n = read(fd, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += size_t(n);
        }
        ok = done == text.size();
    }
    close(fd);
    if (!ok || text.empty() || text.back() != '\0') return false;

    std::vector<std::string> fields;
    // Example: "M\0v\0/d\0a\0b\0" splits into M, v, /d, a and b, which give the magic, the
    // version, the data directory and the names a and b.
    for (size_t start = 0; start < text.size();) {
        const size_t end = text.find('\0', start);
        fields.emplace_back(text, start, end - start);
        start = end + 1;
    }
    if (fields.size() < 3 || fields[0] != kManifestMagic) return false;
    recorded.version = fields[1];
    recorded.dataDir = fields[2];
    recorded.names.assign(fields.begin() + 3, fields.end());
    for (const auto& name : recorded.names)
        if (name.empty() || name.find('/') != std::string::npos || name[0] == '.') return false;
    return true;
}

// Written to a fresh temporary name and renamed over the old record, so a
// crash leaves the old or the new one and a planted link is replaced, never
// written through.
bool WriteManifest(int runDir, const ShippedFiles& shipped, std::string& error) {
    // Same layout that ReadManifest splits: magic, version, data directory, then one name per
    // field, each ending in a NUL.
    std::string text = std::string(kManifestMagic) + '\0' + shipped.version + '\0' + shipped.dataDir + '\0';
    for (const auto& name : shipped.names)
        text += name + '\0';
    // Adding the pid keeps two launchers starting at once from sharing a temporary name. O_EXCL
    // with O_NOFOLLOW fails rather than reuse or follow anything already under that name.
    const std::string temp = std::string(kManifestName) + "." + std::to_string(getpid()) + ".tmp";
    const int fd = openat(runDir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = Reason(std::string("cannot write ") + kManifestName, errno);
        return false;
    }
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += size_t(n);
    }
    // errno is captured before close can change it. A write that returned 0 may leave errno at 0,
    // so EIO is reported instead.
    const int writeErrno = done == text.size() ? 0 : (errno ? errno : EIO);
    if (close(fd) != 0 || writeErrno != 0 || renameat(runDir, temp.c_str(), runDir, kManifestName) != 0) {
        error = Reason(std::string("cannot write ") + kManifestName, writeErrno ? writeErrno : errno);
        // The temporary file is removed on every failure path, including a failed rename.
        unlinkat(runDir, temp.c_str(), 0);
        return false;
    }
    return true;
}

} // namespace

// Example: XDG_DATA_HOME "/x/" gives "/x/glimmerfen". HOME "/" is cleared to "" so the result is
// "/.local/share/glimmerfen" rather than "//.local/...".
std::string RunDirectoryPath(const char* xdgDataHome, const char* home) {
    if (xdgDataHome && xdgDataHome[0] == '/') return StripTrailingSlashes(xdgDataHome) + "/glimmerfen";
    if (home && home[0] == '/') {
        std::string base = StripTrailingSlashes(home);
        if (base == "/") base.clear();
        return base + "/.local/share/glimmerfen";
    }
    return {};
}

int OpenRunDirectory(const std::string& path, std::string& error) {
    if (path.empty() || path[0] != '/') {
        error = "the run directory must be an absolute path";
        return -1;
    }
    if (!MakeParents(path, error)) return -1;
    // O_NOFOLLOW applies only to the last component. Links in the parents are followed.
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        struct stat st;
        // Opening a link with O_NOFOLLOW fails with an error other than ENOENT. lstat tells that
        // case apart so the message can name the link.
        if (errno != ENOENT && lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            error = path + " is a symbolic link; the run directory must be a real directory";
        else
            error = Reason("cannot open " + path, errno);
        return -1;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        error = Reason("cannot examine " + path, errno);
        close(fd);
        return -1;
    }
    // Ownership and mode are read with fstat on the opened descriptor, so the directory that is
    // checked is the same one that is used.
    if (st.st_uid != geteuid()) {
        error = path + " belongs to another user";
        close(fd);
        return -1;
    }
    if (st.st_mode & (S_IWGRP | S_IWOTH)) {
        error = path + " is writable by other users (chmod go-w it to use it)";
        close(fd);
        return -1;
    }
    return fd;
}

bool ListShippedFiles(const std::string& dataDir, std::vector<std::string>& names, std::string& error) {
    names.clear();
    const int fd = open(dataDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = fd >= 0 ? fdopendir(fd) : nullptr;
    if (!dir) {
        error = Reason("cannot read the installed data in " + dataDir, errno);
        if (fd >= 0) close(fd);
        return false;
    }
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        struct stat st;
        // Hidden names are skipped, the same rule ReadManifest applies to recorded names.
        if (name.empty() || name[0] == '.') continue;
        // AT_SYMLINK_NOFOLLOW means links and directories in the data directory are never listed.
        // Only regular files are.
        if (fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            names.push_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    if (names.empty()) {
        error = "no installed data in " + dataDir;
        return false;
    }
    return true;
}

bool SyncShippedFiles(int runDir, const ShippedFiles& shipped, SyncReport& report, std::string& error) {
    ShippedFiles recorded;
    const bool haveRecord = ReadManifest(runDir, recorded);
    // The report is cleared before any step that can fail.
    report = {};
    // Refreshed when there is no usable record or when the version, the data directory or the name
    // list differs.
    report.refreshed = !haveRecord || !(recorded == shipped);

    if (haveRecord && report.refreshed) {
        // Links made for the earlier installation go; the current ones are
        // made afresh below.
        for (const auto& name : recorded.names) {
            // A name is removed only while it is still a link to exactly the old target and not
            // already to the new one. Anything the user put under that name stays, and a name that
            // has vanished meanwhile is accepted.
            if (IsLinkTo(runDir, name, recorded.dataDir + "/" + name) &&
                !IsLinkTo(runDir, name, shipped.dataDir + "/" + name) &&
                unlinkat(runDir, name.c_str(), 0) != 0 && errno != ENOENT) {
                error = Reason("cannot remove the old link " + name, errno);
                return false;
            }
        }
    }

    for (const auto& name : shipped.names) {
        const std::string target = shipped.dataDir + "/" + name;
        // At most two tries per name: a second look happens only when the link was created by
        // someone else between fstatat and symlinkat.
        for (int attempt = 0;; ++attempt) {
            struct stat st;
            // Anything already under the name is left in place. It is reported as kept only on a
            // refresh, and only when it is not a link to the current target, so the warning
            // appears after an installation change rather than on every start.
            if (fstatat(runDir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
                if (!(S_ISLNK(st.st_mode) && IsLinkTo(runDir, name, target)) && report.refreshed)
                    report.kept.push_back(name);
                break;
            }
            if (errno != ENOENT) {
                error = Reason("cannot examine " + name, errno);
                return false;
            }
            // symlinkat fails with EEXIST if another start made the name after the fstatat above.
            // The loop then examines the name once more.
            if (symlinkat(target.c_str(), runDir, name.c_str()) == 0) break;
            // Another start may have made it meanwhile: look once more.
            if (errno != EEXIST || attempt > 0) {
                error = Reason("cannot link " + name, errno);
                return false;
            }
        }
    }
    // The manifest is rewritten only after a refresh. Otherwise the call succeeds without writing.
    return !report.refreshed || WriteManifest(runDir, shipped, error);
}

} // namespace launcher
