#include "launcher/stages/disc_stages.h"

#include "base/text.h"
#include "launcher/disc/disc_comparison.h"
#include "launcher/disc/disc_info.h"
#include "launcher/disc/image_hash.h"
#include "launcher/disc/iso_file.h"
#include "launcher/disc/iso_image.h"
#include "launcher/foundation/all_cores.h"
#include "launcher/foundation/file_text.h"
#include "launcher/foundation/paths.h"
#include "launcher/foundation/text_format.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <optional>
#include <vector>

namespace vlm::launcher {

namespace fs = std::filesystem;

namespace {

constexpr const char* kMismatch =
    "The disc image does not match the known-good dump. It may be damaged: dump the disc again and retry.";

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

// Thousands of small files: even the size test is worth spreading over the
// cores. The index of the first member, in key order, whose copy is missing or
// has the wrong size; none when all are there.
std::optional<std::size_t> firstMissingCopy(const ReadFolder& copies,
                                            const std::vector<const Member*>& members) {
    std::vector<std::uint8_t> present(members.size(), 1);
    onAllCores(members.size(), [&](std::size_t i) {
        ImageFile copy;
        std::string ignored;
        present[i] = copies.openFile(members[i]->first, copy, ignored) &&
                     copy.identity().size == byteCount(members[i]->second["size"]);
        return present[i] != 0;
    });
    // Indices go out in order and every one handed out is finished, so the
    // lowest missing one is the first.
    const auto missing = std::find(present.begin(), present.end(), std::uint8_t{0});
    if (missing == present.end()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(missing - present.begin());
}

// What the digest check found for one copy.
enum class CopyCheck : std::uint8_t { NotChecked, Good, Differs };

// Hashes the small copies on all cores. Each result lands at its member's index,
// so the first bad one in key order is named in `differing`, as a check one by
// one would. NotChecked when a cancel stopped the check first.
CopyCheck checkCopies(StageContext& context, const ReadFolder& copies,
                      const std::vector<const Member*>& members, std::string& differing) {
    std::vector<const Member*> small;
    std::copy_if(members.begin(), members.end(), std::back_inserter(small),
                 [](const Member* member) { return byteCount(member->second["size"]) <= kDigestCheckLimit; });
    std::vector<CopyCheck> results(small.size(), CopyCheck::NotChecked);
    const ProgressCallback stopped = [&context](std::uint64_t, std::uint64_t) {
        return !context.pipeline.cancelRequested;
    };
    onAllCores(small.size(), [&](std::size_t i) {
        if (context.pipeline.cancelRequested) {
            return false;
        }
        ImageFile copy;
        std::string reason;
        const std::string digest = copies.openFile(small[i]->first, copy, reason)
                                       ? hashOpenFile(copy, stopped, reason)
                                       : std::string();
        if (digest.empty() && reason.empty()) {
            return false; // stopped
        }
        results[i] = digest == small[i]->second["sha256"].text ? CopyCheck::Good : CopyCheck::Differs;
        return true;
    });
    for (std::size_t i = 0; i < small.size(); ++i) {
        if (results[i] != CopyCheck::Good) {
            differing = results[i] == CopyCheck::Differs ? small[i]->first : std::string();
            return results[i];
        }
    }
    return CopyCheck::Good;
}

std::string cannotUse(const std::string& disc, const std::string& reason) {
    return "Cannot use the disc image " + disc + ": " + reason + ".";
}

// Fails unless the disc's files fit into the workspace, counting the old copies
// they replace as free. Also stops an image whose records share their data from
// growing without bound on the way out.
bool fitsIntoWorkspace(StageContext& context, const fs::path& target, std::uint64_t needed) {
    const fs::path& workspace = context.options.workspace;
    std::error_code failed;
    const fs::space_info space = fs::space(workspace, failed);
    if (failed) {
        return true; // the writes report a full disk in their own terms
    }
    // The old copies that the extraction replaces count as free.
    const std::uint64_t available = space.available + regularFileBytes(target);
    if (needed <= available) {
        return true;
    }
    return context.pipeline.fail("Not enough space in " + base::shownPath(workspace) +
                                 ": the disc's files need " + gigabytes(needed) + " and " +
                                 gigabytes(available) + " is free.");
}

// Extracts the image that the disc check hashed, and no other.
bool extractCheckedImage(StageContext& context, const BuildInputs& inputs, std::uint64_t& total) {
    const std::string disc = base::shownPath(context.options.disc);
    ImageFile file;
    std::string error;
    if (!file.open(context.options.disc, error)) {
        return context.pipeline.fail(cannotUse(disc, error));
    }
    if (inputs.checkedDisc && file.identity() != *inputs.checkedDisc) {
        return context.pipeline.fail(
            "The disc image " + disc +
            " changed after it was checked. Start the build again to check it anew.");
    }
    IsoImage image;
    if (!image.open(file, disc, error) ||
        !fitsIntoWorkspace(context, inputs.extractedDisc, image.fileBytes()) ||
        !image.extract(file, inputs.extractedDisc, stageProgress(context, Stage::CopyDisc, total), error)) {
        return context.pipeline.fail(error);
    }
    return true;
}

// Fails the run with `message`, and logs and shows `cause` when there is one.
bool failAndSay(StageContext& context, const std::string& message, const std::string& cause) {
    if (!cause.empty()) {
        context.pipeline.line(cause);
    }
    return context.pipeline.fail(message, cause);
}

// After a failed check: compares the image's files with the known-good list,
// logs what differs and fails the run with `message` and the cause, when one
// can be told. A stop leaves the message alone. Returns false.
bool failWithCause(StageContext& context, const IsoImage& image, const JsonValue& hashes,
                   const std::string& message) {
    const JsonValue& files = hashes["files"];
    if (files.members.empty()) {
        return context.pipeline.fail(message);
    }
    const ProgressCallback progress = [&context](std::uint64_t done, std::uint64_t total) {
        context.pipeline.set(Stage::CheckDisc, total == 0 ? 0.0 : static_cast<double>(done) / total,
                             "Comparing the disc's files, " + gigabytesOf(done, total));
        return !context.pipeline.cancelRequested;
    };
    context.pipeline.line("Comparing the disc's files with the known-good dump");
    FileComparison comparison;
    std::string reason;
    if (!compareDiscFiles(context.options.disc, image, files, byteCount(hashes["iso"]["size"]), progress,
                          comparison, reason)) {
        if (!reason.empty()) {
            context.pipeline.line("Cannot compare the disc's files: " + reason + ".");
        }
        return context.pipeline.fail(message);
    }
    context.pipeline.set(Stage::CheckDisc, 1.0, fileCount(comparison.listed) + " compared");
    for (const std::string& line : comparisonLog(comparison)) {
        context.pipeline.line(line);
    }
    return failAndSay(context, message, causeLine(comparison));
}

} // namespace

fs::path extractedDisc(const fs::path& workspace) {
    return workspace / "Extracted_Usa";
}

bool checkDiscStage(StageContext& context, BuildInputs& inputs) {
    const std::string disc = base::shownPath(context.options.disc);
    // Cheap checks first, in this order: a regular file, an ISO 9660 image, the
    // known size; only then the hash of several gigabytes.
    ImageFile file;
    std::string error;
    if (!file.open(context.options.disc, error)) {
        return context.pipeline.fail(cannotUse(disc, error));
    }
    IsoImage image;
    const std::uint64_t knownSize = byteCount(inputs.hashes["iso"]["size"]);
    if (!image.open(file, disc, error)) {
        return failAndSay(context, error, unopenedCause(error, image.size, knownSize));
    }
    if (image.size != knownSize) {
        return failWithCause(context, image, inputs.hashes, kWrongSize);
    }
    std::uint64_t total = 0;
    const std::string digest = hashOpenFile(file, stageProgress(context, Stage::CheckDisc, total), error);
    if (digest.empty()) {
        // Without a reason the hash was stopped, and the engine says so.
        return !error.empty() &&
               context.pipeline.fail("Cannot read the disc image " + disc + ": " + error + ".");
    }
    if (!file.unchanged()) {
        return context.pipeline.fail(
            "The disc image " + disc +
            " changed while it was checked. Leave it as it is and start the build again.");
    }
    if (digest != inputs.hashes["iso"]["sha256"].text) {
        return failWithCause(context, image, inputs.hashes, kMismatch);
    }
    inputs.checkedDisc = file.identity();
    context.pipeline.set(Stage::CheckDisc, 1.0, gigabytes(total) + " checked");
    return true;
}

bool copyDiscStage(StageContext& context, const BuildInputs& inputs) {
    std::vector<const Member*> members; // in key order
    for (const Member& member : inputs.hashes["files"].members) {
        members.push_back(&member);
    }
    ReadFolder copies;
    std::string reason;
    const bool allThere =
        members.empty() || (copies.open(inputs.extractedDisc, reason) && !firstMissingCopy(copies, members));
    // A copy changed since (by hand, by a mod, on a failing disk) is copied
    // again from the image, which the check before has just found whole.
    std::string differing;
    CopyCheck check = allThere ? checkCopies(context, copies, members, differing) : CopyCheck::Differs;
    const bool copiedBefore = check == CopyCheck::Good;
    std::uint64_t total = 0;
    if (check == CopyCheck::Differs) {
        if (!extractCheckedImage(context, inputs, total)) {
            return false;
        }
        if (!copies.open(inputs.extractedDisc, reason)) {
            return context.pipeline.fail("Cannot read the copies in " +
                                         base::shownPath(inputs.extractedDisc) + ": " + reason + ".");
        }
        // The big copies are checked by size only, so each one's size counts.
        if (const std::optional<std::size_t> missing = firstMissingCopy(copies, members)) {
            return context.pipeline.fail(base::shownName(members[*missing]->first) +
                                         " is missing or has the wrong size after the copy.");
        }
        check = checkCopies(context, copies, members, differing);
        if (check == CopyCheck::Differs) {
            return context.pipeline.fail(base::shownName(differing) + " differs from the known-good dump.");
        }
    }
    if (check == CopyCheck::NotChecked) {
        return false; // cancelled
    }
    if (copiedBefore) {
        context.pipeline.skip(Stage::CopyDisc, "Copied before");
    } else {
        context.pipeline.set(Stage::CopyDisc, 1.0, gigabytes(total) + " copied");
    }
    return true;
}

} // namespace vlm::launcher
