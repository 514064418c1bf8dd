#pragma once
// The EE state that translated functions work on. Free of includes, because
// every one of the hundreds of translated files includes it.

namespace vlm::game {

// The general-purpose registers of the game's main processor.
struct Context {
    unsigned int r[32] = {};
};

} // namespace vlm::game
