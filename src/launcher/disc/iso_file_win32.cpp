// The disc image's files on Windows: streams for reading, handles made without following a planted link.

#include "launcher/disc/iso_file.h"

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <windows.h>

namespace vlm::launcher {

ImageFile::~ImageFile() = default;

bool ImageFile::open(const std::filesystem::path& filePath, std::string& reason) {
    stream.close();
    std::error_code failed;
    const auto status = std::filesystem::status(filePath, failed);
    if (!failed && !std::filesystem::is_regular_file(status)) {
        reason =
            std::filesystem::is_directory(status) ? "it is a folder, not a file" : "it is not a regular file";
        return false;
    }
    errno = 0;
    stream.open(filePath, std::ios::binary);
    if (!stream) {
        reason = std::generic_category().message(errno != 0 ? errno : EIO);
        return false;
    }
    path = filePath;
    opened = current();
    return true;
}

FileIdentity ImageFile::current() const {
    // The volume and file index tell apart a file swapped in under the same name,
    // and the write time counts 100 ns steps, where the C runtime keeps seconds.
    const HANDLE handle = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return {};
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = GetFileInformationByHandle(handle, &info) != 0;
    CloseHandle(handle);
    if (!known) {
        return {};
    }
    const auto joined = [](DWORD high, DWORD low) {
        return std::uint64_t{high} << 32 | low;
    };
    constexpr std::int64_t kEpochSince1601 = 116444736000000000; // in 100 ns steps
    const auto written = static_cast<std::int64_t>(
        joined(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime));
    return {info.dwVolumeSerialNumber, joined(info.nFileIndexHigh, info.nFileIndexLow),
            joined(info.nFileSizeHigh, info.nFileSizeLow), (written - kEpochSince1601) * 100};
}

std::size_t ImageFile::readAt(std::uint64_t offset, char* into, std::size_t count) {
    stream.clear();
    if (!stream.seekg(static_cast<std::streamoff>(offset))) {
        return 0;
    }
    stream.read(into, static_cast<std::streamsize>(count));
    return static_cast<std::size_t>(stream.gcount());
}

OutputFile::~OutputFile() {
    if (file != nullptr) {
        CloseHandle(file);
    }
}

bool OutputFile::create(const std::filesystem::path& path) {
    if (file != nullptr) {
        CloseHandle(file);
    }
    std::error_code failed;
    file = createNewFile(path, failed);
    if (file == INVALID_HANDLE_VALUE) {
        file = nullptr;
    }
    return file != nullptr;
}

bool OutputFile::write(const char* bytes, std::size_t count) {
    while (count > 0) {
        DWORD written = 0;
        const auto piece = static_cast<DWORD>(std::min<std::size_t>(count, 1u << 30));
        if (WriteFile(file, bytes, piece, &written, nullptr) == 0 || written == 0) {
            return false;
        }
        bytes += written;
        count -= written;
    }
    return true;
}

bool OutputFile::close() {
    const bool closed = CloseHandle(file) != 0;
    file = nullptr;
    return closed;
}

std::size_t copyInKernel(ImageFile&, std::uint64_t, OutputFile&, std::size_t) {
    return 0;
}

bool ReadFolder::open(const std::filesystem::path& path, std::string& reason) {
    std::error_code failed;
    if (!std::filesystem::is_directory(path, failed)) {
        reason = failed ? failed.message() : "it is not a folder";
        return false;
    }
    root = path;
    return true;
}

bool ReadFolder::openFile(std::string_view relative, ImageFile& file, std::string& reason) const {
    // As on POSIX systems, no name below the folder is followed if it is a link.
    std::filesystem::path path = root;
    for (const std::filesystem::path& name :
         std::filesystem::path(std::u8string(relative.begin(), relative.end()))) {
        path /= name;
        if (entryKind(path) == EntryKind::Link) {
            reason = "it is a link, which the launcher does not follow here";
            return false;
        }
    }
    return file.open(path, reason);
}

} // namespace vlm::launcher
