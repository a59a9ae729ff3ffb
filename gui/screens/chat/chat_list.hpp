#pragma once
// The chat screen's side panel: the header with refresh, New Chat, the open
// chat's short id and the cards of the selected agent's chats with their
// context menu. The chat windows are drawn at its end.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/shared_records.hpp"

namespace ordyn_gui::screens {
struct WindowState;
}

namespace ordyn_gui::screens {

// A chat entry's id: "chat_id", else "id", else "?".
std::string chat_entry_id(const app::Json& entry);
// Its title ("untitled" when missing or empty), cut to 16 characters and
// "…" for a card.
std::string chat_card_title(const app::Json& entry);
// Its "message_count" when that is a non-negative integer.
std::optional<std::uint64_t> chat_message_count(const app::Json& entry);
// What deleting the chat with this id asks about: its whole title and its
// message count, from its entry in the list when there is one.
app::confirm::DeleteChat delete_chat_confirm(const std::vector<app::Json>& chats,
                                             const std::string& chat_id);
// The first 8 bytes of a chat id, never ending inside a character.
std::string short_chat_id(std::string_view id);

// The position of the next listed entry at or after `from`: the open chat,
// and the chats with messages of the selected agent (of any agent when none
// is selected).
std::optional<std::size_t> next_listed_chat(const std::vector<app::Json>& chats, std::size_t from,
                                            const std::optional<std::string>& open_chat_id,
                                            const std::optional<std::string>& agent_id);

void chat_list(const std::vector<app::Json>& chats, const std::optional<std::string>& open_chat_id,
               const std::optional<std::string>& agent_id, WindowState& app);

}  // namespace ordyn_gui::screens
