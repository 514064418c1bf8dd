#include "launcher/window/shown_frame.h"

#include <cstdint>
#include <imgui.h>

namespace vlm::launcher {

namespace {

template <typename T>
void append(std::vector<unsigned char>& into, const T* data, std::size_t count) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    into.insert(into.end(), bytes, bytes + count * sizeof(T));
}

template <typename T>
void appendValue(std::vector<unsigned char>& into, const T& value) {
    append(into, &value, 1);
}

void appendPointer(std::vector<unsigned char>& into, const void* pointer) {
    appendValue(into, reinterpret_cast<std::uintptr_t>(pointer));
}

bool texturesWaiting(const ImDrawData& data) {
    if (data.Textures == nullptr) {
        return false;
    }
    for (const ImTextureData* texture : *data.Textures) {
        if (texture->Status != ImTextureStatus_OK) {
            return true;
        }
    }
    return false;
}

// Everything of a command the renderer reads; padding and callback storage are left out.
void appendCommand(std::vector<unsigned char>& into, const ImDrawCmd& command) {
    appendValue(into, command.ClipRect);
    appendPointer(into, command.TexRef._TexData);
    appendValue(into, command.TexRef._TexID);
    appendValue(into, command.VtxOffset);
    appendValue(into, command.IdxOffset);
    appendValue(into, command.ElemCount);
    appendValue(into, command.UserCallback != nullptr);
    appendPointer(into, command.UserCallbackData);
}

} // namespace

bool ShownFrame::differs(const ImDrawData& data) {
    next.clear();
    appendValue(next, data.DisplayPos);
    appendValue(next, data.DisplaySize);
    appendValue(next, data.FramebufferScale);
    for (const ImDrawList* list : data.CmdLists) {
        appendValue(next, list->CmdBuffer.Size);
        for (const ImDrawCmd& command : list->CmdBuffer) {
            appendCommand(next, command);
        }
        appendValue(next, list->VtxBuffer.Size);
        append(next, list->VtxBuffer.Data, static_cast<std::size_t>(list->VtxBuffer.Size));
        appendValue(next, list->IdxBuffer.Size);
        append(next, list->IdxBuffer.Data, static_cast<std::size_t>(list->IdxBuffer.Size));
    }
    const bool same = !texturesWaiting(data) && next == shown;
    if (!same) {
        shown.swap(next);
    }
    return !same;
}

void ShownFrame::forget() {
    shown.clear();
}

bool repaintsWindow(const SDL_Event& event) {
    switch (event.type) {
    case SDL_EVENT_WINDOW_EXPOSED:
    case SDL_EVENT_WINDOW_SHOWN:
    case SDL_EVENT_WINDOW_RESTORED:
    case SDL_EVENT_WINDOW_PIXEL_SIZE_CHANGED:
        return true;
    default:
        return false;
    }
}

} // namespace vlm::launcher
