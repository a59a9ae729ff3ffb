/*
 * Draws a demo page of the component kit, one section per widget family, with theme switching and
 * buttons that raise toasts. showcase_body draws a title row with theme selectors above a
 * transparent scrolling child, and showcase_screen fills that child inside one frame at most 800
 * wide, calling each section in turn. Most sections keep no state; the tab, text fields and combo
 * choice live in ShowcaseState, the confirm flag is set there too, and the toast buttons append to
 * the window's toast list. Each section closes with end_section's spacing, and begin_frame and
 * end_frame must stay paired around them all.
 */
#include "screens/settings/showcase.hpp"

#include <algorithm>
#include <cmath>

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include "components/chat/tool_call.hpp"
#include "components/kit.hpp"
#include "components/selectable.hpp"
#include "components/toolkit_widgets.hpp"
#include "screens/window_state.hpp"
#include "ui/repaint.hpp"

namespace ordyn_gui::screens {

namespace kit = components;
namespace icons = kit::icons;
using kit::BadgeTone;
using kit::ButtonSize;
using kit::ButtonVariant;

namespace {

// The page never grows beyond 800 wide; narrower windows use their full width.
constexpr float kMaxPageWidth = 800.0f;

// 24 of space separates each section from the next title.
void end_section() {
    kit::space(24);
}

void muted_label(std::string_view text) {
    kit::text(text, kit::text_scale::label, kit::palette().text_muted);
}

// Hints of text fields are drawn in the theme's dim text colour.
struct HintColor {
    // Pushes TextDisabled, the colour ImGui uses for input hints, and the destructor pops it, so
    // the colour holds from construction until the scope ends.
    HintColor() { ImGui::PushStyleColor(ImGuiCol_TextDisabled, kit::palette().text_dim); }
    ~HintColor() { ImGui::PopStyleColor(); }
};

void buttons_section() {
    section_title("Buttons");
    {
        kit::Row row("showcase_button_variants", {.wrap = true});
        // Each pair gives a caption and a variant; the seven buttons share one wrapping row, so a
        // narrow page wraps them onto further lines.
        for (auto [label, v] : {std::pair{"Primary", ButtonVariant::Primary},
                                {"Gradient", ButtonVariant::Gradient},
                                {"Secondary", ButtonVariant::Secondary},
                                {"Ghost", ButtonVariant::Ghost},
                                {"Destructive", ButtonVariant::Destructive},
                                {"Outline", ButtonVariant::Outline},
                                {"Success", ButtonVariant::Success}}) {
            // label and v are copied into init-captures, since before C++20 a lambda cannot
            // capture a structured binding directly.
            row.item([label = label, v = v] { kit::button(label, v, ButtonSize::Medium); });
        }
    }
    kit::space(4);
    {
        kit::Row row("showcase_button_sizes");
        row.item([] { kit::button("Small", ButtonVariant::Primary, ButtonSize::Small); });
        row.item([] { kit::button("Medium", ButtonVariant::Primary, ButtonSize::Medium); });
        row.item([] { kit::button("Large", ButtonVariant::Primary, ButtonSize::Large); });
        // The fourth argument, false, draws the button disabled.
        row.item(
            [] { kit::button("Disabled", ButtonVariant::Primary, ButtonSize::Medium, false); });
    }
    kit::space(4);
    {
        kit::Row row("showcase_icon_buttons");
        row.item([] { kit::icon_button(icons::kPlus, "Add", ButtonVariant::Primary); });
        row.item([] { kit::icon_button(icons::kPencil, "Edit", ButtonVariant::Secondary); });
        row.item([] { kit::icon_button(icons::kTrash, "Delete", ButtonVariant::Destructive); });
        row.item(
            [] { kit::icon_button(icons::kArrowCounterClockwise, "Retry", ButtonVariant::Ghost); });
        row.item([] { kit::icon_button(icons::kPaperPlaneTilt, "Send", ButtonVariant::Success); });
    }
    end_section();
}

void badges_section() {
    section_title("Badges");
    {
        kit::Row row("showcase_badges", {.wrap = true});
        // One badge per tone, all in one wrapping row; the captions are copied into init-captures
        // as with the buttons.
        for (auto [t, tone] : {std::pair{"Default", BadgeTone::Default},
                               {"Success", BadgeTone::Success},
                               {"Warning", BadgeTone::Warning},
                               {"Error", BadgeTone::Error},
                               {"Info", BadgeTone::Info},
                               {"Muted", BadgeTone::Muted}}) {
            row.item([t = t, tone = tone] { kit::badge({.text = t, .tone = tone}); });
        }
    }
    kit::space(4);
    {
        kit::Row row("showcase_icon_badges", {.wrap = true});
        row.item([] {
            kit::badge({.text = "Running", .tone = BadgeTone::Success, .icon = icons::kCheck});
        });
        row.item([] {
            kit::badge({.text = "Deploying", .tone = BadgeTone::Warning, .icon = icons::kSpinner});
        });
        row.item([] {
            kit::badge({.text = "Failed", .tone = BadgeTone::Error, .icon = icons::kXCircle});
        });
        row.item([] {
            kit::badge(
                {.text = "v1.2.3", .tone = BadgeTone::Info, .small = true, .icon = icons::kTag});
        });
    }
    kit::space(4);
    {
        kit::Row row("showcase_status_badges", {.wrap = true});
        // The tone comes from status_badge_tone for each word, showing how status strings map to
        // colours.
        for (const char* word : {"running", "deploying", "failed", "pending", "unknown"}) {
            row.item([&] { kit::badge({.text = word, .tone = kit::status_badge_tone(word)}); });
        }
    }
    end_section();
}

void cards_section() {
    section_title("Cards");
    kit::card({.id = "basic", .title = "Basic Card", .subtitle = "With header and subtitle"},
              [] { kit::text("Card body content goes here."); });
    kit::space(4);
    kit::card({.id = "hover", .title = "Hoverable Card", .hoverable = true},
              [] { kit::text("Hover me for the border animation."); });
    kit::space(4);
    kit::card({.id = "selected", .title = "Selected Card", .selected = true},
              [] { kit::text_wrapped("This card has the accent border indicating it's active."); });
    end_section();
}

void alerts_section() {
    section_title("Alerts");
    kit::alert({"Information", "This is an informational alert with helpful context.",
                kit::AlertKind::Info});
    kit::space(4);
    kit::alert({"Success", "The deployment completed successfully.", kit::AlertKind::Success});
    kit::space(4);
    kit::alert(
        {"Warning", "Rate limit approaching - 45/50 requests used.", kit::AlertKind::Warning});
    kit::space(4);
    kit::alert({"Error", "Connection to database lost. Retrying in 30s.", kit::AlertKind::Error});
    end_section();
}

void tabs_section(std::size_t& tab) {
    static constexpr std::string_view kTabs[] = {"Database", "Logs", "Analytics", "Config",
                                                 "Usage"};
    section_title("Tabs");
    // tab_bar yields the clicked index, if any; the stored tab changes only then and persists in
    // ShowcaseState across frames.
    if (auto clicked = kit::tab_bar("showcase_tabs", kTabs, tab)) tab = *clicked;
    kit::space(4);
    // A stored index past the five tabs shows an empty name instead of reading outside the array.
    const std::string_view shown = tab < std::size(kTabs) ? kTabs[tab] : std::string_view{};
    kit::card({.id = "tab_content"}, [&] { kit::text("Content for tab: " + std::string(shown)); });
    end_section();
}

void inputs_section(std::string& name, std::string& search, std::string& description,
                    std::size_t& index_type) {
    const kit::Palette& pal = kit::palette();
    section_title("Inputs");
    // Lives until the section ends, so every hint below is drawn in the dim colour.
    HintColor hint;

    muted_label("Name");
    kit::space(2);
    {
        // Font size 13 and padding 8 by 4 apply only within this block; the padding is popped
        // before the field is recorded.
        kit::FontScope f(13);
        ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(8, 4));
        // -FLT_MIN stretches the field to the right edge of the available region.
        ImGui::SetNextItemWidth(-FLT_MIN);
        kit::im::input_text_with_hint("##showcase_name", "Enter your name...", &name);
        ImGui::PopStyleVar();
    }
    kit::record_last_item("showcase_name");
    kit::space(4);

