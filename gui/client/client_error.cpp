/*
 * Builds the display text of each ClientError alternative, whose prefixes classify_chat_failure
 * and plain_error_text read back.
 */
#include "client/client_error.hpp"

namespace ordyn_gui::client {

std::string ClientError::to_string() const {
    if (const auto* n = std::get_if<Network>(&value)) return "network: " + n->message;
    if (const auto* h = std::get_if<Http>(&value)) {
        return "HTTP " + std::to_string(h->status) + ": " + h->body;
    }
    return "json: " + std::get<Json>(value).message;
}

}  // namespace ordyn_gui::client
