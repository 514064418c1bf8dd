#include "launcher/disc/iso_file.h"

namespace vlm::launcher {

bool ImageFile::unchanged() const {
    return current() == opened;
}

} // namespace vlm::launcher
