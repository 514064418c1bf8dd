#pragma once
// The wizard pages in one table: each page's sidebar name and icon, the
// function that draws it, when it counts as done, when it may be opened,
// which buttons its footer shows, when it moves and the name of its live
// snapshot. The sidebar, the frame, the pacing, the page renders and the
// page-flow rules all read this table, so a page is added here and in its own file.

#include "ui/icons.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vlm::launcher {

class LauncherApp;

enum class Page : std::uint8_t { Disc, Tools, Options, Build, Play, Count /* not a page */ };

// One button of the footer's right-hand side, as the current state decides it.
struct FooterButton {
    // WayOut: what the cause of a failed build offers (failure_actions.h).
    enum class Action : std::uint8_t { Continue, ToggleDetails, Cancel, Build, WayOut };
    Action action;
    std::string label;
    ui::Icon icon;
    bool primary;
    bool enabled;
};

// A function of a page's entry. It has no default, so an entry that leaves
// one out does not compile.
template <typename Function>
struct PageFunction {
    Function* function;
    constexpr PageFunction(Function* given) : function(given) {} // implicit: the table lists plain functions

    template <typename... Args>
    decltype(auto) operator()(Args&&... args) const {
        return function(std::forward<Args>(args)...);
    }
};

struct PageEntry {
    Page page;
    const char* name; // in the sidebar
    ui::Icon icon;
    bool checked; // the sidebar marks it once done
    PageFunction<void(LauncherApp& app)> draw;
    PageFunction<bool(const LauncherApp& app)> done;
    PageFunction<bool(const LauncherApp& app)> reachable;
    PageFunction<std::vector<FooterButton>(const LauncherApp& app)> footer;
    PageFunction<bool(const LauncherApp& app)> working; // shows work going on: the frame loop keeps drawing
    const char* snapshot; // the file name of its live snapshot; none for pages a snapshot leaves out
};

// The pages, each in its own file.
void drawDiscPage(LauncherApp& app);
void drawToolsPage(LauncherApp& app);
void drawOptionsPage(LauncherApp& app);
void drawBuildPage(LauncherApp& app);
void drawPlayPage(LauncherApp& app);

// When a page counts as done and when it may be opened (launcher_app.cpp).
bool discDone(const LauncherApp& app);
bool toolsDone(const LauncherApp& app);
bool alwaysDone(const LauncherApp& app);
bool buildDone(const LauncherApp& app);
bool neverDone(const LauncherApp& app);
bool alwaysReachable(const LauncherApp& app);
bool afterDisc(const LauncherApp& app);
bool afterTools(const LauncherApp& app);
bool afterBuild(const LauncherApp& app);

// The footers (frame.cpp): "Continue" to the next page, the build's buttons, none.
std::vector<FooterButton> continueFooter(const LauncherApp& app);
std::vector<FooterButton> buildFooter(const LauncherApp& app);
std::vector<FooterButton> noFooter(const LauncherApp& app);

// What keeps a page moving (frame_motion.cpp).
bool discWorking(const LauncherApp& app);
bool toolsWorking(const LauncherApp& app);
bool buildWorking(const LauncherApp& app);
bool playWorking(const LauncherApp& app);
bool neverWorking(const LauncherApp& app);

inline constexpr std::size_t kPageCount = static_cast<std::size_t>(Page::Count);

inline constexpr PageEntry kPages[] = {
    {Page::Disc, "Your disc", ui::Icon::Disc, true, drawDiscPage, discDone, alwaysReachable, continueFooter,
     discWorking, "live-disc"},
    {Page::Tools, "Tools", ui::Icon::Wrench, true, drawToolsPage, toolsDone, afterDisc, continueFooter,
     toolsWorking, "live-tools"},
    // Options is always done and Play never is: neither gets a check.
    {Page::Options, "Options", ui::Icon::Sliders, false, drawOptionsPage, alwaysDone, afterTools,
     continueFooter, neverWorking, "live-options"},
    {Page::Build, "Build", ui::Icon::Gear, true, drawBuildPage, buildDone, afterTools, buildFooter,
     buildWorking, nullptr},
    {Page::Play, "Play", ui::Icon::Play, false, drawPlayPage, neverDone, afterBuild, noFooter, playWorking,
     nullptr},
};
static_assert(std::size(kPages) == kPageCount, "every page has an entry");

constexpr bool pagesInOrder() {
    for (std::size_t i = 0; i < kPageCount; ++i) {
        const PageEntry& entry = kPages[i];
        if (static_cast<std::size_t>(entry.page) != i || entry.name == nullptr) {
            return false;
        }
    }
    return true;
}
static_assert(pagesInOrder(), "the entries follow the pages' order and have names");

// The entry of `page`; `page` must be one of the enumeration's values.
constexpr const PageEntry& pageEntry(Page page) {
    return kPages[static_cast<std::size_t>(page)];
}

} // namespace vlm::launcher
