/*
 * Draws the update notice and acts on its two buttons. update_banner_row only reports which one
 * was clicked this frame; update_banner then either queues the download link or sets the dismissed
 * flag in the shared state.
 */
#include "app/update_banner.hpp"

#include <fmt/format.h>
#include <imgui.h>

#include "components/layout.hpp"
#include "components/registry.hpp"
#include "components/theme.hpp"
#include "components/toolkit_widgets.hpp"
#include "model/state_helpers.hpp"
#include "ordyn_velk/platform.hpp"
#include "ordyn_velk/release_check.hpp"

namespace ordyn_gui::app {

namespace rc = ordyn_velk::release_check;

std::string update_banner_label(const UpdateNotice& notice) {
    return fmt::format("Update available: {} v{} -> v{}", rc::kProductName, notice.current_version,
                       notice.latest_version);
}

BannerClick update_banner_row(const UpdateNotice& notice) {
    BannerClick click = BannerClick::None;
    // The text colour covers the label and both buttons, and is popped on the single way out, so
    // the style stack stays balanced.
    ImGui::PushStyleColor(ImGuiCol_Text, components::palette().on_banner);
    const std::string label = update_banner_label(notice);
    ImGui::AlignTextToFramePadding();
    components::im::text_unformatted(label);
    ImGui::SameLine(0.0f, 8.0f);
    if (components::im::button("Download")) click = BannerClick::Download;
    components::record_last_item("Download", "Download");
    ImGui::SameLine();
    if (components::im::button("Dismiss")) click = BannerClick::Dismiss;
    components::record_last_item("Dismiss", "Dismiss");
    ImGui::PopStyleColor();
    return click;
}

void dismiss_update(const SharedHandle& shared) {
    // Sets the flag under the shared lock; nothing in this code clears it again.
    expect_lock(shared)->update_dismissed = true;
}

void update_banner(const UpdateNotice& notice, const SharedHandle& shared) {
    switch (update_banner_row(notice)) {
        case BannerClick::Download:
            // Opened by the frame, which tells the user when it cannot.
            components::queue_link(rc::download_url(rc::release_base_url()));
            break;
        case BannerClick::Dismiss:
            dismiss_update(shared);
            break;
        case BannerClick::None:
            break;
    }
}

}  // namespace ordyn_gui::app
