// Event-stream parser under arbitrary bytes. Besides not crashing, cutting the
// input into pieces anywhere must give exactly the events that the whole
// input gives, for the chat decoder, the goal decoder and the bare parser
// (with a small limit, so the oversized-event path runs too).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "client/sse_parser.hpp"
#include "client/stream_events.hpp"
#include "fuzz_input.hpp"
#include "ordyn_velk/utf8.hpp"

using namespace ordyn_gui::client;
using ordyn_fuzz::cut;

namespace {

template <class Decoder, class Event>
std::vector<Event> decode(const std::vector<std::string_view>& pieces) {
    Decoder decoder;
    std::vector<Event> out;
    for (auto piece : pieces) {
        decoder.feed(piece, [&](Event&& e) {
            out.push_back(std::move(e));
            return true;
        });
    }
    return out;
}

std::vector<std::string> items(const std::vector<std::string_view>& pieces,
                               SseParser::Status& status) {
    SseParser parser(256);
    std::vector<std::string> out;
    for (auto piece : pieces) {
        status = parser.feed(piece, [&](const SseItem& item) {
            out.push_back(item.kind == SseItem::Kind::Comment
                              ? std::string(":")
                              : std::string(item.event) + "\x1F" + std::string(item.data));
            return true;
        });
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto input = ordyn_fuzz::split_plan(data, size);
    if (!input) return 0;
    const std::string_view plan = input->plan, body = input->body;

    // The UTF-8 repair keeps the valid prefix, yields valid text, and
    // changes nothing in text that was valid already.
    namespace utf8 = ordyn_velk::utf8;
    const std::string repaired = utf8::to_valid_lossy(body);
    const std::size_t valid = utf8::valid_prefix_length(body);
    if (!utf8::is_valid(repaired) || repaired.compare(0, valid, body.substr(0, valid)) != 0 ||
        (valid == body.size()) != (repaired == body) ||
        utf8::is_ascii(body) && valid != body.size()) {
        __builtin_trap();
    }

    const auto whole = cut(body, {});
    const auto split = cut(body, plan.empty() ? std::string_view("\x00", 1) : plan);

    if (decode<ChatEventDecoder, StreamEvent>(whole) !=
        decode<ChatEventDecoder, StreamEvent>(split)) {
        __builtin_trap();
    }
    if (decode<GoalEventDecoder, GoalStreamEvent>(whole) !=
        decode<GoalEventDecoder, GoalStreamEvent>(split)) {
        __builtin_trap();
    }
    SseParser::Status a = SseParser::Status::Ok, b = SseParser::Status::Ok;
    const auto items_whole = items(whole, a);
    const auto items_split = items(split, b);
    // With a size limit the cut matters only for when the limit trips: the
    // items before it must agree.
    if (a == SseParser::Status::Ok && b == SseParser::Status::Ok && items_whole != items_split) {
        __builtin_trap();
    }
    return 0;
}
