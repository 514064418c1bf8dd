// The payload's entries copied on Windows: links read and made through their
// reparse data, files made only where no name stands.

#include "launcher/foundation/file_text.h"
#include "launcher/foundation/folder_handle.h"
#include "launcher/foundation/windows_error.h"
#include "launcher/payload/payload_files.h"

#include <cstring>
#include <vector>
#include <windows.h>
#include <winioctl.h>

namespace vlm::launcher::payload_files {

namespace fs = std::filesystem;

namespace {

// What a link says; its print name, as the system's own tools show it.
bool readLink(const fs::path& link, std::wstring& target, std::error_code& error) {
    const HANDLE handle =
        CreateFileW(link.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = windowsError(GetLastError());
        return false;
    }
    std::vector<unsigned char> data(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
    DWORD size = 0;
    const bool read = DeviceIoControl(handle, FSCTL_GET_REPARSE_POINT, nullptr, 0, data.data(),
                                      static_cast<DWORD>(data.size()), &size, nullptr) != 0;
    const DWORD failure = GetLastError();
    CloseHandle(handle);
    if (!read) {
        error =
            failure == ERROR_NOT_A_REPARSE_POINT ? linkError(LinkFault::Unreadable) : windowsError(failure);
        return false;
    }
    // The layout of REPARSE_DATA_BUFFER: tag, sizes, four name fields, then for
    // a symbolic link its flags, then the names.
    const auto field = [&](std::size_t at) {
        USHORT value = 0;
        std::memcpy(&value, data.data() + at, sizeof value);
        return value;
    };
    ULONG tag = 0;
    std::memcpy(&tag, data.data(), sizeof tag);
    const std::size_t names = tag == IO_REPARSE_TAG_SYMLINK ? 20 : 16;
    const auto name = [&](std::size_t offsetField) {
        const std::size_t offset = names + field(offsetField);
        const std::size_t length = field(offsetField + 2);
        if (offset + length > size) {
            return std::wstring();
        }
        std::wstring text(length / sizeof(wchar_t), L'\0');
        std::memcpy(text.data(), data.data() + offset, text.size() * sizeof(wchar_t));
        return text;
    };
    target = name(12);
    if (target.empty()) {
        target = name(8);
        if (target.starts_with(L"\\??\\")) {
            target.erase(0, 4);
        }
    }
    return true;
}

} // namespace

bool isLink(const fs::path& path) {
    return entryKind(path) == EntryKind::Link;
}

bool OwnFolder::copyLink(const fs::path& from, const fs::path& name, std::error_code& error) const {
    const fs::path to = where / name;
    remove(name);
    std::wstring target;
    if (!readLink(from, target, error)) {
        return false;
    }
    const bool folder = (GetFileAttributesW(from.c_str()) & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const DWORD flags =
        SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE | (folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0);
    if (CreateSymbolicLinkW(to.c_str(), target.c_str(), flags) == 0) {
        error = windowsError(GetLastError());
        return false;
    }
    if (!isLink(to)) {
        error = linkError(LinkFault::NotMade);
        return false;
    }
    return true;
}

std::string reasonText(const std::error_code& reason) {
    if (reason == windowsError(ERROR_PRIVILEGE_NOT_HELD)) {
        return "making a symbolic link needs Developer Mode (Settings, For developers) or an administrator";
    }
    return reason.message();
}

namespace {

// Tells CopyFileExW to stop once the stop request is raised.
DWORD CALLBACK copyProgress(LARGE_INTEGER, LARGE_INTEGER transferred, LARGE_INTEGER, LARGE_INTEGER, DWORD,
                            DWORD, HANDLE, HANDLE, LPVOID data) {
    const KeepCopying& keepGoing = *static_cast<const KeepCopying*>(data);
    return !keepGoing || keepGoing(static_cast<std::uint64_t>(transferred.QuadPart)) ? PROGRESS_CONTINUE
                                                                                     : PROGRESS_CANCEL;
}

// The payload's file opened as the copy will read it, so a file the player may
// not read is named as the payload's, not as its copy.
bool readable(const fs::path& from, std::error_code& error) {
    const HANDLE handle = CreateFileW(from.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = windowsError(GetLastError());
        return false;
    }
    CloseHandle(handle);
    return true;
}

} // namespace

// A link or an old copy in the copy's place goes first; the copy never replaces
// a name that is there, so it cannot be written through a link.
bool OwnFolder::copyFile(const fs::path& from, const fs::path& name, fs::file_time_type time,
                         std::uint64_t& bytes, const KeepCopying& keepGoing, std::error_code& error,
                         CopySide& side) const {
    const fs::path to = where / name;
    side = CopySide::Payload;
    if (!readable(from, error)) {
        return false;
    }
    side = CopySide::Copy;
    if (!removeFileOrLink(to, error)) {
        return false;
    }
    if (CopyFileExW(from.c_str(), to.c_str(), copyProgress, const_cast<KeepCopying*>(&keepGoing), nullptr,
                    COPY_FILE_FAIL_IF_EXISTS) == 0) {
        const DWORD failure = GetLastError();
        error = failure == ERROR_REQUEST_ABORTED ? std::make_error_code(std::errc::operation_canceled)
                                                 : windowsError(failure);
        return false;
    }
    fs::last_write_time(to, time, error);
    if (!error) {
        bytes += fs::file_size(from, error);
    }
    return !error;
}

bool OwnFolder::open(const fs::path& path, bool create, std::string& reason) {
    where = path;
    std::error_code error;
    if (create ? makeOwnFolder(path, error) : entryKind(path) == EntryKind::Folder) {
        return true;
    }
    reason = error ? reasonText(error) : "it is not a folder of the launcher's";
    return false;
}

bool OwnFolder::child(const OwnFolder& parent, const fs::path& name, bool create, std::string& reason) {
    return open(parent.where / name, create, reason);
}

bool OwnFolder::has(const fs::path& name) const {
    return entryKind(where / name) != EntryKind::Missing;
}

std::vector<fs::path> OwnFolder::names() const {
    std::vector<fs::path> found;
    std::error_code ignored;
    for (fs::directory_iterator it(where, ignored), end; !ignored && it != end; it.increment(ignored)) {
        found.push_back(it->path().filename());
    }
    return found;
}

void OwnFolder::remove(const fs::path& name) const {
    removeTree(where / name);
}

std::string OwnFolder::readText(const fs::path& name) const {
    return entryKind(where / name) == EntryKind::File ? launcher::readText(where / name) : std::string();
}

void OwnFolder::writeText(const fs::path& name, const std::string& text) const {
    std::error_code ignored;
    const HANDLE file = createNewFile(where / name, ignored);
    if (file != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        CloseHandle(file);
    }
}

} // namespace vlm::launcher::payload_files
