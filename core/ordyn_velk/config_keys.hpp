#pragma once
// Keys of the velk server's runtime configuration whose values are secrets
// (API keys, bot tokens): such a value is never written to a log entry and
// never shown; "(set)" stands in its place.

#include <string_view>

namespace ordyn_velk::config_keys {

// A key ending in "-key", "-token", "_api_key" or "_token".
inline bool is_secret_config_key(std::string_view key) {
    for (std::string_view suffix : {"-key", "-token", "_api_key", "_token"}) {
        if (key.size() >= suffix.size() && key.substr(key.size() - suffix.size()) == suffix) {
            return true;
        }
    }
    return false;
}

}  // namespace ordyn_velk::config_keys
