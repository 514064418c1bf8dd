// Unpacking a payload against `cp -a` of the same tree: 20,000 small files in
// 200 folders and four large ones. Prints both times and their ratio.

#include "launcher/foundation/child_process.h"
#include "launcher/payload/payload_unpack.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using namespace vlm::launcher;

namespace {

void writeBytes(const fs::path& path, std::size_t size, char fill) {
    std::ofstream out(path, std::ios::binary);
    const std::string block(1 << 20, fill);
    for (std::size_t left = size; left > 0;) {
        const std::size_t n = std::min(left, block.size());
        out.write(block.data(), static_cast<std::streamsize>(n));
        left -= n;
    }
}

void makeTree(const fs::path& root) {
    for (int folder = 0; folder < 200; ++folder) {
        const fs::path dir = root / "source" / ("dir" + std::to_string(folder));
        fs::create_directories(dir);
        for (int file = 0; file < 100; ++file) {
            writeBytes(dir / ("file" + std::to_string(file) + ".cpp"), 2000 + file * 37, 'a');
        }
    }
    for (int large = 0; large < 4; ++large) {
        writeBytes(root / "source" / ("large" + std::to_string(large) + ".bin"), std::size_t{200} << 20, 'b');
    }
    writeBytes(root / "source" / "setup.py", 10, 'c');
    fs::create_directories(root / "fetch");
    fs::create_directories(root / "deps");
}

template <typename Work>
double seconds(Work work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv) {
    const fs::path work = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "vlm-copy-bench";
    fs::remove_all(work);
    makeTree(work / "payload");
    Payload payload;
    payload.version = "bench";
    payload.source = work / "payload" / "source";
    payload.fetch = work / "payload" / "fetch";
    payload.deps = work / "payload" / "deps";

    std::atomic<bool> stop{false};
    std::string error;
    // Warm the page cache so both copies read from memory.
    runProcess({"cp", "-a", payload.source.string(), (work / "warm").string()}, {}, {}, stop, error);
    fs::remove_all(work / "warm");

    const double ours = seconds([&] {
        if (unpackPayload(payload, work / "unpacked", {}, error) != UnpackResult::UnpackedNow) {
            std::fprintf(stderr, "unpack failed: %s\n", error.c_str());
        }
    });
    const double cp = seconds([&] {
        runProcess({"cp", "-a", payload.source.string(), (work / "cp").string()}, {}, {}, stop, error);
    });
    std::printf("copyTree: %.3f s, cp -a: %.3f s, ratio %.2f (target <= 1.00)\n", ours, cp, ours / cp);
    fs::remove_all(work);
    return 0;
}
