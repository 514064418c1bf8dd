// The disc work of a build against the usual tools on the same files:
//   hashFile on a large image        vs  openssl dgst -sha256
//   IsoImage::extract of that image  vs  bsdtar -xf, and cp of the image file
//   extract of a many-files image    vs  bsdtar -xf, and cp -r of its tree
//   the copy stage's digest check    vs  the same files hashed on one core
// Usage: disc_bench [LARGE.iso [MANY-FILES.iso]]. Without images it makes a
// 2 GiB one and one of 4,000 small files with xorriso in a temporary folder.
// Every file is read once before it is timed, so all runs read the page cache.

#include "launcher/disc/disc_info.h"
#include "launcher/disc/image_hash.h"
#include "launcher/disc/iso_image.h"
#include "launcher/disc/sha256.h"
#include "launcher/foundation/child_process.h"
#include "launcher/foundation/paths.h"
#include "launcher/stages/disc_stages.h"
#include "launcher/stages/product_stages.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <thread>

#if !defined(_WIN32)
#include <sys/resource.h>
#endif

namespace fs = std::filesystem;
using namespace vlm::launcher;

namespace {

template <typename Work>
double seconds(Work work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool runTool(const std::vector<std::string>& args) {
    std::atomic<bool> stop{false};
    std::string error;
    const int code = runProcess(args, {}, {}, stop, error);
    if (code != 0) {
        std::fprintf(stderr, "%s failed (%d): %s\n", args[0].c_str(), code, error.c_str());
    }
    return code == 0;
}

double toolSeconds(const std::vector<std::string>& args) {
    return seconds([&] { runTool(args); });
}

// -1 where the system does not say.
long peakRssMiB() {
#if defined(_WIN32)
    return -1;
#else
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
#endif
}

void writeBytes(const fs::path& path, std::uint64_t size, std::mt19937_64& random) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    std::vector<std::uint64_t> block(1 << 17);
    for (std::uint64_t left = size; left > 0;) {
        for (std::uint64_t& word : block) {
            word = random();
        }
        const std::uint64_t n = std::min<std::uint64_t>(left, block.size() * sizeof(std::uint64_t));
        out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(n));
        left -= n;
    }
}

bool makeImage(const fs::path& tree, const fs::path& image) {
    return runTool({"xorriso", "-as", "mkisofs", "-quiet", "-o", image.string(), tree.string()});
}

// Reads the file once so that the timed runs find it in the page cache.
void warm(const fs::path& file) {
    hashFile(file, {});
}

void compareHashing(const fs::path& image) {
    warm(image);
    const double bytes = static_cast<double>(fs::file_size(image));
    std::string digest;
    const double ours = seconds([&] { digest = hashFile(image, {}); });
    const double openssl = toolSeconds({"openssl", "dgst", "-sha256", image.string()});
    std::printf("hashFile        %8.0f MB/s  openssl dgst %8.0f MB/s  time ratio %.2f (target <= 1.00)%s\n",
                bytes / ours / 1e6, bytes / openssl / 1e6, ours / openssl,
                Sha256::hardwareAvailable() ? "" : "  [portable SHA-256]");
}

// Extracts with the product and with bsdtar; returns the product's folder.
fs::path compareExtraction(const char* label, const fs::path& image, const fs::path& work, bool copyTree) {
    warm(image);
    IsoImage iso;
    std::string error;
    if (!iso.open(pathUtf8(image), error)) {
        std::fprintf(stderr, "%s: %s\n", pathUtf8(image).c_str(), error.c_str());
        return {};
    }
    std::uint64_t bytes = 0;
    for (const IsoEntry& entry : iso.entries) {
        bytes += entry.directory ? 0 : entry.size;
    }
    const fs::path ours = work / (std::string(label) + "-ours");
    const fs::path bsdtar = work / (std::string(label) + "-bsdtar");
    const fs::path cp = work / (std::string(label) + "-cp");
    // cp of what was extracted: the tree itself, or the image as one file.
    const fs::path copySource = copyTree ? ours : image;
    // Best of three, each run after a sync so no dirty pages are left over from the one before.
    double oursSeconds = 1e9;
    double bsdtarSeconds = 1e9;
    double cpSeconds = 1e9;
    for (int round = 0; round < 3; ++round) {
        fs::remove_all(ours);
        fs::remove_all(bsdtar);
        fs::remove_all(cp);
        fs::create_directories(bsdtar);
        runTool({"sync"});
        oursSeconds = std::min(oursSeconds, seconds([&] {
                                   if (!iso.extract(ours, {}, error)) {
                                       std::fprintf(stderr, "extract: %s\n", error.c_str());
                                   }
                               }));
        runTool({"sync"});
        bsdtarSeconds =
            std::min(bsdtarSeconds, toolSeconds({"bsdtar", "-xf", image.string(), "-C", bsdtar.string()}));
        runTool({"sync"});
        cpSeconds = std::min(cpSeconds, toolSeconds({"cp", "-r", copySource.string(), cp.string()}));
    }
    std::printf("extract %-7s %8.0f MB/s  bsdtar -xf %8.0f MB/s  ratio %.2f   cp %s %8.0f MB/s  ratio %.2f\n",
                label, bytes / oursSeconds / 1e6, bytes / bsdtarSeconds / 1e6, oursSeconds / bsdtarSeconds,
                copyTree ? "-r tree " : "of image", bytes / cpSeconds / 1e6, oursSeconds / cpSeconds);
    fs::remove_all(bsdtar);
    fs::remove_all(cp);
    return ours;
}

