// Careful file access for the program's own files: writes never follow a final
// symbolic link, never reach a FIFO or device, never truncate or extend a file
// with a second hard link; inputs are regular files opened without blocking;
// temporary files get names nobody can plant in advance; results are appended
// whole or not at all.
#include "glimmer_files.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <set>
#include <sstream>
#include <vector>

// When set, GlimmerAppendAll calls it with the item's index after that item's text is written and
// synced; null means no call.
void (*g_pfnGlimmerAppendStep)(size_t index) = nullptr;

namespace {

std::string HostPath(const char* name) {
    std::string p(name ? name : "");
    for (char& c : p)
        if (c == '\\') c = '/';
    return p;
}

// "a/b" gives "a", "/x" gives "/", and a bare "x" gives ".".
std::string DirectoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Maps open errors caused by O_NOFOLLOW, O_NONBLOCK and directories to texts that carry
// "(refused)", which IsRefusal looks for; ENXIO is what a write-only non-blocking open of a FIFO
// with no reader returns.
std::string ErrnoText(int error) {
    switch (error) {
    case ELOOP:
        return "it is a symbolic link (refused)";
    case ENXIO:
        return "it is not a regular file (refused)";
    case EISDIR:
        return "it is a directory (refused)";
    default:
        return strerror(error);
    }
}

void SetReason(std::string* reason, const std::string& text) {
    if (reason) *reason = text;
}

// Whether a failed open was a refusal of this layer rather than an ordinary
// error (missing file, no permission): refusals are always reported.
bool IsRefusal(const std::string& reason) {
    // Depends on the exact marker text that ErrnoText and the other refusal messages contain.
    return reason.find("(refused)") != std::string::npos;
}

// Files are opened with O_NONBLOCK only so that opening a FIFO cannot hang; once the file is known
// to be regular, the flag is cleared so later reads and writes behave normally.
bool ClearNonBlocking(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

// The checks every written file passes after it was opened.
bool CheckWritable(int fd, std::string* reason) {
    struct stat st;
    if (fstat(fd, &st) != 0) {
        SetReason(reason, strerror(errno));
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        SetReason(reason, "it is not a regular file (refused)");
        return false;
    }
    if (st.st_nlink > 1) {
        SetReason(reason, "it has more than one hard link (refused)");
        return false;
    }
    if (!ClearNonBlocking(fd)) {
        SetReason(reason, strerror(errno));
        return false;
    }
    return true;
}

// Returns a descriptor or -1 with errno and the reason set; readable selects O_RDWR, and created
// tells whether this call made the file.
int OpenWrite(const char* name, GlimmerWriteMode mode, bool readable, std::string* reason, bool* created) {
    if (created) *created = false;
    if (!name || !*name) {
        SetReason(reason, "no file name");
        errno = EINVAL;
        return -1;
    }
    const std::string path = HostPath(name);
    const int flags = (readable ? O_RDWR : O_WRONLY) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC |
                      (mode == GlimmerWriteMode::Append ? O_APPEND : 0);
    int fd = -1;
    bool made = false;
    // A missing file is created exclusively; an existing one is opened as it is
    // (never with O_TRUNC: truncation waits until the file passed its checks).
    for (int attempt = 0; attempt < 4 && fd < 0; ++attempt) {
        // If the file vanishes between the exclusive create failing with EEXIST and the plain open
        // (ENOENT), the loop tries again; after four such races fd stays -1.
        fd = open(path.c_str(), flags | O_CREAT | O_EXCL, 0666);
        if (fd >= 0) {
            made = true;
            break;
        }
        if (errno != EEXIST) break;
        fd = open(path.c_str(), flags);
        if (fd < 0 && errno != ENOENT) break;
    }
    if (fd < 0) {
        const int error = errno;
        SetReason(reason, ErrnoText(error));
        errno = error;
        return -1;
    }
    if (!CheckWritable(fd, reason)) {
        close(fd);
        // errno is EPERM for any failed check, whatever stat or fcntl reported; the reason holds
        // the detail.
        errno = EPERM;
        return -1;
    }
    // A file just created is already empty, so only an existing file is truncated, and only after
    // it passed the checks.
    if (mode == GlimmerWriteMode::Truncate && !made && ftruncate(fd, 0) != 0) {
        const int error = errno;
        SetReason(reason, strerror(error));
        close(fd);
        errno = error;
        return -1;
    }
    if (created) *created = made;
    return fd;
}

// Loops over short writes and retries on EINTR; a write that returns zero is reported as lack of
// space.
bool WriteAll(int fd, const char* data, size_t size, std::string* reason) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            SetReason(reason, strerror(errno));
            return false;
        }
        if (n == 0) {
            SetReason(reason, strerror(ENOSPC));
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Syncing the directory makes a preceding rename or unlink durable; any failure here is ignored.
void SyncDirectory(const std::string& dir) {
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

// Identifies a file by device and inode, with its length before the append and the length it will
// have after; name comes last in the text so it may hold spaces.
struct JournalEntry {
    unsigned long long dev = 0, ino = 0;
    long long before = 0, after = 0;
    int created = 0;
    std::string name;
};

// One header line, then one line per file as "dev ino before after created name".
std::string JournalText(const std::vector<JournalEntry>& entries) {
    std::ostringstream out;
    out << "glimmerfen append journal 1\n";
    for (const JournalEntry& e : entries)
        out << e.dev << ' ' << e.ino << ' ' << e.before << ' ' << e.after << ' ' << e.created << ' ' << e.name
            << '\n';
    return out.str();
}

// Rejects a wrong header, any unreadable line, an empty name, a negative start length, an end
// before the start, and a record with no entries; get() skips the single space before the name.
bool ParseJournal(const std::string& text, std::vector<JournalEntry>* entries) {
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line) || line != "glimmerfen append journal 1") return false;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        JournalEntry e;
        if (!(fields >> e.dev >> e.ino >> e.before >> e.after >> e.created)) return false;
        fields.get();
        std::getline(fields, e.name);
        if (e.name.empty() || e.before < 0 || e.after < e.before) return false;
        entries->push_back(e);
    }
    return !entries->empty();
}

