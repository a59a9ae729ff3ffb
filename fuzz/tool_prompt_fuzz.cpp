// A tool call's parameters from the server, as the approval prompt shows
// them: the summary, the box's sections and rows at widths from the plan,
// and the prompt drawn on the headless harness, scrolled to its end. The
// body is the parameters when it is JSON, else a shell command's text.
// Besides crashes and sanitizer reports, any toolkit assertion is a
// finding, and so is a row wider than the box that is not one marker.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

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
    const auto sections = screens::tool_call_sections(call);
    for (std::size_t k = 1; k < input->plan.size() || k == 1; ++k) {
        const float width =
            1.0f + static_cast<float>(k < input->plan.size()
                                          ? static_cast<unsigned char>(input->plan[k]) % 200
                                          : 80);
        for (const auto& row : screens::wrap_rows(sections, width, [](char32_t) { return 1.0f; })) {
            float used = 0;
            for (const auto& span : row.spans)
                for (const char c : span.text)
                    used += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1.0f : 0.0f;
            const bool lone_marker = row.spans.size() == 1 && row.spans[0].marker;
            if (used > width && !lone_marker) std::abort();
        }
    }

    auto& w = ordyn_fuzz::kept<World>();
    w.prompt = {};
    for (int frame = 0; frame < 3; ++frame) {
        w.ui.frame([&] {
            screens::tool_approval_host(call, w.shared, w.sink, w.prompt,
                                        screens::pending_tool_summary(call));
        });
        if (frame == 0 && w.ui.rect("tool_call_box")) {
            w.ui.hover("tool_call_box");
            w.ui.wheel(-1000);
        }
    }
    return 0;
}
