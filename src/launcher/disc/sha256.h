#pragma once
// FIPS 180-4 SHA-256. Whole blocks are compressed straight from the caller's
// buffer, with the processor's SHA instructions when it has them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace vlm::launcher {

// An incremental SHA-256 hasher: update() any number of times, then finishHex() once.
class Sha256 {
public:
    // Which compression routine runs. Both give the same digests; Portable lets
    // the tests hold the two against each other.
    enum class Engine : std::uint8_t { Fastest, Portable };

    explicit Sha256(Engine engine = Engine::Fastest);

    void update(const void* data, std::size_t length);
    // Pads the message and returns the digest as 64 lowercase hex digits. Call once.
    std::string finishHex();

    // True when Engine::Fastest uses processor instructions on this machine.
    static bool hardwareAvailable();

    // Compresses `count` consecutive 64-byte blocks into the eight chaining words.
    using Compress = void (*)(std::uint32_t* state, const std::uint8_t* blocks, std::size_t count);

private:
    void block(const std::uint8_t* data, std::size_t count = 1);

    Compress compress;
    std::array<std::uint32_t, 8> state;
    std::array<std::uint8_t, 64> pending{};
    std::size_t pendingBytes = 0;
    std::uint64_t totalBytes = 0;
};

} // namespace vlm::launcher
