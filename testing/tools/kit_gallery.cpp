// kit-gallery: every widget of the UI kit in a real window, in each theme,
// written as PNGs for looking at them. Run under a virtual display:
//   xvfb-run -a -s "-screen 0 1280x800x24" build/dev/testing/kit-gallery OUT_DIR
// writes OUT_DIR/kit-{dark,light,retro}-{1,2,3}.png (page 3 is page 2 under
// the confirm dialog).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <stb_image_write.h>

#include <nlohmann/json.hpp>

#include "app/shell.hpp"
#include "components/alerts.hpp"
#include "components/badges.hpp"
#include "components/buttons.hpp"
#include "components/cards.hpp"
#include "components/confirm_dialog.hpp"
#include "components/fonts.hpp"
#include "components/icons.hpp"
#include "components/json_views.hpp"
#include "components/layout.hpp"
#include "components/menus.hpp"
#include "components/small_widgets.hpp"
#include "components/tabs.hpp"
#include "components/theme.hpp"
#include "components/toasts.hpp"
#include "ui/gl.hpp"
#include "ui/repaint.hpp"

namespace {

namespace kit = ordyn_gui::components;
namespace icons = kit::icons;
using kit::ButtonSize;
using kit::ButtonVariant;

// A page is captured on the last frame of each run of 12 (frames 11, 23, 35, ...), after several
// earlier frames of the same page have already been drawn.
constexpr int kFramesPerPage = 12;
// Indexed together with kThemeNames. The index for both is step / kPages.
const kit::ThemeMode kThemes[] = {kit::ThemeMode::Dark, kit::ThemeMode::Light,
                                  kit::ThemeMode::Retro};
const char* kThemeNames[] = {"dark", "light", "retro"};

// Written by main's frame callback between frames and read by Gallery::update. Page 2 is page two
// drawn again with the confirm dialog on top.
int g_page = 0;  // 0, 1 or 2
constexpr int kPages = 3;
// Set by a font or PNG failure. All captures are still attempted, but main then exits with 1.
bool g_failed = false;

// Titles are drawn in orange under the retro theme and in the accent colour otherwise, followed by
// a separator and a small gap.
void section_title(const char* title) {
    kit::text(
        title, 18,
        kit::current_theme() == kit::ThemeMode::Retro ? kit::rgb(0xff8c00) : kit::COLOR_ACCENT,
        kit::FontFace::Bold);
    kit::separator(6);
    kit::space(4);
}

// Draws the first page from top to bottom in the current theme. It keeps no state, so every frame
// of the page draws the same.
void page_one() {
    section_title("Buttons");
    {
        // Each Row is scoped to its own block. Wrap is set here because seven buttons may not fit
        // in one line.
        kit::Row row("buttons", {.wrap = true});
        for (auto [label, v] : {std::pair{"Primary", ButtonVariant::Primary},
                                {"Gradient", ButtonVariant::Gradient},
                                {"Secondary", ButtonVariant::Secondary},
                                {"Ghost", ButtonVariant::Ghost},
                                {"Destructive", ButtonVariant::Destructive},
                                {"Outline", ButtonVariant::Outline},
                                {"Success", ButtonVariant::Success}}) {
            row.item([&] { kit::button(label, v); });
        }
    }
    kit::space(4);
    {
        kit::Row row("sizes");
        row.item([] { kit::button("Small", ButtonVariant::Primary, ButtonSize::Small); });
        row.item([] { kit::button("Medium", ButtonVariant::Primary, ButtonSize::Medium); });
        row.item([] { kit::button("Large", ButtonVariant::Primary, ButtonSize::Large); });
        row.item(
            [] { kit::button("Disabled", ButtonVariant::Primary, ButtonSize::Medium, false); });
        row.item([] { kit::button("Off", ButtonVariant::Outline, ButtonSize::Medium, false); });
    }
    kit::space(4);
    {
        kit::Row row("icons");
        row.item([] { kit::icon_button(icons::kPlus, "Add", ButtonVariant::Primary); });
        row.item([] { kit::icon_button(icons::kPencil, "Edit", ButtonVariant::Secondary); });
        row.item([] { kit::icon_button(icons::kTrash, "Delete", ButtonVariant::Destructive); });
        row.item(
            [] { kit::icon_button(icons::kArrowCounterClockwise, "Retry", ButtonVariant::Ghost); });
        row.item([] { kit::icon_button(icons::kPaperPlaneTilt, "Send", ButtonVariant::Success); });
        row.item(
            [] { kit::icon_button(icons::kTrash, "Disabled", ButtonVariant::Destructive, false); });
    }
    kit::space(12);
    section_title("Badges");
    {
        kit::Row row("badges", {.wrap = true});
        for (auto [t, tone] : {std::pair{"Default", kit::BadgeTone::Default},
                               {"Success", kit::BadgeTone::Success},
                               {"Warning", kit::BadgeTone::Warning},
                               {"Error", kit::BadgeTone::Error},
                               {"Info", kit::BadgeTone::Info},
                               {"Muted", kit::BadgeTone::Muted}}) {
            row.item([&] { kit::badge({.text = t, .tone = tone}); });
        }
        row.item([] {
            kit::badge({.text = "Running", .tone = kit::BadgeTone::Success, .icon = icons::kCheck});
        });
        row.item([] {
            kit::badge(
                {.text = "Deploying", .tone = kit::BadgeTone::Warning, .icon = icons::kSpinner});
        });
        row.item([] {
            kit::badge({.text = "Failed", .tone = kit::BadgeTone::Error, .icon = icons::kXCircle});
        });
        row.item([] {
            kit::badge({.text = "v1.2.3",
                        .tone = kit::BadgeTone::Info,
                        .small = true,
                        .icon = icons::kTag});
        });
    }
    kit::space(12);
    section_title("Alerts");
    // Three alerts have titles; the fourth passes nullopt in the title slot to show an alert
    // without one.
    kit::alert({"Information", "This is an informational alert with helpful context.",
                kit::AlertKind::Info});
    kit::alert({"Success", "The deployment completed successfully.", kit::AlertKind::Success});
    kit::alert(
        {"Warning", "Rate limit approaching - 45/50 requests used.", kit::AlertKind::Warning});
    kit::alert(
        {std::nullopt, "Connection to database lost. Retrying in 30s.", kit::AlertKind::Error});
    kit::space(12);
    section_title("Tabs, menu, breadcrumb, pills");
    kit::tab_bar("showcase_tabs", {"Database", "Logs", "Analytics", "Config", "Usage"}, 1);
    kit::space(4);
    {
        kit::Row row("pills", {.spacing = 12});
        // Under the retro theme the pills use saturated colours; the other themes use softer ones.
        const bool retro = kit::current_theme() == kit::ThemeMode::Retro;
        row.item(
            [&] { kit::status_pill("Running", retro ? kit::rgb(0x00ff00) : kit::rgb(0x4ade80)); });
        row.item([&] {
            kit::status_pill("Deploying", retro ? kit::rgb(0xffd700) : kit::rgb(0xfbbf24));
        });
        row.item(
            [&] { kit::status_pill("Failed", retro ? kit::rgb(0xff0000) : kit::rgb(0xf87171)); });
    }
    kit::space(4);
    kit::breadcrumb("velk-prod", "ordyn-main", "Nova GPT");
    kit::breadcrumb(std::nullopt, "local", std::nullopt);
    kit::space(4);
    {
        kit::Row row("menu");
        row.item([] { kit::text("Click the kebab menu \u2192", 13, kit::palette().text_muted); });
        row.item([] {
            // Opens the popup once, under the ID scope pushed from "showcase_menu", the same id
            // then given to dropdown_menu, so the menu can appear open in a snapshot without a
            // click. The IsPopupOpen check stops it being reopened every frame.
            ImGui::PushID("showcase_menu");
            if (!ImGui::IsPopupOpen("##menu_popup")) ImGui::OpenPopup("##menu_popup");
            ImGui::PopID();
            kit::dropdown_menu({"showcase_menu",
                                {{icons::kPencil, "Edit", false, true},
                                 {icons::kCopy, "Clone", false, true},
                                 {icons::kExport, "Export", false, false},
                                 {icons::kTrash, "Delete", true, true}}});
        });
    }
    kit::space(8);
    section_title("Required fields, section header");
    kit::section_header("agents", kit::SectionAction{"Refresh", true});
    // A mix of required and optional fields, passed as an array, for the hint.
    const kit::RequiredField fields[] = {{"Name", true}, {"Provider", false}, {"Model", true}};
    kit::required_fields_hint(fields);
}

// The toasts and the dialog flag belong to the caller. The toasts are created on the first frame
// page two is drawn and are reused for every later frame.
void page_two(std::vector<kit::Toast>& toasts, bool& show_dialog) {
    // Two columns without borders. Cards go on the left, NextColumn moves to the right for the
    // skeletons, empty state and JSON, and Columns(1) ends the split before the toasts and the
    // dialog.
    ImGui::Columns(2, "gallery_columns", false);
    section_title("Cards");
    kit::card({.id = "basic", .title = "Basic Card", .subtitle = "With header and subtitle"},
              [] { kit::text("Card body content goes here."); });
    kit::space(4);
    kit::card({.id = "selected", .title = "Selected Card", .selected = true},
              [] { kit::text_wrapped("This card has the accent border indicating it's active."); });
    kit::space(8);
    section_title("Server Cards");
    // The first card sets every field and passes an empty second argument. The second card sets
    // only the name, status and action and passes its detail line as text, so both forms are
    // drawn.
    kit::server_card({.node_count = 3u,
                      .name = "ordyn-prod-us-east",
                      .status = "running",
                      .instance_type = "n2-standard-4",
                      .zone = "us-east1-b",
                      .env_type = "production",
                      .external_ip = "34.1.2.3",
                      .url = "https://prod.example",
                      .created_at = "2024-05-01T10:20:30Z",
                      .updated_at = "2024-06-02T08:00:00Z",
                      .action_label = "Connect"},
                     "");
    kit::server_card({.name = "ordyn-staging", .status = "deploying", .action_label = "Connect"},
                     "e2-medium \u00b7 us-central1-a \u00b7 staging");
    section_title("Stat Cards");
    {
        kit::Row row("stats");
        struct Stat {
            const char* icon;
            const char* value;
            const char* label;
            ImU32 color;
        };
        // Each Stat is a copy for one iteration. The item lambda reads it by reference while that
        // iteration runs.
        for (const Stat s : {Stat{icons::kUsers, "1,245", "Total Users", kit::rgb(0x60a5fa)},
                             Stat{icons::kCloud, "7", "Active", kit::rgb(0x4ade80)},
                             Stat{icons::kWarning, "3", "Errors (24h)", kit::rgb(0xf87171)}}) {
            row.item([&] {
                kit::FrameStyle f{.fill = kit::palette().surface,
                                  .stroke = kit::palette().outline_stroke,
                                  .rounding = 12,
                                  .margin = {16, 16, 12, 12}};
                // A fixed width of 150 gives the three stat frames the same size whatever their
                // text.
                kit::framed(f, kit::FrameWidth::exact(150),
                            [&] { kit::stat_card_row(s.icon, s.color, s.value, s.label); });
            });
        }
    }
    ImGui::NextColumn();
    section_title("Loading Skeletons");
    kit::skeleton_list(3);
    kit::space(8);
    section_title("Empty States");
    kit::card({.id = "empty_1"}, [] {
        kit::empty_state(icons::kCloudSlash, "No deployments found",
                         "Create your first deployment to get started");
    });
    section_title("JSON");
    // The nested object goes four levels below "nested", and the object mixes strings, booleans,
    // an array and null, so the tree shows each kind of value.
    kit::json_tree(nlohmann::json::parse(
                       R"({"status": "ok", "healthy": true, "paused": false, "nodes": [1, 2],
                           "owner": null, "nested": {"a": {"b": {"c": {"d": 1}}}}})"),
                   0);
    kit::metrics_view(nlohmann::json::parse(R"({"cpu": 0.42, "disk": "12 GB", "up": true})"));
    ImGui::Columns(1);

