// glimmer_rar: builds, lists and extracts the program's RAR 2.x data archive.
#include "archive_password.h"
#include "rar_reader.h"
#include "rar_writer.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using namespace glimmer;

// Command-line front end for creating, listing and extracting archives. main collects options from
// anywhere in the arguments, takes the first positional word as the command and hands the
// remaining positionals to Create, List or Extract. Create gathers inputs from arguments and list
// files, builds the whole archive in memory and replaces the target through a temporary file. List
// prints what it could read before reporting a bad status. Extract works through the requested
// names one by one, counting failures instead of stopping at the first.
const char kUsage[] =
    "Usage:\n"
    "  glimmer_rar create [options] ARCHIVE FILE...   build a RAR 2.x archive from files\n"
    "  glimmer_rar list ARCHIVE                       list the entries\n"
    "  glimmer_rar extract [options] ARCHIVE [ENTRY...]\n"
    "                                                 extract entries (all when none named)\n"
    "\n"
    "Options:\n"
    "  --password PW   password for encryption or extraction (default: the setting\n"
    "                  GLIMMER_ARCHIVE_PASSWORD, or the built-in default)\n"
    "  --no-password   create: write the entries unencrypted\n"
    "  --store         create: store entries instead of compressing them\n"
    "  --solid         create: compress all entries as one solid stream\n"
    "  --list FILE     create: read further input file names from FILE, one a line\n"
    "  --mtime SECONDS create: give every entry this time (seconds since 1970, UTC)\n"
    "                  instead of its file's, for reproducible archives\n"
    "  --output DIR    extract: write into DIR (default: the current directory)\n"
    "\n"
    "Entries are named after each file's name without its directories. Extraction\n"
    "writes only entries whose names are plain file names (no directories, not\n"
    "'.' or '..').\n";

// The iterator stops at end of file, which sets eofbit and failbit. So only badbit, a real read
// error, counts as failure.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* data) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    data->assign(std::istreambuf_iterator<char>(f), {});
    return !f.bad();
}

// Both separators are accepted. "data/a.bin" and "data\a.bin" both give "a.bin", and a path ending
// in a separator gives an empty name.
std::string BaseName(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// An embedded NUL is rejected because the name goes on as a C string and would be cut short there.
bool IsPlainFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// args[0] is the archive path and the rest are input paths. The result is 2 for usage errors and 1
// for read, build or write failures.
int Create(const std::vector<std::string>& args, const std::string& password, bool encrypt, bool store,
           bool solid, const std::vector<std::string>& lists, bool haveMtime, long long mtime) {
    if (args.empty()) {
        std::fprintf(stderr, "glimmer_rar: create needs an archive name\n");
        return 2;
    }
    std::vector<std::string> inputs(args.begin() + 1, args.end());
    for (const std::string& list : lists) {
        std::ifstream f(list);
        if (!f) {
            std::fprintf(stderr, "glimmer_rar: cannot read list %s\n", list.c_str());
            return 1;
        }
        for (std::string line; std::getline(f, line);) {
            // A trailing carriage return is dropped so lists with CRLF line ends work; blank lines
            // are skipped.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!line.empty()) inputs.push_back(line);
        }
    }
    if (inputs.empty()) {
        std::fprintf(stderr, "glimmer_rar: no input files\n");
        return 2;
    }
    std::vector<rarwriter::ArchiveEntry> entries;
    std::set<std::string> seen;
    for (const std::string& path : inputs) {
        rarwriter::ArchiveEntry e;
        e.name = BaseName(path);
        // Entries take only the base name, so "a/x" and "b/x" would collide. The clash is rejected
        // before the second file is read.
        if (!seen.insert(e.name).second) {
            std::fprintf(stderr, "glimmer_rar: two inputs are named %s\n", e.name.c_str());
            return 1;
        }
        if (!ReadWholeFile(path, &e.data)) {
            std::fprintf(stderr, "glimmer_rar: cannot read %s\n", path.c_str());
            return 1;
        }
        struct stat st;
        // A given --mtime overrides every file's time; if stat fails the entry gets 0.
        e.mtime = haveMtime ? std::time_t(mtime) : (stat(path.c_str(), &st) == 0 ? st.st_mtime : 0);
        entries.push_back(std::move(e));
    }
    rarwriter::WriteOptions options;
    options.compress = !store;
    options.solid = solid;
    options.encrypt = encrypt;
    options.password = password;
    std::vector<uint8_t> archive;
    // BuildArchive reports failures by throwing; the message is printed as is.
    try {
        archive = rarwriter::BuildArchive(entries, options);
    } catch (const std::exception& ex) {
        std::fprintf(stderr, "glimmer_rar: %s\n", ex.what());
        return 1;
    }
    // Writing a sibling ".tmp" and renaming it leaves any existing archive untouched if the write
    // fails. Every failure path removes the temporary file.
    const std::string tmp = args[0] + ".tmp";
    {
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(archive.data()), std::streamsize(archive.size()));
        // The stream state is checked after writing, so it covers a file that failed to open as
        // well as a short write.
        if (!f) {
            std::fprintf(stderr, "glimmer_rar: cannot write %s\n", tmp.c_str());
            std::remove(tmp.c_str());
            return 1;
        }
    }
    if (std::rename(tmp.c_str(), args[0].c_str()) != 0) {
        std::fprintf(stderr, "glimmer_rar: cannot write %s\n", args[0].c_str());
        std::remove(tmp.c_str());
        return 1;
    }
    return 0;
}

