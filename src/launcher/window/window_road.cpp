#include "launcher/window/window_road.h"

#include "gfx/window_icon.h"
#include "launcher/foundation/source_tree.h"
#include "launcher/window/frame_pacer.h"
#include "launcher/window/launcher_app.h"
#include "launcher/window/page_render.h"
#include "launcher/window/page_title.h"
#include "launcher/window/shown_frame.h"
#include "ui/draw_frame.h"
#include "ui/offscreen_target.h"
#include "ui/theme.h"
#include "ui/widgets.h"

#include <SDL3/SDL.h>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <imgui.h>
#include <imgui_impl_sdl3.h>
#include <imgui_impl_sdlgpu3.h>
#include <memory>
#include <optional>
#include <system_error>

namespace vlm::launcher {

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 1180;
constexpr int kHeight = 780;
constexpr int kMinimumWidth = 900;
constexpr int kMinimumHeight = 640;
constexpr Uint32 kMinimisedNapMs = 50;

// Everything the road sets up, torn down in reverse order of creation
// whichever step the set-up reached.
struct Session {
    bool sdl = false;
    SDL_Window* window = nullptr;
    SDL_GPUDevice* device = nullptr;
    bool claimed = false;
    bool imgui = false;
    bool platform = false;
    bool renderer = false;
    std::unique_ptr<Effects> effects; // what the app talks to: the system, or nothing when headless
    std::optional<LauncherApp> app;
    std::string noTreeReason;   // what a --repo that is no source tree lacks
    std::string payloadProblem; // why the release beside the program cannot be used
    SDL_GPUTexture* offscreen = nullptr;
    float scale = 0;  // the interface's scale as last applied; none before the set-up
    ShownFrame shown; // the window's picture

