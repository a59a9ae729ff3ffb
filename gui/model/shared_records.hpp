#pragma once
// Small records shared by SharedState, App, the worker events and the
// screens: the top-level screen, transcript items, the tool prompt, stream
// status reports, the sign-in prompt, the update notice, log entries, the
// pending confirmation and the goal-run entry. Plain values, copied freely.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "client/session_file.hpp"
#include "ordyn_velk/api/stream_types.hpp"
#include "ordyn_velk/api/tool_call_entry.hpp"

namespace ordyn_gui::app {

using Json = nlohmann::json;
using MonoTime = std::chrono::steady_clock::time_point;

// ---- Screen -----------------------------------------------------------------

namespace screen {
struct Login {
    bool operator==(const Login&) const = default;
};
// The velk server refused the account (pending, blocked, terms).
struct AccountStatus {
    std::string title;
    std::string message;
    std::optional<std::string> email;
    bool operator==(const AccountStatus&) const = default;
};
struct VelkServers {
    bool operator==(const VelkServers&) const = default;
};
struct Deployments {
    bool operator==(const Deployments&) const = default;
};
struct ProviderKeys {
    bool operator==(const ProviderKeys&) const = default;
};
struct Agents {
    bool operator==(const Agents&) const = default;
};
struct Chat {
    bool operator==(const Chat&) const = default;
};
}  // namespace screen

// The top-level screen in the window's central area.
using Screen =
    std::variant<screen::Login, screen::AccountStatus, screen::VelkServers, screen::Deployments,
                 screen::ProviderKeys, screen::Agents, screen::Chat>;
static_assert(std::variant_size_v<Screen> == 7);

// A text that identifies a screen value: the variant's name, and for the
// account status its three fields, so that a new status text is a new key.
// Two screens have the same key exactly when they are equal.
std::string screen_key(const Screen& screen);

// ---- Transcript and tool calls --------------------------------------------

// Token counts of one reply, as the chat stream reports them.
using TokenUsage = ordyn_velk::api::TokenUsage;

// One tool call shown under a message.
using ToolCallStatus = ordyn_velk::api::ToolCallStatus;
using ToolCallEntry = ordyn_velk::api::ToolCallEntry;

// A value held behind one pointer, allocated only once it is set: a record
// whose fields few values use pays a pointer for them. Copies copy the
// value; an empty box reads as a default one.
template <class T>
class Boxed {
  public:
    Boxed() = default;
    Boxed(const Boxed& o) : p_(o.p_ ? std::make_unique<T>(*o.p_) : nullptr) {}
    Boxed(Boxed&&) noexcept = default;
    Boxed& operator=(const Boxed& o) {
        if (this != &o) p_ = o.p_ ? std::make_unique<T>(*o.p_) : nullptr;
        return *this;
    }
    Boxed& operator=(Boxed&&) noexcept = default;
    ~Boxed() = default;

    // The value, or none while the box is empty.
    const T* get() const { return p_.get(); }
    // The value to change, made first when the box is empty.
    T& edit() {
        if (!p_) p_ = std::make_unique<T>();
        return *p_;
    }
    // Empties the box once its value is back to a default one.
    void shrink() {
        if (p_ && *p_ == T{}) p_.reset();
    }
    friend bool operator==(const Boxed& a, const Boxed& b) {
        if (a.p_ == b.p_) return true;
        if (!a.p_ || !b.p_) return (a.p_ ? *a.p_ : T{}) == (b.p_ ? *b.p_ : T{});
        return *a.p_ == *b.p_;
    }

  private:
    std::unique_ptr<T> p_;
};

// Who wrote a message. The server's own names ("user", "assistant") are
// read and written at its edge only; any other name is kept with the
// message, as it came.
enum class MessageRole : std::uint8_t { User, Assistant, Other };

// One transcript item. A long chat holds many, so the record is small: the
// time is a number, formatted when drawn, and what few messages have (tool
// calls, reasoning, a role or time the server wrote in its own way) sits
// behind one pointer.
struct ChatMessage {
    // When it was written, in seconds since the epoch; kNoTime when no
    // moment is known (the message then shows its time text, if any).
    static constexpr std::int64_t kNoTime = INT64_MIN;
    struct Rare {
        std::string role;       // with MessageRole::Other: the server's name for it
        std::string time_text;  // a stored time that names no moment, as it came
        std::vector<ToolCallEntry> tool_calls;
        std::optional<std::string> thinking;
        bool operator==(const Rare&) const = default;
    };

    std::string content;  // Markdown
    std::optional<std::uint64_t> execution_time_ms;
    std::int64_t time = kNoTime;
    std::optional<TokenUsage> token_usage;
    MessageRole role = MessageRole::Other;
    // Made here and never stored by the server (a stopped or failed turn's
    // note): deleting the chat's last turn on the server does not count it.
    bool unsaved = false;
    Boxed<Rare> rare;

    // The role as the server names it ("user", "assistant", or its own).
    std::string_view role_name() const;
    void set_role(std::string_view name);
    // As shown under the message: the local time to the minute ("Dec 14
    // 2026, 06:00 PM"), or the time text it came with, or nothing.
    std::string timestamp() const;
    void set_time(std::chrono::system_clock::time_point when);
    // A time as shown: kept as the moment it names when that moment is
    // shown as the same text, else as the text itself.
    void set_timestamp(std::string_view shown);
    // A stored time that names no moment, kept to be shown as it came.
    void set_time_text(std::string_view text);
    const std::vector<ToolCallEntry>& tool_calls() const;
    void set_tool_calls(std::vector<ToolCallEntry> calls);
    const std::optional<std::string>& thinking() const;
    void set_thinking(std::optional<std::string> text);

