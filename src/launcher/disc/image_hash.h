#pragma once
// SHA-256 of a whole open file. For a big file one thread reads ahead while the
// caller's thread hashes, so a disc image is checked at the hashing speed.

#include "launcher/disc/iso_file.h"
#include "launcher/foundation/progress.h"

#include <string>

namespace vlm::launcher {

// The digest of the file's bytes up to the size it had when opened, as 64
// lowercase hex digits. `progress` (may be empty) gets (bytes hashed, size)
// after every 8 MiB and at the end; a false return stops the hash. "" when
// stopped, or when a read fails, with `reason` then saying why.
std::string hashOpenFile(ImageFile& file, const ProgressCallback& progress, std::string& reason);

// The same for the file at `path`, for tests and benchmarks; "" when it is no
// regular file, cannot be read, or the callback cancelled.
std::string hashFile(const std::filesystem::path& path, const ProgressCallback& progress);

} // namespace vlm::launcher
