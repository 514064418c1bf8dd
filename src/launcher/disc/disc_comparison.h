#pragma once
// The pass that finds which of an image's files differ from the known-good
// dump: it reads each listed file where the image's directory puts it.

#include "launcher/disc/disc_diagnosis.h"
#include "launcher/disc/iso_image.h"
#include "launcher/foundation/json.h"
#include "launcher/foundation/progress.h"

#include <filesystem>
#include <string>

namespace vlm::launcher {

// Compares every member of `known` (the hash file's "files") with the file of
// that path in `image`, opened from `imagePath`, by size and digest, and finds
// the sectors of the files that differ that read as zeros or a marker, or lie
// past the end of an image shorter than `knownSize`. Reads only the listed
// files, several at once. `progress` (may be empty) gets (bytes read, bytes of
// all the listed files found), from one thread at a time; a false return stops
// the pass. False when stopped, or with `reason` set when the image cannot be read.
bool compareDiscFiles(const std::filesystem::path& imagePath, const IsoImage& image, const JsonValue& known,
                      std::uint64_t knownSize, const ProgressCallback& progress, FileComparison& result,
                      std::string& reason);

} // namespace vlm::launcher
