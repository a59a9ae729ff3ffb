/*
 * Builds two tables of hostile input once each, on the first call, as function-local statics, and
 * hands out references to them for the rest of the process. The texts are plain strings. The JSON
 * values are nlohmann::json, and three large ones are put together in loops before their table is
 * built.
 */
#include "hostile_text.hpp"

namespace ordyn_testing {

const std::vector<HostileText>& hostile_texts() {
    static const std::vector<HostileText> texts = [] {
        std::string ten_thousand;
        // Each pass adds the 9 characters of "word ##x ", so 1000 passes give 9000 characters with
        // a space every 9.
        for (int i = 0; i < 1000; ++i)
            ten_thousand += "word ##x ";
        // Pads the 9000 characters with 1000 'w' characters, for exactly 10,000 characters.
        ten_thousand.resize(10000, 'w');
        // The zero-byte entry passes its length of 8 so the string keeps the byte after "nul",
        // where a C-string constructor would stop at the zero.
        return std::vector<HostileText>{
            {"empty", ""},
            {"hashes", "##"},
            {"triple hash", "###x"},
            {"format", "%s%n%s%n%d"},
            {"label then id", "Select##other"},
            {"ten thousand", ten_thousand},
            {"unbroken word", std::string(100000, 'W')},
            {"controls", "a\x01\x02\t\r\n\x1b[31mred\x7f"},
            {"invalid utf-8", "\xff\xfe\xc3\x28 \xe2\x82 \xf0\x9f"},
            {"right to left", "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d \xe2\x80\xae\x65\x78\x65.txt"},
            {"zero byte", std::string("nul\0byte", 8)},
        };
    }();
    return texts;
}

const std::vector<HostileJson>& hostile_json_values() {
    static const std::vector<HostileJson> values = [] {
        // Starts from an empty array and wraps it in one more single-element array on each of the
        // 500 passes.
        nlohmann::json deep = nlohmann::json::array();
        for (int i = 0; i < 500; ++i)
            deep = nlohmann::json::array({deep});
        nlohmann::json huge = nlohmann::json::array();
        // 20,000 objects, each with its index as a string id, "0" to "19999".
        for (int i = 0; i < 20000; ++i)
            huge.push_back(nlohmann::json{{"id", std::to_string(i)}});
        nlohmann::json wide = nlohmann::json::object();
        // 100 members, "k0" to "k99", each holding its own index.
        for (int i = 0; i < 100; ++i)
            wide["k" + std::to_string(i)] = i;
        return std::vector<HostileJson>{
            {"null", nullptr},
            {"number", -1},
            {"boolean", true},
            {"string", "###x%s%n"},
            {"empty array", nlohmann::json::array()},
            {"empty object", nlohmann::json::object()},
            {"huge array", huge},
            {"wide object", wide},
            {"deep nesting", deep},
            {"invalid utf-8 string", std::string("\xff\xfe")},
            {"fraction", 2.5},
            {"huge number", 1e308},
            {"largest unsigned", 18446744073709551615ULL},
            {"mixed array", nlohmann::json::array({1, "two", nullptr})},
        };
    }();
    return values;
}

}  // namespace ordyn_testing
