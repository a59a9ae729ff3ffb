// Record decoding under arbitrary bytes. Besides not crashing: whatever the
// text decoder accepts, the parsed-value decoder accepts with the same result
// (the text form only adds the check for repeated members).

#include <cstddef>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "ordyn_velk/api/records.hpp"
#include "ordyn_velk/utf8.hpp"

using namespace ordyn_velk::api;

namespace {

template <class T>
void check(const std::string& text) {
    const auto from_text = decode_record<T>(text);
    if (!from_text) return;
    const auto value = nlohmann::json::parse(text, nullptr, false);
    if (value.is_discarded()) __builtin_trap();
    const auto from_value = decode_record_value<T>(value);
    if (!from_value || !(*from_value == *from_text)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text = ordyn_velk::utf8::to_valid_lossy(
        std::string_view(reinterpret_cast<const char*>(data), size));
    check<AgentsListResponse>(text);
    check<AgentEntry>(text);
    check<CreateChatResponse>(text);
    check<CompactChatResponse>(text);
    check<LoginResponse>(text);
    return 0;
}
