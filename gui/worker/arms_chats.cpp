// Chat administration: the chat list, opening, creating, renaming, deleting,
// branching and merging chats, the chat model, undoing the last turn,
// exporting, compacting and the stored history of a chat.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "client/endpoints/chats_agents_config.hpp"
#include "model/state_helpers.hpp"
#include "ordyn_velk/json_read.hpp"
#include "ordyn_velk/platform.hpp"
#include "ordyn_velk/reply_hash.hpp"
#include "worker/arm_report.hpp"
#include "worker/arms_chats.hpp"
#include "worker/session_export.hpp"
#include "worker/stored_messages.hpp"
#include "worker/worker.hpp"

namespace ordyn_gui::worker {
namespace {

using app::AppLogLevel;
namespace endpoints = client::endpoints;

// Local calendar fields come from the reentrant localtime_r, which fills this caller-owned tm
// instead of a shared static one; tm starts zeroed, so its fields hold zeros rather than garbage
// if the call leaves them untouched.
std::tm local_tm(std::chrono::system_clock::time_point when) {
    const std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

// The chat-list refresh that ends most chat changes: a failure is dropped.
void refresh_chats(Worker& worker) {
    reload<ev::ChatsLoaded>(worker, worker.api().list_chats());
}

// The stored messages of a chat, or none when the fetch fails.
std::vector<Json> messages_or_empty(Worker& worker, const std::string& chat_id) {
    auto messages = worker.api().get_chat_messages(chat_id);
    if (!messages) return {};
    return std::move(*messages);
}

// Every caller here holds the state's guard from expect_lock; the state's tool_calls_by_text map
// is passed to the conversion along with the stored messages.
void replace_transcript(app::SharedState& state, const std::vector<Json>& stored) {
    state.messages = convert_chat_messages(stored, state.tool_calls_by_text);
}

}  // namespace

namespace chat_export {

// Builds ordyn-chat_<short id>_<local stamp>.json, with the stamp in the form YYYYMMDD_HHMMSS; the
// short id is rewritten first so that it cannot bring a path separator or an unprintable byte into
// the name.
std::string export_file_name(std::string_view chat_id, std::chrono::system_clock::time_point now) {
    std::string id = app::short_id(chat_id);
    for (char& c : id) {
        const auto u = static_cast<unsigned char>(c);
        // Slash, backslash, the control bytes below 0x20 and DEL each become '_', so an id like
        // "a/b" yields "a_b".
        if (c == '/' || c == '\\' || u < 0x20 || u == 0x7f) c = '_';
    }
    const std::tm tm = local_tm(now);
    // The 15 characters of the stamp and the terminator fit with room to spare.
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d_%H%M%S", &tm);
    return fmt::format("ordyn-chat_{}_{}.json", id, stamp);
}

// Produces an RFC 3339 local timestamp: seconds from strftime, then the nanoseconds with the
// fewest digits of 3, 6 or 9 that show them exactly (none when zero), then the UTC offset taken
// from tm_gmtoff.
std::string rfc3339_local(std::chrono::system_clock::time_point now) {
    using namespace std::chrono;
    const std::tm tm = local_tm(now);
    char base[32];
    std::strftime(base, sizeof base, "%Y-%m-%dT%H:%M:%S", &tm);
    auto since = duration_cast<nanoseconds>(now.time_since_epoch());
    // The remainder of a negative count, a time before the epoch, is itself negative in C++, so it
    // is moved back into 0 to 999999999.
    long long ns = since.count() % 1'000'000'000LL;
    if (ns < 0) ns += 1'000'000'000LL;
    std::string fraction;
    if (ns != 0) {
        // Example: 250000000 ns is a whole number of milliseconds and prints as ".250"; 123456000
        // ns falls to the next branch and prints as ".123456".
        if (ns % 1'000'000 == 0) {
            fraction = fmt::format(".{:03}", ns / 1'000'000);
        } else if (ns % 1'000 == 0) {
            fraction = fmt::format(".{:06}", ns / 1'000);
        } else {
            fraction = fmt::format(".{:09}", ns);
        }
    }
    // Example: an offset of -16200 seconds has magnitude 16200, and 16200 / 3600 = 4 with 1800 /
    // 60 = 30, giving "-04:30".
    const long offset = tm.tm_gmtoff;
    const long magnitude = offset < 0 ? -offset : offset;
    return fmt::format("{}{}{}{:02}:{:02}", base, fraction, offset < 0 ? '-' : '+',
                       magnitude / 3600, (magnitude % 3600) / 60);
}

}  // namespace chat_export

void run_arm(Worker& worker, cmd::LoadModels& command) {
    reload<ev::ModelsLoaded>(worker, endpoints::list_models(worker.api(), command.provider));
}

void run_arm(Worker& worker, cmd::LoadChats& /*command*/) {
    refresh_chats(worker);
}

// The server must accept the switch before anything local changes; the messages are fetched before
// the lock is taken, so no network call runs while the shared state is held, and a failed fetch
// leaves the new chat with an empty transcript.
void run_arm(Worker& worker, cmd::SwitchChat& command) {
    if (!report(worker, endpoints::switch_chat(worker.api(), command.chat_id),
                log_failure("Switch chat failed"))) {
        return;
    }
    const std::vector<Json> stored = messages_or_empty(worker, command.chat_id);
    auto state = app::expect_lock(worker.shared());
    state->chat_id = command.chat_id;
    // The failed-turn line belongs to the chat that was left.
    state->last_chat_error.reset();
    replace_transcript(*state, stored);
    app::push_log(*state, AppLogLevel::Info,
                  fmt::format("Switched to chat: {}", app::short_id(command.chat_id)));
    app::push_ui_event(*state, ev::ChatSwitched{});
}

// On success the new chat becomes the open one with an empty transcript and chat_auto_resumed set;
// the chat list is reloaded whether or not creation succeeded.
void run_arm(Worker& worker, cmd::NewChat& /*command*/) {
    report(worker, endpoints::create_chat(worker.api()), log_failure("New chat failed"),
           [](app::SharedState& state, const auto& created) {
               state.chat_id = created.chat_id;
               state.messages.clear();
               state.last_chat_error.reset();
               state.chat_auto_resumed = true;
               app::push_log(state, AppLogLevel::Info,
                             fmt::format("New chat: {}", app::short_id(created.chat_id)));
           });
    refresh_chats(worker);
}

// A refusal is reported against the rename form and an acceptance is logged against it; the list
// is reloaded in both cases, so it shows whatever title the server kept.
void run_arm(Worker& worker, cmd::RenameChat& command) {
    report(
        worker, endpoints::rename_chat(worker.api(), command.chat_id, command.title),
        refused_form("Rename failed", fmt::format("Rename chat to '{}' failed", command.title),
                     ev::EntryForm::ChatRename),
        accepted_log(fmt::format("Renamed chat to: {}", command.title), ev::EntryForm::ChatRename));
    refresh_chats(worker);
}

// The transcript and the last error are cleared only when the deleted chat is the open one;
// deleting another chat leaves the view as it is.
void run_arm(Worker& worker, cmd::DeleteChat& command) {
    report(worker, worker.api().delete_chat(command.chat_id), log_failure("Delete failed"),
           [&command](app::SharedState& state, auto&&...) {
               if (state.chat_id == command.chat_id) {
                   state.chat_id.reset();
                   state.messages.clear();
                   state.last_chat_error.reset();
               }
               app::push_log(state, AppLogLevel::Info,
                             fmt::format("Deleted chat: {}", app::short_id(command.chat_id)));
           });
    refresh_chats(worker);
}

// The local transcript is cut to the branch point, keeping that many messages: with 10 messages
// and a branch point of 4 the first 4 stay, while with 3 messages nothing is cut. A reply without
// chat_id makes the empty string the open chat's id.
void run_arm(Worker& worker, cmd::BranchChat& command) {
    report(worker,
           endpoints::branch_chat(worker.api(), command.parent_chat_id, command.branch_point_idx),
           log_failure("Branch failed"), [&command](app::SharedState& state, const Json& branched) {
               std::string chat_id = ordyn_velk::json_read::string_or(branched, "chat_id", "");
               if (state.messages.size() >= command.branch_point_idx) {
                   state.messages.resize(static_cast<std::size_t>(command.branch_point_idx));
               }
               app::push_log(state, AppLogLevel::Info,
                             fmt::format("Branched to: {}", app::short_id(chat_id)));
               state.chat_id = std::move(chat_id);
           });
    refresh_chats(worker);
}

void run_arm(Worker& worker, cmd::SetModel& command) {
    // Either change may fail on its own; the choice is still shown.
    (void)worker.api().set_config("provider", command.provider);
    (void)worker.api().set_config("model", command.model);
    auto state = app::expect_lock(worker.shared());
    // Example: provider "p" and model "m" are shown and stored as "p/m".
    std::string model = fmt::format("{}/{}", command.provider, command.model);
    app::push_log(*state, AppLogLevel::Info, fmt::format("Switched to {}", model));
    state->model = std::move(model);
}

// Walking from the newest message: the first assistant message met is taken, later assistant
// messages and other roles are passed over, and the first user message is taken before stopping.
// For [user u1, assistant a1, tool t, assistant a2] that removes a2 and u1. If the newest message
// is a user message, only that message is removed.
void run_arm(Worker& worker, cmd::UndoLastTurn& command) {
    const std::vector<Json> stored = messages_or_empty(worker, command.chat_id);
    // The latest assistant reply first, then the user message that asked
    // for it; other roles and earlier replies of the turn stay.
    std::vector<std::string> doomed;
    bool assistant_taken = false;
    for (auto it = stored.rbegin(); it != stored.rend(); ++it) {
        const std::string role = ordyn_velk::json_read::string_or(*it, "role", "");
        if (role == "assistant") {
            if (!assistant_taken) {
                doomed.push_back(ordyn_velk::json_read::string_or(*it, "id", ""));
                assistant_taken = true;
            }
        } else if (role == "user") {
            doomed.push_back(ordyn_velk::json_read::string_or(*it, "id", ""));
            break;
        }
    }
    // Nothing to remove, which includes a failed fetch yielding no messages, leaves both server
    // and view untouched.
    if (doomed.empty()) return;
    for (const std::string& id : doomed) {
        // A message without an id cannot be addressed and is skipped, yet it still counts in the
        // number logged below; failed deletions are ignored, and the refetch that follows shows
        // what the server actually kept.
        if (id.empty()) continue;
        (void)endpoints::delete_chat_message(worker.api(), command.chat_id, id);
    }
    const std::vector<Json> after = messages_or_empty(worker, command.chat_id);
    auto state = app::expect_lock(worker.shared());
    replace_transcript(*state, after);
    app::push_log(*state, AppLogLevel::Info,
                  fmt::format("Undid last turn ({} messages removed)", doomed.size()));
    app::push_ui_event(*state, ev::TurnUndone{});
}

void run_arm(Worker& worker, cmd::MergeChats& command) {
    auto merged = endpoints::merge_chats(worker.api(), command.target_chat_id,
                                         command.source_chat_id, command.strategy);
    if (merged) {
        // The shown transcript becomes the target chat's stored messages, fetched after the merge
        // so that they include it.
        const std::vector<Json> stored = messages_or_empty(worker, command.target_chat_id);
        auto state = app::expect_lock(worker.shared());
        replace_transcript(*state, stored);
        app::push_log_str(*state, AppLogLevel::Info, "Merged chats successfully");
    } else {
        const std::string error = merged.error().to_string();
        auto state = app::expect_lock(worker.shared());
        app::push_log(*state, AppLogLevel::Error, fmt::format("Merge failed: {}", error));
        app::push_ui_event(*state, ev::Failure{error, true});
    }
    refresh_chats(worker);
}

void run_arm(Worker& worker, cmd::ExportChat& command) {
    auto stored = worker.api().get_chat_messages(command.chat_id);
    if (!stored) {
        auto state = app::expect_lock(worker.shared());
        app::push_ui_event(
            *state, ev::Failure{fmt::format("Export failed: {}", stored.error().to_string())});
        return;
    }
    // Counted before the messages are moved into the document, since stored has been moved from
    // after that.
    const std::size_t count = stored->size();
    const Json document{
        {"chat_id", command.chat_id},
        {"exported_at", chat_export::rfc3339_local(std::chrono::system_clock::now())},
        {"messages", std::move(*stored)}};
    // Invalid UTF-8 inside a message is written replaced rather than
    // failing the whole export.
    const std::string content = document.dump(2, ' ', false, Json::error_handler_t::replace);
    const std::filesystem::path folder = export_folder();
    const std::string name =
        chat_export::export_file_name(command.chat_id, std::chrono::system_clock::now());
    // The success notice shows the path that write_new_export returns; the failure notice can only
    // show the path that was asked for.
    auto written = write_new_export(folder, name, content);
    // The user is told either way, in a toast; the log keeps the same line.
    auto state = app::expect_lock(worker.shared());
    if (written) {
        app::push_ui_event(*state, ev::Notice{fmt::format("Chat exported - {} messages saved to {}",
                                                          count, written->string())});
    } else {
        app::push_ui_event(*state,
                           ev::Failure{fmt::format("Export failed: could not write to {}: {}",
                                                   (folder / name).string(), written.error())});
    }
}

void run_arm(Worker& worker, cmd::CompactChat& /*command*/) {
    std::optional<std::string> chat_id;
    {
        // The open chat's id is copied under the lock, and the lock is released before the
        // compaction request, so the interface is not held while the server works.
        auto state = app::expect_lock(worker.shared());
        chat_id = state->chat_id;
        if (!chat_id) {
            app::push_ui_event(
                *state, ev::Failure{"No active chat to compact — start or open a chat first"});
            return;
        }
    }
    auto compacted = endpoints::compact_chat(worker.api(), *chat_id);
    {
        auto state = app::expect_lock(worker.shared());
        if (!compacted) {
            app::push_ui_event(*state, ev::Failure{fmt::format("Compact failed: {}",
                                                               compacted.error().to_string())});
        } else if (compacted->already_compact) {
            app::push_ui_event(*state, ev::Notice{"Already compact — nothing to fold"});
        } else {
            app::push_ui_event(
                *state, ev::Notice{fmt::format(
                            "Compacted {} message(s) into a {}-char summary; kept {} recent",
                            compacted->folded, compacted->summary_chars, compacted->kept_recent)});
            if (compacted->summary_message_id) {
                app::push_log(*state, AppLogLevel::Info,
                              fmt::format("Compaction summary written as message {}",
                                          app::short_id(*compacted->summary_message_id)));
            }
        }
    }
    if (compacted && !compacted->already_compact) {
        // The folded messages are gone from the server: show what it keeps,
        // unless the user has moved on to another chat or a turn meanwhile.
        auto stored = worker.api().get_chat_messages(*chat_id);
        if (stored) {
            auto state = app::expect_lock(worker.shared());
            if (state->chat_id == chat_id && !state->streaming) replace_transcript(*state, *stored);
        }
        refresh_chats(worker);
    }
    // Metrics are reloaded after every attempt, including a failed or needless compaction,
    // whenever their fetch succeeds.
    if (auto metrics = worker.api().metrics()) {
        auto state = app::expect_lock(worker.shared());
        app::push_ui_event(*state, ev::MetricsLoaded{std::move(*metrics)});
    }
}

void run_arm(Worker& worker, cmd::LoadHistory& command) {
    report(worker, worker.api().get_chat_messages(command.chat_id),
           log_failure("History fetch failed"),
           [](app::SharedState& state, std::vector<Json> stored) {
               // No calls remembered from streamed replies: the history shows
               // what the server stored.
               std::vector<std::vector<ToolCallEntry>> calls;
               // calls stays index-aligned with stored: one entry per message, empty when a
               // message holds no calls, so the interface can pair them by position.
               calls.reserve(stored.size());
               for (const Json& message : stored) {
                   calls.push_back(extract_tool_calls(
                       message, ordyn_velk::json_read::string_or(message, "content", ""), {}));
               }
               app::push_ui_event(state, ev::HistoryLoaded{std::move(stored), std::move(calls)});
           });
}

}  // namespace ordyn_gui::worker
