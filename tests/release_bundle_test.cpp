// The Linux release as a player gets it: the archive unpacked into a fresh
// folder, the launcher started from there with an empty home folder and a
// search path holding only the C++ compiler and base programs, so every other
// tool of the build must come from the payload. Skipped unless
// VLM_RELEASE_ARCHIVE names the archive that scripts/release made.

#include "support/release_bundle.h"
#include "support/test_support.h"

#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <regex>
#include <thread>
#include <unistd.h>

namespace vlm::test {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

// Polls often: the moment matters, not the processor time.
bool waitUntilExists(const fs::path& path) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(path)) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// The absolute paths a text names: after a space, a quote, "=", ",", ";", "("
// or a compiler's -I and -L.
std::vector<std::string> absolutePathsIn(const std::string& text) {
    static const std::regex path(R"((?:^|[\s"'=,;(]|-I|-L)(/[^\s"';),]+))");
    std::vector<std::string> found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), path); it != std::sregex_iterator(); ++it) {
        found.push_back((*it)[1]);
    }
    return found;
}

// The files below `folder` whose names end in `suffix`.
std::vector<fs::path> filesEndingIn(const fs::path& folder, const std::string& suffix) {
    std::vector<fs::path> found;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file() && entry.path().filename().string().ends_with(suffix)) {
            found.push_back(entry.path());
        }
    }
    return found;
}

class ReleaseBundleTest : public ::testing::Test {
protected:
    void SetUp() override {
        bundle = unpackRelease(dir / "player");
        if (!bundle.skip.empty()) {
            GTEST_SKIP() << bundle.skip;
        }
        ASSERT_EQ(bundle.failure, "");
        makeBarePath(bare);
        fs::create_directories(home);
    }

    std::vector<std::string> env() const {
        std::vector<std::string> all = {"HOME=" + home.string(), "PATH=" + bare.string()};
        all.insert(all.end(), extraEnv.begin(), extraEnv.end());
        return all;
    }
    // `--build` of the sample disc, into the default folder for game files unless `workspace` is given.
    std::vector<std::string> build(const fs::path& workspace = {}) const {
        std::vector<std::string> args = {bundle.launcher().string(), "--build", "--disc",
                                         bundle.disc.string()};
        if (!workspace.empty()) {
            args.insert(args.end(), {"--workspace", workspace.string()});
        }
        return withOnly(env(), args);
    }
    fs::path defaultWorkspace() const { return home / "Velmora"; }
    static fs::path source(const fs::path& workspace) { return workspace / "Velmora-source"; }
    static fs::path game(const fs::path& workspace) {
        return source(workspace) / "build/game/src/runtime/vlm";
    }

    // The built game, started as the Play page starts it.
    ProgramResult play(const fs::path& workspace) const {
        return runProgram(
            withOnly(env(), {game(workspace).string(), (workspace / "Extracted_Usa/SLUS_990.17").string(),
                             "--iso=" + bundle.disc.string(), "--gs=sdlgpu"}));
    }
    // Sets the manifest's version, as the next release's archive has it.
    void makeNextRelease(const std::string& version) const {
        const fs::path manifest = bundle.root / "payload/payload.json";
        std::string text = readFile(manifest);
        const std::string old = "\"version\": \"" + bundle.version + "\"";
        ASSERT_NE(text.find(old), std::string::npos) << text;
        text.replace(text.find(old), old.size(), "\"version\": \"" + version + "\"");
        writeFile(manifest, text);
    }

    TempDir dir;
    ReleaseBundle bundle;
    fs::path bare = dir / "bare-path";
    fs::path home = dir / "home";
    std::vector<std::string> extraEnv; // the player's own settings, for every program the test starts
};

