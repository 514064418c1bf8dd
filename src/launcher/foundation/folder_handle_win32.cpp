// Names looked at before they are used: links and junctions removed, never followed.

#include "launcher/foundation/folder_handle_win32.h"

#include "launcher/foundation/windows_error.h"

#include <vector>
#include <windows.h>

namespace vlm::launcher {

namespace fs = std::filesystem;

namespace {

class LinkCategory : public std::error_category {
public:
    const char* name() const noexcept override { return "link"; }
    std::string message(int fault) const override {
        switch (static_cast<LinkFault>(fault)) {
        case LinkFault::Unreadable:
            return "the system shows a link here but cannot say where it leads";
        case LinkFault::NotMade:
            return "the system reported the link made, but there is none";
        default:
            return "it is a link, which this system cannot remove without removing what it leads to";
        }
    }
};

const LinkCategory kLinkCategory;

struct OwnedHandle {
    HANDLE handle;
    ~OwnedHandle() {
        if (handle != INVALID_HANDLE_VALUE) {
            CloseHandle(handle);
        }
    }
};

std::wstring finalPath(HANDLE handle) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()),
                                                       FILE_NAME_NORMALIZED);
        if (length == 0) {
            return {};
        }
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(length + 1);
    }
}

HANDLE openAsItIs(const fs::path& path, DWORD access) {
    return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// True when the open `entry` is not the name `path` in its folder: the system
// led the name elsewhere although asked not to (Wine does with the host's links).
bool ledElsewhere(HANDLE entry, const fs::path& path) {
    const OwnedHandle folder{CreateFileW(fs::absolute(path).parent_path().c_str(), 0,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)};
    std::wstring expected = folder.handle != INVALID_HANDLE_VALUE ? finalPath(folder.handle) : std::wstring();
    const std::wstring actual = finalPath(entry);
    if (expected.empty() || actual.empty()) {
        return false; // nothing to compare; the attributes said enough
    }
    if (expected.back() != L'\\') {
        expected += L'\\';
    }
    expected += path.filename().wstring();
    return CompareStringOrdinal(expected.data(), static_cast<int>(expected.size()), actual.data(),
                                static_cast<int>(actual.size()), TRUE) != CSTR_EQUAL;
}

// Only symbolic links and junctions: other reparse points (cloud files, for
// one) are ordinary files and folders. Wine shows a link's attribute without its tag.
bool linkTag(const fs::path& path) {
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW(path.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return false;
    }
    FindClose(search);
    const DWORD tag = found.dwReserved0;
    return tag == IO_REPARSE_TAG_SYMLINK || tag == IO_REPARSE_TAG_MOUNT_POINT || tag == 0;
}

// Removes the entry itself, a link without what it leads to, a folder only when
// empty. Fails where the system would remove the link's target instead (Wine).
bool removeEntry(const fs::path& path, std::error_code& error) {
    const OwnedHandle entry{openAsItIs(path, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES)};
    if (entry.handle == INVALID_HANDLE_VALUE) {
        error = windowsError(GetLastError());
        return false;
    }
    if (ledElsewhere(entry.handle, path)) {
        error = linkError(LinkFault::Unremovable);
        return false;
    }
    FILE_DISPOSITION_INFO disposition{TRUE};
    if (SetFileInformationByHandle(entry.handle, FileDispositionInfo, &disposition, sizeof disposition) !=
        0) {
        return true;
    }
    // A read-only file is ours to replace too.
    FILE_BASIC_INFO basic{};
    if (GetLastError() == ERROR_ACCESS_DENIED &&
        GetFileInformationByHandleEx(entry.handle, FileBasicInfo, &basic, sizeof basic) != 0 &&
        (basic.FileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
        basic.FileAttributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
        if (SetFileInformationByHandle(entry.handle, FileBasicInfo, &basic, sizeof basic) != 0 &&
            SetFileInformationByHandle(entry.handle, FileDispositionInfo, &disposition, sizeof disposition) !=
                0) {
            return true;
        }
    }
    error = windowsError(GetLastError());
    return false;
}

} // namespace

std::error_code linkError(LinkFault fault) {
    return {static_cast<int>(fault), kLinkCategory};
}

EntryKind entryKind(const fs::path& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return EntryKind::Missing;
    }
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && linkTag(path)) {
        return EntryKind::Link;
    }
    const OwnedHandle entry{openAsItIs(path, 0)};
    if (entry.handle != INVALID_HANDLE_VALUE && ledElsewhere(entry.handle, path)) {
        return EntryKind::Link;
    }
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EntryKind::Folder : EntryKind::File;
}

bool removeFileOrLink(const fs::path& path, std::error_code& error) {
    const EntryKind kind = entryKind(path);
    return kind == EntryKind::Missing || kind == EntryKind::Folder || removeEntry(path, error);
}

void removeTree(const fs::path& path) {
    std::error_code ignored;
    if (entryKind(path) == EntryKind::Folder) {
        std::vector<fs::path> inside;
        for (fs::directory_iterator it(path, ignored), end; !ignored && it != end; it.increment(ignored)) {
            inside.push_back(it->path());
        }
        for (const fs::path& entry : inside) {
            removeTree(entry);
        }
    }
    if (entryKind(path) != EntryKind::Missing) {
        removeEntry(path, ignored);
    }
}

bool makeOwnFolder(const fs::path& path, std::error_code& error) {
    const EntryKind kind = entryKind(path);
    if (kind == EntryKind::Folder) {
        return true;
    }
    if (kind != EntryKind::Missing && !removeEntry(path, error)) {
        return false;
    }
    if (path.has_parent_path() && path.parent_path() != path) {
        std::error_code ignored; // the folder's own creation reports what went wrong
        fs::create_directories(path.parent_path(), ignored);
    }
    if (CreateDirectoryW(path.c_str(), nullptr) == 0 && entryKind(path) != EntryKind::Folder) {
        // A name that leads nowhere (a dangling link under Wine) fails here too.
        error = windowsError(GetLastError());
        return false;
    }
    return true;
}

void* createNewFile(const fs::path& path, std::error_code& error) {
    if (!removeFileOrLink(path, error)) {
        return INVALID_HANDLE_VALUE;
    }
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = windowsError(GetLastError());
    }
    return file;
}

} // namespace vlm::launcher
