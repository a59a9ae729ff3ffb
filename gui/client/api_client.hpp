#pragma once
// The client of the velk server's HTTP/JSON API. Every velk server request
// goes through it; every failure comes back as a ClientError value and is
// never retried here.
//
// Response rule of the JSON requests: the whole body is read (as UTF-8,
// bad bytes replaced) before the status is looked at; 400 and above is
// ClientError::Http with the body; 204/205 with a blank body is null; any
// other body must be exactly one JSON value (ClientError::Json otherwise).
//
// Copies share the connection pool and the bearer token (so a stream task
// sees a token change) but each has its own base URL.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "client/client_error.hpp"
#include "client/event_streams.hpp"
#include "ordyn_velk/api/records.hpp"
#include "ordyn_velk/api/stream_types.hpp"
#include "ordyn_velk/channel.hpp"
#include "ordyn_velk/expected.hpp"

namespace ordyn_gui::client {

using Json = nlohmann::json;
template <class T>
using Result = ordyn_velk::Expected<T, ClientError>;

struct ClientOptions {
    std::chrono::milliseconds request_timeout{120'000};  // connect, send and read the whole body
    std::chrono::milliseconds stream_timeout{86'400'000};
    StreamTiming chat_stream_timing{};
};

inline constexpr std::string_view kDefaultBaseUrl = "http://127.0.0.1:3100";

class ApiClient {
  public:
    ApiClient();
    explicit ApiClient(ClientOptions options);

    // Stores the URL without any trailing "/" (all of them).
    void set_base_url(std::string_view url);
    const std::string& base_url() const { return base_url_; }
    const ClientOptions& options() const { return options_; }

    void set_token(std::string token);
    void clear_token();
    // "Bearer {token}", or nothing without a token.
    std::optional<std::string> auth_header() const;
    // True when a request that carried the token the client holds now was
    // answered 401: the server has ended the session. Asking forgets the
    // answer; a new or cleared token also makes an older refusal moot.
    bool take_session_refusal();

    // The generic requests; `path` starts with "/" and is appended as is.
    Result<Json> get_json(std::string_view path) const;
    Result<Json> post_json(std::string_view path, const Json& body) const;
    Result<Json> put_json(std::string_view path, const Json& body) const;
    Result<Json> delete_json(std::string_view path) const;
    // PATCH /config {"key", "value"}: any status below 400 is success and the
    // body is not looked at.
    Result<void> set_config(std::string_view key, std::string_view value) const;

    // GET or POST decoded straight into a record of ordyn_velk/api/records.hpp
    // (a blank 204 decodes as null and fails).
    template <class T>
    Result<T> get_typed(std::string_view path) const {
        return decode<T>(send_text("GET", path, std::nullopt));
    }
    template <class T>
    Result<T> post_typed(std::string_view path, const Json& body) const {
        return decode<T>(send_text("POST", path, body));
    }

    // Typed operations.
    Result<std::vector<Json>> list_chats() const;
    Result<std::vector<Json>> get_chat_messages(std::string_view chat_id) const;
    Result<Json> delete_chat(std::string_view chat_id) const;
    Result<Json> list_goals() const;
    Result<Json> list_tasks() const;
    Result<Json> get_memory() const;
    Result<Json> list_goal_templates() const;
    Result<Json> get_config() const;
    Result<Json> get_permissions() const;
    Result<Json> list_webhook_configs() const;
    Result<Json> health() const;
    Result<Json> metrics() const;
    Result<std::vector<std::string>> list_providers() const;
    Result<std::vector<std::string>> list_collections() const;
    Result<void> sync_config() const;
    Result<Json> activate_agent(std::string_view agent_id) const;
    Result<Json> connect_deployment(std::string_view deployment_id) const;
    Result<Json> execute_server_tool(std::string_view tool, const Json& params) const;
    Result<void> send_tool_result(std::string_view call_id, std::string_view chat_id,
                                  std::string_view tool_name, const Json& params, bool approved,
                                  bool allow_always,
                                  const std::optional<std::string>& message) const;
    Result<Json> create_auth_task(const Json& task) const;
    Result<Json> create_goal(std::string_view title, std::string_view description,
                             const std::vector<Json>& steps) const;
    Result<ordyn_velk::api::AgentsListResponse> list_agents(
        const std::optional<std::string>& tag = std::nullopt) const;

    // POST /chat/stream. Waits for the response head only; then a reader
    // task feeds the returned channel. A status of 400 or higher is
    // ClientError::Http and starts no reader.
    // With a tap, the response's status and raw bytes are copied into it
    // (a failed open's body included).
    Result<ordyn_velk::Receiver<ordyn_velk::api::StreamEvent>> chat_stream(
        std::string_view message, const std::optional<std::string>& chat_id,
        std::shared_ptr<RawResponseTap> tap = nullptr) const;
    // The body chat_stream posts.
    static Json chat_stream_body(std::string_view message,
                                 const std::optional<std::string>& chat_id);
    // POST /goals/{goal_id}/step/stream, the same way.
    Result<ordyn_velk::Receiver<ordyn_velk::api::GoalStreamEvent>> goal_step_stream(
        std::string_view goal_id) const;

  private:
    struct Shared;

    // One request under the response rule, up to the body text.
    Result<std::string> send_text(std::string_view method, std::string_view path,
                                  const std::optional<Json>& body) const;
    Result<Json> send_json(std::string_view method, std::string_view path,
                           const std::optional<Json>& body) const;
    // The headers every request carries, or the reason the token cannot be
    // sent.
    // `sent_token`, when given, learns which token went with them.
    Result<std::vector<std::string>> base_headers(
        bool with_json_body, std::optional<std::uint64_t>* sent_token = nullptr) const;
    // Remembers a 401 to a request that carried a token.
    void note_status(long status, std::optional<std::uint64_t> sent_token) const;
    Result<std::unique_ptr<StreamTransfer>> open_stream(std::string_view path, const Json& body,
                                                        RawResponseTap* tap = nullptr) const;

    template <class T>
    static Result<T> decode(Result<std::string> text) {
        if (!text) return ordyn_velk::unexpected(std::move(text).error());
        auto record = ordyn_velk::api::decode_record<T>(*text);
        if (!record) return ordyn_velk::unexpected(ClientError::json(std::move(record).error()));
        return std::move(*record);
    }

    std::shared_ptr<Shared> shared_;
    std::string base_url_;
    ClientOptions options_;
};

}  // namespace ordyn_gui::client
