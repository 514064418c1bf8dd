#pragma once
// File access for the disc image reader: the image read at given offsets, and
// the files that an extraction writes. On POSIX systems the files are plain
// descriptors (on Linux a copy can stay inside the kernel); on Windows streams.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#ifdef _WIN32
#include <fstream>
#endif
#include "launcher/foundation/folder_handle.h"

namespace vlm::launcher {

class OutputFile;

// What tells one version of a file from another: an image swapped or rewritten
// after it was checked differs in one of these.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modified = 0; // nanoseconds since the epoch

    bool operator==(const FileIdentity&) const = default;
};

// A regular file opened read-only; closed when destroyed.
class ImageFile {
public:
    ImageFile() = default;
    ~ImageFile();
    ImageFile(const ImageFile&) = delete;
    ImageFile& operator=(const ImageFile&) = delete;

    // False with the reason when the file cannot be opened or is no regular file
    // (a folder, a pipe, a device); the open never waits on a special file.
    bool open(const std::filesystem::path& path, std::string& reason);
#ifndef _WIN32
    // The file `name` in `folder`, not through a link.
    bool openIn(const FolderHandle& folder, std::string_view name, std::string& reason);
#endif
    // The file as it was when opened.
    const FileIdentity& identity() const {
        return opened;
    }
    // True when the file still has the identity it was opened with.
    bool unchanged() const;
    // Reads up to `count` bytes at `offset`; fewer only at the end of the file
    // or on a read error, which errno then names.
    std::size_t readAt(std::uint64_t offset, char* into, std::size_t count);

private:
    friend std::size_t copyInKernel(ImageFile& image, std::uint64_t offset, OutputFile& out,
                                    std::size_t count);
    FileIdentity current() const;
    FileIdentity opened;
#ifdef _WIN32
    std::filesystem::path path;
    std::ifstream stream;
#else
    bool adopt(int descriptor, std::string& reason);
    int fd = -1;
#endif
};

// A folder whose files are opened for reading without following a link on the
// way, the folder's own name included (POSIX); on Windows a plain path. May be read from several threads at
// once.
class ReadFolder {
public:
    bool open(const std::filesystem::path& path, std::string& reason);
    // The regular file at the "/"-separated `relative` path below the folder.
    bool openFile(std::string_view relative, ImageFile& file, std::string& reason) const;

private:
#ifdef _WIN32
    std::filesystem::path root;
#else
    FolderHandle root;
#endif
};

// A file that an extraction writes from its start; closed when destroyed.
class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

#ifdef _WIN32
    // A new file `path`, closing the file written before; whatever was in its
    // place (a link too) goes first.
    bool create(const std::filesystem::path& path);
#else
    // A new file `name` in `folder`; whatever was in its place (a link too) goes first.
    bool createIn(const FolderHandle& folder, std::string_view name);
#endif
    bool write(const char* bytes, std::size_t count);
    // False when written bytes were lost on the way to the disk.
    bool close();

private:
    friend std::size_t copyInKernel(ImageFile& image, std::uint64_t offset, OutputFile& out,
                                    std::size_t count);
#ifdef _WIN32
    void* file = nullptr; // HANDLE
#else
    int fd = -1;
#endif
};

// Appends up to `count` bytes of the image at `offset` to `out` without passing
// them through user space. Returns the bytes copied: fewer than `count` at the
// end of the image or where the kernel cannot copy between the two files, and
// always 0 off Linux. The caller copies the rest through its buffer.
std::size_t copyInKernel(ImageFile& image, std::uint64_t offset, OutputFile& out, std::size_t count);

} // namespace vlm::launcher
