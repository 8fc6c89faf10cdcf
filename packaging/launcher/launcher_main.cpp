// glimmerfen: starts the installed program in the user's own run directory.
//
// The program writes its results, pictures and logs next to its data, in its
// current directory, and refuses a directory it cannot write. Installed, its
// data is read-only under <prefix>/share/glimmerfen, so each user gets a run
// directory ("$XDG_DATA_HOME/glimmerfen", else "~/.local/share/glimmerfen")
// that links to the installed files. This launcher prepares that directory,
// changes into it and replaces itself with the program, passing every argument
// through unchanged (and so the program's exit status too). "--where" alone
// prints the run directory and does nothing else.
//
// The program is found relative to this launcher (<prefix>/bin/glimmerfen),
// so an installation can be moved to any prefix.
#include "run_directory.h"

#include "exit_status.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

int Fail(const std::string& message) {
    std::fprintf(stderr, "glimmerfen: %s\n", message.c_str());
    return kExitRefused;
}

// HOME, or the password database's home when HOME is not an absolute path.
std::string HomeDirectory() {
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return home;
    const passwd* entry = getpwuid(getuid());
    return entry && entry->pw_dir ? entry->pw_dir : "";
}

// <prefix> from the launcher's own location, <prefix>/bin/glimmerfen.
bool InstallPrefix(std::string& prefix, std::string& error) {
    std::string self(4096, '\0');
    const ssize_t n = readlink("/proc/self/exe", self.data(), self.size());
    if (n <= 0 || size_t(n) >= self.size()) {
        error = std::string("cannot find where glimmerfen is installed (/proc/self/exe): ") +
                (n < 0 ? std::strerror(errno) : "path too long");
        return false;
    }
    self.resize(size_t(n));
    const size_t binSlash = self.rfind('/');
    const size_t prefixSlash =
        binSlash == std::string::npos || binSlash == 0 ? std::string::npos : self.rfind('/', binSlash - 1);
    if (prefixSlash == std::string::npos) {
        error = "cannot tell the installation prefix from " + self;
        return false;
    }
    prefix = self.substr(0, prefixSlash);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    const std::string home = HomeDirectory();
    const std::string runPath = launcher::RunDirectoryPath(std::getenv("XDG_DATA_HOME"), home.c_str());
    if (runPath.empty()) return Fail("cannot tell where your run directory is: set HOME to an absolute path");

    if (argc == 2 && std::strcmp(argv[1], "--where") == 0) {
        std::printf("%s\n", runPath.c_str());
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : kExitFailed;
    }

    std::string prefix, error;
    if (!InstallPrefix(prefix, error)) return Fail(error);
    const std::string program = prefix + "/" GLIMMER_INSTALL_PROGRAM;
    launcher::ShippedFiles shipped{GLIMMER_VERSION, prefix + "/" GLIMMER_INSTALL_DATADIR, {}};
    if (!launcher::ListShippedFiles(shipped.dataDir, shipped.names, error)) return Fail(error);

    const int runDir = launcher::OpenRunDirectory(runPath, error);
    if (runDir < 0) return Fail(error);
    launcher::SyncReport report;
    if (!launcher::SyncShippedFiles(runDir, shipped, report, error)) return Fail(runPath + ": " + error);
    for (const auto& name : report.kept)
        std::fprintf(stderr, "glimmerfen: keeping your own %s in %s (the installed one is %s/%s)\n",
                     name.c_str(), runPath.c_str(), shipped.dataDir.c_str(), name.c_str());
    if (fchdir(runDir) != 0) return Fail("cannot enter " + runPath + ": " + std::strerror(errno));
    close(runDir);

    // The program's own name without a path: it reads its command line as one
    // text, and a path with blanks or ".exe" in it would change what it sees.
    std::vector<char*> args;
    std::string name = "glimmerfen";
    args.push_back(name.data());
    for (int i = 1; i < argc; ++i)
        args.push_back(argv[i]);
    args.push_back(nullptr);
    execv(program.c_str(), args.data());
    return Fail("cannot start " + program + ": " + std::strerror(errno));
}
