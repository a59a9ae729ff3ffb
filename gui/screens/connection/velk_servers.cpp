/*
 * Draws the velk server selection screen from a copy of the shared state taken under the lock. It
 * shows a placeholder while connecting, an empty state with a dashboard button when nothing was
 * found, and another empty state when there are databases but no servers. Otherwise it shows a row
 * of same-width stat tiles above a scrolling list of server cards. Choosing a card sends
 * ConnectServer with the server's path and subdomain, and the dashboard buttons queue the
 * discovery app address as a link.
 */
#include "screens/connection/velk_servers.hpp"
#include "model/commands_connection.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "components/badges.hpp"
#include "components/buttons.hpp"
#include "components/cards.hpp"
#include "components/data_id.hpp"
#include "components/icons.hpp"
#include "components/layout.hpp"
#include "components/small_widgets.hpp"
#include "components/theme.hpp"
#include "model/state_helpers.hpp"
#include "ordyn_velk/discovery.hpp"
#include "screens/manage/manage_rows.hpp"
#include "screens/screen_widgets.hpp"
#include "screens/window_state.hpp"

namespace ordyn_gui::screens {

namespace kit = components;

namespace {

// The gap between tiles, used both in the width sum and as the row spacing, so the tiles fill the
// width exactly.
constexpr float kTileGap = 8.0f;
constexpr float kTileHeight = 80.0f;
constexpr float kMinTileWidth = 80.0f;

}  // namespace

// Counts servers whose status is exactly "running"; case matters.
std::size_t running_count(std::span<const DiscoveredDatabase> servers) {
    return static_cast<std::size_t>(std::count_if(
        servers.begin(), servers.end(), [](const auto& s) { return s.status == "running"; }));
}

// Example: 400 available across 3 columns gives floor((400 - 16) / 3) = 128; results under 80 are
// raised to 80, which can overflow a narrow panel.
float stat_tile_width(float available, int columns) {
    const float w = std::floor((available - kTileGap * static_cast<float>(columns - 1)) /
                               static_cast<float>(columns));
    return std::max(w, kMinTileWidth);
}

// width and height are the whole tile including its frame; the frame gets width less 32, kept at 1
// or more.
void stat_card(float width, float height, std::string_view icon, ImU32 accent,
               std::string_view value, std::string_view label) {
    const kit::FrameStyle frame = form_card_style();
    // The content height left after the frame's top and bottom margins.
    const float inner_h = height - frame.margin.top - frame.margin.bottom;
    kit::framed(frame, kit::FrameWidth::exact(std::max(width - 32.0f, 1.0f)), [&] {
        const float top = ImGui::GetCursorScreenPos().y;
        kit::stat_card_row(icon, accent, value, label);
        const float used = ImGui::GetItemRectMax().y - top;
        // Pads short content up to the inner height, less the item spacing the toolkit adds after
        // an item, so every tile ends at the same height. Example: 80 high with margins of 12 and
        // 12 leaves 56; content 40 high gets 16 minus the spacing.
        if (used < inner_h) kit::space(inner_h - used - ImGui::GetStyle().ItemSpacing.y);
    });
}

void running_stat_card(float width, float height, std::size_t running) {
    stat_card(width, height, kit::icons::kPlay, kit::palette().success, std::to_string(running),
              "Running");
}

void servers_stat_card(float width, float height, std::span<const DiscoveredDatabase> servers) {
    stat_card(width, height, kit::icons::kTerminal, kit::COLOR_ACCENT,
              std::to_string(servers.size()), "Servers");
}

void databases_stat_card(float width, float height, std::span<const DiscoveredDatabase> databases) {
    stat_card(width, height, kit::icons::kDatabase, kit::palette().info,
              std::to_string(databases.size()), "Databases");
}

void server_stats_row(float gap, float width, float height, std::size_t running,
                      std::span<const DiscoveredDatabase> servers,
                      std::span<const DiscoveredDatabase> databases) {
    kit::Row row("server_stats_row", kit::RowOptions{.spacing = gap});
    row.item([&] { running_stat_card(width, height, running); });
    row.item([&] { servers_stat_card(width, height, servers); });
    // The databases tile appears only when there are databases, which matches the three columns
    // chosen in velk_servers_frame.
    if (!databases.empty()) row.item([&] { databases_stat_card(width, height, databases); });
}

void db_info_row(std::span<const DiscoveredDatabase> databases) {
    kit::Row row("db_info_row");
    const std::string count = std::to_string(databases.size());
    row.item([&] { kit::badge({.text = count, .tone = kit::BadgeTone::Info}); });
    row.item([] {
        kit::text("database(s) available after selecting a velk server", kit::text_scale::label,
                  kit::palette().text_muted);
    });
}

void db_info_card_body(std::optional<std::string_view> title,
                       std::optional<std::string_view> subtitle,
                       std::span<const DiscoveredDatabase> databases) {
    const kit::Palette& pal = kit::palette();
    if (title) {
        kit::text(*title, kit::text_scale::body, pal.text, kit::FontFace::Bold);
        if (subtitle) kit::text(*subtitle, kit::text_scale::label, pal.text_dim);
        kit::space(4);
    }
    db_info_row(databases);
}

void velk_server_picker(std::span<const DiscoveredDatabase> servers,
                        worker::CommandSink& command_tx,
                        std::span<const DiscoveredDatabase> databases) {
    // Two servers may share a name or an address: each card's widgets get a
    // key of our own.
    RowKeys keys;
    // The index is passed alongside the path, so two servers with the same path still get distinct
    // keys.
    std::size_t index = 0;
    for (const DiscoveredDatabase& s : servers) {
        // The scope keeps each card's widgets apart for the rest of this loop pass.
        const kit::DataIdScope scope(keys.key(s.full_path, index++));
        const kit::ServerCard card{.name = s.subdomain,
                                   .status = s.status,
                                   .instance_type = s.instance_type,
                                   .zone = s.zone,
                                   .env_type = s.env_type,
                                   .external_ip = s.external_ip,
                                   .domain = s.domain,
                                   .url = s.full_path,
                                   .created_at = s.created_at,
                                   .action_label = "Connect"};
        // True when the card's Connect action is clicked.
        if (kit::server_card(card, "")) {
            (void)command_tx.send(worker::cmd::ConnectServer{s.full_path, s.subdomain});
        }
    }
    // The database info card follows the list only when databases were found.
    if (!databases.empty()) {
        kit::space(16);
        kit::card({.id = "db_info"},
                  [&] { db_info_card_body(std::nullopt, std::nullopt, databases); });
    }
}

void deploy_velk_server_button(std::string_view dashboard_address) {
    if (kit::button("Deploy a Velk Server", kit::ButtonVariant::Outline, kit::ButtonSize::Medium)) {
        kit::queue_link(dashboard_address);
    }
}

void open_dashboard_button(std::string_view dashboard_address) {
    if (kit::button("Open Dashboard to Deploy", kit::ButtonVariant::Gradient,
                    kit::ButtonSize::Large)) {
        kit::queue_link(dashboard_address);
    }
}

void velk_servers_frame(WindowState& app) {
    std::vector<DiscoveredDatabase> servers, databases;
    bool connecting = false;
    {
        auto s = app::expect_lock(app.shared);
        servers = s->velk_servers;
        databases = s->databases;
        connecting = s->connecting;
    }
    // While connecting, only the placeholder is drawn and nothing can be clicked.
    if (connecting) {
        connecting_placeholder("Connecting\u2026");
        return;
    }
    const std::string dashboard = ordyn_velk::discovery::app_url();

    // Nothing discovered at all: a welcome and the large dashboard button.
    if (servers.empty() && databases.empty()) {
        kit::empty_state(kit::icons::kCloudSlash, "Welcome to Ordyn",
                         "No deployments found. Deploy a velk server and a database to get "
                         "started.");
        kit::space(24);
        kit::centered("open_dashboard", [&] { open_dashboard_button(dashboard); });
        return;
    }
    // Databases without servers: only a deploy button is offered.
    if (servers.empty()) {
        kit::empty_state(kit::icons::kTerminal, "You have " + std::to_string(databases.size()) +
                                                    " database(s) but no velk servers.");
        kit::space(16);
        kit::centered("deploy_velk_server", [&] { deploy_velk_server_button(dashboard); });
        return;
    }

    kit::section_header("Velk Servers");
    explanatory_label(
        "A velk server is the agent-runtime process that talks to an Ordyn deployment on your "
        "behalf. Pick one to continue, or deploy a new one from the dashboard.");
    kit::space(4);
    // Three columns when the databases tile is shown, two otherwise; this has to match
    // server_stats_row.
    const int columns = databases.empty() ? 2 : 3;
    const float width = stat_tile_width(ImGui::GetContentRegionAvail().x, columns);
    server_stats_row(kTileGap, width, kTileHeight, running_count(servers), servers, databases);
    kit::space(12);
    // The list's child window gets a transparent background, so it blends with the panel.
    ImGui::PushStyleColor(ImGuiCol_ChildBg, IM_COL32(0, 0, 0, 0));
    // A zero size fills the remaining space, so only the server list scrolls while the header and
    // tiles stay in place.
    ImGui::BeginChild("velk_server_list", ImVec2(0, 0), false);
    velk_server_picker(servers, app.command_tx, databases);
    ImGui::EndChild();
    ImGui::PopStyleColor();
}

}  // namespace ordyn_gui::screens
