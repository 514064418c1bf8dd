#pragma once
// The example failures of the previews, one for each cause the classifier
// tells apart, made by the classifier itself from what real tools print.

#include "launcher/window/preview.h"

namespace vlm::launcher {

// True when `preview` is one of them: then the run's error, cause and the
// log's end are filled in.
bool exampleFailure(Preview preview, PreviewRun& run);

} // namespace vlm::launcher
