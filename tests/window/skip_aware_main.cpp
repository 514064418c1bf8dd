// The main of the tests that run a whole program on a virtual display: a run in
// which every test skipped (no archive, no display, no driver) exits 77, which
// ctest reports as skipped rather than passed.

#include <gtest/gtest.h>

namespace {
constexpr int kSkipped = 77;
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
    if (status == 0 && unit.successful_test_count() == 0 && unit.skipped_test_count() > 0) {
        return kSkipped;
    }
    return status;
}