    bool operator==(const ChatMessage&) const = default;
};

// A tool call waiting for the user's decision.
struct PendingToolCall {
    std::string tool;
    std::string call_id;  // the server's id of the call
    std::string chat_id;
    Json params;  // null when the confirmation carried none
    bool operator==(const PendingToolCall&) const = default;
};

// "Allow Always" answers of this run: kept in memory only, for one server,
// deployment and agent at a time.
struct RememberedApprovals {
    std::optional<std::string> server, deployment, agent_id;
    std::set<std::string> tools;
    bool operator==(const RememberedApprovals&) const = default;
};

// ---- Stream status, sign-in, update ----------------------------------------

struct RetryStatus {
    std::string reason;
    MonoTime received_at;
    std::optional<MonoTime> retry_at;  // arrival plus the reported delay
    std::uint32_t attempt = 0;
    std::uint32_t max_attempts = 0;
    bool operator==(const RetryStatus&) const = default;
};

struct HeartbeatStatus {
    std::uint64_t idle_ms = 0;
    std::uint64_t idle_timeout_ms = 0;
    MonoTime received_at;
    bool operator==(const HeartbeatStatus&) const = default;
};

struct DeviceCodePrompt {
    std::string user_code;         // typed by the user at the identity provider
    std::string verification_uri;  // the verification page
    // Why the browser could not be opened on the page, when it could not.
    std::optional<std::string> open_failure;
    bool operator==(const DeviceCodePrompt&) const = default;
};

// A reconnect from the saved session that failed for a reason other than a
// refusal of its credentials (server down, network, time-out): the file is
// kept, and the sign-in screen shows the reason and offers to send the same
// restore again.
struct ReconnectFailure {
    std::string reason;
    SessionState session;
    bool skip_chat = false;  // as the failed restore had it
    bool operator==(const ReconnectFailure&) const = default;
};

struct UpdateNotice {
    std::string current_version;
    std::string latest_version;
    bool is_gui = true;
    bool operator==(const UpdateNotice&) const = default;
};

// ---- Log list ---------------------------------------------------------------

enum class AppLogLevel : std::uint8_t { Info, Warn, Error };

struct AppLogEntry {
    std::string time;  // in the form of now_local_string
    std::string message;
    AppLogLevel level = AppLogLevel::Info;
    bool operator==(const AppLogEntry&) const = default;
};

// ---- Pending confirmation ---------------------------------------------------

namespace confirm {
struct DeleteMemory {
    std::string key;
    bool operator==(const DeleteMemory&) const = default;
};
struct RemoveCollection {
    std::string name;
    bool operator==(const RemoveCollection&) const = default;
};
// The collections that were denied to the agent during a turn.
struct GrantCollections {
    std::vector<std::string> names;
    // Confirmed, the grant is on its way; the turn is asked again only once
    // the server has taken it.
    bool granting = false;
    // Why the last grant failed: the dialog says it and offers Retry.
    std::optional<std::string> error;
    bool operator==(const GrantCollections&) const = default;
};
struct DeleteGoal {
    std::string goal_id;
    std::string label;
    bool operator==(const DeleteGoal&) const = default;
};
struct DeleteGoalTemplate {
    std::string template_id;
    std::string label;
    bool operator==(const DeleteGoalTemplate&) const = default;
};
struct DeleteTask {
    std::string task_id;
    std::string label;
    bool operator==(const DeleteTask&) const = default;
};
struct DeleteWebhookConfig {
    std::string label;
    std::uint64_t index = 0;
    bool operator==(const DeleteWebhookConfig&) const = default;
};
struct DeleteEnvVar {
    std::string name;
    bool operator==(const DeleteEnvVar&) const = default;
};
struct DeleteAgent {
    std::string id;
    std::string name;
    bool delete_chats = false;
    bool operator==(const DeleteAgent&) const = default;
};
struct DeleteChat {
    std::string chat_id;
    std::string title;  // "untitled" when the chat has none
    std::optional<std::uint64_t> message_count;
    bool operator==(const DeleteChat&) const = default;
};
// Undo removes the last user message and the latest reply to it.
struct UndoLastTurn {
    std::string chat_id;
    std::uint64_t message_count = 0;
    bool operator==(const UndoLastTurn&) const = default;
};
struct RevokeKey {
    std::string deployment_id;
    std::string key_id;
    std::string label;
    bool is_admin = false;
    bool operator==(const RevokeKey&) const = default;
};
}  // namespace confirm

// A destructive or consequential action waiting for the user's confirmation.
using PendingConfirm =
    std::variant<confirm::DeleteMemory, confirm::RemoveCollection, confirm::GrantCollections,
                 confirm::DeleteGoal, confirm::DeleteGoalTemplate, confirm::DeleteTask,
                 confirm::DeleteWebhookConfig, confirm::DeleteEnvVar, confirm::DeleteAgent,
                 confirm::DeleteChat, confirm::UndoLastTurn, confirm::RevokeKey>;
static_assert(std::variant_size_v<PendingConfirm> == 12);

// ---- Goal run ---------------------------------------------------------------

// One line of the live view of a running goal step.
struct GoalRunEntry {
    std::string tool;
    bool ok = false;
    std::optional<std::string> text;  // compact parameters, or the result summary
    bool operator==(const GoalRunEntry&) const = default;
};

}  // namespace ordyn_gui::app
