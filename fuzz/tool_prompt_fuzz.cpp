// A tool call's parameters from the server, as the approval prompt shows
// them: the summary, the box's sections, flags and rows at widths from the
// plan, measured with the box's own monospace face, and the prompt drawn on
// the headless harness, scrolled to its end. The body is the parameters
// when it is JSON, else a shell command's text. Besides crashes and
// sanitizer reports, any toolkit assertion is a finding, and so is a row
// wider than the box that is not one character or marker, a row laid out
// from the index that differs from the same row laid out with all of them,
// and text lost or added by the wrapping.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "components/fonts.hpp"
#include "components/text_scale.hpp"
#include "fuzz_input.hpp"
#include "imgui_harness.hpp"
#include "model/shared_state.hpp"
#include "screens/chat/chat.hpp"
#include "screens/chat/tool_call_text.hpp"
#include "screens/window_state.hpp"

namespace {

using namespace ordyn_gui;

struct World {
    ordyn_testing::ImGuiHarness ui;
    app::SharedHandle shared = app::make_shared_state();
    screens::ToolPromptState prompt;
    worker::CommandSink sink;  // drops the decisions
};

constexpr const char* kTools[] = {"shell_exec", "file_write", "file_copy", "file_edit",
                                  "web_search"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto input = ordyn_fuzz::split_plan(data, size);
    if (!input) return 0;
    const unsigned char first =
        input->plan.empty() ? 0 : static_cast<unsigned char>(input->plan[0]);
    app::PendingToolCall call;
    call.tool = kTools[first % std::size(kTools)];
    call.call_id = "call";
    call.chat_id = "chat";
    call.params = app::Json::parse(input->body, nullptr, false);
    if (call.params.is_discarded()) call.params = app::Json{{"command", std::string(input->body)}};

    (void)screens::pending_tool_summary(call);
    auto sections = screens::tool_call_sections(call);
    const auto flags = screens::flag_sections(sections);
    (void)screens::flag_lines(flags);

    auto& w = ordyn_fuzz::kept<World>();
    ImGui::SetCurrentContext(w.ui.context());
    ImFont* mono = components::font(components::text_scale::label, components::FontFace::Mono);
    const screens::CharWidth advance = [mono](char32_t c) {
        return mono->GetCharAdvance(static_cast<ImWchar>(c));
    };
    std::string whole;  // every section's text, as the rows must hold it
    for (const auto& s : sections)
        for (const auto& line : s.lines())
            for (const auto& span : line)
                whole += span.text;
    for (std::size_t k = 1; k < input->plan.size() || k == 1; ++k) {
        const float width =
            advance(U'M') *
            (1.0f + static_cast<float>(k < input->plan.size()
                                           ? static_cast<unsigned char>(input->plan[k]) % 200
                                           : 80));
        const screens::RowIndex index(sections, width, advance);
        const auto rows = index.rows(sections, 0, index.size());
        if (rows.size() != index.size()) std::abort();
        std::string text;
        for (std::size_t r = 0; r < rows.size(); ++r) {
            const auto& row = rows[r];
            float used = 0;
            std::size_t chars = 0;
            for (const auto& span : row.spans) {
                used += mono->CalcTextSizeA(mono->FontSize, FLT_MAX, 0, span.text.data(),
                                            span.text.data() + span.text.size())
                            .x;
                for (const char c : span.text)
                    chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
                if (!row.label) text += span.text;
            }
            const bool lone = chars <= 1 || (row.spans.size() == 1 && row.spans[0].marker);
            if (used > width + 0.01f && !lone) std::abort();
            // One row from the index is the same row.
            const auto again = index.rows(sections, r, 1);
            if (again.size() != 1 || again[0].spans != row.spans) std::abort();
        }
        if (text != whole) std::abort();
    }

    w.prompt = {};
    for (int frame = 0; frame < 3; ++frame) {
        w.ui.frame([&] {
            if (!w.prompt.box.call) w.prompt.box.show(call);
            screens::tool_approval_host(w.shared, w.sink, w.prompt);
        });
        if (frame == 0 && w.ui.rect("tool_call_box")) {
            w.ui.hover("tool_call_box");
            w.ui.wheel(-1000);
        }
    }
    return 0;
}
