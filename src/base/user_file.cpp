#include "base/user_file.h"

#include "base/text.h"
#include "base/user_file_detail.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <string_view>
#include <system_error>

namespace vlm::base {

namespace fs = std::filesystem;

namespace user_file_detail {

std::string tooLarge(std::uintmax_t limit) {
    return "it is larger than " + std::to_string(limit >> 20) + " MiB, more than such a file can hold";
}

// A temporary's name: the file's, a dot, random and counted hexadecimal digits, ".tmp".
constexpr int kRandomDigits = 8;
constexpr int kCountDigits = 2;
constexpr std::string_view kTemporaryEnd = ".tmp";

fs::path temporaryBeside(const fs::path& target) {
    static std::atomic<std::uint64_t> counter{0};
    thread_local std::mt19937_64 random(
        std::random_device{}() ^
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%0*llx%0*llx%s", kRandomDigits,
                  static_cast<unsigned long long>(random() >> 32), kCountDigits,
                  static_cast<unsigned long long>(counter++ & 0xff), kTemporaryEnd.data());
    fs::path name = target.filename();
    name += suffix;
    return target.parent_path() / name;
}

void removeStaleTemporaries(const fs::path& target) {
    constexpr auto kStale = std::chrono::minutes(10);
    constexpr std::size_t kSuffixDigits = kRandomDigits + kCountDigits;
    const fs::path::string_type prefix = target.filename().native() + fs::path::string_type(1, '.');
    const fs::path::string_type tail = fs::path(kTemporaryEnd).native();
    const auto ours = [&](const fs::path::string_type& name) {
        if (name.size() != prefix.size() + kSuffixDigits + tail.size() || !name.starts_with(prefix) ||
            !name.ends_with(tail)) {
            return false;
        }
        return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()),
                           name.end() - static_cast<std::ptrdiff_t>(tail.size()),
                           [](auto c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
    };
    const fs::file_time_type before = fs::file_time_type::clock::now() - kStale;
    std::error_code error;
    for (fs::directory_iterator it(target.parent_path(), error), end; !error && it != end;
         it.increment(error)) {
        std::error_code query;
        if (ours(it->path().filename().native()) &&
            it->symlink_status(query).type() == fs::file_type::regular &&
            it->last_write_time(query) < before && !query) {
            fs::remove(it->path(), query);
        }
    }
}

void makeFolderOf(const fs::path& target) {
    if (target.has_parent_path()) {
        std::error_code ignored;
        fs::create_directories(target.parent_path(), ignored);
    }
}

} // namespace user_file_detail

UserFileRead readRegularFile(const fs::path& path, std::uintmax_t limit, std::string& text,
                             std::string& reason) {
    user_file_detail::FileStamp ignored;
    return user_file_detail::readStamped(path, limit, text, ignored, reason);
}

UserFileRead readUserFile(const fs::path& path, std::string& text, std::string& reason) {
    return readRegularFile(path, kUserFileLimit, text, reason);
}

bool replaceUserFile(const fs::path& path, std::string_view text, std::string& reason) {
    return user_file_detail::replaceIfUnchanged(path, text, nullptr, {}, reason) ==
           user_file_detail::Replaced::Yes;
}

UserFileSave rewriteUserFile(const fs::path& path,
                             const std::function<std::string(const std::optional<std::string>&)>& edit,
                             std::string& reason, const std::function<void()>& beforeRename) {
    // A program that rewrites the file without pause would keep a save waiting for ever.
    constexpr int kRounds = 8;
    for (int round = 0; round < kRounds; ++round) {
        std::string text;
        user_file_detail::FileStamp stamp;
        const UserFileRead read = user_file_detail::readStamped(path, kUserFileLimit, text, stamp, reason);
        if (read == UserFileRead::Failed) {
            return UserFileSave::Unreadable;
        }
        std::optional<std::string> current;
        if (read == UserFileRead::Read) {
            current = std::move(text);
        }
        switch (user_file_detail::replaceIfUnchanged(path, edit(current), &stamp, beforeRename, reason)) {
        case user_file_detail::Replaced::Yes:
            return UserFileSave::Saved;
        case user_file_detail::Replaced::Failed:
            return UserFileSave::Unwritten;
        case user_file_detail::Replaced::Changed:
            break;
        }
    }
    reason = "another program kept changing it while it was saved";
    return UserFileSave::Unwritten;
}

std::string userFileProblem(UserFileSave outcome, const fs::path& path, const std::string& reason,
                            std::string_view notSaved) {
    switch (outcome) {
    case UserFileSave::Saved:
        break;
    case UserFileSave::Unreadable:
        return "Cannot read " + shownPath(path) + ": " + reason + "; " + std::string(notSaved) + ".";
    case UserFileSave::Unwritten:
        return "Cannot save " + shownPath(path) + ": " + reason + ".";
    }
    return {};
}

} // namespace vlm::base