    {
        kit::Row row("showcase_search_row");
        row.item([&] { kit::text(icons::kMagnifyingGlass, kit::text_scale::body, pal.text_dim); });
        // Measured after the icon item is added, so the search field takes the rest of the row,
        // but never less than 40.
        const float rest = std::max(row.remaining_width(), 40.0f);
        row.item([&] {
            kit::FontScope f(13);
            ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(6, 3));
            ImGui::SetNextItemWidth(rest);
            kit::im::input_text_with_hint("##showcase_search", "Search users...", &search);
            ImGui::PopStyleVar();
        });
    }
    kit::space(4);

    muted_label("Description");
    kit::space(2);
    {
        kit::FontScope f(13);
        ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(8, 4));
        // Three text lines plus 8 for the 4 of padding above and below.
        const float h = ImGui::GetTextLineHeight() * 3 + 8;
        kit::im::input_text_multiline("##showcase_description", &description, ImVec2(-FLT_MIN, h));
        // The multiline field is given no hint, so a placeholder is painted over it while it is
        // empty and unfocused, offset by the frame padding.
        if (description.empty() && !ImGui::IsItemActive()) {
            const ImVec2 at(ImGui::GetItemRectMin().x + 8, ImGui::GetItemRectMin().y + 4);
            ImGui::GetWindowDrawList()->AddText(at, ImGui::GetColorU32(pal.text_dim),
                                                "Enter a description...");
        }
        ImGui::PopStyleVar();
    }
    kit::space(4);

    muted_label("Index Type");
    kit::space(2);
    {
        kit::FontScope f(13);
        // index_type_face gives "Select..." while the stored index names no entry, so the combo
        // shows a prompt.
        const std::string face(index_type_face(index_type));
        if (kit::im::begin_combo("##showcase_index_type", face.c_str())) {
            for (std::size_t i = 0; i < std::size(kIndexTypes); ++i) {
                const std::string option(kIndexTypes[i]);
                // Clicking an option stores its index; the current one is drawn selected.
                if (kit::im::selectable(option.c_str(), i == index_type)) index_type = i;
            }
            ImGui::EndCombo();
        }
    }
    // Recorded after the combo closes, with the face text of the choice made in this frame.
    kit::record_last_item("showcase_index_type", index_type_face(index_type));
    end_section();
}

