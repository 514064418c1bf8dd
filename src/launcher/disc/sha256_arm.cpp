// SHA-256 with the ARMv8 SHA-2 instructions, for builds that can use them.

#include "launcher/disc/sha256_engines.h"

#if defined(VLM_SHA256_ARM)

#include <arm_neon.h>

#if defined(__linux__)
#include <sys/auxv.h>
#endif

namespace vlm::launcher::sha256 {

namespace {

bool cpuHasSha2() {
#if defined(__linux__)
    constexpr unsigned long kHwcapSha2 = 1ul << 6; // HWCAP_SHA2 of the arm64 kernel
    return (getauxval(AT_HWCAP) & kHwcapSha2) != 0;
#else
    return true; // every arm64 Mac has them
#endif
}

VLM_SHA256_ARM_TARGET void compressArm(std::uint32_t* state, const std::uint8_t* blocks, std::size_t count) {
    uint32x4_t abcd = vld1q_u32(state);
    uint32x4_t efgh = vld1q_u32(state + 4);

    for (; count > 0; --count, blocks += 64) {
        const uint32x4_t abcdBefore = abcd;
        const uint32x4_t efghBefore = efgh;
        uint32x4_t words[4];
        for (int group = 0; group < 16; ++group) {
            uint32x4_t& current = words[group & 3];
            if (group < 4) {
                current = vreinterpretq_u32_u8(vrev32q_u8(vld1q_u8(blocks + 16 * group)));
            } else {
                // current still holds the words of group - 4.
                current = vsha256su0q_u32(current, words[(group - 3) & 3]);
                current = vsha256su1q_u32(current, words[(group - 2) & 3], words[(group - 1) & 3]);
            }
            const uint32x4_t scheduled = vaddq_u32(current, vld1q_u32(kRoundConstants + 4 * group));
            const uint32x4_t abcdRound = abcd;
            abcd = vsha256hq_u32(abcd, efgh, scheduled);
            efgh = vsha256h2q_u32(efgh, abcdRound, scheduled);
        }
        abcd = vaddq_u32(abcd, abcdBefore);
        efgh = vaddq_u32(efgh, efghBefore);
    }

    vst1q_u32(state, abcd);
    vst1q_u32(state + 4, efgh);
}

} // namespace

Compress hardwareCompress() {
    return cpuHasSha2() ? &compressArm : nullptr;
}

} // namespace vlm::launcher::sha256

#endif
