#include "launcher/payload/clock_skew.h"

#include "base/text.h"
#include "launcher/foundation/paths.h"
#include "launcher/foundation/text_format.h"

#include <algorithm>
#include <chrono>
#include <string>

namespace vlm::launcher {

namespace fs = std::filesystem;

namespace {

// Files may be up to a minute ahead before they count as future-dated.
constexpr std::chrono::seconds kTolerance{60};

void settleTree(const fs::path& root, fs::file_time_type now, SettleResult& result) {
    std::error_code error;
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error);
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        const fs::directory_entry& entry = *it;
        // A checkout's object store is its largest part and never built from.
        if (entry.path().filename() == ".git") {
            it.disable_recursion_pending();
            continue;
        }
        std::error_code query;
        const fs::file_status status = entry.symlink_status(query);
        if (query || fs::is_symlink(status) || fs::is_directory(status)) {
            continue;
        }
        const fs::file_time_type time = entry.last_write_time(query);
        if (query || time <= now + kTolerance) {
            continue;
        }
        fs::last_write_time(entry.path(), now, query);
        if (query) {
            if (result.failed++ == 0) {
                result.example = entry.path();
            }
            continue;
        }
        ++result.settled;
        const auto skew = std::chrono::duration_cast<std::chrono::seconds>(time - now).count();
        result.maxSkewSeconds = std::max<std::int64_t>(result.maxSkewSeconds, skew);
    }
}

std::string skewSpan(std::int64_t seconds) {
    const std::int64_t minutes = std::max<std::int64_t>(1, seconds / 60);
    return seconds >= 7200 ? std::to_string(minutes / 60) + " hours" : std::to_string(minutes) + " minutes";
}

} // namespace

SettleResult settleFutureFiles(const std::vector<fs::path>& roots, fs::file_time_type now) {
    SettleResult result;
    for (const fs::path& root : roots) {
        settleTree(root, now, result);
    }
    return result;
}

void repairClockSkew(const fs::path& repo, const std::optional<Payload>& payload, fs::file_time_type now,
                     const LineCallback& log) {
    std::vector<fs::path> roots{repo};
    if (payload && !payload->cmake.empty()) {
        roots.push_back(payload->cmake.parent_path());
    }
    const SettleResult result = settleFutureFiles(roots, now);
    if (result.settled > 0) {
        log(thousands(result.settled) + " files were dated up to " + skewSpan(result.maxSkewSeconds) +
            " after this computer's clock; they now have its time.");
    }
    if (result.failed > 0) {
        log(thousands(result.failed) +
            " files dated after this computer's clock could not be changed, such as " +
            base::shownPath(result.example) +
            ". If ninja stops with \"still dirty after 100 tries\", this is why.");
    }
}

} // namespace vlm::launcher
