/*
 * Opening goes through the effects, and a failure leaves its text in a LinkFallback owned by the
 * caller. Drawn every frame, that text stays up until a later open with the same fallback
 * succeeds.
 */
#include "launcher/window/open_link.h"

#include "launcher/window/effects.h"
#include "launcher/window/page_parts.h"
#include "launcher/window/page_title.h"
#include "ui/palette.h"

#include <imgui.h>

namespace vlm::launcher {

void openLink(Effects& effects, LinkFallback& fallback, const std::string& url, const std::string& shown) {
    if (effects.openUrl(url)) {
        fallback = LinkFallback{};
        return;
    }
    // SDL's reason ("posix_spawn() failed: ...") would tell a player nothing.
    fallback.shown = shown;
}

void drawLinkFallback(Effects& effects, LinkFallback& fallback, double now) {
    if (fallback.shown.empty()) {
        return;
    }
    const float fs = ImGui::GetFontSize();
    gap(0.2f);
    wrappedText("This system could not open it. Copy it and open it yourself:", ui::packed(kWarningAmber));
    ImGui::PushID("link");
    // A long path wraps before the Copy button's place: with a 20 px font, 24 px beyond the
    // button's width stay free, 12 of them for the gap set by SameLine.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x -
                           iconButtonWidth("Copy") - 1.2f * fs);
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(fallback.shown.c_str());
    ImGui::PopTextWrapPos();
    ImGui::SameLine(0.0f, 0.6f * fs);
    if (copyButton("Copy", now, fallback.copiedAt)) {
        effects.setClipboard(fallback.shown);
        fallback.copiedAt = now;
    }
    ImGui::PopID();
}

} // namespace vlm::launcher