void stat_cards_section() {
    section_title("Stat Cards");
    struct Stat {
        const char* icon;
        const char* value;
        const char* label;
        ImU32 color;
    };
    const Stat stats[] = {
        {icons::kUsers, "1,245", "Total Users", kit::palette().info},
        {icons::kCloud, "7", "Active Deployments", kit::palette().success},
        {icons::kWarning, "3", "Errors (24h)", kit::palette().error},
    };
    const kit::Palette& pal = kit::palette();
    // Three equal columns, 8 apart.
    const float column = std::floor((ImGui::GetContentRegionAvail().x - 16.0f) / 3.0f);
    kit::Row row("showcase_stat_columns", {.spacing = 8});
    for (const Stat& s : stats) {
        row.item([&] {
            kit::FrameStyle frame;
            frame.fill = pal.surface;
            frame.stroke = pal.outline_stroke;
            frame.rounding = 12;
            frame.margin = {16, 16, 12, 12};
            // The inner width is the column less its 16 left and 16 right margins, held at least 1
            // so a very narrow page never asks for a zero or negative width.
            kit::framed(frame, kit::FrameWidth::exact(std::max(column - 32.0f, 1.0f)),
                        [&] { kit::stat_card_row(s.icon, s.color, s.value, s.label); });
        });
    }
    row.end();
    end_section();
}

void action_menu_section() {
    section_title("Action Menu");
    kit::Row row("showcase_menu_row");
    row.item([] { kit::text("Click the kebab menu \u2192"); });
    row.item([] {
        // Each entry gives icon, caption and two flags; Delete is the only entry with the first
        // flag set, and Export the only one with the second cleared.
        kit::dropdown_menu({"showcase_menu",
                            {{icons::kPencil, "Edit", false, true},
                             {icons::kCopy, "Clone", false, true},
                             {icons::kExport, "Export", false, false},
                             {icons::kTrash, "Delete", true, true}}});
    });
    row.end();
    end_section();
}

