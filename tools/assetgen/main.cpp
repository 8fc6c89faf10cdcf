// glimmer_assetgen: writes every archive entry and every resource of the
// program into two folders. Deterministic: the same build writes the same
// bytes on every run.
//
//   glimmer_assetgen <entries-dir> <resources-dir> [<list-file>]
//
// The list file, when named, receives the path of every archive entry, one a
// line, in the order they go into the archive.

#include "assets.h"
#include "dds_out.h"

#include <cstdio>
#include <filesystem>

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: %s <entries-dir> <resources-dir> [<list-file>]\n", argv[0]);
        return 2;
    }
    namespace fs = std::filesystem;
    const fs::path entries = argv[1], resources = argv[2];
    std::error_code ec;
    fs::create_directories(entries, ec);
    fs::create_directories(resources, ec);

    assetgen::AssetSet set = assetgen::BuildAssets();
    std::string error;
    if (!assetgen::EncodeDdsEntries(set, &error)) {
        std::fprintf(stderr, "glimmer_assetgen: %s\n", error.c_str());
        return 1;
    }
    std::string list;
    for (const std::string& name : assetgen::ArchiveEntryNames()) {
        auto it = set.entries.find(name);
        if (it == set.entries.end()) {
            std::fprintf(stderr, "glimmer_assetgen: entry %s was not generated\n", name.c_str());
            return 1;
        }
        if (!assetgen::WriteFile((entries / name).string(), it->second)) {
            std::fprintf(stderr, "glimmer_assetgen: cannot write %s\n", (entries / name).c_str());
            return 1;
        }
        list += (entries / name).string() + "\n";
    }
    if (argc == 4 && !assetgen::WriteFile(argv[3], std::vector<uint8_t>(list.begin(), list.end()))) {
        std::fprintf(stderr, "glimmer_assetgen: cannot write %s\n", argv[3]);
        return 1;
    }
    for (const auto& [name, bytes] : set.resources) {
        if (!assetgen::WriteFile((resources / name).string(), bytes)) {
            std::fprintf(stderr, "glimmer_assetgen: cannot write %s\n", (resources / name).c_str());
            return 1;
        }
    }
    return 0;
}
