#pragma once
// Scripted replies of the fake velk server: what one chat turn or one goal
// run streams, as a list of steps that a runner plays onto an event stream.
// Building a turn is pure; playing it (pauses, waiting for a tool decision)
// is the server's.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace ordyn_testing::fake_velk {

struct TurnStep {
    enum class Kind {
        Event,          // "event: {event}\ndata: {data}\n\n"
        Comment,        // ": keep-alive\n\n"
        Pause,          // wait `ticks` pacing ticks
        AwaitDecision,  // wait for /chat/tool-result on data["call_id"], then go on
                        // with what after_decision() gives
        Close,          // end the body without a final event
        Abort,          // cut the connection
        Hold,           // send nothing more until the client goes away
        Flood,          // data["bytes"] bytes of reply text as chunk events of
                        // data["chunk_bytes"] bytes each, one event per write,
                        // as fast as the client takes them or at most
                        // data["events_per_second"]
    };
    Kind kind = Kind::Event;
    std::string event;
    nlohmann::json data;
    int ticks = 0;
};

struct Turn {
    std::string script;
    // A status other than 200 answers the request itself with this status
    // and body; there is no stream.
    int status = 200;
    std::string body;
    std::vector<TurnStep> steps;
};

struct ScriptInfo {
    const char* name;
    const char* what;
};

// The chat turn scripts; a message picks the first one whose name is a word
// of it, any other message gets "reply".
std::span<const ScriptInfo> chat_scripts();
// The goal run outcomes.
std::span<const ScriptInfo> goal_scripts();

bool is_chat_script(std::string_view name);
bool is_goal_script(std::string_view name);
std::string script_for_message(std::string_view message);

struct TurnContext {
    std::string chat_id;
    std::string call_id;             // the id a tool confirmation of this turn uses
    std::string command = "ls -la";  // what the `shell` script asks to run
    // With `long`: when not 0, the reply is this many bytes sent without
    // pauses in chunk events of `flood_chunk_bytes` bytes.
    std::size_t flood_bytes = 0;
    std::size_t flood_chunk_bytes = 24;
    double flood_rate = 0;  // events a second at most; 0: no limit
};
Turn chat_turn(std::string_view script, const TurnContext& context);

// What the user decided on a confirmed tool call, as /chat/tool-result
// carried it.
struct Decision {
    bool approved = false;
    bool allow_always = false;
    std::optional<std::string> message;
    // {"success", "output", "error"} when the app ran a local tool.
    std::optional<nlohmann::json> client_result;
};
std::vector<TurnStep> after_decision(const nlohmann::json& confirmation, const Decision& decision,
                                     const std::string& chat_id);

// Sets the status of each of the goal's steps: those before `current`
// "Completed", `current` itself `status`, the rest "Pending".
void mark_steps(nlohmann::json& goal, std::size_t current, std::string_view status);
// The step a run of the goal starts at: the first not yet completed.
std::size_t first_open_step(const nlohmann::json& goal);

// One goal step run; `goal` is the goal record as the server holds it.
Turn goal_run(std::string_view outcome, const nlohmann::json& goal);

// The bytes of one event block.
std::string sse_block(std::string_view event, const nlohmann::json& data);

// Splits text into the pieces a model would stream: at most `size` bytes
// each (at least 4, so every character fits), never inside a UTF-8
// character.
std::vector<std::string> stream_pieces(std::string_view text, std::size_t size);

// The text of a Flood step: `long_reply`'s paragraphs repeated to `bytes`.
std::string flood_text(std::size_t bytes);

}  // namespace ordyn_testing::fake_velk
