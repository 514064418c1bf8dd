// The user's files on Windows: a new file made beside the target, flushed and moved over it.

#include "base/text.h"
#include "base/user_file.h"
#include "base/user_file_detail.h"

#include <algorithm>
#include <cerrno>
#include <io.h>
#include <system_error>
#include <windows.h>

namespace vlm::base {

namespace fs = std::filesystem;
using namespace user_file_detail;

namespace {

// The system's words without the line break and full stop it ends them with.
std::string systemReason(DWORD error) {
    // Windows messages end like "Access is denied.\r\n". Callers set the reason inside a longer
    // sentence with its own full stop, so the loop strips from the back until it reaches another
    // character. It leaves "Access is denied", and an empty message stays empty.
    std::string text = std::system_category().message(static_cast<int>(error));
    while (!text.empty() &&
           (text.back() == '\n' || text.back() == '\r' || text.back() == '.' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

// The file a link or junction at `path` leads to; `path` itself otherwise.
bool fileBehind(const fs::path& path, fs::path& target, std::string& reason) {
    // A path that is neither link nor junction is passed on as given. On false only the reason
    // counts, and replaceIfUnchanged stops before it has made anything on disk.
    target = path;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return true; // created new
    }
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        // The open follows the whole chain of links by itself, so no hop counter is needed here as
        // on POSIX. Access 0 is enough to ask for the final name, and FILE_FLAG_BACKUP_SEMANTICS
        // lets a folder be opened too, so that a link to a folder gets as far as the folder check
        // below. A link that leads nowhere fails here.
        HANDLE handle = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            reason = systemReason(GetLastError());
            return false;
        }
        wchar_t resolved[MAX_PATH * 4];
        const DWORD length = GetFinalPathNameByHandleW(handle, resolved, MAX_PATH * 4, FILE_NAME_NORMALIZED);
        // Read before CloseHandle, which may set an error of its own.
        const DWORD error = GetLastError();
        CloseHandle(handle);
        // On success the length leaves out the closing NUL, so it is below the 1040 characters of
        // the buffer. A larger value is the size that would have been needed, and the buffer then
        // holds no usable path.
        if (length == 0 || length >= MAX_PATH * 4) {
            reason = systemReason(error);
            return false;
        }
        target = fs::path(std::wstring(resolved, length));
    }
    // Asked again of the resolved target, since the attributes above describe the link itself. A
    // target that does not exist passes, because the move will create it.
    const DWORD behind = GetFileAttributesW(target.c_str());
    if (behind != INVALID_FILE_ATTRIBUTES && (behind & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        reason = target == path ? "it is a folder, not a file"
                                : "it leads to " + shownPath(target) + ", which is a folder, not a file";
        return false;
    }
    return true;
}

// An invalid handle or a failed query gives the default stamp, equal to that of a missing file.
// The volume and file index change when another file is renamed over this one; size and last write
// time change when it is written in place.
FileStamp stampOf(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (handle == INVALID_HANDLE_VALUE || GetFileInformationByHandle(handle, &info) == 0) {
        return {};
    }
    const auto wide = [](DWORD high, DWORD low) {
        // Widened before the shift, as a 32-bit value cannot be shifted by 32. High 1 and low 5
        // give 4294967301.
        return (std::uint64_t{high} << 32) | low;
    };
    return {true, info.dwVolumeSerialNumber, wide(info.nFileIndexHigh, info.nFileIndexLow),
            wide(info.nFileSizeHigh, info.nFileSizeLow),
            static_cast<std::int64_t>(
                wide(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime))};
}

// A file that cannot be looked at counts as missing.
FileStamp currentStamp(const fs::path& target) {
    // Access 0 asks for metadata only, and sharing everything keeps this short look from getting
    // in the way of a program that is reading, writing or deleting the file.
    HANDLE handle = CreateFileW(target.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    const FileStamp stamp = stampOf(handle);
    if (handle != INVALID_HANDLE_VALUE) {
        CloseHandle(handle);
    }
    return stamp;
}

} // namespace

// The type is checked by path before the open, so a folder or device is turned away unopened.
// Missing leaves the stamp empty, which is what currentStamp gives while the file is still absent.
// The stamp may already be filled when a later read fails, so use it only with Read or Missing.
UserFileRead user_file_detail::readStamped(const fs::path& path, std::uintmax_t limit, std::string& text,
                                           FileStamp& stamp, std::string& reason) {
    text.clear();
    stamp = {};
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (!fs::exists(status)) {
        // exists() is false both for an absent file and for a status that could not be had. Only
        // the error tells them apart, and a file that may be there must not be reported as
        // Missing.
        if (error && error != std::errc::no_such_file_or_directory) {
            reason = error.message();
            return UserFileRead::Failed;
        }
        return UserFileRead::Missing;
    }
    if (!fs::is_regular_file(status)) {
        reason = fs::is_directory(status) ? "it is a folder, not a file" : "it is not a regular file";
        return UserFileRead::Failed;
    }
    // Binary mode keeps CR LF pairs as they are, matching WriteFile, which does not translate
    // either.
    std::FILE* file = _wfopen(path.c_str(), L"rb");
    if (file == nullptr) {
        reason = std::generic_category().message(errno);
        return UserFileRead::Failed;
    }
    // Taken before reading: a write while it is read changes the file's stamp afterwards.
    stamp = stampOf(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file))));
    char block[16384];
    bool ok = true;
    while (ok) {
        const std::size_t n = std::fread(block, 1, sizeof block, file);
        // Counted on the bytes really read, so a file that grows meanwhile is caught too. With a
        // limit of 1048576, 64 full blocks just fit and the next read returns 0 and ends the loop;
        // one byte more makes it fail.
        if (text.size() + n > limit) {
            reason = tooLarge(limit);
            ok = false;
        }
        text.append(block, n);
        // A short count means the end of the file or an error, and only ferror tells which.
        if (n < sizeof block) {
            if (std::ferror(file)) {
                reason = std::generic_category().message(errno);
                ok = false;
            }
            break;
        }
    }
    std::fclose(file);
    if (!ok) {
        text.clear();
        return UserFileRead::Failed;
    }
    return UserFileRead::Read;
}

