// Linked instead of the generated manifest when VLM_LINK_OVERLAYS is off.
#include "program.h"

namespace vlm::game {

const VuManifest kVuManifest = {nullptr, 0};

} // namespace vlm::game
