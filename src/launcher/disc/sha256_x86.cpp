// SHA-256 with the x86 SHA extensions. Only these functions are compiled for
// them, and only machines whose cpuid reports them run them.

#include "launcher/disc/sha256_engines.h"

#if defined(VLM_SHA256_X86)

#include <cpuid.h>
#include <immintrin.h>

namespace vlm::launcher::sha256 {

namespace {

#define VLM_SHA_NI __attribute__((target("sha,sse4.1,ssse3")))

bool cpuHasShaNi() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) {
        return false;
    }
    const bool ssse3 = (ecx & bit_SSSE3) != 0;
    const bool sse41 = (ecx & bit_SSE4_1) != 0;
    if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) {
        return false;
    }
    return ssse3 && sse41 && (ebx & bit_SHA) != 0;
}

// w + σ0 of the four words after w (the tail of w and the head of next): what
// sha256msg1 gives, in plain SSE. On the Ice Lake cores measured here sha256msg1
// competes with sha256rnds2 and this is about 5 % faster over a whole buffer.
VLM_SHA_NI __m128i addSigma0(__m128i w, __m128i next) {
    const __m128i x = _mm_alignr_epi8(next, w, 4);
    const __m128i rotr7 = _mm_xor_si128(_mm_srli_epi32(x, 7), _mm_slli_epi32(x, 25));
    const __m128i rotr18 = _mm_xor_si128(_mm_srli_epi32(x, 18), _mm_slli_epi32(x, 14));
    return _mm_add_epi32(w, _mm_xor_si128(_mm_xor_si128(rotr7, rotr18), _mm_srli_epi32(x, 3)));
}

// The instructions keep the state as the word pairs ABEF and CDGH, four rounds'
// message words per register.
VLM_SHA_NI void compressShaNi(std::uint32_t* state, const std::uint8_t* blocks, std::size_t count) {
    const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);

    const __m128i dcba = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0xB1);
    const __m128i efgh =
        _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4)), 0x1B);
    __m128i abef = _mm_alignr_epi8(dcba, efgh, 8);
    __m128i cdgh = _mm_blend_epi16(efgh, dcba, 0xF0);

    for (; count > 0; --count, blocks += 64) {
        const __m128i abefBefore = abef;
        const __m128i cdghBefore = cdgh;
        // words[i & 3] holds group i's words; each step of the schedule runs as
        // soon as its inputs are there, so it is done well before its rounds.
        __m128i words[4];
#pragma GCC unroll 4
        for (int group = 0; group < 4; ++group) {
            words[group] = _mm_shuffle_epi8(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 16 * group)), byteSwap);
        }
#pragma GCC unroll 16
        for (int group = 0; group < 16; ++group) {
            const __m128i& current = words[group & 3];
            const __m128i scheduled = _mm_add_epi32(
                current, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kRoundConstants + 4 * group)));
            cdgh = _mm_sha256rnds2_epu32(cdgh, abef, scheduled);
            if (group >= 3 && group < 15) {
                // The next group's words: its slot holds group - 3's words plus σ0.
                __m128i& next = words[(group + 1) & 3];
                next = _mm_add_epi32(next, _mm_alignr_epi8(current, words[(group - 1) & 3], 4));
                next = _mm_sha256msg2_epu32(next, current);
            }
            abef = _mm_sha256rnds2_epu32(abef, cdgh, _mm_shuffle_epi32(scheduled, 0x0E));
            if (group >= 1 && group < 13) {
                // Group - 1's slot starts group + 3's words.
                __m128i& later = words[(group - 1) & 3];
                later = addSigma0(later, current);
            }
        }
        abef = _mm_add_epi32(abef, abefBefore);
        cdgh = _mm_add_epi32(cdgh, cdghBefore);
    }

    const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
    const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_blend_epi16(feba, dchg, 0xF0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), _mm_alignr_epi8(dchg, feba, 8));
}

} // namespace

Compress hardwareCompress() {
    return cpuHasShaNi() ? &compressShaNi : nullptr;
}

} // namespace vlm::launcher::sha256

#endif
