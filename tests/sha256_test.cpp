#include "launcher/disc/sha256.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>
#include <random>

namespace vlm::launcher {
namespace {

namespace fs = std::filesystem;
using Engine = Sha256::Engine;

std::string digestOf(const std::string& bytes, Engine engine) {
    Sha256 hasher(engine);
    hasher.update(bytes.data(), bytes.size());
    return hasher.finishHex();
}

class Sha256Engines : public testing::TestWithParam<Engine> {};

INSTANTIATE_TEST_SUITE_P(Both, Sha256Engines, testing::Values(Engine::Fastest, Engine::Portable),
                         [](const auto& info) {
                             return info.param == Engine::Fastest ? "Fastest" : "Portable";
                         });

TEST_P(Sha256Engines, StandardExampleMessages) {
    const std::pair<std::string, const char*> cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& [message, digest] : cases) {
        EXPECT_EQ(digestOf(message, GetParam()), digest) << message.size() << " bytes";
    }
}

// Lengths around the padding boundaries (55/56/63/64 mod 64) and pieces that
// straddle the pending block in every way.
TEST_P(Sha256Engines, PieceByPieceEqualsWhole) {
    std::mt19937 random(7);
    std::string message(300, '\0');
    for (char& c : message) {
        c = static_cast<char>(random());
    }
    for (const std::size_t length : {55u, 56u, 63u, 64u, 65u, 119u, 120u, 128u, 300u}) {
        const std::string whole = digestOf(message.substr(0, length), GetParam());
        for (const std::size_t piece : {1u, 3u, 63u, 64u, 65u}) {
            Sha256 hasher(GetParam());
            for (std::size_t at = 0; at < length; at += piece) {
                hasher.update(message.data() + at, std::min(piece, length - at));
            }
            EXPECT_EQ(hasher.finishHex(), whole) << length << " bytes in pieces of " << piece;
        }
    }
}

// Messages of a fixed pseudo-random stream, sizes up to a few MB, against the
// digests openssl gave them when the tests were built, and both engines
// against each other.
TEST(Sha256, RandomMessagesMatchOpenssl) {
    std::string reason;
    const std::optional<fs::path> digests = test::fixture("sha256/digests.txt", reason);
    if (!digests) {
        GTEST_SKIP() << reason;
    }
    const std::vector<std::string> lines = test::splitLines(test::readFile(*digests));
    ASSERT_EQ(lines.size(), 5U);
    for (const std::string& line : lines) {
        // "DIGEST *FILE"
        ASSERT_EQ(line.find(" *"), 64U) << line;
        const std::string expected = line.substr(0, 64);
        const std::string message = test::readFile(digests->parent_path() / line.substr(66));
        EXPECT_EQ(digestOf(message, Engine::Fastest), expected) << message.size() << " bytes";
        EXPECT_EQ(digestOf(message, Engine::Portable), expected) << message.size() << " bytes";
    }
}

TEST(Sha256, ThisMachineUsesItsShaInstructions) {
#if defined(__x86_64__)
    const std::string cpuinfo = test::readFile("/proc/cpuinfo");
    if (cpuinfo.find(" sha_ni") == std::string::npos) {
        GTEST_SKIP() << "this processor has no SHA extensions";
    }
    EXPECT_TRUE(Sha256::hardwareAvailable());
#else
    GTEST_SKIP() << "checked on x86-64 only";
#endif
}

} // namespace
} // namespace vlm::launcher
