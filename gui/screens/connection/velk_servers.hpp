#pragma once
// The VelkServers screen: the velk servers discovery found for the account.
// While a connection is made it shows a placeholder; without servers an
// empty state that leads to the web dashboard; otherwise a header, a row of
// count tiles and the server cards, whose Connect sends ConnectServer.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include <imgui.h>

#include "model/command_sink.hpp"
#include "model/shared_state.hpp"

namespace ordyn_gui::screens {
struct WindowState;
}

namespace ordyn_gui::screens {

using app::DiscoveredDatabase;

// The frame the router draws for the screen.
void velk_servers_frame(WindowState& app);

// Servers whose status is exactly "running".
std::size_t running_count(std::span<const DiscoveredDatabase> servers);
// Width of one count tile: the available width shared by `columns` tiles
// 8 apart, never below 80.
float stat_tile_width(float available, int columns);

// ---- The screen's parts -----------------------------------------------------

// The count tiles (running servers, servers, and databases when there are
// any), `gap` apart, each width × height.
void server_stats_row(float gap, float width, float height, std::size_t running,
                      std::span<const DiscoveredDatabase> servers,
                      std::span<const DiscoveredDatabase> databases);
void running_stat_card(float width, float height, std::size_t running);
void servers_stat_card(float width, float height, std::span<const DiscoveredDatabase> servers);
void databases_stat_card(float width, float height, std::span<const DiscoveredDatabase> databases);
// A stat card: the card frame around the icon tile, value and label.
void stat_card(float width, float height, std::string_view icon, ImU32 accent,
               std::string_view value, std::string_view label);

// One server card per server (Connect sends ConnectServer with its address
// and name), then the database information card when there are databases.
void velk_server_picker(std::span<const DiscoveredDatabase> servers,
                        worker::CommandSink& command_tx,
                        std::span<const DiscoveredDatabase> databases);
void db_info_card_body(std::optional<std::string_view> title,
                       std::optional<std::string_view> subtitle,
                       std::span<const DiscoveredDatabase> databases);
void db_info_row(std::span<const DiscoveredDatabase> databases);

// Buttons that open the web dashboard (queued for the frame to open).
void deploy_velk_server_button(std::string_view dashboard_address);
void open_dashboard_button(std::string_view dashboard_address);

}  // namespace ordyn_gui::screens
