#pragma once
// File access for the disc image reader: the image read at given offsets, and
// the files that an extraction writes. On Linux a copy can stay inside the
// kernel; elsewhere it always goes through the caller's buffer.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#if !defined(__linux__)
#include <fstream>
#endif

namespace vlm::launcher {

class OutputFile;

// A disc image opened read-only; closed when destroyed.
class ImageFile {
public:
    ImageFile() = default;
    ~ImageFile();
    ImageFile(const ImageFile&) = delete;
    ImageFile& operator=(const ImageFile&) = delete;

    // False with the system's reason when the file cannot be opened.
    bool open(const std::filesystem::path& path, std::string& reason);
    // Reads up to `count` bytes at `offset`; fewer only at the end of the file
    // or on a read error.
    std::size_t readAt(std::uint64_t offset, char* into, std::size_t count);

private:
    friend std::size_t copyInKernel(ImageFile& image, std::uint64_t offset, OutputFile& out,
                                    std::size_t count);
#if defined(__linux__)
    int fd = -1;
#else
    std::ifstream stream;
#endif
};

// A file that an extraction writes from its start; closed when destroyed.
class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates or truncates `path`, closing the file written before.
    bool create(const std::filesystem::path& path);
    bool write(const char* bytes, std::size_t count);
    // False when written bytes were lost on the way to the disk.
    bool close();

private:
    friend std::size_t copyInKernel(ImageFile& image, std::uint64_t offset, OutputFile& out,
                                    std::size_t count);
#if defined(__linux__)
    int fd = -1;
#else
    std::ofstream stream;
#endif
};

// Appends up to `count` bytes of the image at `offset` to `out` without passing
// them through user space. Returns the bytes copied: fewer than `count` at the
// end of the image or where the kernel cannot copy between the two files, and
// always 0 off Linux. The caller copies the rest through its buffer.
std::size_t copyInKernel(ImageFile& image, std::uint64_t offset, OutputFile& out, std::size_t count);

} // namespace vlm::launcher
