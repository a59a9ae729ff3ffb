#pragma once
// Inside the fake velk server: one matched request as its handlers see it,
// and the small helpers they share. Not for use outside fake_velk/.

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "fake_http_server.hpp"
#include "fake_velk/fake_velk.hpp"

namespace ordyn_testing::fake_velk {

struct Call {
    const RecordedRequest& request;
    std::vector<std::string> params;  // the decoded "{}" segments, in order
    std::map<std::string, std::string> query;
    nlohmann::json body;
};

struct FakeVelk::Route {
    std::string method;
    std::vector<std::string> pattern;  // "{}" matches one segment
    bool open = false;                 // answered without a session token
    std::function<Reply(Call&)> handler;
};

namespace detail {

std::string percent_decode(std::string_view text, bool plus_is_space);
// The path's segments, each decoded on its own so "%2F" stays inside one.
std::vector<std::string> segments_of(std::string_view path);
// name=value pairs of a query or a form body.
std::map<std::string, std::string> pairs_of(std::string_view text);

Reply json_reply(int status, const nlohmann::json& body);
Reply ok();
Reply not_found(std::string_view what);
Reply bad_request(std::string_view why);

std::string now_rfc3339();
std::string random_hex(std::size_t bytes);

// The first element of `list` whose string member `key` is `value`.
nlohmann::json* find_ref(nlohmann::json& list, const char* key, const std::string& value);
bool erase_by(nlohmann::json& list, const char* key, const std::string& value);
std::string text_of(const nlohmann::json& object, const char* key);

}  // namespace detail
}  // namespace ordyn_testing::fake_velk