    Session() = default;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    ~Session() {
        app.reset();
        disableWakeUps();
        if (offscreen != nullptr) {
            SDL_ReleaseGPUTexture(device, offscreen);
        }
        if (renderer) {
            ImGui_ImplSDLGPU3_Shutdown();
        }
        if (platform) {
            ImGui_ImplSDL3_Shutdown();
        }
        if (imgui) {
            ImGui::DestroyContext();
        }
        if (claimed) {
            SDL_ReleaseWindowFromGPUDevice(device, window);
        }
        if (device != nullptr) {
            SDL_DestroyGPUDevice(device);
        }
        if (window != nullptr) {
            SDL_DestroyWindow(window);
        }
        if (sdl) {
            SDL_Quit();
        }
    }
};

bool headlessMode(const CommandLine& line) {
    return line.smoke || !line.preview.empty() || !line.snapshot.empty();
}

// The desktop's scaling beyond what the pixel density already covers.
float uiScale(SDL_Window* window) {
    const float density = SDL_GetWindowPixelDensity(window);
    const float scale = SDL_GetWindowDisplayScale(window);
    return density > 0 && scale > 0 ? std::max(scale / density, 1.0f) : 1.0f;
}

// Sets the interface's scale from the window's display. Where window sizes are
// pixels (X11, Windows) the window and its minimum grow with it, so a display
// scaled by 2 shows the whole frame at twice the size.
// A scale already applied changes nothing: the window keeps the size it was
// given since.
void followDisplayScale(Session& session, bool interactive) {
    const float scale = uiScale(session.window);
    if (scale == session.scale) {
        return;
    }
    if (interactive) {
        int width = 0;
        int height = 0;
        SDL_GetWindowSize(session.window, &width, &height);
        // The window opens at the size of scale 1.
        const float grow = scale / std::max(session.scale, 1.0f);
        SDL_SetWindowSize(session.window, static_cast<int>(static_cast<float>(width) * grow),
                          static_cast<int>(static_cast<float>(height) * grow));
        SDL_SetWindowMinimumSize(session.window, static_cast<int>(kMinimumWidth * scale),
                                 static_cast<int>(kMinimumHeight * scale));
        if (!session.app) {
            // At set-up: centred again at its new size, as it was at the old one.
            SDL_SetWindowPosition(session.window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
        }
        SDL_SyncWindow(session.window);
    }
    session.scale = scale;
    ui::applyStyle(scale);
}

// Release mode builds from the workspace: nothing to search. The headless
// renders can always draw, if need be on the working folder.
std::optional<fs::path> sourceTree(const CommandLine& line, const std::optional<Payload>& payload,
                                   bool headless) {
    if (payload) {
        return fs::path();
    }
    std::optional<fs::path> repo = findRepo(line.repo, repoSearchStarts());
    if (!repo && headless) {
        std::error_code ignored;
        repo = fs::current_path(ignored);
    }
    return repo;
}

// Shown instead of the launcher when no source tree was found: a player who
// unpacked a damaged release hears about the release, not about --repo.
void drawNoSourceTree(const Session& session) {
    const float fs = ImGui::GetFontSize();
    ImGui::SetNextWindowPos(ImVec2(ImGui::GetIO().DisplaySize.x * 0.5f, ImGui::GetIO().DisplaySize.y * 0.5f),
                            ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(30 * fs, 0));
    ui::beginWindow("Velmora", nullptr, ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse);
    ImGui::PushTextWrapPos(0.0f);
    if (!session.payloadProblem.empty()) {
        ImGui::TextUnformatted(session.payloadProblem.c_str());
    } else {
        ImGui::TextUnformatted(
            "The launcher has to sit in the Velmora folder, the one with setup.py and the config "
            "folder, or be started with --repo and that folder's path.");
    }
    if (!session.noTreeReason.empty()) {
        gap(0.4f);
        ImGui::TextUnformatted((session.noTreeReason + ".").c_str());
    }
    ImGui::PopTextWrapPos();
    gap(0.6f);
    if (ui::iconButton("Quit", ui::Icon::Close, true)) {
        SDL_Event quit{};
        quit.type = SDL_EVENT_QUIT;
        SDL_PushEvent(&quit);
    }
    ImGui::End();
}

// Draws one frame into `target`, or into the window's swapchain when it is null.
FrameOutcome presentFrame(Session& session, SDL_GPUTexture* target) {
    ImGui_ImplSDLGPU3_NewFrame();
    ImGui_ImplSDL3_NewFrame();
    ImGui::NewFrame();
    if (session.app) {
        session.app->draw();
    } else {
        drawNoSourceTree(session);
    }
    ImGui::Render();
    ImDrawData* drawData = ImGui::GetDrawData();
    const bool toWindow = target == nullptr;
    if (toWindow && !session.shown.differs(*drawData)) {
        return FrameOutcome::Unchanged;
    }

    SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(session.device);
    if (commands == nullptr) {
        session.shown.forget();
        return FrameOutcome::Missed;
    }
    // Never waits for the swapchain: a presentation that lags skips this frame,
    // and the frame pacer keeps the loop to the display's rate.
    if (target == nullptr &&
        !SDL_AcquireGPUSwapchainTexture(commands, session.window, &target, nullptr, nullptr)) {
        target = nullptr;
    }
    if (target != nullptr) {
        ui::recordFrame(commands, target, drawData);
    } else {
        session.shown.forget();
    }
    SDL_SubmitGPUCommandBuffer(commands);
    return target != nullptr ? FrameOutcome::Shown : FrameOutcome::Missed;
}

// Presentation that never holds the frame loop where the driver offers it;
// else vsync, whose acquisition the loop no longer waits for.
void choosePresentMode(const Session& session) {
    for (const SDL_GPUPresentMode mode : {SDL_GPU_PRESENTMODE_MAILBOX, SDL_GPU_PRESENTMODE_IMMEDIATE}) {
        if (SDL_WindowSupportsGPUPresentMode(session.device, session.window, mode) &&
            SDL_SetGPUSwapchainParameters(session.device, session.window, SDL_GPU_SWAPCHAINCOMPOSITION_SDR,
                                          mode)) {
            return;
        }
    }
}

// How much of the picture moves. A held mouse button can move it without any
// event (a scroll bar pressed pages on); a text field with the keyboard in it
// stays active and does not.
// A press or release that SDL queues while it counts the pointer as outside
// the window carries no window and a stale place: a button let go past the
// window's edge after a drag, or the next click while the pointer's leave at
// the drag's end is still being told. Dear ImGui's back-end drops such events,
// which lost the release and so the next click. The launcher has one window:
// the event is made its own, at the pointer's real place, and the motion to
// that place is returned to be told first.
std::optional<SDL_Event> claimButton(SDL_Event& event, SDL_Window* window) {
    const bool button = event.type == SDL_EVENT_MOUSE_BUTTON_DOWN || event.type == SDL_EVENT_MOUSE_BUTTON_UP;
    if (!button || event.button.windowID != 0) {
        return std::nullopt;
    }
    float x = 0;
    float y = 0;
    SDL_GetGlobalMouseState(&x, &y);
    int left = 0;
    int top = 0;
    SDL_GetWindowPosition(window, &left, &top);
    event.button.windowID = SDL_GetWindowID(window);
    event.button.x = x - static_cast<float>(left);
    event.button.y = y - static_cast<float>(top);
    SDL_Event motion{};
    motion.type = SDL_EVENT_MOUSE_MOTION;
    motion.motion.timestamp = event.button.timestamp;
    motion.motion.windowID = event.button.windowID;
    motion.motion.which = event.button.which;
    motion.motion.x = event.button.x;
    motion.motion.y = event.button.y;
    return motion;
}

Motion motionOf(const Session& session) {
    if (ImGui::IsAnyMouseDown()) {
        return Motion::Moving;
    }
    return session.app ? session.app->motion() : Motion::Still;
}

// The window stays open until it is closed or "Quit" is pressed; the frame
// after the request is still drawn. Idle, it sleeps until an event comes.
void runInteractive(Session& session) {
    enableWakeUps();
    FramePacer pacer(session.window);
    Motion motion = Motion::Still;
    bool keepRunning = true;
    while (keepRunning) {
        pacer.waitForEvents(motion);
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            WakeSource source{};
            if (wakeSourceOf(event, source)) {
                if (!session.app || session.app->shows(source)) {
                    pacer.work();
                }
                continue;
            }
            pacer.input(event);
            if (std::optional<SDL_Event> place = claimButton(event, session.window)) {
                ImGui_ImplSDL3_ProcessEvent(&*place);
            }
            ImGui_ImplSDL3_ProcessEvent(&event);
            if (event.type == SDL_EVENT_QUIT || event.type == SDL_EVENT_WINDOW_CLOSE_REQUESTED) {
                keepRunning = false;
            }
            if (repaintsWindow(event)) {
                session.shown.forget();
            }
            if (event.type == SDL_EVENT_WINDOW_DISPLAY_SCALE_CHANGED) {
                followDisplayScale(session, true);
            }
            if (session.app) {
                session.app->handleEvent(event);
            }
        }
        if ((SDL_GetWindowFlags(session.window) & SDL_WINDOW_MINIMIZED) != 0) {
            SDL_Delay(kMinimisedNapMs);
            continue;
        }
        if (keepRunning && !pacer.frameDue(motion)) {
            continue;
        }
        pacer.frameDrawn(presentFrame(session, nullptr));
        motion = motionOf(session);
    }
}

// The headless page renders, each frame drawn into session.offscreen.
int renderHeadless(Session& session, const CommandLine& line, int width, int height) {
    PageCapture capture{.device = session.device,
                        .texture = session.offscreen,
                        .width = static_cast<Uint32>(width),
                        .height = static_cast<Uint32>(height)};
    return renderPages(line, *session.app, capture, [&session] { presentFrame(session, session.offscreen); });
}

} // namespace

