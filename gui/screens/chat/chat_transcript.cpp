#include "screens/chat/chat_transcript.hpp"
#include "model/commands_chats.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>
#include <string_view>
#include <thread>
#include <unordered_set>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "components/buttons.hpp"
#include "components/chat/tool_call.hpp"
#include "components/icons.hpp"
#include "components/layout.hpp"
#include "components/registry.hpp"
#include "components/theme.hpp"
#include "components/toolkit_widgets.hpp"
#include "model/state_helpers.hpp"
#include "ordyn_velk/logger.hpp"
#include "ordyn_velk/platform.hpp"
#include "ordyn_velk/utf8.hpp"
#include "ui/repaint.hpp"

namespace ordyn_gui::screens {

namespace kit = components;
namespace chat = components::chat;
using app::ChatMessage;
using app::MonoTime;
using app::ToolCallEntry;
using chat::kStreamingMessageIndex;

namespace {

// Marks the keys of the streaming reply's parts, apart from any message's.
constexpr std::uint64_t kStreamKeyBit = std::uint64_t{1} << 63;

// What chat_view takes out of SharedState for one frame; the messages are
// the list's immutable snapshot, shared rather than copied.
struct TranscriptCopy {
    std::shared_ptr<const app::MessageList::Snapshot> snapshot;
    std::string agent_name;
    bool streaming = false;
    const std::string& stream_text;
    const std::string& stream_thinking;
    TranscriptRows::StreamCopy* stream = nullptr;  // the reply's parts
    std::vector<ToolCallEntry> stream_tool_calls;
};

kit::FrameStyle reply_frame() {
    const auto c = chat::transcript_colors();
    kit::FrameStyle f;
    f.fill = c.reply_fill;
    f.stroke = {1.0f, c.reply_stroke};
    f.rounding = 12;
    f.margin = {12, 12, 8, 8};
    return f;
}

void thinking_frame(float avail_width, const std::string& reasoning) {
    const auto c = chat::transcript_colors();
    kit::FrameStyle f;
    f.fill = c.thinking_fill;
    f.rounding = 6;
    f.margin = {8, 8, 4, 4};
    const float max_w = 0.8f * avail_width;
    const float text_w =
        std::min(kit::text_size(reasoning, kit::text_scale::label).x, max_w - 16.0f);
    kit::begin_frame(f, kit::FrameWidth::exact(std::max(text_w, 20.0f)));
    kit::text_wrapped(reasoning, kit::text_scale::label, c.dim);
    kit::end_frame();
}

// The Markdown body; wide code and tables scroll sideways inside the bubble.
void markdown_body(const std::string& prepared, std::uint64_t message_index, float body_width,
                   MarkdownCache& cache, const char* scroll_id, std::uint64_t version = 0) {
    const auto c = chat::transcript_colors();
    ImGui::PushStyleColor(ImGuiCol_Text, c.reply_text);
    const chat::MdLayout& layout = cache.layout(prepared, message_index, body_width, version);
    if (layout.size.x <= body_width + 0.5f) {
        chat::render_markdown(cache, prepared, message_index, body_width, version);
    } else {
        const float bar = ImGui::GetStyle().ScrollbarSize;
        ImGui::PushID(scroll_id);
        ImGui::PushID(static_cast<int>(message_index & 0x7fffffff));
        ImGui::BeginChild("##hscroll", ImVec2(body_width, layout.size.y + bar + 2.0f), false,
                          ImGuiWindowFlags_HorizontalScrollbar | ImGuiWindowFlags_NoBackground);
        chat::render_markdown(cache, prepared, message_index, body_width, version);
        ImGui::EndChild();
        ImGui::PopID();
        ImGui::PopID();
    }
    ImGui::PopStyleColor();
}

// A reply's body. Text from the server or the model never takes the frame
// down: when rewriting or laying it out throws, the reply is drawn as plain
// text, and the failure is logged once per text. A stored message comes
// with its key (its preparation is then found without comparing the text);
// the streaming reply has none.
void reply_body(std::string_view content, std::optional<std::uint64_t> message_key,
                std::uint64_t message_index, float body_width, MarkdownCache& cache,
                const char* scroll_id) {
    const std::string* prepared = nullptr;
    std::uint64_t version = 0;
    try {
        if (message_key) {
            const MarkdownCache::Prepared p = cache.prepared(*message_key, content);
            prepared = &p.text;
            version = p.version;
        } else {
            prepared = &cache.prepared(content);
        }
        (void)cache.layout(*prepared, message_index, body_width, version);
    } catch (const std::exception& error) {
        prepared = nullptr;
        static std::unordered_set<std::size_t> logged;
        if (logged.insert(std::hash<std::string_view>{}(content)).second) {
            ordyn_velk::logger::write_log(
                ordyn_velk::logger::LogLevel::Warn,
                "a reply is shown as plain text: " + std::string(error.what()));
        }
    }
    if (prepared == nullptr) {
        kit::text_wrapped(content, kit::text_scale::body, chat::transcript_colors().reply_text);
        return;
    }
    markdown_body(*prepared, message_index, body_width, cache, scroll_id, version);
}

// A key of its own for part `i` of the text under `key`.
std::uint64_t part_key(std::uint64_t key, std::size_t i) {
    std::uint64_t z = key + 0x9e3779b97f4a7c15ULL * (static_cast<std::uint64_t>(i) + 1);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

// A long reply drawn part by part (markdown_parts.hpp): a part out of view
// whose height is known at this width is passed over. Every part but the
// last is finished and found by its key; the last, while `live`, is the
// text still growing. Parts take message indices of their own (`index_of`),
// the first keeping the message's.
template <class IndexOf>
void reply_parts(std::string_view text, MarkdownCache::Parts& parts, std::uint64_t key, bool live,
                 IndexOf index_of, float body_width, MarkdownCache& cache, const char* scroll_id) {
    const auto& cuts = parts.cutter.cuts();
    const float spacing = ImGui::GetStyle().ItemSpacing.y;
    if (parts.width != body_width || parts.tops_spacing != spacing) {
        if (parts.width != body_width) parts.heights.clear();
        parts.width = body_width;
        parts.tops_spacing = spacing;
        parts.tops_valid = 0;
    }
    // Parts not drawn yet at this width start at a guess from their text.
    const auto guessed_height = [per_line = static_cast<std::size_t>(
                                     std::max(body_width / 7.0f, 10.0f))](std::string_view body) {
        const auto lines = static_cast<std::size_t>(std::count(body.begin(), body.end(), '\n')) +
                           body.size() / per_line;
        return 17.0f * static_cast<float>(lines + 1);
    };
    while (parts.heights.size() < cuts.size()) {
        const std::size_t i = parts.heights.size();
        const std::size_t end = i + 1 < cuts.size() ? cuts[i + 1].at : text.size();
        parts.heights.push_back(guessed_height(text.substr(cuts[i].at, end - cuts[i].at)));
    }
    // Where each part begins below the first, as the parts one item each
    // would be laid out: a reply of a few MiB has thousands of parts, and
    // only those whose heights changed (the ones drawn) move the ones after.
    const std::size_t n = cuts.size();
    parts.tops.resize(n + 1);
    parts.tops_valid = std::min(parts.tops_valid, n);
    for (std::size_t i = parts.tops_valid; i < n; ++i)
        parts.tops[i + 1] = parts.tops[i] + parts.heights[i] + spacing;
    parts.tops_valid = n;
    // The parts out of view pass as one cursor move per run of them; the
    // first in view is found by its place, not by walking those above it.
    const ImRect clip = ImGui::GetCurrentWindowRead()->ClipRect;
    const float x = ImGui::GetCursorScreenPos().x;
    const float y0 = ImGui::GetCursorScreenPos().y;
    const bool columns_shown = x < clip.Max.x && x + body_width > clip.Min.x;
    const std::size_t tail = live ? n - 1 : n;  // a live last part is always drawn
    std::size_t first = tail;
    if (columns_shown) {
        // The first part whose bottom lies below the view's top.
        const auto it = std::upper_bound(parts.tops.begin() + 1, parts.tops.begin() + 1 + tail,
                                         clip.Min.y - y0 + spacing);
        first = static_cast<std::size_t>(it - (parts.tops.begin() + 1));
    }
    const auto pass = [&](std::size_t from, std::size_t to) {
        if (to <= from) return;
        ImGui::Dummy(ImVec2(body_width, parts.tops[to] - parts.tops[from] - spacing));
        cache.note_passed_over();
    };
    pass(0, first);
    std::size_t i = first;
    for (; i < n; ++i) {
        const bool last = i + 1 == n;
        if (!(last && live)) {
            const float y = ImGui::GetCursorScreenPos().y;
            if (y >= clip.Max.y || !columns_shown) break;  // the rest lies below the view
        }
        const float top = ImGui::GetCursorPosY();
        const std::string part = parts.cutter.part_text(text, i);
        if (last && live) {
            reply_body(part, std::nullopt, index_of(i), body_width, cache, scroll_id);
        } else {
            reply_body(part, part_key(key, i), index_of(i), body_width, cache, scroll_id);
        }
        const float height = std::max(ImGui::GetCursorPosY() - top, 1.0f);
        if (height != parts.heights[i]) {
            parts.heights[i] = height;
            parts.tops_valid = std::min(parts.tops_valid, i + 1);
        }
    }
    // Below the view: the parts up to the live one, then the live one, drawn
    // where it comes into view. Below it, it is passed at the height it was
    // last drawn at or, when its text has grown past that, at the guess
    // from its text: a view that follows the end sees the parts above it
    // for a frame while a fast stream adds many, and a reader who scrolled
    // up sees none of it.
    if (i < tail) {
        pass(i, tail);
        if (live) {
            const float top = ImGui::GetCursorPosY();
            if (ImGui::GetCursorScreenPos().y >= clip.Max.y) {
                const float guess = guessed_height(text.substr(cuts[n - 1].at));
                if (guess > parts.heights[n - 1]) {
                    parts.heights[n - 1] = guess;
                    parts.tops_valid = std::min(parts.tops_valid, n);
                }
                ImGui::Dummy(ImVec2(body_width, parts.heights[n - 1]));
                cache.note_passed_over();
                return;
            }
            reply_body(parts.cutter.part_text(text, n - 1), std::nullopt, index_of(n - 1),
                       body_width, cache, scroll_id);
            const float height = std::max(ImGui::GetCursorPosY() - top, 1.0f);
            if (height != parts.heights[n - 1]) {
                parts.heights[n - 1] = height;
                parts.tops_valid = std::min(parts.tops_valid, n);
            }
        }
    }
}

// A stored reply's body: one part, or many when it is long.
void stored_reply_body(const std::string& content, std::uint64_t message_key,
                       std::uint64_t message_index, float body_width, MarkdownCache& cache) {
    if (content.size() <= chat::kPartSoft) {
        reply_body(content, message_key, message_index, body_width, cache, "msg_hscroll");
        return;
    }
    MarkdownCache::Parts& parts = cache.parts(message_key, content);
    if (parts.cutter.cuts().size() == 1) {
        reply_body(content, message_key, message_index, body_width, cache, "msg_hscroll");
        return;
    }
    reply_parts(
        content, parts, message_key, false,
        [&](std::size_t i) {
            return i == 0 ? message_index
                          : (std::uint64_t{1} << 62) | (message_index << 20) | (i & 0xfffff);
        },
        body_width, cache, "msg_hscroll");
}

void message_footer(const ChatMessage& m) {
    const auto c = chat::transcript_colors();
    kit::text(m.timestamp(), kit::text_scale::detail, c.dim);
    if (auto usage = chat::token_usage_text(m.token_usage)) {
        ImGui::SameLine(0, 0);
        kit::text(*usage, kit::text_scale::detail, c.dim, kit::FontFace::Mono);
    }
    if (auto took = chat::duration_text(m.execution_time_ms)) {
        ImGui::SameLine(0, 0);
        kit::text(*took, kit::text_scale::detail, c.dim, kit::FontFace::Mono);
    }
}

void user_bubble(float avail_width, const ChatMessage& m) {
    const auto c = chat::transcript_colors();
    const float max_text = 0.8f * avail_width - 24.0f;
    ImFont* f = kit::font(kit::text_scale::body);
    const ImVec2 size = f->CalcTextSizeA(f->FontSize, FLT_MAX, std::max(max_text, 20.0f),
                                         m.content.data(), m.content.data() + m.content.size());
    const float text_w = std::clamp(size.x, 1.0f, std::max(max_text, 20.0f));
    const float left = ImGui::GetCursorPosX();
    ImGui::SetCursorPosX(left + std::max(avail_width - (text_w + 24.0f), 0.0f));
    kit::FrameStyle style;
    style.fill = c.user_fill;
    style.rounding = 12;
    style.margin = {12, 12, 8, 8};
    kit::begin_frame(style, kit::FrameWidth::exact(text_w));
    kit::text_wrapped(m.content, kit::text_scale::body, IM_COL32_WHITE);
    kit::end_frame();
    const std::string timestamp = m.timestamp();
    const float ts_w = kit::text_size(timestamp, kit::text_scale::detail).x;
    ImGui::SetCursorPosX(left + std::max(avail_width - ts_w, 0.0f));
    kit::text(timestamp, kit::text_scale::detail, c.dim);
}

void assistant_bubble(const std::string& agent_name, const ChatMessage& m,
                      std::uint64_t message_index, std::uint64_t message_key, bool show_thinking,
                      float avail_width, MarkdownCache& cache) {
    const auto c = chat::transcript_colors();
    kit::text(agent_name, kit::text_scale::label, kit::legible(chat::kAgentNameColor),
              kit::FontFace::Bold);
    chat::tool_calls_view(m.tool_calls(), message_index);
    if (show_thinking && m.thinking()) {
        const std::string id = "Thinking##thinking_" + std::to_string(message_index);
        ImGui::PushFont(kit::font(kit::text_scale::label));
        ImGui::PushStyleColor(ImGuiCol_Text, c.dim);
        const bool open = kit::im::tree_node_ex(id.c_str(), ImGuiTreeNodeFlags_NoTreePushOnOpen);
        kit::record_last_item("thinking_" + std::to_string(message_index), "Thinking");
        ImGui::PopStyleColor();
        ImGui::PopFont();
        if (open) thinking_frame(avail_width, *m.thinking());
    }
    if (!ordyn_velk::utf8::trim(m.content).empty()) {
        kit::begin_frame(reply_frame());
        stored_reply_body(m.content, message_key, message_index, 0.8f * avail_width, cache);
        kit::end_frame();
    }
    message_footer(m);
}

void thinking_placeholder() {
    const auto c = chat::transcript_colors();
    kit::Row row("thinking_placeholder", kit::RowOptions{.spacing = 6});
    row.item([&] { chat::spinner(14, c.dim); });
    row.item([&] { kit::text("Thinking\u2026", kit::text_scale::label, c.dim); });
}

void streaming_bubble(const TranscriptCopy& t, float avail_width, MarkdownCache& cache) {
    const float calls_top = ImGui::GetCursorPosY();
    chat::tool_calls_view(t.stream_tool_calls, kStreamingMessageIndex);
    t.stream->drawn = ImGui::GetCursorPosY() - calls_top;
    if (!t.stream_thinking.empty()) thinking_frame(avail_width, t.stream_thinking);
    if (!t.stream_text.empty()) {
        const float body_top = ImGui::GetCursorPosY();
        kit::begin_frame(reply_frame());
        MarkdownCache::Parts& parts = t.stream->parts;
        if (parts.cutter.cuts().size() == 1) {
            reply_body(t.stream_text, std::nullopt, kStreamingMessageIndex, 0.8f * avail_width,
                       cache, "stream_hscroll");
        } else {
            reply_parts(
                t.stream_text, parts, t.stream->generation | kStreamKeyBit, true,
                [](std::size_t i) { return kStreamingMessageIndex - i; }, 0.8f * avail_width, cache,
                "stream_hscroll");
        }
        kit::end_frame();
        t.stream->drawn += ImGui::GetCursorPosY() - body_top;
    } else if (t.stream_tool_calls.empty() && t.stream_thinking.empty()) {
        thinking_placeholder();
    }
}

void empty_transcript(const std::string& agent_name) {
    const auto c = chat::transcript_colors();
    kit::centered("empty_icon",
                  [&] { kit::text(kit::icons::kEmptyTranscript, kit::text_scale::title, c.dim); });
    kit::space(4);
    const std::string ready = "Ready to chat with " + agent_name;
    kit::centered("empty_title", [&] {
        kit::text(ready, kit::text_scale::body, c.reply_text, kit::FontFace::Bold);
    });
    kit::space(2);
    kit::centered("empty_hint", [&] {
        kit::text(
            "Type below to send your first message. Tools, memory, and goals are all "
            "available.",
            kit::text_scale::label, c.dim);
    });
}

void stream_status_row(const std::string& elapsed, const std::optional<std::string>& remaining,
                       const std::optional<std::string>& awaited_tool) {
    const auto c = chat::transcript_colors();
    kit::Row row("stream_status", kit::RowOptions{.spacing = 6});
    row.space(4);
    row.item([&] { chat::spinner(14, c.dim); });
    const std::string doing = awaited_tool
                                  ? "Waiting for your decision on " + *awaited_tool + "\u2026 "
                                  : "Working\u2026 ";
    row.item([&] { kit::text(doing + elapsed, kit::text_scale::label, c.dim); });
    if (remaining)
        row.item([&] { kit::text("\u2014 " + *remaining, kit::text_scale::label, c.dim); });
    row.item([&] { kit::text("\u2014 press Stop to cancel", kit::text_scale::label, c.dim); });
}

void stall_warning_row(const std::string& stall) {
    kit::Row row("stall_warning", kit::RowOptions{.spacing = 6});
    row.space(4);
    row.item([&] { kit::text(kit::icons::kWarning, kit::text_scale::label, chat::kStallColor); });
    row.item([&] { kit::text(stall, kit::text_scale::label, chat::kStallColor); });
}

// The context menu of a message; true when "Branch from here" was chosen.
bool bubble_menu() {
    bool chosen = false;
    if (ImGui::BeginPopupContextItem("bubble_menu")) {
        if (kit::button("Branch from here", kit::ButtonVariant::Ghost, kit::ButtonSize::Small)) {
            chosen = true;
            ImGui::CloseCurrentPopup();
        }
        ImGui::EndPopup();
    }
    return chosen;
}

void stream_timers(const app::SharedHandle& shared, const TranscriptCopy& t,
                   StreamProgress& progress) {
    const MonoTime now = progress.now();
    const bool changed = t.stream_text.size() != progress.text_len ||
                         t.stream_thinking.size() != progress.thinking_len ||
                         t.stream_tool_calls.size() != progress.tool_calls;
    progress.text_len = t.stream_text.size();
    progress.thinking_len = t.stream_thinking.size();
    progress.tool_calls = t.stream_tool_calls.size();

    std::string elapsed;
    std::optional<std::string> remaining, stall, awaited_tool;
    {
        auto s = app::expect_lock(shared);
        if (!s->stream_started_at) s->stream_started_at = now;
        // An event the connection brought is activity even when it grows
        // nothing drawn (a reply past the cut).
        const bool received = s->stream_received != progress.received;
        progress.received = s->stream_received;
        MonoTime last;
        if (changed || received) {
            s->stream_activity_at = now;
            last = now;
        } else {
            last = s->stream_activity_at.value_or(*s->stream_started_at);
        }
        const auto since_start = std::max(now - *s->stream_started_at, MonoTime::duration::zero());
        elapsed = chat::elapsed_text(since_start);
        // The estimate compares whole seconds plus the part below them,
        // in milliseconds: the same as the elapsed milliseconds.
        remaining = chat::remaining_text(s->exec_time_total_ms, s->exec_time_count, since_start);
        stall = chat::stall_text(std::max(now - last, MonoTime::duration::zero()));
        // While the user decides on a tool, the turn is not slow and the
        // server not silent: the time is the user's, with nothing to estimate.
        if (s->pending_tool) {
            awaited_tool = std::string(chat::tool_display_name(s->pending_tool->tool).name);
            remaining.reset();
            stall.reset();
        }
    }
    kit::space(4);
    stream_status_row(elapsed, remaining, awaited_tool);
    if (stall) stall_warning_row(*stall);
    ui::request_repaint_after(std::chrono::milliseconds(500));
}

// A first guess at a message's height from its length, before it has been
// drawn; the first frame that draws it puts the real one in its place. A
// reply that streamed brings its tool calls and body as they were drawn.
float estimated_height(const ChatMessage& m, float avail_width,
                       std::optional<float> streamed = std::nullopt) {
    constexpr float kLine = 17.0f;
    if (streamed) return 18.0f + *streamed + 14.0f + 8.0f;
    const auto per_line = static_cast<std::size_t>(std::max(0.8f * avail_width / 7.0f, 10.0f));
    std::size_t lines = 1, run = 0;
    for (char ch : std::string_view(m.content)) {
        if (ch == '\n') {
            lines += 1 + run / per_line;
            run = 0;
        } else {
            ++run;
        }
    }
    lines += run / per_line;
    const float body = static_cast<float>(lines) * kLine;
    if (m.role == app::MessageRole::User) return body + 16.0f + 14.0f + 8.0f;
    return 18.0f + static_cast<float>(m.tool_calls().size()) * 30.0f + body + 16.0f + 14.0f + 8.0f;
}

// One message; true when "Branch from here" was chosen on it.
bool draw_message(const TranscriptCopy& t, std::size_t n, bool show_thinking, float avail,
                  MarkdownCache& cache) {
    const ChatMessage& m = (*t.snapshot)[n];
    ImGui::PushID("msg_bubble");
    ImGui::PushID(static_cast<int>(n));
    const ImVec2 start = ImGui::GetCursorScreenPos();
    ImGui::BeginGroup();
    if (m.role == app::MessageRole::User) {
        user_bubble(avail, m);
    } else {
        assistant_bubble(t.agent_name, m, n, t.snapshot->key(n), show_thinking, avail, cache);
    }
    ImGui::EndGroup();
    kit::space(8);
    const ImRect area(start, ImVec2(start.x + avail, ImGui::GetCursorScreenPos().y));
    const ImGuiID id = ImGui::GetID("##area");
    ImGui::ItemAdd(area, id, nullptr, ImGuiItemFlags_NoNav);
    kit::record_item(message_area_id(n), "", area.Min, area.Max);
    const bool branch = bubble_menu();
    ImGui::PopID();
    ImGui::PopID();
    return branch;
}

void message_list(bool show_thinking, const app::SharedHandle& shared,
                  worker::CommandSink& command_tx, MarkdownCache& cache, StreamProgress& progress,
                  TranscriptRows& rows, const TranscriptCopy& t) {
    const float avail = ImGui::GetContentRegionAvail().x;
    std::optional<std::string> chat_id;
    {
        auto s = app::expect_lock(shared);
        chat_id = s->chat_id;
    }
    std::optional<std::uint64_t> branch_point;
    // Only the messages in view are drawn; the cursor moves past the rest.
    rows.list.draw([&](std::size_t n) {
        if (draw_message(t, n, show_thinking, avail, cache)) branch_point = n;
    });
    const float list_end = ImGui::GetCursorPosY();
    const std::size_t count = t.snapshot->size();
    if (count == 0 && !t.streaming) {
        kit::space(24);
        empty_transcript(t.agent_name);
        kit::space(24);
    }
    if (branch_point && chat_id) {
        (void)command_tx.send(worker::cmd::BranchChat{*chat_id, *branch_point});
    }
    if (t.streaming) {
        ImGui::BeginGroup();
        streaming_bubble(t, avail, cache);
        ImGui::EndGroup();
        stream_timers(shared, t, progress);
    } else {
        {
            auto s = app::expect_lock(shared);
            s->stream_started_at.reset();
            s->stream_activity_at.reset();
        }
        progress.reset();
    }
    rows.below = ImGui::GetCursorPosY() - list_end;
}

}  // namespace

bool TranscriptRows::StreamCopy::follow(const app::StreamText& from) {
    const std::string& now = from.str();
    if (from.generation() == generation && now.size() == text.size()) return false;
    if (from.generation() == generation && now.size() > text.size()) {
        app::reserve_for_stream(text, now.size() - text.size());
        text.append(now, text.size());
    } else {
        generation = from.generation();
        text = now;
        parts = MarkdownCache::Parts{};
        drawn = 0;
    }
    parts.cutter.update(text);
    return true;
}

std::string message_area_id(std::uint64_t message_index) {
    return "msg_bubble/" + std::to_string(message_index);
}

void chat_view(bool show_thinking, const app::SharedHandle& shared, worker::CommandSink& command_tx,
               MarkdownCache& markdown_cache, StreamProgress& stream_progress,
               TranscriptRows& rows) {
    std::string ended_text;
    MarkdownCache::Parts ended_parts;
    float ended_drawn = 0;
    TranscriptCopy t{.snapshot = nullptr,
                     .agent_name = {},
                     .streaming = false,
                     .stream_text = rows.stream_text.text,
                     .stream_thinking = rows.stream_thinking.text,
                     .stream = &rows.stream_text,
                     .stream_tool_calls = {}};
    {
        auto s = app::expect_lock(shared);
        t.snapshot = s->messages.snapshot();
        t.agent_name = s->agent_name.value_or("assistant");
        t.streaming = s->streaming;
        // A reply that ended: its parts' heights go to the message it
        // became (below), so the view does not jump when it is drawn.
        if (s->stream_text.generation() != rows.stream_text.generation &&
            !rows.stream_text.text.empty()) {
            ended_text = std::move(rows.stream_text.text);
            ended_parts = std::move(rows.stream_text.parts);
            ended_drawn = rows.stream_text.drawn;
        }
        (void)rows.stream_text.follow(s->stream_text);
        (void)rows.stream_thinking.follow(s->stream_thinking);
        t.stream_tool_calls = s->stream_tool_calls;
    }
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    ImGui::BeginChild("##transcript_scroll",
                      ImVec2(std::max(avail.x, 1.0f), std::max(avail.y, 1.0f)), false,
                      ImGuiWindowFlags_NoBackground);
    // Follow new content while the reader is at the end, or was and has not
    // scrolled since.
    const float scroll = ImGui::GetScrollY();
    const bool at_bottom = scroll >= ImGui::GetScrollMaxY() - 2.0f ||
                           (rows.following && std::fabs(scroll - rows.last_scroll) < 0.5f);
    kit::FrameStyle frame;
    frame.margin = {16, 16, 8, 8};
    if (rows.snapshot != t.snapshot) {
        // Messages never seen start at a guess from their length.
        const float width =
            ImGui::GetContentRegionAvail().x - frame.margin.left - frame.margin.right;
        // Only what changed since the version drawn last is looked at: a
        // message sent in a long chat costs that message.
        const std::size_t kept = rows.snapshot ? t.snapshot->common_prefix(*rows.snapshot) : 0;
        std::vector<std::uint64_t> tail;
        tail.reserve(t.snapshot->size() - kept);
        for (std::size_t n = kept; n < t.snapshot->size(); ++n)
            tail.push_back(t.snapshot->key(n));
        // The message a reply became takes the height it had while it
        // streamed, and a long one the heights of its parts.
        std::optional<float> adopted;
        if (!ended_text.empty() && kept < t.snapshot->size()) {
            const std::size_t last = t.snapshot->size() - 1;
            const std::string& content = (*t.snapshot)[last].content;
            if (content.starts_with(ended_text)) {
                adopted = estimated_height((*t.snapshot)[last], width, ended_drawn);
                if (content.size() > chat::kPartSoft) {
                    MarkdownCache::Parts& parts =
                        markdown_cache.parts(t.snapshot->key(last), content);
                    parts.heights = std::move(ended_parts.heights);
                    parts.width = ended_parts.width;
                    parts.tops_valid = 0;
                }
            }
        }
        rows.list.sync(kept, tail, [&](std::size_t n) {
            if (adopted && n + 1 == t.snapshot->size()) return *adopted;
            return estimated_height((*t.snapshot)[n], width);
        });
        // A long chat left (another chat opened, a reload) or arrived (a
        // long chat loaded): the messages this held last are let go, and the
        // memory the allocator keeps (of them, or of the load's parsing)
        // handed back, on a thread of their own rather than in this frame.
        const std::size_t dropped = rows.snapshot ? rows.snapshot->size() - kept : 0;
        const std::size_t added = t.snapshot->size() - kept;
        if (std::max(dropped, added) >= app::kReleaseAfterMessages &&
            !rows.releasing->exchange(true)) {
            // Nothing waits for it: it only frees memory, and ends by itself.
            std::thread([old = std::move(rows.snapshot), flag = rows.releasing,
                         release = rows.release_memory]() mutable {
                old.reset();
                if (release) release();
                *flag = false;
            }).detach();
        }
        rows.snapshot = t.snapshot;
    }
    // What is drawn below the messages goes when a reply ends (the message
    // it became takes its place) and stays otherwise, as far as is known
    // before drawing it.
    const bool below_stays = t.streaming || t.snapshot->empty();
    rows.list.keep_anchor(below_stays ? 0.0f : -rows.below);
    rows.following = at_bottom;
    rows.last_scroll = ImGui::GetScrollY();
    kit::begin_frame(frame, kit::FrameWidth::fill());
    message_list(show_thinking, shared, command_tx, markdown_cache, stream_progress, rows, t);
    kit::end_frame();
    if (at_bottom) ImGui::SetScrollHereY(1.0f);
    ImGui::EndChild();
}

}  // namespace ordyn_gui::screens
