// The streaming UTF-8 check file_read runs over a file's bytes, under
// arbitrary bytes fed whole, one byte at a time and in the pieces the plan
// cuts. Besides not crashing: the three agree on what they accept and on
// the line feeds counted, and they agree with the whole-text check.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "fuzz_input.hpp"
#include "ordyn_velk/tools/text.hpp"
#include "ordyn_velk/utf8.hpp"

namespace {

using ordyn_velk::tools::text::Utf8Validator;

struct Outcome {
    std::size_t accepted = 0;
    std::uint64_t newlines = 0;
    bool at_boundary = false;
    bool operator==(const Outcome&) const = default;
};

template <class Pieces>
Outcome feed(const Pieces& pieces) {
    Utf8Validator v;
    Outcome out;
    for (const std::string_view piece : pieces) {
        const std::size_t n = v.feed(piece, out.newlines);
        out.accepted += n;
        if (n < piece.size()) break;
    }
    out.at_boundary = v.at_boundary();
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto input = ordyn_fuzz::split_plan(data, size);
    if (!input) return 0;
    const std::string_view body = input->body;
    const Outcome whole = feed(std::initializer_list<std::string_view>{body});
    const Outcome planned = feed(ordyn_fuzz::cut(body, input->plan));
    std::vector<std::string_view> bytes;
    for (std::size_t i = 0; i < body.size(); ++i)
        bytes.push_back(body.substr(i, 1));
    if (!(planned == whole) || !(feed(bytes) == whole)) __builtin_trap();
    const std::string_view valid = body.substr(0, ordyn_velk::utf8::valid_prefix_length(body));
    if (whole.at_boundary != (valid.size() == body.size())) __builtin_trap();
    if (whole.accepted < valid.size() ||
        whole.newlines != static_cast<std::uint64_t>(std::count(valid.begin(), valid.end(), '\n')))
        __builtin_trap();
    return 0;
}