int List(const std::vector<std::string>& args) {
    if (args.size() != 1) {
        std::fprintf(stderr, "glimmer_rar: list takes one archive\n");
        return 2;
    }
    rar::FileSource src;
    if (!src.Open(args[0].c_str())) {
        std::fprintf(stderr, "glimmer_rar: cannot open %s\n", args[0].c_str());
        return 1;
    }
    rar::ArchiveListing listing;
    const rar::Status s = rar::ListArchive(src, &listing);
    // The listing is printed before the status is checked, so entries read before an error still
    // appear.
    std::printf("%s%s\n", args[0].c_str(), (listing.mainFlags & 0x0008) ? " (solid)" : "");
    std::printf("%10s %10s %8s %4s %6s  %s\n", "size", "packed", "crc32", "ver", "method", "name");
    for (const rar::FileEntry& e : listing.entries) {
        // After the method, '*' marks an encrypted entry and 's' a solid one; directories get a
        // trailing slash.
        std::printf("%10llu %10llu %08x %4u  0x%02x%c%c %s%s\n", (unsigned long long)e.unpSize,
                    (unsigned long long)e.packSize, e.crc, e.unpVer, e.method, e.IsEncrypted() ? '*' : ' ',
                    e.IsSolid() ? 's' : ' ', e.name.c_str(), e.IsDirectory() ? "/" : "");
    }
    if (s != rar::Status::kOk) {
        std::fprintf(stderr, "glimmer_rar: %s: %s\n", args[0].c_str(), rar::StatusText(s));
        return 1;
    }
    return 0;
}

int Extract(const std::vector<std::string>& args, const std::string& password, const std::string& outDir) {
    if (args.empty()) {
        std::fprintf(stderr, "glimmer_rar: extract needs an archive name\n");
        return 2;
    }
    rar::FileSource src;
    if (!src.Open(args[0].c_str())) {
        std::fprintf(stderr, "glimmer_rar: cannot open %s\n", args[0].c_str());
        return 1;
    }
    std::vector<std::string> names(args.begin() + 1, args.end());
    // With no names given, every non-directory entry is extracted, and a listing failure aborts
    // the whole command.
    if (names.empty()) {
        rar::ArchiveListing listing;
        const rar::Status s = rar::ListArchive(src, &listing);
        if (s != rar::Status::kOk) {
            std::fprintf(stderr, "glimmer_rar: %s: %s\n", args[0].c_str(), rar::StatusText(s));
            return 1;
        }
        for (const rar::FileEntry& e : listing.entries)
            if (!e.IsDirectory()) names.push_back(e.name);
    }
    int failures = 0;
    for (const std::string& name : names) {
        // Only a single plain name is joined to outDir, so each output stays directly inside it.
        // Others are counted as failures.
        if (!IsPlainFileName(name)) {
            std::fprintf(stderr, "glimmer_rar: %s: not a plain file name, skipped\n", name.c_str());
            ++failures;
            continue;
        }
        rar::MallocBuffer data;
        const rar::Status s = rar::ExtractEntry(src, name.c_str(), password.c_str(), &data);
        if (s != rar::Status::kOk) {
            std::fprintf(stderr, "glimmer_rar: %s: %s\n", name.c_str(), rar::StatusText(s));
            ++failures;
            continue;
        }
        // An empty outDir writes into the current directory.
        const std::string path = (outDir.empty() ? std::string() : outDir + "/") + name;
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
        if (!f) {
            std::fprintf(stderr, "glimmer_rar: cannot write %s\n", path.c_str());
            ++failures;
            continue;
        }
        std::printf("%s (%zu bytes)\n", path.c_str(), data.size());
    }
    // Returns 1 if any entry failed, but only after trying all of them.
    return failures ? 1 : 0;
}

} // namespace

int main(int argc, char** argv) {
    // Encryption is on by default with the password from ArchivePassword; --password replaces it
    // and --no-password turns encryption off.
    std::string password = ArchivePassword();
    bool encrypt = true, store = false, solid = false, haveMtime = false;
    long long mtime = 0;
    std::string outDir;
    std::vector<std::string> lists, positional;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Consumes the next argument as the option's value; a missing value exits with status 2.
        auto value = [&](const char* opt) -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "glimmer_rar: %s needs a value\n", opt);
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "-h" || a == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == "--password") {
            password = value("--password");
        } else if (a == "--no-password") {
            encrypt = false;
        } else if (a == "--store") {
            store = true;
        } else if (a == "--solid") {
            solid = true;
        } else if (a == "--list") {
            lists.push_back(value("--list"));
        } else if (a == "--mtime") {
            char* end = nullptr;
            const char* v = value("--mtime");
            mtime = std::strtoll(v, &end, 10);
            // An empty value or trailing characters, as in "12x", are rejected.
            if (!*v || *end) {
                std::fprintf(stderr, "glimmer_rar: --mtime needs a number of seconds\n");
                return 2;
            }
            haveMtime = true;
        } else if (a == "--output") {
            outDir = value("--output");
        } else if (a.size() > 1 && a[0] == '-' && a != "-") {
            std::fprintf(stderr, "glimmer_rar: unknown option %s\n%s", a.c_str(), kUsage);
            return 2;
        } else {
            positional.push_back(a);
        }
    }
    if (positional.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::string command = positional[0];
    positional.erase(positional.begin());
    // Each command also has a one-letter alias.
    if (command == "create" || command == "c")
        return Create(positional, password, encrypt, store, solid, lists, haveMtime, mtime);
    if (command == "list" || command == "l") return List(positional);
    if (command == "extract" || command == "x") return Extract(positional, password, outDir);
    std::fprintf(stderr, "glimmer_rar: unknown command %s\n%s", command.c_str(), kUsage);
    return 2;
}
