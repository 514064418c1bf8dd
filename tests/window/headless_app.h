#pragma once
// The launcher's state on a Dear ImGui context without a window or GPU, with
// the user's folders (home, data, launcher.ini, settings file) fresh for each
// test, and the worlds it may talk to: the system (its files in those
// folders), a quiet one, and one that records what it was asked.

#include "headless_ui.h"
#include "launcher/foundation/paths.h"
#include "launcher/window/launcher_app.h"
#include "recording_effects.h"
#include "support/scoped_variable.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>
#include <optional>
#include <string>

namespace vlm::launcher {

// One frame of `app`, and the text it drew: the words of every label and
// field, as Dear ImGui's text log records them.
inline std::string drawnText(ui::test::HeadlessUi& ui, LauncherApp& app) {
    ui.begin();
    ImGui::LogToBuffer();
    app.draw();
    std::string text = ImGui::GetCurrentContext()->LogBuffer.c_str();
    ImGui::LogFinish();
    // The log ends its lines with "\r\n" on Windows.
    std::erase(text, '\r');
    ui.end();
    return text;
}

class HeadlessAppTest : public ::testing::Test {
protected:
    void frame(float seconds = 1.0f / 60) {
        ImGui::GetIO().DeltaTime = seconds;
        ui.frame([this] { app->draw(); });
    }

    std::string drawnText(float seconds = 1.0f / 60) {
        ImGui::GetIO().DeltaTime = seconds;
        return launcher::drawnText(ui, *app);
    }

    std::filesystem::path launcherIni() const { return dir / "launcher.ini"; }

    test::TempDir dir;
    test::ScopedVariable home{"HOME", pathUtf8(dir / "home")};
    test::ScopedVariable data{"XDG_DATA_HOME", pathUtf8(dir / "data")};
    test::ScopedVariable settingsFile{"VLM_SETTINGS_FILE", pathUtf8(dir / "settings.ini")};
    ui::test::HeadlessUi ui{1.0f, ImVec2(1180, 780)};
    SystemEffects system{nullptr};
    QuietEffects quiet;
    test::RecordingEffects recorded;
    std::optional<LauncherApp> app;
};

} // namespace vlm::launcher