void live_indicator() {
    const ImU32 green = kit::palette().success;
    const float t = static_cast<float>(ImGui::GetTime());
    // Opacity swings between 0.4 and 1.0 with a period of 2π/3, about 2.1 seconds; the clamp keeps
    // the value within 0 to 1 for faded.
    const float opacity = 0.7f + 0.3f * std::sin(3.0f * t);
    kit::Row row("showcase_live", {.spacing = 4});
    row.item([&] {
        // The dummy reserves a 10 by 10 item, and the dot is painted at its centre with radius 5.
        const ImVec2 p = ImGui::GetCursorScreenPos();
        ImGui::Dummy(ImVec2(10, 10));
        ImGui::GetWindowDrawList()->AddCircleFilled(
            ImVec2(p.x + 5, p.y + 5), 5.0f,
            ImGui::GetColorU32(kit::faded(green, std::clamp(opacity, 0.0f, 1.0f))));
    });
    row.item([&] { kit::text("Live", kit::text_scale::label, green); });
    // Asks for another frame within 16 ms, so the pulse keeps moving even when no input arrives.
    ui::request_repaint_after(std::chrono::milliseconds(16));
}

void status_pills_section() {
    section_title("Status Pills");
    kit::Row row("showcase_pills", {.spacing = 12});
    row.item([] { kit::status_pill("Running", kit::palette().success); });
    row.item([] { kit::status_pill("Deploying", kit::palette().warning); });
    row.item([] { kit::status_pill("Failed", kit::palette().error); });
    row.item([] { live_indicator(); });
    row.end();
    end_section();
}

void breadcrumbs_section() {
    section_title("Breadcrumbs");
    // Each breadcrumb gets its own ID scope, so the widgets of the three calls cannot share ids.
    ImGui::PushID("showcase_breadcrumb_1");
    kit::breadcrumb("velk-prod", "ordyn-main", "Nova GPT");
    ImGui::PopID();
    kit::space(4);
    ImGui::PushID("showcase_breadcrumb_2");
    // nullopt leaves out later crumbs: two crumbs here, one in the call below.
    kit::breadcrumb("velk-dev", "local", std::nullopt);
    ImGui::PopID();
    kit::space(4);
    ImGui::PushID("showcase_breadcrumb_3");
    kit::breadcrumb("velk-staging", std::nullopt, std::nullopt);
    ImGui::PopID();
    end_section();
}

void server_cards_section() {
    section_title("Server Cards");
    kit::server_card({.name = "ordyn-prod-us-east", .status = "running", .action_label = "Connect"},
                     "n2-standard-4 \u00b7 us-east1-b \u00b7 production");
    kit::server_card({.name = "ordyn-staging", .status = "deploying", .action_label = "Connect"},
                     "e2-medium \u00b7 us-central1-a \u00b7 staging");
    kit::server_card({.name = "ordyn-dev-local", .status = "stopped", .action_label = "Connect"},
                     "local \u00b7 development");
    end_section();
}

struct DemoAgent {
    const char* id;
    const char* name;
    const char* provider;
    const char* model;
    const char* description;
    bool active;
};

// Fixed demo data in which exactly one agent is active.
constexpr DemoAgent kDemoAgents[] = {
    {"agent_1", "Nova GPT", "openai", "gpt-5.4", "General-purpose assistant with full tool access",
     true},
    {"agent_2", "Nova Local", "openai", "Qwen3.5-9B", "Local LLM for development and testing",
     false},
};

void agent_cards_section() {
    section_title("Agent Cards");
    const kit::Palette& pal = kit::palette();
    for (const DemoAgent& a : kDemoAgents) {
        // The active card is drawn selected and not hoverable; the other one is hoverable.
        kit::card({.id = a.id, .hoverable = !a.active, .selected = a.active}, [&] {
            {
                kit::Row row("agent_row");
                row.item([&] {
                    kit::text(a.name, kit::text_scale::body, pal.text, kit::FontFace::Bold);
                });
                row.item([&] {
                    const std::string model = std::string(a.provider) + "/" + a.model;
                    kit::badge({.text = model, .tone = BadgeTone::Info, .small = true});
                });
                if (a.active) {
                    row.item([] {
                        kit::badge({.text = "Active",
                                    .tone = BadgeTone::Success,
                                    .small = true,
                                    .icon = icons::kCheck});
                    });
                }
                row.item_right([&] {
                    // The menu id includes the agent's id, so the two cards' menus keep separate
                    // state.
                    kit::dropdown_menu({"agent_menu_" + std::string(a.id),
                                        {{icons::kCursorClick, "Select", false, true},
                                         {icons::kPencil, "Edit", false, true},
                                         {icons::kCopy, "Clone", false, true},
                                         {icons::kTrash, "Delete", true, true}}});
                });
            }
            kit::space(4);
            kit::text_wrapped(a.description, kit::text_scale::label, pal.text_muted);
        });
        kit::space(8);
    }
    end_section();
}