// Writes the journal whole under a unique name and renames it into place.
bool WriteJournal(const std::string& journal, const std::string& text, std::string* reason) {
    std::string temp;
    // The temporary is named journal + "-" + random characters; fsync before the rename ensures
    // the journal, once in place, is complete.
    const int fd = GlimmerCreateUnique((journal + "-").c_str(), "", &temp, reason);
    if (fd < 0) return false;
    bool ok = WriteAll(fd, text.data(), text.size(), reason);
    if (ok && fsync(fd) != 0) {
        SetReason(reason, strerror(errno));
        ok = false;
    }
    if (close(fd) != 0 && ok) {
        SetReason(reason, strerror(errno));
        ok = false;
    }
    if (ok && rename(temp.c_str(), journal.c_str()) != 0) {
        SetReason(reason, strerror(errno));
        ok = false;
    }
    if (!ok) {
        unlink(temp.c_str());
        return false;
    }
    SyncDirectory(DirectoryOf(journal));
    return true;
}

// Returns one file of a journal to its earlier length.
void RollBack(const JournalEntry& e) {
    const std::string path = HostPath(e.name.c_str());
    const int fd = open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 &&
        static_cast<unsigned long long>(st.st_dev) == e.dev &&
        static_cast<unsigned long long>(st.st_ino) == e.ino && st.st_size >= e.before &&
        st.st_size <= e.after) {
        // A file this append created from nothing is removed rather than left empty.
        if (e.created && e.before == 0)
            unlink(path.c_str());
        else if (ftruncate(fd, e.before) == 0)
            fsync(fd);
    }
    close(fd);
}

} // namespace

int GlimmerOpenWrite(const char* name, GlimmerWriteMode mode, std::string* reason, bool* created) {
    return OpenWrite(name, mode, false, reason, created);
}

FILE* GlimmerFopenWrite(const char* name, const char* mode) {
    if (!name || !mode) return nullptr;
    // An "a" first selects appending and any other first letter truncation; a "+" anywhere opens
    // for reading as well.
    const GlimmerWriteMode how = mode[0] == 'a' ? GlimmerWriteMode::Append : GlimmerWriteMode::Truncate;
    const bool readable = strchr(mode, '+') != nullptr;
    std::string reason;
    const int fd = OpenWrite(name, how, readable, &reason, nullptr);
    if (fd < 0) {
        // Only refusals are reported; a missing file or denied permission fails silently.
        if (IsRefusal(reason)) GlimmerReportFileProblem(name, reason);
        return nullptr;
    }
    FILE* f = fdopen(fd, mode);
    if (!f) close(fd);
    return f;
}

