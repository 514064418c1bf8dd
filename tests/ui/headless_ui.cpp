#include "headless_ui.h"

#include "ui/theme.h"

namespace vlm::ui::test {

HeadlessUi::HeadlessUi(float scale, ImVec2 display) : context_(ImGui::CreateContext()) {
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    // Glyphs are baked on demand at any size, as with the real renderer.
    io.BackendFlags |= ImGuiBackendFlags_RendererHasTextures;
    io.DisplaySize = display;
    io.DeltaTime = 1.0f / 60.0f;
    loadFonts();
    applyStyle(scale);
}

HeadlessUi::~HeadlessUi() {
    ImGui::DestroyContext(context_);
}

void HeadlessUi::begin() {
    ImGui::SetCurrentContext(context_);
    ImGui::NewFrame();
}

void HeadlessUi::end() {
    ImGui::Render();
    for (ImTextureData* texture : ImGui::GetPlatformIO().Textures) {
        if (texture->Status == ImTextureStatus_WantCreate || texture->Status == ImTextureStatus_WantUpdates) {
            texture->SetTexID(static_cast<ImTextureID>(1));
            texture->SetStatus(ImTextureStatus_OK);
        } else if (texture->Status == ImTextureStatus_WantDestroy) {
            texture->SetTexID(ImTextureID_Invalid);
            texture->SetStatus(ImTextureStatus_Destroyed);
        }
    }
}

void HeadlessUi::mouseAt(ImVec2 position) {
    ImGui::GetIO().AddMousePosEvent(position.x, position.y);
}

void HeadlessUi::mouseButton(bool down) {
    ImGui::GetIO().AddMouseButtonEvent(ImGuiMouseButton_Left, down);
}

void HeadlessUi::key(ImGuiKey key, bool down) {
    ImGui::GetIO().AddKeyEvent(key, down);
}

void beginTestWindow(const char* name, ImVec2 size) {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(size);
    ImGui::Begin(name, nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
}

} // namespace vlm::ui::test
