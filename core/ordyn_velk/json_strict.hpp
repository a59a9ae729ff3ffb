#pragma once
// Reading JSON replies the way every record of the program is read: exactly
// one value (white space around it allowed), a member repeated inside one
// object is an error, unknown members are ignored, and a member of the
// wrong type names itself in the error.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "ordyn_velk/expected.hpp"

namespace ordyn_velk::json_strict {

// Arrays and objects nested deeper than this are refused before parsing.
// Copying, comparing or writing out a value recurses once per level, so a
// reply nested a hundred thousand deep would end the process on its stack;
// nothing a server, a model or a stored file holds legitimately comes close.
inline constexpr std::size_t kMaxNesting = 256;

// Whether the arrays and objects of `text` nest deeper than `limit`
// (brackets inside strings do not count). One pass, nothing allocated.
bool nested_deeper_than(std::string_view text, std::size_t limit = kMaxNesting);

// The library's exception text without its "[json.exception....] " tag.
std::string exception_text(std::string_view what);

// Outside JSON read the library's way (a repeated member keeps the last),
// but never deeper than kMaxNesting. The error names what was wrong.
Expected<nlohmann::json, std::string> parse_outside(std::string_view text);

// The reader's message on failure ("duplicate field `x`" for a repeated
// member).
Expected<nlohmann::json, std::string> parse(std::string_view text);

// "string", "integer `5`", "map", ... for type errors. Texts are not quoted
// into the message: replies may carry secrets.
std::string describe(const nlohmann::json& value);

// Reads members of one object into typed fields, keeping the first error.
//
//     ObjectReader r(value, "struct TokenResponse");
//     r.required("access_token", out.access_token);
//     r.optional("expires_in", out.expires_in);
//     if (r.error()) return unexpected(*r.error());
class ObjectReader {
  public:
    ObjectReader(const nlohmann::json& value, std::string_view expected_name);

    void required(const char* key, std::string& out);
    void required(const char* key, std::uint64_t& out);
    void optional(const char* key, std::optional<std::string>& out);
    void optional(const char* key, std::optional<std::uint64_t>& out);

    const std::optional<std::string>& error() const { return error_; }

  private:
    const nlohmann::json* member(const char* key, bool required);
    bool read(const char* key, const nlohmann::json& v, std::string& out);
    bool read(const char* key, const nlohmann::json& v, std::uint64_t& out);

    const nlohmann::json* object_ = nullptr;
    std::optional<std::string> error_;
};

}  // namespace ordyn_velk::json_strict
