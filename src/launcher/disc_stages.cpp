#include "launcher/disc_stages.h"

#include "launcher/disc_info.h"
#include "launcher/iso_image.h"
#include "launcher/paths.h"
#include "launcher/text_format.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <map>
#include <thread>
#include <vector>

namespace vlm::launcher {

namespace fs = std::filesystem;

namespace {

// Copies bigger than this are checked by size and by the image's own digest only.
constexpr std::uint64_t kDigestCheckLimit = 64000000;

// One member of the hash file's "files": a path inside the disc and its size and digest.
using Member = std::map<std::string, JsonValue>::value_type;

// Shows (done, total) on the stage and remembers the total for the final text.
ProgressCallback stageProgress(StageContext& context, Stage stage, std::uint64_t& total) {
    return [show = context.pipeline.byteProgress(stage), &total](std::uint64_t done, std::uint64_t all) {
        total = all;
        return show(done, all);
    };
}

// Calls work(i) once for every i below count, spread over all cores. Once a call
// returns false no further indices are handed out.
template <typename Work>
void onAllCores(std::size_t count, const Work& work) {
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stopped{false};
    const auto worker = [&] {
        for (std::size_t i = next++; i < count && !stopped.load(); i = next++) {
            if (!work(i)) {
                stopped = true;
            }
        }
    };
    const std::size_t threadCount =
        std::min<std::size_t>(std::max(1u, std::thread::hardware_concurrency()), count);
    std::vector<std::thread> helpers;
    for (std::size_t i = 1; i < threadCount; ++i) {
        helpers.emplace_back(worker);
    }
    worker();
    for (std::thread& helper : helpers) {
        helper.join();
    }
}

// Thousands of small files: even the size test is worth spreading over the cores.
bool allCopiesPresent(const fs::path& target, const std::vector<const Member*>& members) {
    std::vector<std::uint8_t> present(members.size(), 0);
    onAllCores(members.size(), [&](std::size_t i) {
        std::error_code failed;
        const std::uintmax_t size = fs::file_size(target / utf8Path(members[i]->first), failed);
        present[i] = !failed && size == byteCount(members[i]->second["size"]);
        return present[i] != 0;
    });
    return std::all_of(present.begin(), present.end(), [](std::uint8_t found) { return found != 0; });
}

// What the digest check found for one copy.
enum class CopyCheck : std::uint8_t { NotChecked, Good, Differs };

// Hashes the small copies on all cores. Each result lands at its member's index,
// so the first bad one in key order is reported, as a check one by one would.
// False with the pipeline's error set when a copy differs; false without one
// when a cancel stopped the check first.
bool verifyCopies(StageContext& context, const fs::path& copies, const std::vector<const Member*>& members) {
    std::vector<const Member*> small;
    std::copy_if(members.begin(), members.end(), std::back_inserter(small),
                 [](const Member* member) { return byteCount(member->second["size"]) <= kDigestCheckLimit; });
    std::vector<CopyCheck> results(small.size(), CopyCheck::NotChecked);
    onAllCores(small.size(), [&](std::size_t i) {
        if (context.pipeline.cancelRequested) {
            return false;
        }
        const std::string digest = hashFile(copies / utf8Path(small[i]->first), {});
        const bool good = !digest.empty() && digest == small[i]->second["sha256"].text;
        results[i] = good ? CopyCheck::Good : CopyCheck::Differs;
        return true;
    });
    for (std::size_t i = 0; i < small.size(); ++i) {
        if (results[i] == CopyCheck::NotChecked) {
            return false;
        }
        if (results[i] == CopyCheck::Differs) {
            return context.pipeline.fail(small[i]->first + " differs from the known-good dump.");
        }
    }
    return true;
}

} // namespace

fs::path extractedDisc(const fs::path& workspace) {
    return workspace / "Extracted_Usa";
}

bool checkDiscStage(StageContext& context, const BuildInputs& inputs) {
    std::uint64_t total = 0;
    const std::string digest =
        hashFile(context.options.disc, stageProgress(context, Stage::CheckDisc, total));
    if (digest.empty()) {
        return false;
    }
    if (digest != inputs.hashes["iso"]["sha256"].text) {
        return context.pipeline.fail("The disc image does not match the known-good dump. It may be damaged: "
                                     "dump the disc again and retry.");
    }
    context.pipeline.set(Stage::CheckDisc, 1.0, gigabytes(total) + " checked");
    return true;
}

bool copyDiscStage(StageContext& context, const BuildInputs& inputs) {
    std::vector<const Member*> members; // in key order
    for (const Member& member : inputs.hashes["files"].members) {
        members.push_back(&member);
    }
    const bool copiedBefore = allCopiesPresent(inputs.extractedDisc, members);
    std::uint64_t total = 0;
    if (!copiedBefore) {
        IsoImage image;
        std::string error;
        if (!image.open(pathUtf8(context.options.disc), error) ||
            !image.extract(inputs.extractedDisc, stageProgress(context, Stage::CopyDisc, total), error)) {
            return context.pipeline.fail(error);
        }
    }
    if (!verifyCopies(context, inputs.extractedDisc, members)) {
        return false;
    }
    if (copiedBefore) {
        context.pipeline.skip(Stage::CopyDisc, "Copied before");
    } else {
        context.pipeline.set(Stage::CopyDisc, 1.0, gigabytes(total) + " copied");
    }
    return true;
}

} // namespace vlm::launcher