int runWindow(const CommandLine& line, const std::optional<Payload>& payload,
              const std::string& payloadProblem) {
    const bool headless = headlessMode(line);
    const int failureCode = headless ? 77 : 1;
    Session session;

    // The frame loop reads the pads itself (FramePacer::waitForEvents).
    SDL_SetHint(SDL_HINT_AUTO_UPDATE_JOYSTICKS, "0");
    if (!SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMEPAD)) {
        std::fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
        return failureCode;
    }
    session.sdl = true;
    // Hidden until it has the size of its display's scale: a window shown
    // earlier could be resized by its user before it grew, and then grew from that size.
    session.window = SDL_CreateWindow("Velmora Launcher", kWidth, kHeight,
                                      SDL_WINDOW_HIGH_PIXEL_DENSITY | SDL_WINDOW_HIDDEN |
                                          (headless ? 0 : SDL_WINDOW_RESIZABLE));
    session.device = SDL_CreateGPUDevice(
        SDL_GPU_SHADERFORMAT_SPIRV | SDL_GPU_SHADERFORMAT_DXIL | SDL_GPU_SHADERFORMAT_MSL, false, nullptr);
    if (session.window != nullptr && session.device != nullptr) {
        session.claimed = SDL_ClaimWindowForGPUDevice(session.device, session.window);
    }
    if (!session.claimed) {
        std::fprintf(stderr, "no window or GPU: %s\n", SDL_GetError());
        return failureCode;
    }
    gfx::setWindowIcon(session.window);

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    session.imgui = true;
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard | ImGuiConfigFlags_NavEnableGamepad;
    // Escape never takes the focus away: there is no popup to leave, and a
    // keyboard without a focused item is stuck.
    io.ConfigNavEscapeClearFocusItem = false;
    ui::loadFonts();

    session.platform = ImGui_ImplSDL3_InitForSDLGPU(session.window);
    ImGui_ImplSDLGPU3_InitInfo renderer;
    renderer.Device = session.device;
    renderer.ColorTargetFormat =
        headless ? ui::kOffscreenFormat : SDL_GetGPUSwapchainTextureFormat(session.device, session.window);
    renderer.MSAASamples = SDL_GPU_SAMPLECOUNT_1;
    session.renderer = session.platform && ImGui_ImplSDLGPU3_Init(&renderer);
    if (!session.renderer) {
        std::fprintf(stderr, "no window or GPU: %s\n", SDL_GetError());
        return failureCode;
    }
    followDisplayScale(session, !headless);
    if (!headless) {
        SDL_ShowWindow(session.window);
    }

    if (const std::optional<fs::path> repo = sourceTree(line, payload, headless)) {
        if (headless) {
            session.effects = std::make_unique<QuietEffects>();
        } else {
            session.effects = std::make_unique<SystemEffects>(session.window);
        }
        session.app.emplace(
            *repo, payload, *session.effects,
            LauncherConfig{.disc = line.disc, .workspace = line.workspace, .jobs = line.jobs});
    } else if (!line.repo.empty()) {
        session.noTreeReason = notASourceTree(line.repo);
    } else {
        session.payloadProblem = payloadProblem;
    }

    if (headless) {
        int width = 0;
        int height = 0;
        SDL_GetWindowSizeInPixels(session.window, &width, &height);
        std::string error;
        session.offscreen = ui::createOffscreenTarget(session.device, static_cast<Uint32>(width),
                                                      static_cast<Uint32>(height), error);
        if (session.offscreen == nullptr) {
            std::fprintf(stderr, "no window or GPU: %s\n", error.c_str());
            return failureCode;
        }
        return renderHeadless(session, line, width, height);
    }
    choosePresentMode(session);
    runInteractive(session);
    return 0;
}

} // namespace vlm::launcher
