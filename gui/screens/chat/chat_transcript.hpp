#pragma once
// The chat transcript: every message of the open chat as a bubble (the
// user's on the right, replies on the left with their tool calls, reasoning,
// Markdown body and footer), the reply streaming in with its elapsed time,
// remaining-time estimate and stall warning, and the empty state. A secondary
// click on a message offers "Branch from here".

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "components/chat/markdown.hpp"
#include "components/chat/message.hpp"
#include "components/measured_list.hpp"
#include "model/command_sink.hpp"
#include "model/shared_state.hpp"
#include "ordyn_velk/platform.hpp"

namespace ordyn_gui::screens {

using components::chat::MarkdownCache;
using components::chat::StreamProgress;

// What the transcript keeps between frames: the snapshot of the messages it
// draws, and their heights, so that a frame draws the messages in view and
// only moves the cursor past the others.
struct TranscriptRows {
    std::shared_ptr<const app::MessageList::Snapshot> snapshot;
    components::MeasuredList list;
    // Following the end, and the view's top that frame: heights measured
    // at the end can grow the list without the reader having scrolled away.
    bool following = true;
    float last_scroll = 0;
    // The height drawn below the messages last frame: the streaming reply
    // with its status, or the empty state.
    float below = 0;
    // The streaming reply and its reasoning as last copied: a frame copies
    // only what was appended since, however long the reply.
    struct StreamCopy {
        std::uint64_t generation = 0;
        std::string text;
        MarkdownCache::Parts parts;  // the reply cut as it grows
        // The reply's tool calls and body as last drawn: the message it
        // becomes starts at this height, so the view does not jump.
        float drawn = 0;
        // Brings the copy to `from`; true when it changed.
        bool follow(const app::StreamText& from);
    };
    StreamCopy stream_text, stream_thinking;
    // Set while a long chat's messages are let go off the frame (chat_view),
    // and what then hands the allocator's free memory back to the system.
    std::shared_ptr<std::atomic<bool>> releasing = std::make_shared<std::atomic<bool>>(false);
    std::function<void()> release_memory = ordyn_velk::platform::release_free_memory;
};

// The central panel's contents.
void chat_view(bool show_thinking, const app::SharedHandle& shared, worker::CommandSink& command_tx,
               MarkdownCache& markdown_cache, StreamProgress& stream_progress,
               TranscriptRows& rows);

// The registry id of a message's clickable area ("msg_bubble/{n}").
std::string message_area_id(std::uint64_t message_index);

}  // namespace ordyn_gui::screens
