// Any line: parseNinjaProgress takes exactly "[D/T]" at its start with two runs
// of decimal digits, gives their values, and leaves the counts alone otherwise.

#include "fuzz_support.h"
#include "launcher/pipeline/compile_plan.h"

#include <charconv>

using namespace vlm;

namespace {

// The digits from `at`, read one at a time; false on none or on overflow.
bool digits(std::string_view line, std::size_t& at, std::uint64_t& value) {
    const std::size_t start = at;
    value = 0;
    for (; at < line.size() && line[at] >= '0' && line[at] <= '9'; ++at) {
        const auto digit = static_cast<std::uint64_t>(line[at] - '0');
        if (value > (UINT64_MAX - digit) / 10) {
            return false;
        }
        value = value * 10 + digit;
    }
    return at > start;
}

bool expected(std::string_view line, std::uint64_t& done, std::uint64_t& total) {
    std::size_t at = 1;
    return line.size() >= 5 && line[0] == '[' && digits(line, at, done) && at < line.size() &&
           line[at++] == '/' && digits(line, at, total) && at < line.size() && line[at] == ']';
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view line = fuzz::asText(data, size);
    constexpr std::uint64_t kUntouched = 0xDEADBEEF;
    std::uint64_t done = kUntouched;
    std::uint64_t total = kUntouched;
    std::uint64_t wantDone = 0;
    std::uint64_t wantTotal = 0;
    const bool read = launcher::parseNinjaProgress(line, done, total);
    fuzz::check(read == expected(line, wantDone, wantTotal));
    if (read) {
        fuzz::check(done == wantDone && total == wantTotal);
    } else {
        fuzz::check(done == kUntouched && total == kUntouched);
    }
    return 0;
}
