// The program's private on-disk cache directory, shared by the shader
// translations and the built textures. It is trusted only while nobody else
// can write into it: the directory must be a real directory (not a link)
// owned by this user and writable by nobody else, and an entry is read only
// when it is a regular file owned by this user (opened without following a
// link and without blocking, checked with fstat on the open descriptor). A
// directory that fails the check turns the cache off for the run, with one
// line to the platform log (debug.log in the program).
//
// Location: $GLIMMER_SHADER_CACHE_DIR, else $XDG_CACHE_HOME/glimmerfen, else
// $HOME/.cache/glimmerfen (only absolute paths; directories made 0700, files
// 0600). GLIMMER_SHADER_CACHE=0 turns the cache off.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace glimmer::cache {

class Directory {
  public:
    // A directory that is off (reads miss, writes are dropped).
    Directory() = default;

    // Opens `path`, creating it (0700) when missing. Off, with the reason in
    // `*why`, when it is not a real directory owned by this user or when
    // its group or others may write into it.
    static Directory Open(const std::string& path, std::string* why);

    bool Enabled() const { return state_ != nullptr; }
    // The path it was opened with; empty when off.
    const std::string& Path() const;

    // Reads entry `name` whole into `out`: false when it is missing, larger
    // than `maxBytes`, unreadable, or not a regular file owned by this user
    // (a link, a FIFO, a device, another user's file).
    bool Read(const std::string& name, size_t maxBytes, std::string* out) const;
    // Replaces entry `name` with `bytes` (private temporary file, then an
    // atomic rename). False on failure; the cache is an optimisation only.
    bool Write(const std::string& name, const std::string& bytes) const;

  private:
    struct State;
    std::shared_ptr<const State> state_;
};

// The directory the environment names, opened afresh; `*why` gets the reason
// when it is off (empty when the cache was turned off on purpose or no
// location is known).
Directory FromEnvironment(std::string* why);

// The process's cache directory, chosen once from the environment. When the
// chosen directory is refused, one line says so in the platform log.
const Directory& Process();

} // namespace glimmer::cache