// The copy stage on a complete extraction does only the digest check; its
// stage time against the same hashFile calls one after the other.
void compareVerification(const fs::path& image, const fs::path& extracted, const fs::path& work) {
    const fs::path source = work / "source";
    const fs::path workspace = work / "workspace";
    const fs::path target = extractedDisc(workspace);
    fs::create_directories(workspace);
    fs::rename(extracted, target);
    // The check itself does not run here, so the image needs only its size.
    std::string json =
        "{\"iso\": {\"size\": " + std::to_string(fs::file_size(image)) + ", \"sha256\": \"\"}, \"files\": {";
    std::vector<fs::path> files;
    const char* separator = "";
    for (auto it = fs::recursive_directory_iterator(target); it != fs::recursive_directory_iterator(); ++it) {
        if (!it->is_regular_file()) {
            continue;
        }
        const std::string path = pathUtf8(fs::relative(it->path(), target));
        json += separator;
        json += "\"" + path + "\": {\"size\": " + std::to_string(it->file_size()) + ", \"sha256\": \"" +
                hashFile(it->path(), {}) + "\"}";
        separator = ",";
        files.push_back(it->path());
    }
    json += "}}";
    fs::create_directories(source / "config" / "SLUS_990.17");
    std::ofstream(source / "config" / "SLUS_990.17" / "hashes.json") << json;

    // One core doing what the stage does: the size test, then every digest.
    std::vector<std::uint64_t> sizes;
    for (const fs::path& file : files) {
        sizes.push_back(fs::file_size(file));
    }
    const auto oneCorePass = [&] {
        return seconds([&] {
            for (std::size_t i = 0; i < files.size(); ++i) {
                std::error_code failed;
                if (fs::file_size(files[i], failed) != sizes[i]) {
                    std::fprintf(stderr, "%s changed size\n", pathUtf8(files[i]).c_str());
                }
            }
            for (const fs::path& file : files) {
                hashFile(file, {});
            }
        });
    };

    BuildBodies bodies;
    bodies.fill([](StageContext&, const BuildInputs&) { return false; });
    bodies[Stage::CheckDisc] = [](StageContext&, const BuildInputs&) {
        return true;
    };
    bodies[Stage::CopyDisc] = copyDiscStage;
    Pipeline pipeline(buildSteps(bodies));
    PipelineOptions options;
    options.repo = source;
    options.disc = image;
    options.workspace = workspace;
    const auto stagePass = [&] {
        pipeline.start(options, {});
        pipeline.wait(std::chrono::minutes(10));
        const StageState copy = pipeline.stages()[Stage::CopyDisc];
        if (copy.status != StageState::Status::AlreadyDone) {
            std::fprintf(stderr, "copy stage: %s\n", pipeline.error().c_str());
        }
        return copy.seconds;
    };
    // Best of five each, so a stray hiccup of the machine does not decide.
    double oneCore = oneCorePass();
    double stage = stagePass();
    for (int pass = 1; pass < 5; ++pass) {
        oneCore = std::min(oneCore, oneCorePass());
        stage = std::min(stage, stagePass());
    }
    std::printf("verify %zu files: stage %.3f s, one core %.3f s, speed-up %.1f (target >= 4.0, %u cores)\n",
                files.size(), stage, oneCore, oneCore / stage, std::thread::hardware_concurrency());
}

} // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] == '-') {
            const bool help = std::string_view(argv[i]) == "--help" || std::string_view(argv[i]) == "-h";
            std::fputs("usage: disc_bench [LARGE.iso [MANY-FILES.iso]]\n", help ? stdout : stderr);
            return help ? 0 : 2;
        }
    }
    const fs::path work = fs::temp_directory_path() / "vlm-disc-bench";
    fs::remove_all(work);
    fs::create_directories(work);
    fs::path large = argc > 1 ? fs::path(argv[1]) : work / "large.iso";
    fs::path many = argc > 2 ? fs::path(argv[2]) : work / "many.iso";
    std::mt19937_64 random(99);
    if (argc <= 1) {
        for (int i = 0; i < 4; ++i) {
            writeBytes(work / "large" / (std::to_string(i) + ".BIN"), std::uint64_t{512} << 20, random);
        }
        if (!makeImage(work / "large", large)) {
            return 1;
        }
        fs::remove_all(work / "large");
    }
    if (argc <= 2) {
        for (int i = 0; i < 4000; ++i) {
            const fs::path file =
                work / "many" / (std::to_string(i / 100) + "D") / (std::to_string(i % 100) + ".BIN");
            writeBytes(file, 1000 + random() % 60000, random);
        }
        if (!makeImage(work / "many", many)) {
            return 1;
        }
        fs::remove_all(work / "many");
    }
    std::printf("large image %.2f GB, many-files image %.2f GB\n", fs::file_size(large) / 1e9,
                fs::file_size(many) / 1e9);

    compareHashing(large);
    std::printf("  peak memory %ld MiB\n", peakRssMiB());
    fs::remove_all(compareExtraction("large", large, work, false));
    std::printf("  peak memory %ld MiB\n", peakRssMiB());
    const fs::path extracted = compareExtraction("many", many, work, true);
    if (!extracted.empty()) {
        compareVerification(many, extracted, work);
    }
    std::printf("  peak memory %ld MiB\n", peakRssMiB());
    fs::remove_all(work);
    return 0;
}
