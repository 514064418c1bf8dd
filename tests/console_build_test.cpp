#include "support/test_support.h"

#include <csignal>
#include <fstream>
#include <gtest/gtest.h>

namespace vlm::launcher {
namespace {

namespace fs = std::filesystem;
using vlm::test::launcherExe;
using vlm::test::ProgramResult;
using vlm::test::readFile;
using vlm::test::RunningProgram;
using vlm::test::runProgram;
using vlm::test::TempDir;
using vlm::test::writeFile;

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class ConsoleBuild : public ::testing::Test {
protected:
    ConsoleBuild() { vlm::test::writeSourceTree(tree); }

    // A sparse image that takes many seconds to hash.
    fs::path hugeImage() const {
        const fs::path image = dir / "huge.iso";
        std::ofstream(image).close();
        fs::resize_file(image, std::uint64_t{64} << 30);
        return image;
    }

    TempDir dir;
    fs::path tree = dir / "tree";
};

TEST_F(ConsoleBuild, AFailedRunPrintsTheErrorAndTheLogTail) {
    const fs::path workspace = dir / "games";
    const ProgramResult result =
        runProgram({launcherExe().string(), "--build", "--repo", tree.string(), "--disc",
                    (dir / "missing.iso").string(), "--workspace", workspace.string(), "--jobs", "3"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(result.out.starts_with("[launcher] building into " + workspace.string() + " with 3 jobs\n"))
        << result.out;
    EXPECT_TRUE(contains(result.out, "[launcher] Check the disc: failed\n")) << result.out;
    EXPECT_TRUE(result.out.ends_with("[launcher] FAILED: Check the disc failed; see the log.\n"
                                     "  == Check the disc\n"))
        << result.out;
    EXPECT_FALSE(contains(result.out, "Copy the disc's files"));
    EXPECT_EQ(readFile(workspace / "launcher.log"), "== Check the disc\n");
}

TEST_F(ConsoleBuild, CheckoutWorkspaceIsTheFolderHoldingTheTree) {
    const ProgramResult result =
        runProgram({launcherExe().string(), "--build", "--disc", "missing.iso", "--jobs", "0"}, tree);
    const std::string expected =
        "[launcher] building into " + fs::weakly_canonical(dir.path()).string() + " with ";
    EXPECT_TRUE(result.out.starts_with(expected)) << result.out;
    EXPECT_TRUE(fs::exists(dir / "launcher.log"));
}

TEST_F(ConsoleBuild, SigtermCancelsTheRunningStage) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows sends no SIGTERM";
#endif
    RunningProgram program({launcherExe().string(), "--build", "--repo", tree.string(), "--disc",
                            hugeImage().string(), "--workspace", (dir / "games").string()});
    ASSERT_TRUE(program.waitFor("[launcher] Check the disc: running", 20)) << program.output();
    program.signal(SIGTERM);
    EXPECT_EQ(program.wait(), 1);
    const std::string& out = program.output();
    EXPECT_TRUE(contains(out, "[launcher] stopping\n")) << out;
    EXPECT_TRUE(contains(out, "[launcher] Check the disc: failed")) << out;
    EXPECT_TRUE(contains(out, "[launcher] FAILED: Cancelled.\n")) << out;
    EXPECT_FALSE(contains(out, "Copy the disc's files")) << out;
}

// A copy of the program with a payload beside it runs in release mode.
TEST_F(ConsoleBuild, APayloadBesideTheProgramMeansReleaseMode) {
    const fs::path bin = dir / "release";
    fs::create_directories(bin);
    fs::copy_file(launcherExe(), bin / launcherExe().filename());
    writeFile(
        bin / "payload" / "payload.json",
        R"({"version": "1.2.3", "paths": {"source": "source", "python": "python3", "cmake": "cmake"}})");
    vlm::test::writeSourceTree(bin / "payload" / "source");
    writeFile(bin / "payload" / "python3", "");
    fs::create_directories(bin / "payload" / "cmake" / "bin");

    const fs::path home = dir / "home";
    const ProgramResult result = runProgram(
        {(bin / launcherExe().filename()).string(), "--build", "--disc", "missing.iso", "--jobs", "2"},
        dir.path(), {"HOME=" + home.string(), "USERPROFILE=" + home.string()});
    EXPECT_TRUE(result.out.starts_with("[launcher] building into " + (home / "Velmora").string() +
                                       " with 2 jobs, from release 1.2.3\n"))
        << result.out << result.err;
    EXPECT_TRUE(fs::exists(home / "Velmora" / "launcher.log"));

    // --repo forces checkout mode even with a payload beside the program.
    const ProgramResult checkout =
        runProgram({(bin / launcherExe().filename()).string(), "--build", "--repo", tree.string(), "--disc",
                    "missing.iso", "--workspace", (dir / "ws").string()});
    EXPECT_TRUE(checkout.out.starts_with("[launcher] building into " + (dir / "ws").string() + " with "))
        << checkout.out;
    EXPECT_FALSE(contains(checkout.out, "from release")) << checkout.out;
}

} // namespace
} // namespace vlm::launcher