// Unlike writes this follows symbolic links; O_NONBLOCK keeps a FIFO from blocking the open, and
// anything not regular is refused with EINVAL.
int GlimmerOpenRead(const char* name, std::string* reason) {
    if (!name || !*name) {
        SetReason(reason, "no file name");
        errno = EINVAL;
        return -1;
    }
    const std::string path = HostPath(name);
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        SetReason(reason, strerror(error));
        errno = error;
        return -1;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !ClearNonBlocking(fd)) {
        SetReason(reason, "it is not a regular file (refused)");
        close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

FILE* GlimmerFopenRead(const char* name, const char* mode) {
    std::string reason;
    const int fd = GlimmerOpenRead(name, &reason);
    if (fd < 0) {
        if (IsRefusal(reason)) GlimmerReportFileProblem(name, reason);
        return nullptr;
    }
    FILE* f = fdopen(fd, mode ? mode : "r");
    if (!f) close(fd);
    return f;
}

// Reads in 64 KiB chunks until end of file; data is replaced only on success.
bool GlimmerReadFile(const char* name, std::string* data, std::string* reason) {
    const int fd = GlimmerOpenRead(name, reason);
    if (fd < 0) {
        if (reason && IsRefusal(*reason)) GlimmerReportFileProblem(name, *reason);
        return false;
    }
    std::string out;
    char chunk[65536];
    for (;;) {
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            SetReason(reason, strerror(errno));
            close(fd);
            return false;
        }
        if (n == 0) break;
        out.append(chunk, static_cast<size_t>(n));
    }
    close(fd);
    if (data) *data = std::move(out);
    return true;
}

int GlimmerCreateUnique(const char* prefix, const char* suffix, std::string* name, std::string* reason) {
    const std::string tail = suffix ? suffix : "";
    std::string pattern = HostPath(prefix) + "XXXXXX" + tail;
    // mkostemps fills the six X characters and creates the file exclusively; the suffix length
    // tells it where they are, e.g. prefix "dir/f." with suffix "" gives "dir/f.XXXXXX".
    const int fd = mkostemps(pattern.data(), static_cast<int>(tail.size()), O_CLOEXEC);
    if (fd < 0) {
        SetReason(reason, strerror(errno));
        return -1;
    }
    if (name) *name = pattern;
    return fd;
}

bool GlimmerCreateUniqueFile(const char* prefix, const char* suffix, std::string* name, std::string* reason) {
    const int fd = GlimmerCreateUnique(prefix, suffix, name, reason);
    if (fd < 0) return false;
    // Leaves an empty file that the caller opens again by name.
    close(fd);
    return true;
}

bool GlimmerCommitFile(const char* temp, const char* name, std::string* reason) {
    const std::string from = HostPath(temp), to = HostPath(name);
    const int fd = open(from.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        SetReason(reason, ErrnoText(errno));
        return false;
    }
    bool ok = CheckWritable(fd, reason);
    // umask can only be read by setting it, so it is set to zero and restored at once; the
    // committed file then gets the permissions a normal create would have given.
    const mode_t mask = umask(0);
    umask(mask);
    if (ok && fchmod(fd, 0666 & ~mask) != 0) {
        SetReason(reason, strerror(errno));
        ok = false;
    }
    if (ok && fsync(fd) != 0) {
        SetReason(reason, strerror(errno));
        ok = false;
    }
    if (close(fd) != 0 && ok) {
        SetReason(reason, strerror(errno));
        ok = false;
    }
    // rename replaces the name itself: a link planted under the final name is
    // replaced, never written through.
    if (ok && rename(from.c_str(), to.c_str()) != 0) {
        SetReason(reason, strerror(errno));
        ok = false;
    }
    if (ok) SyncDirectory(DirectoryOf(to));
    return ok;
}