void skeletons_section() {
    section_title("Loading Skeletons");
    muted_label("Card skeleton:");
    kit::skeleton_list(3);
    kit::space(8);
    muted_label("Table skeleton:");
    // Each table column is a third of the available width; a bar fills only its share of that,
    // leaving gaps between bars.
    const float w = ImGui::GetContentRegionAvail().x / 3.0f;
    auto bars = [&](float share, float height) {
        for (int i = 0; i < 3; ++i) {
            // Three bars per line, side by side; only the first starts a new line.
            if (i > 0) ImGui::SameLine();
            kit::skeleton_bar(share * w, height);
        }
    };
    // One taller header line at 60% of a column, then four body lines at 70%.
    bars(0.6f, 12);
    kit::space(4);
    for (int r = 0; r < 4; ++r) {
        bars(0.7f, 10);
        kit::space(2);
    }
    end_section();
}

void centered_line(std::string_view id, const std::function<void()>& draw) {
    kit::centered(id, draw);
}

void empty_states_section() {
    const kit::Palette& pal = kit::palette();
    section_title("Empty States");
    kit::card({.id = "empty_1"}, [] {
        kit::empty_state(icons::kCloudSlash, "No deployments found",
                         "Create your first deployment to get started");
    });
    kit::space(4);
    kit::card({.id = "empty_2"}, [] {
        kit::empty_state(icons::kMagnifyingGlass, "No results",
                         "Try adjusting your search or filters");
    });
    kit::space(4);
    // Built by hand from centred lines, with an action button the two empty_state cards above do
    // not have.
    kit::card({.id = "empty_3"}, [&] {
        kit::space(24);
        centered_line("empty_3_icon", [&] {
            kit::text(icons::kTable, kit::text_scale::display_large, pal.text_dim);
        });
        kit::space(8);
        centered_line("empty_3_title", [&] {
            kit::text("No users found", kit::text_scale::subtitle, pal.text_muted);
        });
        kit::space(2);
        centered_line("empty_3_detail", [&] {
            kit::text("Users will appear here once they sign up", kit::text_scale::label,
                      pal.text_dim);
        });
        kit::space(12);
        centered_line("empty_3_action", [] {
            kit::button("Invite Users", ButtonVariant::Outline, ButtonSize::Medium);
        });
        kit::space(24);
    });
    end_section();
}

void toast_buttons(std::vector<kit::Toast>& toasts) {
    struct Demo {
        const char* label;
        ButtonVariant style;
        kit::ToastKind kind;
        const char* text;
    };
    // A static constexpr table, built at compile time and shared by every frame.
    static constexpr Demo kDemos[] = {
        {"Toast: Success", ButtonVariant::Success, kit::ToastKind::Success,
         "Operation completed successfully!"},
        {"Toast: Info", ButtonVariant::Secondary, kit::ToastKind::Info,
         "Syncing data from server..."},
        {"Toast: Warning", ButtonVariant::Outline, kit::ToastKind::Warning,
         "Rate limit approaching"},
        {"Toast: Error", ButtonVariant::Destructive, kit::ToastKind::Error,
         "Connection to server lost"},
    };
    kit::Row row("showcase_toasts");
    for (const Demo& d : kDemos) {
        row.item([&] {
            if (kit::button(d.label, d.style, ButtonSize::Small)) {
                // Each click appends a new toast of that demo's kind and text to the list passed
                // in.
                toasts.push_back(kit::Toast::make(d.kind, d.text));
            }
        });
    }
}

}  // namespace

std::string_view index_type_face(std::size_t index) {
    // Any index past the end of kIndexTypes shows "Select..." instead of a type.
    return index < std::size(kIndexTypes) ? kIndexTypes[index] : std::string_view("Select...");
}

std::span<const app::ToolCallEntry> sample_tool_calls() {
    // Built once on first call; the returned span points into this static vector, so it stays
    // valid across frames.
    static const std::vector<app::ToolCallEntry> calls = {
        {"query_collection", "Found 5 records", app::Json{{"collection", "users"}, {"limit", 10}},
         app::ToolCallStatus::Succeeded},
        {"call_function", "Required parameter 'user_id' not provided",
         app::Json{{"label", "get_user_by_id"}}, app::ToolCallStatus::Failed},
        {"web_search", std::nullopt, app::Json{{"query", "crypto news"}},
         app::ToolCallStatus::Running},
    };
    return calls;
}