    // Filled only while empty, so the three toasts are made once. Their time is set one second
    // before now.
    if (toasts.empty()) {
        const auto past = ordyn_gui::ui::Clock::now() - std::chrono::seconds(1);
        toasts.push_back(
            kit::Toast::make(kit::ToastKind::Success, "Operation completed successfully!", past));
        toasts.push_back(kit::Toast::make(kit::ToastKind::Warning, "Rate limit approaching", past));
        toasts.push_back(
            kit::Toast::make(kit::ToastKind::Error, "Connection to server lost", past));
    }
    // Drawn only when the caller passes true, which Gallery does only on page index 2.
    if (show_dialog) {
        kit::confirm_dialog({"showcase_confirm", "Delete Agent",
                             "This action cannot be undone. The agent and all its configuration "
                             "will be permanently removed.",
                             "Delete", "Cancel", ButtonVariant::Destructive});
    }
}

// One Application serves all nine captures. The page and theme are changed from outside between
// frames through g_page and apply_theme, and the object keeps only the toasts, so the toasts stay
// the same on pages 2 and 3.
class Gallery final : public ordyn_gui::app::Application {
  public:
    // A font failure does not stop the run: it is recorded in g_failed, and the pages are still
    // drawn and captured.
    explicit Gallery(float scale) {
        if (!kit::install_fonts(scale)) {
            std::fprintf(stderr, "kit-gallery: fonts did not build\n");
            g_failed = true;
        }
    }

