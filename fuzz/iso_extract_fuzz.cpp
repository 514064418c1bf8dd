// Arbitrary images extracted into a folder: whatever the records say, every
// path written stays inside the folder and is a plain file or folder, no more
// bytes are written than the image lists, and a finished extraction holds every
// entry. The input is what follows the 32 KiB system area, as for iso_fuzz.

#include "fuzz_support.h"
#include "launcher/disc/iso_image.h"
#include "launcher/foundation/paths.h"

#include <filesystem>
#include <map>

using namespace vlm;
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kSystemArea = 16 * 2048;
// Many records may name one large extent; larger extractions are not tried.
constexpr std::uint64_t kMostBytes = 32 * 1024 * 1024;

void checkWritten(const fs::path& root, const fs::path& out, std::uint64_t listed) {
    for (const fs::directory_entry& entry : fs::directory_iterator(root)) {
        fuzz::check(entry.path().filename() == "image.iso" || entry.path() == out);
    }
    if (!fs::exists(out)) {
        return;
    }
    std::uint64_t written = 0;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(out)) {
        fuzz::check(!entry.is_symlink() && (entry.is_regular_file() || entry.is_directory()));
        const fs::path relative = entry.path().lexically_relative(out);
        fuzz::check(!relative.empty() && *relative.begin() != "..");
        written += entry.is_regular_file() ? entry.file_size() : 0;
    }
    fuzz::check(written <= listed);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fuzz::TempFolder folder("iso-extract-fuzz");
    const fs::path imagePath = folder.path / "image.iso";
    const fs::path out = folder.path / "out";
    fs::remove_all(out);
    fuzz::writeFile(imagePath, std::string(kSystemArea, '\0') + std::string(fuzz::asText(data, size)));

    launcher::IsoImage image;
    std::string error;
    if (!image.open(launcher::pathUtf8(imagePath), error)) {
        fuzz::check(!error.empty());
        return 0;
    }
    const std::uint64_t listed = image.fileBytes();
    if (listed > kMostBytes) {
        return 0;
    }
    const bool extracted = image.extract(out, {}, error);
    fuzz::check(extracted || !error.empty());
    checkWritten(folder.path, out, listed);
    if (extracted) {
        std::map<std::string, int> seen;
        for (const launcher::IsoEntry& entry : image.entries) {
            ++seen[entry.path];
        }
        for (const launcher::IsoEntry& entry : image.entries) {
            const fs::path written = out / launcher::utf8Path(entry.path);
            fuzz::check(entry.directory ? fs::is_directory(written) : fs::is_regular_file(written));
            if (!entry.directory && seen[entry.path] == 1) {
                fuzz::check(fs::file_size(written) == entry.size);
            }
        }
    }
    return 0;
}