// The new text is complete and flushed under the temporary name before the target is touched.
// Every failure after the temporary is made deletes it again.
Replaced user_file_detail::replaceIfUnchanged(const fs::path& path, std::string_view text,
                                              const FileStamp* expected,
                                              const std::function<void()>& beforeRename,
                                              std::string& reason) {
    fs::path target;
    if (!fileBehind(path, target, reason)) {
        return Replaced::Failed;
    }
    makeFolderOf(target);
    fs::path temporary;
    HANDLE file = INVALID_HANDLE_VALUE;
    // CREATE_NEW never opens what is already there, a planted link included.
    for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
        temporary = temporaryBeside(target);
        // Share mode 0 keeps others out while the text is written. A taken name leads to another
        // try, up to 100; any other error would only repeat, so it ends the loop.
        file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
        if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) {
            break;
        }
    }
    if (file == INVALID_HANDLE_VALUE) {
        reason = systemReason(GetLastError());
        return Replaced::Failed;
    }
    bool ok = true;
    while (ok && !text.empty()) {
        DWORD written = 0;
        // WriteFile takes a 32-bit count, so long text goes out in pieces of at most 1 MiB:
        // 2500000 bytes become 1048576, 1048576 and 402848. Requiring written > 0 keeps the loop
        // from spinning without progress.
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(text.size(), 1 << 20));
        ok = WriteFile(file, text.data(), chunk, &written, nullptr) != 0 && written > 0;
        text.remove_prefix(written);
    }
    ok = ok && FlushFileBuffers(file) != 0;
    // Saved before CloseHandle can overwrite it. The handle must be closed before the move, since
    // its share mode of 0 would block the rename.
    DWORD error = GetLastError();
    CloseHandle(file);
    if (ok && beforeRename) {
        beforeRename();
    }
    // Compared last, after the flush and beforeRename, so that writes made during either are
    // noticed. A file that appeared or vanished since the read also differs. Without an expected
    // stamp the move is unconditional.
    if (ok && expected != nullptr && currentStamp(target) != *expected) {
        DeleteFileW(temporary.c_str());
        return Replaced::Changed;
    }
    // The write-through flag makes the call wait until the move is on the disk, the part
    // syncFolder plays on POSIX.
    if (ok && MoveFileExW(temporary.c_str(), target.c_str(),
                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
        ok = false;
        error = GetLastError();
    }
    if (!ok) {
        DeleteFileW(temporary.c_str());
        reason = systemReason(error);
        return Replaced::Failed;
    }
    removeStaleTemporaries(target);
    return Replaced::Yes;
}

} // namespace vlm::base
