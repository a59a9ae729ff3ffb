#pragma once
// A picture from a web address inside a message: the picture once loaded,
// else a placeholder of a fixed size with the alternative text, the host
// (the whole address on hover) and what can be done now: "Load picture" and
// "Always load from {host}", a line while it loads, or the reason it failed
// with "Retry". The clicks go to the store; nothing here fetches.

#include <cstddef>
#include <cstdint>

#include <imgui.h>

#include "components/chat/markdown_layout.hpp"
#include "components/chat/picture_store.hpp"

namespace ordyn_gui::components::chat {

// Draws the slot at `origin` + its position (GUI thread, during a frame).
void web_picture(PictureStore& store, const ImageSlot& slot, ImVec2 origin,
                 std::uint64_t message_index, std::size_t image_index);

}  // namespace ordyn_gui::components::chat
