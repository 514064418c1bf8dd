#include "launcher/disc/sha256.h"

#include "launcher/disc/sha256_engines.h"

#include <algorithm>
#include <cstring>

namespace vlm::launcher {

namespace sha256 {

namespace {

constexpr std::uint32_t rotr(std::uint32_t x, int n) {
    return (x >> n) | (x << (32 - n));
}

std::uint32_t loadBigEndian(const std::uint8_t* bytes) {
    return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 | std::uint32_t{bytes[2]} << 8 |
           std::uint32_t{bytes[3]};
}

} // namespace

void compressPortable(std::uint32_t* state, const std::uint8_t* blocks, std::size_t count) {
    for (; count > 0; --count, blocks += 64) {
        std::uint32_t w[64];
        for (int t = 0; t < 16; ++t) {
            w[t] = loadBigEndian(blocks + 4 * t);
        }
        for (int t = 16; t < 64; ++t) {
            const std::uint32_t s0 = rotr(w[t - 15], 7) ^ rotr(w[t - 15], 18) ^ (w[t - 15] >> 3);
            const std::uint32_t s1 = rotr(w[t - 2], 17) ^ rotr(w[t - 2], 19) ^ (w[t - 2] >> 10);
            w[t] = w[t - 16] + s0 + w[t - 7] + s1;
        }
        std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
        std::uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
        for (int t = 0; t < 64; ++t) {
            const std::uint32_t t1 = h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) +
                                     kRoundConstants[t] + w[t];
            const std::uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
            h = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
        state[5] += f;
        state[6] += g;
        state[7] += h;
    }
}

#if !defined(VLM_SHA256_X86) && !defined(VLM_SHA256_ARM)
Compress hardwareCompress() {
    return nullptr;
}
#endif

} // namespace sha256

namespace {

constexpr std::array<std::uint32_t, 8> kInitialState = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                                        0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

// Decided once: the processor does not change while the program runs.
Sha256::Compress fastestCompress() {
    static const Sha256::Compress chosen = [] {
        const Sha256::Compress hardware = sha256::hardwareCompress();
        return hardware != nullptr ? hardware : &sha256::compressPortable;
    }();
    return chosen;
}

} // namespace

Sha256::Sha256(Engine engine)
    : compress(engine == Engine::Portable ? &sha256::compressPortable : fastestCompress()),
      state(kInitialState) {}

bool Sha256::hardwareAvailable() {
    return fastestCompress() != &sha256::compressPortable;
}

void Sha256::block(const std::uint8_t* data, std::size_t count) {
    compress(state.data(), data, count);
}

void Sha256::update(const void* data, std::size_t length) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    totalBytes += length;
    if (pendingBytes > 0) {
        const std::size_t taken = std::min(length, pending.size() - pendingBytes);
        std::memcpy(pending.data() + pendingBytes, bytes, taken);
        pendingBytes += taken;
        bytes += taken;
        length -= taken;
        if (pendingBytes < pending.size()) {
            return;
        }
        block(pending.data());
        pendingBytes = 0;
    }
    if (length >= 64) {
        block(bytes, length / 64);
        bytes += length / 64 * 64;
        length %= 64;
    }
    if (length > 0) {
        std::memcpy(pending.data(), bytes, length);
        pendingBytes = length;
    }
}

std::string Sha256::finishHex() {
    const std::uint64_t bits = totalBytes * 8;
    // 0x80, zeros up to 56 mod 64, then the bit length big-endian.
    std::uint8_t padding[72] = {0x80};
    const std::size_t zeros = (pendingBytes < 56 ? 56 : 120) - pendingBytes;
    for (int i = 0; i < 8; ++i) {
        padding[zeros + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
    }
    update(padding, zeros + 8);

    static constexpr char kHexDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(64);
    for (const std::uint32_t word : state) {
        for (int shift = 28; shift >= 0; shift -= 4) {
            hex += kHexDigits[(word >> shift) & 0xf];
        }
    }
    return hex;
}

} // namespace vlm::launcher