void section_title(std::string_view text) {
    // Bold title in the accent colour passed through legible, recorded as "section_title", then a
    // separator and 4 of space before the section body.
    kit::text(text, kit::text_scale::title, kit::legible(kit::palette().accent),
              kit::FontFace::Bold);
    kit::record_last_item("section_title", text);
    kit::separator(6);
    kit::space(4);
}

void showcase_screen(std::vector<kit::Toast>& toasts, ShowcaseState& state) {
    // Clamped to 800, so wide windows keep the page at that width.
    const float width = std::min(ImGui::GetContentRegionAvail().x, kMaxPageWidth);
    // Pairs with end_frame at the bottom; every section is drawn inside this frame of exact width.
    kit::begin_frame(kit::FrameStyle{}, kit::FrameWidth::exact(width));
    buttons_section();
    badges_section();
    cards_section();
    alerts_section();
    tabs_section(state.tab);
    inputs_section(state.name, state.search, state.description, state.index_type);
    stat_cards_section();
    action_menu_section();
    // The tool-call section is assembled here from the static samples: one succeeded, one failed
    // and one still running without a result.
    section_title("Tool Calls");
    kit::chat::tool_calls_view(sample_tool_calls(), 0);
    end_section();
    status_pills_section();
    breadcrumbs_section();
    server_cards_section();
    agent_cards_section();
    skeletons_section();
    empty_states_section();
    if (kit::button("Show Confirm Dialog", ButtonVariant::Destructive, ButtonSize::Medium)) {
        // Only sets the flag in ShowcaseState; no dialog is drawn in this function.
        state.confirm_open = true;
    }
    kit::space(4);
    toast_buttons(toasts);
    // Leaves 32 below the last row before the frame closes.
    kit::space(32);
    kit::end_frame();
}

bool showcase_body(WindowState& app) {
    bool theme_changed = false;
    const kit::Palette& pal = kit::palette();
    {
        kit::Row row("showcase_title_row");
        row.item([&] {
            kit::text("Ordyn Component Showcase", kit::text_scale::headline, pal.text,
                      kit::FontFace::Bold);
        });
        row.item([] {
            // A vertical rule, as the separator sits in a row.
            const ImVec2 p = ImGui::GetCursorScreenPos();
            // The rule is as tall as a headline line, measured on "Ag" to include ascenders and
            // descenders.
            const float h = kit::text_size("Ag", kit::text_scale::headline).y;
            ImGui::Dummy(ImVec2(6, h));
            // x + 3.5 puts the line in the middle of the 6-wide dummy, on a half-pixel coordinate.
            ImGui::GetWindowDrawList()->AddLine(ImVec2(p.x + 3.5f, p.y),
                                                ImVec2(p.x + 3.5f, p.y + h),
                                                ImGui::GetColorU32(ImGuiCol_Separator));
        });
        for (kit::ThemeMode mode :
             {kit::ThemeMode::Dark, kit::ThemeMode::Light, kit::ThemeMode::Retro}) {
            row.item([&] {
                const std::string_view label = kit::theme_name(mode);
                const std::string id = "showcase_theme_" + std::string(label);
                // The highlight follows the kit's current theme rather than app.theme.
                if (kit::selectable_label(label, kit::current_theme() == mode,
                                          kit::text_scale::body, id)) {
                    // Applies the theme at once and stores it in app.theme; the true result tells
                    // the caller the theme changed this frame.
                    kit::apply_theme(mode);
                    app.theme = mode;
                    theme_changed = true;
                }
            });
        }
    }
    kit::separator(6);
    kit::space(8);
    // The transparent child background lets the window background show behind the sections; the
    // colour is popped after EndChild.
    ImGui::PushStyleColor(ImGuiCol_ChildBg, IM_COL32(0, 0, 0, 0));
    // Size 0 by 0 fills the remaining space, so only the sections scroll while the title row stays
    // in place.
    ImGui::BeginChild("showcase_scroll", ImVec2(0, 0), false);
    showcase_screen(app.toasts, app.showcase);
    ImGui::EndChild();
    ImGui::PopStyleColor();
    return theme_changed;
}

}  // namespace ordyn_gui::screens
