// Stored chat messages as the server sends them, under arbitrary JSON: the
// input is parsed (as the client parses a response) and a message array, or
// one message, is converted for the transcript. Besides not crashing: every
// converted message comes from a message with a string role and content,
// and converting is the same each time.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "ordyn_velk/reply_hash.hpp"
#include "worker/stored_messages.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace worker = ordyn_gui::worker;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto value = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) return 0;
    std::vector<nlohmann::json> messages;
    if (value.is_array()) {
        messages.assign(value.begin(), value.end());
    } else {
        messages.push_back(value);
    }
    // Calls remembered for an empty reply and for a short one, so that the
    // last way of finding a reply's tool calls runs too.
    worker::ToolCallsByText remembered;
    remembered[ordyn_velk::reply_hash::reply_text_hash("")] = {
        worker::ToolCallEntry{"read_file", std::nullopt, std::nullopt, {}}};
    remembered[ordyn_velk::reply_hash::reply_text_hash("ok")] = {
        worker::ToolCallEntry{"run", std::string("done"), nlohmann::json::object(), {}}};

    const auto converted = worker::convert_chat_messages(messages, remembered);
    std::size_t convertible = 0;
    for (const auto& m : messages) {
        if (m.is_object() && m.contains("role") && m["role"].is_string() && m.contains("content") &&
            m["content"].is_string())
            ++convertible;
    }
    if (converted.size() != convertible) __builtin_trap();
    if (!(worker::convert_chat_messages(messages, remembered) == converted)) __builtin_trap();
    return 0;
}