    void update() override {
        ordyn_gui::ui::request_repaint();  // pages are timed by frames
        const ImGuiViewport* vp = ImGui::GetMainViewport();
        // Fills the whole viewport behind every window, in a light colour for the light theme and
        // a dark one otherwise.
        ImGui::GetBackgroundDrawList()->AddRectFilled(
            vp->Pos, ImVec2(vp->Pos.x + vp->Size.x, vp->Pos.y + vp->Size.y),
            kit::current_theme() == kit::ThemeMode::Light ? kit::rgb(0xdde3f0)
                                                          : kit::rgb(0x101522));
        kit::begin_central_panel("##gallery",
                                 {.fill = kit::backdrop_color(), .margin = {16, 16, 8, 18}});
        // A local copy, so anything page_two does to it is dropped and the dialog depends only on
        // g_page.
        bool dialog = g_page == 2;
        if (g_page == 0) {
            page_one();
        } else {
            page_two(toasts_, dialog);
        }
        kit::end_panel();
        // Toasts are drawn after the panel is closed, and only on pages 2 and 3.
        if (g_page > 0) kit::toast_stack(toasts_);
    }

  private:
    std::vector<kit::Toast> toasts_;
};

// Reads the current framebuffer as RGBA. OpenGL returns rows from the bottom up, so the rows are
// copied in reverse for the PNG's top-down order; with h = 800, output row 0 takes GL row 799.
bool write_png(GLFWwindow* window, const std::string& path) {
    int w = 0, h = 0;
    glfwGetFramebufferSize(window, &w, &h);
    std::vector<unsigned char> pixels(static_cast<size_t>(w) * h * 4);
    // With an alignment of 1, each row takes exactly w*4 bytes. This matches the buffer's size and
    // the stride passed to stbi_write_png.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    std::vector<unsigned char> flipped(pixels.size());
    const size_t row = static_cast<size_t>(w) * 4;
    for (int y = 0; y < h; ++y) {
        std::memcpy(&flipped[static_cast<size_t>(y) * row],
                    &pixels[static_cast<size_t>(h - 1 - y) * row], row);
    }
    // Every alpha byte is forced to 255, so the PNG is opaque whatever alpha the framebuffer held.
    for (size_t i = 3; i < flipped.size(); i += 4)
        flipped[i] = 255;
    return stbi_write_png(path.c_str(), w, h, 4, flipped.data(), static_cast<int>(row)) != 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Output goes to the current directory when no folder is given.
    const std::string out = argc > 1 ? argv[1] : ".";
    ordyn_gui::app::WindowOptions options;
    options.title = "Kit gallery";
    options.width = 1280;
    options.height = 800;
    // Runs from 0 to 8. For example, step 4 gives theme 4 / 3 = 1 (light) and page 4 % 3 + 1 = 2,
    // so the file is kit-light-2.png.
    int step = 0;  // theme × page
    auto result = ordyn_gui::app::run_window(
        options,
        [](const ordyn_gui::app::CreationContext& ctx) {
            // Starts in the dark theme, matching step 0 and g_page 0.
            kit::apply_theme(kThemes[0]);
            return std::make_unique<Gallery>(ctx.content_scale);
        },
        [&](GLFWwindow* window, int frame) {
            // Captures only on frames 11, 23, ..., 107, one for each step.
            if ((frame + 1) % kFramesPerPage != 0) return false;
            const std::string path = out + "/kit-" + kThemeNames[step / kPages] + "-" +
                                     std::to_string(step % kPages + 1) + ".png";
            if (!write_png(window, path)) {
                std::fprintf(stderr, "kit-gallery: could not write %s\n", path.c_str());
                g_failed = true;
            } else {
                std::printf("wrote %s\n", path.c_str());
            }
            // After each capture, the page and theme for the next step are set here, so the next
            // 12 frames draw them before the following capture. The callback returns true only
            // after the ninth file.
            ++step;
            if (step >= 3 * kPages) return true;
            g_page = step % kPages;
            kit::apply_theme(kThemes[step / kPages]);
            return false;
        });
    // A window that fails to start is reported with status 1. Otherwise the status reflects only
    // the font and PNG failures.
    if (!result) {
        std::fprintf(stderr, "kit-gallery: %s\n", result.error().c_str());
        return 1;
    }
    return g_failed ? 1 : 0;
}