// Nothing the payload hands to a build names a folder of the machine that made
// the release: pkg-config's answers, CMake's package files, links.
TEST_F(ReleaseBundleTest, NothingInThePayloadPointsOutsideTheArchive) {
    const fs::path deps = bundle.root / "payload/deps";
    const std::string inside = bundle.root.string() + "/";
    const std::vector<fs::path> pcFiles = filesEndingIn(deps, ".pc");
    ASSERT_FALSE(pcFiles.empty()) << "SDL3 brings sdl3.pc";
    for (const fs::path& pc : pcFiles) {
        const ProgramResult flags =
            runProgram(withOnly({"PKG_CONFIG_PATH=" + pc.parent_path().string(), "PKG_CONFIG_LIBDIR="},
                                {(bundle.root / "payload/pkgconf/bin/pkgconf").string(), "--cflags", "--libs",
                                 pc.stem().string()}));
        ASSERT_EQ(flags.exitCode, 0) << pc << flags.err;
        EXPECT_NE(flags.out.find("-I" + inside), std::string::npos) << flags.out;
        for (const std::string& path : absolutePathsIn(flags.out)) {
            EXPECT_TRUE(path.starts_with(inside)) << pc << " gives " << path;
        }
    }
    std::vector<fs::path> cmakeFiles = filesEndingIn(deps, ".cmake");
    ASSERT_FALSE(cmakeFiles.empty()) << "SDL3 brings SDL3Config.cmake";
    for (const fs::path& file : cmakeFiles) {
        for (const std::string& path : absolutePathsIn(readFile(file))) {
            EXPECT_TRUE(path.starts_with(inside)) << file << " names " << path;
        }
    }
    const std::string real = fs::canonical(bundle.root).string() + "/";
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(bundle.root)) {
        if (entry.is_symlink()) {
            const fs::path target = fs::weakly_canonical(entry.path());
            EXPECT_TRUE(target.string().starts_with(real))
                << entry.path() << " leads to " << fs::read_symlink(entry.path());
        }
    }
}

// Unpacked into a folder whose name a shell or a menu entry could misread.
TEST_F(ReleaseBundleTest, TheMenuEntryStartsTheLauncherWhereverItLies) {
    const fs::path folder = dir / "my games" / "Velmora \"1\" $HOME `x` 100% \\";
    fs::create_directories(folder.parent_path());
    fs::rename(bundle.root, folder);
    const ProgramResult installed =
        runProgram(withOnly(env(), {(folder / "install-menu-entry.sh").string()}), dir.path());
    ASSERT_EQ(installed.exitCode, 0) << installed.err;
    const fs::path entry = home / ".local/share/applications/velmora.desktop";
    const std::string text = readFile(entry);
    const std::string exec = "Exec=\"" + (dir / "my games").string() +
                             "/Velmora \\\\\"1\\\\\" \\\\$HOME \\\\`x\\\\` 100%% \\\\\\\\/vlm-launcher\"\n";
    EXPECT_NE(text.find("\n" + exec), std::string::npos) << text;
    EXPECT_NE(text.find("\nIcon=" + (dir / "my games").string() +
                        "/Velmora \"1\" $HOME `x` 100% \\\\/velmora.png\n"),
              std::string::npos)
        << text;
    EXPECT_TRUE(fs::is_regular_file(folder / "velmora.png"));
    if (!fs::exists("/usr/bin/desktop-file-validate")) {
        GTEST_SKIP() << "no desktop-file-validate here (desktop-file-utils)";
    }
    const ProgramResult valid = runProgram({"desktop-file-validate", entry.string()});
    EXPECT_EQ(valid.exitCode, 0) << valid.out << valid.err;
    EXPECT_EQ(valid.out + valid.err, "");
}

TEST_F(ReleaseBundleTest, BuildsAndRunsTheGameWithThePayloadsToolsAlone) {
    // As a conda or pyenv user has them: the release's Python must not read them.
    extraEnv = {"PYTHONHOME=/nonsense", "PYTHONPATH=/nonsense/lib", "PYTHONSTARTUP=/nonsense/startup.py",
                "PYTHONUSERBASE=/nonsense/user"};
    for (const char* tool : {"cmake", "ninja", "python3", "pkg-config", "pkgconf"}) {
        EXPECT_FALSE(fs::exists(bare / tool)) << tool;
    }
    const ProgramResult help = runProgram(withOnly(env(), {bundle.launcher().string(), "--help"}));
    EXPECT_NE(help.err.find("vlm-launcher " + bundle.version + "\n"), std::string::npos) << help.err;

    const ProgramResult built = runProgram(build());
    ASSERT_EQ(built.exitCode, 0) << built.out << built.err;
    EXPECT_NE(built.out.find(", from release " + bundle.version + "\n"), std::string::npos) << built.out;
    EXPECT_NE(built.out.find("Unpack Velmora: done, Version " + bundle.version), std::string::npos)
        << built.out;
    EXPECT_NE(built.out.find("[launcher] ready: " + game(defaultWorkspace()).string()), std::string::npos);
    // The tools that ran are the payload's.
    const std::string log = readFile(defaultWorkspace() / "launcher.log");
    const std::string payload = (bundle.root / "payload").string();
    EXPECT_NE(log.find("-DCMAKE_MAKE_PROGRAM=" + payload + "/ninja/ninja"), std::string::npos);
    EXPECT_NE(log.find("$ " + payload + "/python/bin/python3 "), std::string::npos);
    EXPECT_NE(log.find("SDL3 GPU backend enabled"), std::string::npos) << log;

    const ProgramResult game = play(defaultWorkspace());
    EXPECT_EQ(game.exitCode, 0) << game.out << game.err;
    EXPECT_NE(game.out.find("checksum: "), std::string::npos) << game.out;

    // Again: the unpacked source is current, the build goes on from it.
    const ProgramResult again = runProgram(build());
    ASSERT_EQ(again.exitCode, 0) << again.out << again.err;
    EXPECT_NE(again.out.find("Unpack Velmora: already done, Unpacked before"), std::string::npos)
        << again.out;
}

