// The launcher's exe carries the crown icon and an application manifest that
// lets it use long paths, keeps it sharp on scaled displays, gives it UTF-8 as
// its code page and names Windows 10 and 11: read as Windows reads them.
#include "support/test_support.h"

#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <windows.h>

namespace vlm::test {
namespace {

// The exe loaded as data: its resources, none of its code.
struct ExeResources {
    HMODULE module;
    explicit ExeResources(const std::filesystem::path& exe)
        : module(LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE)) {}
    ~ExeResources() {
        if (module != nullptr) {
            FreeLibrary(module);
        }
    }
    ExeResources(const ExeResources&) = delete;
    ExeResources& operator=(const ExeResources&) = delete;

    std::string bytes(LPCSTR type, LPCSTR name) const {
        HRSRC found = FindResourceA(module, name, type);
        if (found == nullptr) {
            return {};
        }
        const void* data = LockResource(LoadResource(module, found));
        return data == nullptr ? std::string()
                               : std::string(static_cast<const char*>(data), SizeofResource(module, found));
    }
};

std::uint32_t little(const std::string& bytes, std::size_t at, std::size_t size) {
    std::uint32_t value = 0;
    for (std::size_t i = size; i-- > 0;) {
        value = value << 8 | static_cast<unsigned char>(bytes.at(at + i));
    }
    return value;
}

TEST(WindowsResources, TheManifestAsksForWhatTheLauncherNeeds) {
    const ExeResources exe(launcherExe());
    ASSERT_NE(exe.module, nullptr) << launcherExe();
    const std::string manifest = exe.bytes(RT_MANIFEST, MAKEINTRESOURCEA(1));
    ASSERT_FALSE(manifest.empty()) << "no manifest for the process";
    const struct {
        const char* what;
        const char* text;
    } cases[] = {
        {"long paths",
         R"(<longPathAware xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">true</longPathAware>)"},
        {"per-monitor DPI awareness v2",
         R"(<dpiAwareness xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">PerMonitorV2</dpiAwareness>)"},
        {"UTF-8 as the code page",
         R"(<activeCodePage xmlns="http://schemas.microsoft.com/SMI/2019/WindowsSettings">UTF-8</activeCodePage>)"},
        {"Windows 10 and 11", R"(<supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"/>)"},
        {"no elevation", R"(<requestedExecutionLevel level="asInvoker" uiAccess="false"/>)"},
    };
    for (const auto& c : cases) {
        EXPECT_NE(manifest.find(c.text), std::string::npos) << c.what << "\n" << manifest;
    }
}

// The icon group lists every size as a 32-bit image; the largest is the crown's
// tile: opaque in the middle, clear in its rounded corner.
TEST(WindowsResources, TheIconHoldsTheCrownFromSmallToLarge) {
    const ExeResources exe(launcherExe());
    ASSERT_NE(exe.module, nullptr) << launcherExe();
    const std::string group = exe.bytes(RT_GROUP_ICON, MAKEINTRESOURCEA(1));
    ASSERT_GE(group.size(), 6u) << "no icon";
    const std::uint32_t count = little(group, 4, 2);
    ASSERT_EQ(group.size(), 6 + 14 * count);
    std::vector<std::uint32_t> sides;
    std::uint32_t largest = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t entry = 6 + 14 * i;
        const std::uint32_t side = little(group, entry, 1) == 0 ? 256 : little(group, entry, 1);
        sides.push_back(side);
        EXPECT_EQ(little(group, entry + 6, 2), 32u) << side << " px";
        if (side == 256) {
            largest = little(group, entry + 12, 2);
        }
    }
    EXPECT_EQ(sides, (std::vector<std::uint32_t>{16, 24, 32, 48, 256}));
    ASSERT_NE(largest, 0u);

    const std::string image = exe.bytes(RT_ICON, MAKEINTRESOURCEA(largest));
    ASSERT_GE(image.size(), 40u + 256 * 256 * 4);
    EXPECT_EQ(little(image, 4, 4), 256u);
    EXPECT_EQ(little(image, 8, 4), 512u) << "colour and mask";
    // Rows run bottom up, 4 bytes a pixel in BGRA order.
    const auto alpha = [&](std::size_t x, std::size_t y) {
        return static_cast<unsigned char>(image.at(40 + ((255 - y) * 256 + x) * 4 + 3));
    };
    EXPECT_EQ(alpha(128, 128), 255);
    EXPECT_EQ(alpha(0, 0), 0);
    EXPECT_EQ(alpha(255, 255), 0);
}

} // namespace
} // namespace vlm::test
