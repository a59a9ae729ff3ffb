/*
 * Sends the application's requests over HTTP through one connection pool and turns the replies
 * into text, JSON, lists, typed values or streams. Each request builds its headers in
 * base_headers, which adds the current bearer token and notes that token's generation. After
 * sending through perform or StreamTransfer::open, it calls note_status with that generation, so a
 * 401 is tied to the token that drew it. The pool and token state live in Shared, behind one
 * shared_ptr, with the token guarded by a shared mutex. A status of 400 or above becomes an http
 * error carrying the body, and a transport failure becomes a network error.
 */
#include "client/api_client.hpp"

#include <mutex>
#include <utility>

#include "client/http_transport.hpp"
#include "client/percent_encode.hpp"
#include "ordyn_velk/json_strict.hpp"
#include "ordyn_velk/utf8.hpp"

namespace ordyn_gui::client {

using ordyn_velk::unexpected;
namespace utf8 = ordyn_velk::utf8;

// token, token_generation and refused_generation are read and written only under token_lock.
struct ApiClient::Shared {
    ConnectionPool pool;
    mutable std::shared_mutex token_lock;
    std::optional<std::string> token;
    // Which token is current (each set or clear counts one up), and the one
    // a 401 last refused.
    std::uint64_t token_generation = 0;
    // Empty when no refusal is waiting to be taken.
    std::optional<std::uint64_t> refused_generation;
};

namespace {

// Compact, members in key order, and never a throw on odd text.
std::string compact(const Json& v) {
    // No indent. ensure_ascii off keeps non-ASCII text as UTF-8, and the replace handler
    // substitutes invalid UTF-8 instead of throwing.
    return v.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// A header value may not hold control characters; a token with CR or LF
// would otherwise let its holder add headers of their own.
bool header_value_ok(std::string_view value) {
    for (const char ch : value) {
        const auto c = static_cast<unsigned char>(ch);
        // Every byte below 0x20 except tab is refused, and so is DEL: a token holding "\r\n" fails
        // here.
        if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
    }
    return true;
}

std::vector<Json> array_member(const Json& reply, const char* name) {
    // A reply that is not an object, lacks the member or holds something other than an array there
    // reads as an empty list, not an error. The elements are copied out.
    if (!reply.is_object()) return {};
    const auto it = reply.find(name);
    if (it == reply.end() || !it->is_array()) return {};
    return std::vector<Json>(it->begin(), it->end());
}

}  // namespace

ApiClient::ApiClient() : ApiClient(ClientOptions{}) {}

ApiClient::ApiClient(ClientOptions options)
    : shared_(std::make_shared<Shared>()), options_(options) {
    set_base_url(kDefaultBaseUrl);
}

void ApiClient::set_base_url(std::string_view url) {
    while (!url.empty() && url.back() == '/')
        url.remove_suffix(1);
    base_url_ = std::string(url);
}

void ApiClient::set_token(std::string token) {
    std::unique_lock lock(shared_->token_lock);
    shared_->token = std::move(token);
    // Every set or clear moves the generation on, so a 401 that answered an older token no longer
    // matches.
    ++shared_->token_generation;
}

void ApiClient::clear_token() {
    std::unique_lock lock(shared_->token_lock);
    shared_->token.reset();
    ++shared_->token_generation;
}

bool ApiClient::take_session_refusal() {
    std::unique_lock lock(shared_->token_lock);
    // True only when a token is still set and the last refusal answered this very token; either
    // way the refusal is used up. For example: set_token makes generation 1, a request with it
    // gets a 401 (refused 1), then set_token again makes generation 2, and this returns false.
    const bool refused = shared_->token && shared_->refused_generation == shared_->token_generation;
    shared_->refused_generation.reset();
    return refused;
}

void ApiClient::note_status(long status, std::optional<std::uint64_t> sent_token) const {
    // Only a 401 counts, and only when the request carried a token, so a request sent without one
    // never marks the session refused.
    if (status != 401 || !sent_token) return;
    std::unique_lock lock(shared_->token_lock);
    shared_->refused_generation = *sent_token;
}

std::optional<std::string> ApiClient::auth_header() const {
    std::shared_lock lock(shared_->token_lock);
    if (!shared_->token) return std::nullopt;
    return "Bearer " + *shared_->token;
}

Result<std::vector<std::string>> ApiClient::base_headers(
    bool with_json_body, std::optional<std::uint64_t>* sent_token) const {
    std::vector<std::string> headers;
    if (with_json_body) headers.emplace_back("Content-Type: application/json");
    std::optional<std::string> auth;
    {
        std::shared_lock lock(shared_->token_lock);
        if (shared_->token) {
            auth = "Bearer " + *shared_->token;
            // The generation is read under the same lock as the token, so it names exactly the
            // token that goes into the header.
            if (sent_token) *sent_token = shared_->token_generation;
        }
    }
    if (auth) {
        // The check runs on a local copy after the lock is released. A token with a control
        // character fails the request as a network error before anything is sent.
        if (!header_value_ok(*auth)) {
            return unexpected(ClientError::network(
                "invalid Authorization header: the token holds a control character"));
        }
        headers.push_back("Authorization: " + *auth);
    }
    return headers;
}

Result<std::string> ApiClient::send_text(std::string_view method, std::string_view path,
                                         const std::optional<Json>& body) const {
    std::optional<std::uint64_t> sent_token;
    auto headers = base_headers(body.has_value(), &sent_token);
    if (!headers) return unexpected(std::move(headers).error());
    HttpRequest request;
    request.method = std::string(method);
    request.url = base_url_ + std::string(path);
    request.headers = std::move(*headers);
    request.timeout = options_.request_timeout;
    if (body) request.body = compact(*body);

    auto response = perform(&shared_->pool, request);
    if (!response) return unexpected(ClientError::network(std::move(response).error()));
    // Recorded before the status check, so a 401 is noted even though an error is returned.
    note_status(response->status, sent_token);
    // Invalid UTF-8 in the body is replaced, so both error text and successful text are valid
    // UTF-8.
    std::string text = utf8::to_valid_lossy(response->body);
    if (response->status >= 400) {
        return unexpected(
            ClientError::http(static_cast<std::uint16_t>(response->status), std::move(text)));
    }
    // An empty 204 or 205 (blank after trimming) becomes the JSON text null, so send_json parses
    // it instead of failing on an empty string.
    if ((response->status == 204 || response->status == 205) && utf8::trim(text).empty()) {
        return std::string("null");
    }
    return text;
}

Result<Json> ApiClient::send_json(std::string_view method, std::string_view path,
                                  const std::optional<Json>& body) const {
    auto text = send_text(method, path, body);
    if (!text) return unexpected(std::move(text).error());
    auto value = ordyn_velk::json_strict::parse_outside(*text);
    // Text that does not parse becomes a json error; transport and HTTP errors from send_text pass
    // through unchanged.
    if (!value) return unexpected(ClientError::json(std::move(value).error()));
    return std::move(*value);
}

Result<Json> ApiClient::get_json(std::string_view path) const {
    return send_json("GET", path, std::nullopt);
}
Result<Json> ApiClient::post_json(std::string_view path, const Json& body) const {
    return send_json("POST", path, body);
}
Result<Json> ApiClient::put_json(std::string_view path, const Json& body) const {
    return send_json("PUT", path, body);
}
Result<Json> ApiClient::delete_json(std::string_view path) const {
    return send_json("DELETE", path, std::nullopt);
}

Result<void> ApiClient::set_config(std::string_view key, std::string_view value) const {
    std::optional<std::uint64_t> sent_token;
    auto headers = base_headers(true, &sent_token);
    if (!headers) return unexpected(std::move(headers).error());
    HttpRequest request;
    request.method = "PATCH";
    request.url = base_url_ + "/config";
    request.headers = std::move(*headers);
    request.timeout = options_.request_timeout;
    request.body = compact(Json{{"key", std::string(key)}, {"value", std::string(value)}});
    // Only the status of a success is used; the reply's body is read only for an error.
    auto response = perform(&shared_->pool, request, /*skip_body_below_400=*/true);
    if (!response) return unexpected(ClientError::network(std::move(response).error()));
    note_status(response->status, sent_token);
    if (response->status >= 400) {
        return unexpected(ClientError::http(static_cast<std::uint16_t>(response->status),
                                            utf8::to_valid_lossy(response->body)));
    }
    return {};
}

Result<std::vector<Json>> ApiClient::list_chats() const {
    auto reply = get_json("/chats");
    if (!reply) return unexpected(std::move(reply).error());
    return array_member(*reply, "chats");
}

Result<std::vector<Json>> ApiClient::get_chat_messages(std::string_view chat_id) const {
    auto reply = get_json("/chats/" + encode_path_segment(chat_id) + "/messages");
    if (!reply) return unexpected(std::move(reply).error());
    return array_member(*reply, "messages");
}

Result<Json> ApiClient::delete_chat(std::string_view chat_id) const {
    return delete_json("/chats/" + encode_path_segment(chat_id));
}

Result<Json> ApiClient::list_goals() const {
    return get_json("/goals");
}
Result<Json> ApiClient::list_tasks() const {
    return get_json("/tasks");
}
Result<Json> ApiClient::get_memory() const {
    return get_json("/memory");
}
Result<Json> ApiClient::list_goal_templates() const {
    return get_json("/goal-templates");
}
Result<Json> ApiClient::get_config() const {
    return get_json("/config");
}
Result<Json> ApiClient::get_permissions() const {
    return get_json("/permissions");
}
Result<Json> ApiClient::list_webhook_configs() const {
    return get_json("/webhook-configs");
}
Result<Json> ApiClient::health() const {
    return get_json("/health");
}
Result<Json> ApiClient::metrics() const {
    return get_json("/metrics");
}

Result<std::vector<std::string>> ApiClient::list_providers() const {
    auto reply = get_json("/providers");
    if (!reply) return unexpected(std::move(reply).error());
    std::vector<std::string> names;
    for (const Json& p : array_member(*reply, "providers")) {
        // Entries that are not objects, or whose name is missing or not a string, are skipped
        // silently, so the list can be shorter than the reply's array.
        if (!p.is_object()) continue;
        const auto it = p.find("name");
        if (it != p.end() && it->is_string()) names.push_back(it->get<std::string>());
    }
    return names;
}

Result<std::vector<std::string>> ApiClient::list_collections() const {
    auto reply = get_json("/collections");
    if (!reply) return unexpected(std::move(reply).error());
    std::vector<std::string> names;
    // Names come from the "available" member, and entries that are not strings are dropped.
    for (const Json& c : array_member(*reply, "available")) {
        if (c.is_string()) names.push_back(c.get<std::string>());
    }
    return names;
}

Result<void> ApiClient::sync_config() const {
    auto reply = post_json("/config/sync", Json::object());
    // The reply's content is not used; only success or failure is reported.
    if (!reply) return unexpected(std::move(reply).error());
    return {};
}

Result<Json> ApiClient::activate_agent(std::string_view agent_id) const {
    return post_json("/agents/" + encode_path_segment(agent_id) + "/activate", Json::object());
}

Result<Json> ApiClient::connect_deployment(std::string_view deployment_id) const {
    return post_json("/auth/deployments/" + encode_path_segment(deployment_id) + "/connect",
                     Json::object());
}

Result<Json> ApiClient::execute_server_tool(std::string_view tool, const Json& params) const {
    return post_json("/ordyn/tools/execute", Json{{"tool", std::string(tool)}, {"params", params}});
}

Result<void> ApiClient::send_tool_result(std::string_view call_id, std::string_view chat_id,
                                         std::string_view tool_name, const Json& params,
                                         bool approved, bool allow_always,
                                         const std::optional<std::string>& message) const {
    // Every key is always sent, and a missing message goes as JSON null instead of being left out.
    Json body = {{"call_id", std::string(call_id)},
                 {"chat_id", std::string(chat_id)},
                 {"tool_name", std::string(tool_name)},
                 {"params", params},
                 {"approved", approved},
                 {"allow_always", allow_always},
                 {"message", message ? Json(*message) : Json(nullptr)}};
    auto reply = post_json("/chat/tool-result", body);
    if (!reply) return unexpected(std::move(reply).error());
    return {};
}

Result<Json> ApiClient::create_auth_task(const Json& task) const {
    return post_json("/auth/tasks", task);
}

Result<Json> ApiClient::create_goal(std::string_view title, std::string_view description,
                                    const std::vector<Json>& steps) const {
    Json body = {{"title", std::string(title)}, {"description", std::string(description)}};
    // "steps" is left out entirely when there are none, instead of being sent as an empty array.
    if (!steps.empty()) body["steps"] = steps;
    return post_json("/goals", body);
}

Result<ordyn_velk::api::AgentsListResponse> ApiClient::list_agents(
    const std::optional<std::string>& tag) const {
    // Without a tag the bare path is used; with one, the tag passes through encode_path_segment
    // and is sent as the tag query value.
    const std::string path = tag ? "/agents?tag=" + encode_path_segment(*tag) : "/agents";
    return get_typed<ordyn_velk::api::AgentsListResponse>(path);
}

Result<std::unique_ptr<StreamTransfer>> ApiClient::open_stream(std::string_view path,
                                                               const Json& body,
                                                               RawResponseTap* tap) const {
    std::optional<std::uint64_t> sent_token;
    auto headers = base_headers(true, &sent_token);
    if (!headers) return unexpected(std::move(headers).error());
    HttpRequest request;
    request.method = "POST";
    request.url = base_url_ + std::string(path);
    request.headers = std::move(*headers);
    request.headers.emplace_back("Accept: text/event-stream");
    // Streams use their own timeout, stream_timeout, not request_timeout.
    request.timeout = options_.stream_timeout;
    request.body = compact(body);

    auto opened = StreamTransfer::open(request);
    if (!opened) return unexpected(ClientError::network(std::move(opened).error()));
    note_status(opened->status, sent_token);
    // The tap gets the status and any error body before the status is checked, so a refused open
    // is recorded in it too.
    if (tap) {
        tap->set_status(opened->status);
        tap->add(opened->error_body);
    }
    if (opened->status >= 400) {
        return unexpected(ClientError::http(static_cast<std::uint16_t>(opened->status),
                                            utf8::to_valid_lossy(opened->error_body)));
    }
    return std::move(opened->transfer);
}

Json ApiClient::chat_stream_body(std::string_view message,
                                 const std::optional<std::string>& chat_id) {
    Json body = {{"message", std::string(message)}};
    // chat_id is sent only when given; without it the body holds the message alone.
    if (chat_id) body["chat_id"] = *chat_id;
    return body;
}

Result<ordyn_velk::Receiver<ordyn_velk::api::StreamEvent>> ApiClient::chat_stream(
    std::string_view message, const std::optional<std::string>& chat_id,
    std::shared_ptr<RawResponseTap> tap) const {
    // The tap is lent to open_stream by raw pointer, and afterwards the shared_ptr itself is moved
    // into start_chat_reader.
    auto transfer = open_stream("/chat/stream", chat_stream_body(message, chat_id), tap.get());
    if (!transfer) return unexpected(std::move(transfer).error());
    return start_chat_reader(std::move(*transfer), options_.chat_stream_timing, std::move(tap));
}

Result<ordyn_velk::Receiver<ordyn_velk::api::GoalStreamEvent>> ApiClient::goal_step_stream(
    std::string_view goal_id) const {
    // The goal step stream posts an empty JSON object and has no tap.
    auto transfer =
        open_stream("/goals/" + encode_path_segment(goal_id) + "/step/stream", Json::object());
    if (!transfer) return unexpected(std::move(transfer).error());
    return start_goal_reader(std::move(*transfer));
}

}  // namespace ordyn_gui::client