TEST_F(ReleaseBundleTest, AnUnpackKilledHalfWayIsDoneAgainNextTime) {
    // A large file keeps the copy busy long enough to be killed in the middle of it.
    writeFile(bundle.root / "payload/source/movies.bin", std::string(384u << 20, 'm'));
    const fs::path marker = source(defaultWorkspace()) / ".velmora-unpacked";
    const fs::path stamp = source(defaultWorkspace()) / "build/payload-unpacked.txt";
    {
        RunningProgram launcher(build());
        ASSERT_TRUE(waitUntilExists(marker)) << launcher.output();
        launcher.signal(SIGKILL);
        launcher.wait();
    }
    ASSERT_TRUE(fs::exists(marker));
    ASSERT_FALSE(fs::exists(stamp)) << "the unpack ended before the kill";

    const ProgramResult built = runProgram(build());
    ASSERT_EQ(built.exitCode, 0) << built.out << built.err;
    EXPECT_NE(built.out.find("Unpack Velmora: done, Version " + bundle.version), std::string::npos)
        << built.out;
    EXPECT_EQ(readFile(stamp), bundle.version + "\n");
    EXPECT_EQ(fs::file_size(source(defaultWorkspace()) / "movies.bin"), 384u << 20);
}

TEST_F(ReleaseBundleTest, BuildsFromAPayloadItCannotWriteTo) {
    // Installed system-wide: the release belongs to another user than the player.
    std::vector<std::string> player;
    if (geteuid() == 0) {
        for (const fs::path& mine : {dir.path(), dir / "player"}) {
            fs::permissions(mine, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                      fs::perms::others_read | fs::perms::others_exec);
        }
        ASSERT_EQ(chown(home.c_str(), kNobody, kNobody), 0);
        fs::copy_file(bundle.disc, dir / "sample.iso");
        bundle.disc = dir / "sample.iso";
        player = {"setpriv", "--reuid=" + std::to_string(kNobody), "--regid=" + std::to_string(kNobody),
                  "--clear-groups"};
    } else {
        ASSERT_EQ(runProgram({"chmod", "-R", "a-w", bundle.root.string()}).exitCode, 0);
    }
    // What changes in the payload from here on.
    writeFile(dir / "reference", "");
    const auto listing = [&] {
        return runProgram({"find", bundle.root.string(), "-newer", (dir / "reference").string()}).out;
    };

    std::vector<std::string> args = player;
    const std::vector<std::string> buildArgs = build();
    args.insert(args.end(), buildArgs.begin(), buildArgs.end());
    const ProgramResult built = runProgram(args);
    EXPECT_EQ(built.exitCode, 0) << built.out << built.err;
    EXPECT_EQ(listing(), "") << "the build wrote into the payload";
    if (geteuid() != 0) {
        runProgram({"chmod", "-R", "u+w", bundle.root.string()});
    }
}

TEST_F(ReleaseBundleTest, ANewReleaseRefreshesTheSourceAndBuildsAgain) {
    const fs::path workspace = dir / "games";
    ASSERT_EQ(runProgram(build(workspace)).exitCode, 0);
    writeFile(source(workspace) / "notes.txt", "the player's\n");
    writeFile(source(workspace) / "build/keep.txt", "kept\n");
    const std::string built = readFile(source(workspace) / "build/game/launcher-built.txt");
    EXPECT_NE(built.find("\n" + bundle.version + "\n"), std::string::npos) << built;

    const std::string next = bundle.version + ".1";
    makeNextRelease(next);
    const ProgramResult rebuilt = runProgram(build(workspace));
    ASSERT_EQ(rebuilt.exitCode, 0) << rebuilt.out << rebuilt.err;
    EXPECT_NE(rebuilt.out.find("Unpack Velmora: done, Version " + next), std::string::npos) << rebuilt.out;
    EXPECT_FALSE(fs::exists(source(workspace) / "notes.txt"));
    EXPECT_EQ(readFile(source(workspace) / "build/keep.txt"), "kept\n");
    EXPECT_EQ(readFile(source(workspace) / "build/game/launcher-built.txt"),
              workspace.string() + "\n" + next + "\n" + bundle.disc.string() + "\n");
    EXPECT_EQ(play(workspace).exitCode, 0);
}

} // namespace
} // namespace vlm::test
