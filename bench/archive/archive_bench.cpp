// Extraction throughput of one large RAR 2.0 compressed entry: our reader
// (LoadFromArchive, from file to memory, CRC checked) against `unar`
// extracting the same archive to /dev/null, in one run, best of N.
//
//   archive_bench [--mb N] [--runs N] [--encrypt]
#include "archive.h"
#include "rar_writer.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Passed to posix_spawnp so that unar inherits this process's environment.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Data shaped like the archive's real contents: text (meshes), smooth
// 8-bit channels with noise (textures), some incompressible bytes, and
// repeats of earlier blocks at short and long distances.
std::vector<uint8_t> MakeData(size_t size) {
    std::vector<uint8_t> v;
    v.reserve(size);
    // The fixed seed and the xorshift steps below give the same bytes on every run, so the archive
    // and both timings can be compared from run to run.
    uint32_t x = 12345;
    auto rnd = [&x]() {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    };
    char line[96];
    // Appends blocks of about 64 KiB until size is reached. The text case can overshoot by part of
    // a line, and the final resize cuts the excess.
    while (v.size() < size) {
        const size_t block = 1 << 16;
        // Of the eight outcomes, two give text, three texture rows, one random bytes and two a
        // repeat.
        switch (rnd() % 8) {
        case 0:
        case 1: // mesh text
            for (size_t n = 0; n < block;) {
                // Each coordinate is (rnd() % 20000) / 1e4 - 1, a value from -1 to 0.9999; for
                // example, 15000 gives 0.5000. A line is at most about 25 characters, well within
                // line.
                const int len =
                    std::snprintf(line, sizeof(line), "%.4f %.4f %.4f;\n", (rnd() % 20000) / 1e4 - 1,
                                  (rnd() % 20000) / 1e4 - 1, (rnd() % 20000) / 1e4 - 1);
                v.insert(v.end(), line, line + len);
                n += size_t(len);
            }
            break;
        case 2:
        case 3:
        case 4: { // texture rows: smooth gradients with a little noise, BGRA
            const uint32_t base = rnd();
            // block / 4 pixels of four bytes each fill exactly one block. The low byte carries two
            // bits of noise and the fourth byte is constant.
            for (size_t n = 0; n < block / 4; ++n) {
                const uint32_t t = uint32_t(n);
                v.push_back(uint8_t((base + t / 3) + (rnd() & 3)));
                v.push_back(uint8_t((base >> 8) + t / 5));
                v.push_back(uint8_t((base >> 16) + (t & 0xFF) / 2));
                v.push_back(0xFF);
            }
            break;
        }
        case 5: // incompressible
            for (size_t n = 0; n < block; ++n)
                v.push_back(uint8_t(rnd() >> 24));
            break;
        default: { // an earlier block again
            // Until one full block exists there is nothing to repeat, so this round adds nothing
            // and the loop draws again.
            if (v.size() < block) break;
            // back is a whole number of blocks from 1 to 16, clamped so that from never goes below
            // zero. For example, with v.size() at 3 blocks and a draw of 5, back is 2 blocks and
            // from is 0, so the source lies 3 blocks behind its copy.
            const size_t back = std::min<size_t>(v.size() - block, (rnd() % 16 + 1) * block);
            const size_t from = v.size() - block - back;
            for (size_t n = 0; n < block; ++n)
                v.push_back(v[from + n]);
            break;
        }
        }
    }
    v.resize(size);
    return v;
}

double Seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// Wall time of one unar run writing the entry to /dev/null; negative on failure.
double TimeUnar(const std::string& archive, const char* password) {
    // The strings own the argument text and argv only points into them, so args must stay alive
    // until the spawn returns.
    std::vector<std::string> args = {"unar", "-q", "-o", "-"};
    if (password) args.insert(args.end(), {"-p", password});
    args.push_back(archive);
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output is opened on /dev/null, so the extracted bytes are discarded.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // The clock starts before the spawn, so unar's process start-up counts in its time.
    const auto t0 = Clock::now();
    pid_t pid;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    const auto t1 = Clock::now();
    // A spawn failure, an abnormal end or a nonzero exit each give -1.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? Seconds(t0, t1) : -1;
}

} // namespace

int main(int argc, char** argv) {
    size_t mb = 48;
    int runs = 3;
    bool encrypt = false;
    // An unknown flag, or --mb or --runs with nothing after it, prints the usage and exits with 2.
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--mb") && i + 1 < argc)
            mb = size_t(std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--runs") && i + 1 < argc)
            runs = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--encrypt"))
            encrypt = true;
        else {
            std::fprintf(stderr, "usage: archive_bench [--mb N] [--runs N] [--encrypt]\n");
            return 2;
        }
    }
    // The same password goes to our reader and to unar. Without --encrypt it is null, and the
    // writer gets an empty string instead.
    const char* password = encrypt ? "quenbirt" : nullptr;

    // mb << 20 turns MiB into bytes; for example, the default 48 gives 50331648.
    const std::vector<uint8_t> data = MakeData(mb << 20);
    glimmer::rarwriter::WriteOptions options;
    options.encrypt = encrypt;
    options.password = encrypt ? password : "";
    const std::vector<uint8_t> archive = glimmer::rarwriter::BuildArchive({{"big.bin", data, 0}}, options);

    // mkdtemp replaces the X's in place, so dirTemplate then names the created directory, which is
    // removed with its contents at the end.
    char dirTemplate[] = "/tmp/glimmer_archive_bench_XXXXXX";
    if (!mkdtemp(dirTemplate)) return 1;
    const std::string path = std::string(dirTemplate) + "/big.rar";
    // The temporary stream closes at the end of the statement, so the file is complete before
    // either reader opens it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(archive.data()), std::streamsize(archive.size()));

    const double sizeMb = double(data.size()) / (1 << 20);
    std::printf("entry: %zu bytes (%.1f MiB), packed %zu bytes (%.1f%%), %s\n", data.size(), sizeMb,
                archive.size(), 100.0 * double(archive.size()) / double(data.size()),
                encrypt ? "RAR 2.0 encrypted" : "plain");

    // Both start high so that min keeps the fastest run of each. A failed or mismatching
    // extraction ends the loop early, and the byte comparison lies outside the timed span.
    double ours = 1e30, theirs = 1e30;
    bool ok = true;
    for (int r = 0; r < runs && ok; ++r) {
        BYTE* out = nullptr;
        DWORD outSize = 0;
        const auto t0 = Clock::now();
        const int got = LoadFromArchive(&out, &outSize, "big.bin", path.c_str(), password);
        const auto t1 = Clock::now();
        ok = got && outSize == data.size() && std::memcmp(out, data.data(), data.size()) == 0;
        std::free(out);
        ours = std::min(ours, Seconds(t0, t1));

        const double u = TimeUnar(path, password);
        if (u < 0) {
            std::fprintf(stderr, "unar failed or is not installed\n");
            ok = false;
        }
        theirs = std::min(theirs, u);
    }
    std::filesystem::remove_all(dirTemplate);
    if (!ok) {
        std::fprintf(stderr, "extraction failed\n");
        return 1;
    }
    // Throughput is size over best time; for example, 48 MiB in 0.5 s prints 96.0 MiB/s. The ratio
    // is above 1 when our reader is faster.
    std::printf("ours (LoadFromArchive): %8.1f MiB/s (%.3f s)\n", sizeMb / ours, ours);
    std::printf("unar:                   %8.1f MiB/s (%.3f s)\n", sizeMb / theirs, theirs);
    std::printf("ratio ours/unar:        %8.2f\n", theirs / ours);
    return 0;
}
