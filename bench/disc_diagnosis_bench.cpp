// What the comparison after a failed disc check costs against the check itself:
// both on the same 3 GiB image of 20,000 files in 100 folders, read from the
// page cache. The image is written here, directory records and all, with one
// sector of one file zeroed, so the comparison has something to find.
// Usage: disc_diagnosis_bench [ROUNDS]. Goal: comparison <= 1.1 x check.

#include "launcher/disc/disc_comparison.h"
#include "launcher/disc/image_hash.h"
#include "launcher/disc/iso_file.h"
#include "launcher/disc/sha256.h"
#include "launcher/foundation/paths.h"
#include "support/iso_writer.h"
#include "support/test_support.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace vlm::launcher;
using vlm::test::iso::ImageWriter;
using vlm::test::iso::kFolder;
using vlm::test::iso::kSector;
using vlm::test::iso::Record;

namespace {

constexpr std::uint32_t kFolders = 100;
constexpr std::uint32_t kFilesPerFolder = 200;
constexpr std::uint64_t kImageBytes = std::uint64_t{3} << 30;
constexpr std::uint32_t kRootSectors = 2;   // 100 records of 38 bytes
constexpr std::uint32_t kFolderSectors = 5; // 200 records of 44 bytes, 46 to a sector

template <typename Work>
double seconds(Work work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string numbered(const char* stem, std::uint32_t n, const char* suffix) {
    char name[16];
    std::snprintf(name, sizeof name, "%s%03u%s", stem, n, suffix);
    return name;
}

// Writes the image and returns the hash file's "files" for it.
JsonValue writeImage(const fs::path& path) {
    const std::uint32_t firstFile = ImageWriter::kRoot + kRootSectors + kFolders * kFolderSectors;
    const std::uint64_t fileCount = std::uint64_t{kFolders} * kFilesPerFolder;
    const std::uint64_t dataBytes = kImageBytes - std::uint64_t{firstFile} * kSector;
    // Sizes spread around the mean, each file in whole sectors of its own.
    std::mt19937_64 random(26);
    std::vector<std::uint64_t> sizes(fileCount);
    for (std::uint64_t& size : sizes) {
        size = random() % (2 * dataBytes / fileCount - kSector);
    }
    ImageWriter writer(firstFile);
    writer.setRoot(ImageWriter::kRoot, kRootSectors * kSector);
    std::vector<Record> folders;
    std::uint32_t sector = firstFile;
    std::vector<std::uint32_t> sectors;
    for (std::uint32_t f = 0; f < kFolders; ++f) {
        const std::uint32_t folderSector = ImageWriter::kRoot + kRootSectors + f * kFolderSectors;
        folders.push_back({numbered("D", f, ""), folderSector, kFolderSectors * kSector, kFolder});
        std::vector<Record> files;
        for (std::uint32_t i = 0; i < kFilesPerFolder; ++i) {
            const std::uint64_t size = sizes[f * kFilesPerFolder + i];
            files.push_back({numbered("F", i, ".BIN;1"), sector, static_cast<std::uint32_t>(size)});
            sectors.push_back(sector);
            sector += static_cast<std::uint32_t>((size + kSector - 1) / kSector);
        }
        writer.folder(folderSector, files);
    }
    writer.folder(ImageWriter::kRoot, folders);

    std::ofstream out(path, std::ios::binary);
    out.write(writer.bytes.data(), static_cast<std::streamsize>(writer.bytes.size()));
    std::vector<std::uint64_t> noise(1 << 19); // 4 MiB
    for (std::uint64_t& word : noise) {
        word = random();
    }
    const char* bytes = reinterpret_cast<const char*>(noise.data());
    const std::size_t noiseBytes = noise.size() * sizeof(std::uint64_t);
    JsonValue known;
    known.kind = JsonValue::Kind::Object;
    std::string sectorGap;
    for (std::uint64_t n = 0; n < fileCount; ++n) {
        const std::uint64_t size = sizes[n];
        // Each file starts somewhere else in the noise, so no two are alike.
        const std::size_t start = static_cast<std::size_t>((n * 104729) % (noiseBytes - 1048576));
        Sha256 hasher;
        for (std::uint64_t done = 0; done < size;) {
            const std::size_t count =
                static_cast<std::size_t>(std::min<std::uint64_t>(size - done, noiseBytes - start));
            out.write(bytes + start, static_cast<std::streamsize>(count));
            hasher.update(bytes + start, count);
            done += count;
        }
        sectorGap.assign(static_cast<std::size_t>((kSector - size % kSector) % kSector), '\0');
        out.write(sectorGap.data(), static_cast<std::streamsize>(sectorGap.size()));
        JsonValue& member =
            known.members[numbered("D", static_cast<std::uint32_t>(n / kFilesPerFolder), "/") +
                          numbered("F", static_cast<std::uint32_t>(n % kFilesPerFolder), ".BIN")];
        member.kind = JsonValue::Kind::Object;
        member.members["size"].kind = JsonValue::Kind::Number;
        member.members["size"].number = static_cast<double>(size);
        member.members["sha256"].kind = JsonValue::Kind::String;
        member.members["sha256"].text = hasher.finishHex();
    }
    // The sizes only roughly add up to the image's: never cut the last files short.
    const std::uint64_t written = static_cast<std::uint64_t>(out.tellp());
    out.close();
    fs::resize_file(path, std::max(written, kImageBytes));
    // A sector the drive could not read, in the middle of the biggest file.
    const std::size_t biggest =
        static_cast<std::size_t>(std::max_element(sizes.begin(), sizes.end()) - sizes.begin());
    std::fstream damage(path, std::ios::binary | std::ios::in | std::ios::out);
    damage.seekp(static_cast<std::streamoff>((std::uint64_t{sectors[biggest]} + 1) * kSector));
    const std::string zeros(kSector, '\0');
    damage.write(zeros.data(), kSector);
    return known;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const vlm::test::TempDir dir;
    const fs::path image = dir / "disc.iso";
    const JsonValue known = writeImage(image);
    std::printf("image of %.2f GB, %u files\n", static_cast<double>(fs::file_size(image)) / 1e9,
                kFolders * kFilesPerFolder);
    IsoImage iso;
    std::string error;
    if (!iso.open(pathUtf8(image), error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    ImageFile file;
    if (!file.open(image, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    hashOpenFile(file, {}, error); // into the page cache

    std::vector<double> checks;
    std::vector<double> comparisons;
    std::vector<double> ratios;
    FileComparison found;
    for (int round = 0; round < rounds; ++round) {
        const double check = seconds([&] { hashOpenFile(file, {}, error); });
        const double comparison = seconds([&] {
            if (!compareDiscFiles(image, iso, known, iso.size, {}, found, error)) {
                std::fprintf(stderr, "comparison failed: %s\n", error.c_str());
            }
        });
        checks.push_back(check);
        comparisons.push_back(comparison);
        ratios.push_back(comparison / check);
    }
    std::printf("found: %s\n", causeLine(found).c_str());
    std::printf("%d rounds on %u hardware threads%s\n", rounds, std::thread::hardware_concurrency(),
                Sha256::hardwareAvailable() ? "" : ", portable SHA-256");
    std::printf("check (whole image hashed):  median %.3f s\n", median(checks));
    std::printf("comparison of the files:     median %.3f s\n", median(comparisons));
    std::printf("ratio comparison / check:    median %.2f (goal <= 1.10)\n", median(ratios));
    return 0;
}
