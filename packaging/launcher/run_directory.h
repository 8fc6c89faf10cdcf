// The per-user run directory of an installed program: where it is, creating
// it safely, and keeping links to the installed read-only files in it.
#pragma once

#include <string>
#include <vector>

namespace launcher {

// "$XDG_DATA_HOME/glimmerfen", else "<home>/.local/share/glimmerfen". A
// relative or empty XDG_DATA_HOME is ignored, as the XDG base directory rules
// say. Empty when home is not an absolute path either.
std::string RunDirectoryPath(const char* xdgDataHome, const char* home);

// Creates the missing parents and the directory itself (each 0700) and opens
// the directory without following a symbolic link in its last component. A
// directory that another user owns, or that others may write into (and so plant
// links in), is refused. Returns the descriptor, or -1 with a reason in error.
int OpenRunDirectory(const std::string& path, std::string& error);

// What an installation ships into run directories: the files directly in its
// data directory, by name.
struct ShippedFiles {
    std::string version;
    std::string dataDir;
    std::vector<std::string> names; // sorted

    bool operator==(const ShippedFiles&) const = default;
};

// The regular, not hidden files directly in dataDir, sorted by name.
bool ListShippedFiles(const std::string& dataDir, std::vector<std::string>& names, std::string& error);

// The record of what was last linked, kept in the run directory.
inline constexpr const char* kManifestName = ".glimmerfen-installed";

struct SyncReport {
    bool refreshed = false;        // the installation differed from the record
    std::vector<std::string> kept; // the user's own files under a shipped name, left alone
};

// Makes every shipped file appear in the run directory as a symbolic link to
// the installed file. Only missing names are created; after the installation
// has changed (version, place or file list), the links made for the earlier
// one are replaced or removed. Anything else in the directory (results,
// pictures, logs, config_DX.ini, a user's own file or link under a shipped
// name) is never touched. Nothing is followed through a link.
bool SyncShippedFiles(int runDir, const ShippedFiles& shipped, SyncReport& report, std::string& error);

} // namespace launcher