// Undoes appends left unfinished by an interrupted GlimmerAppendAll; returns false when there is
// no journal or it is not trusted, and true once it is handled and removed.
bool GlimmerRecoverAppends(const char* journalName) {
    const std::string journal = HostPath(journalName);
    const int fd = open(journal.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    std::string text;
    // Only the user's own record is trusted to shorten the user's files.
    const bool own = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 &&
                     st.st_uid == geteuid() && st.st_size < 65536;
    if (own) {
        char chunk[4096];
        ssize_t n;
        while ((n = read(fd, chunk, sizeof chunk)) > 0)
            text.append(chunk, static_cast<size_t>(n));
    }
    close(fd);
    if (!own) {
        GlimmerReportFileProblem(journalName, "it is not this user's own regular file (ignored)");
        return false;
    }
    std::vector<JournalEntry> entries;
    if (ParseJournal(text, &entries)) {
        // Complete when every file ends exactly where the record says it would.
        bool complete = true;
        // lstat does not follow a link, and the inode and final length must both match; if any
        // file falls short, every file is rolled back, including those that finished, so the group
        // stays all or nothing.
        for (const JournalEntry& e : entries) {
            struct stat fs;
            complete = complete && lstat(HostPath(e.name.c_str()).c_str(), &fs) == 0 &&
                       static_cast<unsigned long long>(fs.st_ino) == e.ino && fs.st_size == e.after;
        }
        if (!complete)
            for (const JournalEntry& e : entries)
                RollBack(e);
    }
    // The journal is removed even when it did not parse, so a damaged record does not block later
    // calls.
    unlink(journal.c_str());
    SyncDirectory(DirectoryOf(journal));
    return true;
}

// Order matters: leftovers from an earlier run are recovered first, then all files are opened and
// their lengths recorded, the journal written durably, each text written and synced, the files
// closed, and only then the journal removed; a crash in between leaves a journal that the next
// call rolls back.
bool GlimmerAppendAll(const GlimmerAppendItem* items, size_t count, const char* journalName,
                      std::string* failedName, std::string* reason) {
    GlimmerRecoverAppends(journalName);
    const std::string journal = HostPath(journalName);
    std::vector<int> fds(count, -1);
    std::vector<JournalEntry> entries(count);
    // Every file opened so far goes back to its earlier length; a file this
    // call created goes away again.
    auto fail = [&](size_t index, const std::string& why) {
        if (failedName) *failedName = items[index].name;
        SetReason(reason, why);
        for (size_t i = 0; i < count; ++i) {
            if (fds[i] < 0) continue;
            if (ftruncate(fds[i], entries[i].before) == 0) fsync(fds[i]);
            close(fds[i]);
            if (entries[i].created) unlink(HostPath(items[i].name).c_str());
        }
        unlink(journal.c_str());
        return false;
    };

    for (size_t i = 0; i < count; ++i) {
        std::string why;
        bool created = false;
        fds[i] = OpenWrite(items[i].name, GlimmerWriteMode::Append, false, &why, &created);
        if (fds[i] < 0) return fail(i, why);
        struct stat st;
        if (fstat(fds[i], &st) != 0) return fail(i, strerror(errno));
        entries[i].dev = static_cast<unsigned long long>(st.st_dev);
        entries[i].ino = static_cast<unsigned long long>(st.st_ino);
        entries[i].before = st.st_size;
        entries[i].after = st.st_size + static_cast<long long>(items[i].text->size());
        entries[i].created = created ? 1 : 0;
        entries[i].name = HostPath(items[i].name);
    }
    {
        std::string why;
        if (!WriteJournal(journal, JournalText(entries), &why))
            return fail(0, "the undo record " + journal + " could not be written: " + why);
    }
    for (size_t i = 0; i < count; ++i) {
        std::string why;
        const std::string& text = *items[i].text;
        if (!WriteAll(fds[i], text.data(), text.size(), &why)) return fail(i, why);
        if (fsync(fds[i]) != 0) return fail(i, strerror(errno));
        if (g_pfnGlimmerAppendStep) g_pfnGlimmerAppendStep(i);
    }
    for (size_t i = 0; i < count; ++i) {
        const int fd = fds[i];
        // Cleared before closing, so the cleanup below never closes the same descriptor twice.
        fds[i] = -1;
        if (close(fd) != 0) {
            const std::string why = strerror(errno);
            // The written blocks cannot be trusted: every file goes back to its
            // earlier length by name (the record still holds what to check).
            for (int& other : fds)
                if (other >= 0) close(other), other = -1;
            for (const JournalEntry& e : entries)
                RollBack(e);
            unlink(journal.c_str());
            if (failedName) *failedName = items[i].name;
            SetReason(reason, why);
            return false;
        }
    }
    // Every file is complete, so the record is no longer needed.
    unlink(journal.c_str());
    SyncDirectory(DirectoryOf(journal));
    return true;
}

// Each name is reported once per process, whatever the reason; the mutex lets threads report at
// the same time.
void GlimmerReportFileProblem(const char* name, const std::string& reason) {
    static std::mutex lock;
    static std::set<std::string> reported;
    std::lock_guard<std::mutex> guard(lock);
    if (!reported.insert(name ? name : "").second) return;
    fprintf(stderr, "glimmerfen: \"%s\": %s\n", name ? name : "", reason.c_str());
    fflush(stderr);
}
