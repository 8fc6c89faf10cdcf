// A private temporary directory that the test runs in (cwd) and that is
// removed afterwards.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

#include <errno.h>
#include <stdlib.h>
#include <unistd.h>

// Makes a uniquely named directory under the system temporary directory and, by default, makes it
// the working directory until destruction.
class ScopedTempDir {
  public:
    explicit ScopedTempDir(bool enter = true) {
        std::string pattern = (std::filesystem::temp_directory_path() / "glimmer-test-XXXXXX").string();
        // mkdtemp fills in the XXXXXX in place, hence the writable pattern.data(), and a failure
        // throws with errno.
        if (!mkdtemp(pattern.data()))
            throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
        path_ = pattern;
        if (enter) {
            previous_ = std::filesystem::current_path();
            std::filesystem::current_path(path_);
        }
    }
    ~ScopedTempDir() {
        std::error_code ec;
        // previous_ stays empty unless the directory was entered, and leaving before remove_all
        // avoids sitting in a deleted directory. Errors go to ec, so the destructor never throws.
        if (!previous_.empty()) std::filesystem::current_path(previous_, ec);
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
    std::filesystem::path previous_;
};

inline std::string ReadFileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteFileText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}
