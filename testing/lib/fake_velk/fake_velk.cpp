/*
 * Runs a scripted fake backend on a FakeHttpServer. Every request falls through to handle(), which
 * serves the /__fake control interface, pictures, or the first entry of routes_ whose method and
 * segment pattern match, after applying injected failures and the session-token check. The JSON
 * world_ (chats, goals, active agent), the token sets, the failures and the one-shot overrides for
 * the next turn or goal run are shared by server threads under mutex_, and changed_ wakes waiters.
 * Streaming replies return an SseStream at once and hand a Turn to a runner thread. There, play()
 * pushes the steps, waits for decisions posted to tool_result(), and stores the assistant message
 * or goal status before the final event. The destructor stops every runner and releases a held
 * picture so that server threads can finish.
 */
#include "fake_velk/fake_velk.hpp"

#include <cstdio>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <random>
#include <thread>
#include <utility>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include "fake_velk/pictures.hpp"
#include "fake_velk/routing.hpp"
#include "fake_velk/world.hpp"

namespace ordyn_testing::fake_velk {

using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace detail {

namespace {
// Returns the digit's value 0 to 15, or -1 for a non-hex character, so that percent_decode can
// leave a malformed escape as it is.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

// Decodes each %XY escape into one byte; a '%' not followed by two hex digits is copied literally,
// so "%4" or "%zz" pass through unchanged. With plus_is_space, as for form and query text, "a+b"
// becomes "a b"; path segments pass false so '+' stays.
std::string percent_decode(std::string_view s, bool plus_is_space) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        // The bound makes sure both hex digits exist; a "%20" that ends the string still decodes
        // to a space.
        if (s[i] == '%' && i + 2 < s.size()) {
            const int hi = hex_value(s[i + 1]);
            const int lo = hex_value(s[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += plus_is_space && s[i] == '+' ? ' ' : s[i];
    }
    return out;
}

// Splits on '/', drops empty segments and decodes each one, so "/chats//a%20b/" gives ["chats", "a
// b"]; leading, doubled and trailing slashes all match the same route.
std::vector<std::string> segments_of(std::string_view path) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < path.size()) {
        if (path[at] == '/') {
            ++at;
            continue;
        }
        const std::size_t end = std::min(path.find('/', at), path.size());
        out.push_back(percent_decode(path.substr(at, end - at), false));
        at = end;
    }
    return out;
}

// Parses "k=v&k2" text into a map with '+' read as space: "a=1&b&c=x+y" gives a to "1", b to "", c
// to "x y". Empty pieces from "&&" are skipped, and a repeated key keeps its last value.
std::map<std::string, std::string> pairs_of(std::string_view text) {
    std::map<std::string, std::string> out;
    std::size_t at = 0;
    // The loop runs once more with at equal to the size so the last pair is read; at = end + 1
    // then passes the size and ends it. Empty text gives one empty pair and an empty map.
    while (at <= text.size()) {
        const std::size_t end = std::min(text.find('&', at), text.size());
        const std::string_view pair = text.substr(at, end - at);
        if (!pair.empty()) {
            const std::size_t eq = pair.find('=');
            out[percent_decode(pair.substr(0, eq), true)] =
                eq == std::string_view::npos ? "" : percent_decode(pair.substr(eq + 1), true);
        }
        at = end + 1;
    }
    return out;
}

Reply json_reply(int status, const Json& body) {
    // With the charset named, httplib leaves the body uncompressed: its brotli
    // at full quality takes seconds for a 10,000-message chat, which would
    // look like the app being slow.
    Reply reply = Reply::json(status, body.dump());
    reply.content_type = "application/json; charset=utf-8";
    return reply;
}

Reply ok() {
    return json_reply(200, {{"ok", true}});
}

// For example, not_found("chat") answers 404 with {"error":"chat not found"}.
Reply not_found(std::string_view what) {
    return json_reply(404, {{"error", fmt::format("{} not found", what)}});
}

Reply bad_request(std::string_view why) {
    return json_reply(400, {{"error", std::string(why)}});
}

std::string now_rfc3339() {
    const auto now = std::chrono::system_clock::now();
    // Flooring to whole seconds keeps fractions out of the stored timestamps, and 'Z' is appended
    // by hand.
    return fmt::format("{:%Y-%m-%dT%H:%M:%S}Z", std::chrono::floor<std::chrono::seconds>(now));
}

// Each byte becomes two lowercase hex digits, so 16 bytes give 32 characters; the generator is
// thread_local, so each server or runner thread draws from its own.
std::string random_hex(std::size_t bytes) {
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    std::string out;
    for (std::size_t i = 0; i < bytes; ++i)
        out += fmt::format("{:02x}", static_cast<unsigned>(rng() & 0xff));
    return out;
}

// Returns a pointer into list, which stays valid only until list changes; callers hold mutex_ when
// list belongs to world_. Non-objects and items without the key are skipped, and the first match
// wins.
Json* find_ref(Json& list, const char* key, const std::string& value) {
    for (auto& item : list) {
        if (item.is_object() && item.value(key, "") == value) return &item;
    }
    return nullptr;
}

// Removes every matching object, not just the first, and reports whether anything was removed.
bool erase_by(Json& list, const char* key, const std::string& value) {
    const auto before = list.size();
    for (auto it = list.begin(); it != list.end();) {
        if (it->is_object() && it->value(key, "") == value) {
            it = list.erase(it);
        } else {
            ++it;
        }
    }
    return list.size() != before;
}

// Gives an empty string when object is not an object, lacks the key, or holds a non-string there,
// so callers can test empty() instead of checking types.
std::string text_of(const Json& object, const char* key) {
    if (!object.is_object()) return {};
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace detail

namespace {

using namespace detail;

// Matches exact names and suffixes: "my_api_key", "auth0_refresh_token" and "x-token" count, while
// "tokens" or a bare "api_key" do not.
bool sensitive_name(std::string_view name) {
    auto ends_with = [&](std::string_view s) {
        return name.size() >= s.size() && name.substr(name.size() - s.size()) == s;
    };
    return name == "access_token" || name == "refresh_token" || name == "token" ||
           name == "device_code" || name == "secret" || name == "id_token" ||
           ends_with("_api_key") || ends_with("_token") || ends_with("-token") ||
           ends_with("_secret");
}

// Secrets the app sends (tokens, keys a user typed) never leave the fake in
// its request log.
void mask(Json& value) {
    // Only a string value under a sensitive name becomes "***"; every other value, sensitive name
    // or not, is walked recursively, so secrets nested in objects or arrays are masked too.
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (sensitive_name(it.key()) && it->is_string()) {
                *it = "***";
            } else {
                mask(*it);
            }
        }
    } else if (value.is_array()) {
        for (auto& item : value)
            mask(item);
    }
}

// Unlike find_ref, this returns a copy, or null when absent, so the caller can keep using the
// object after releasing mutex_.
Json find_by(Json& list, const char* key, const std::string& value) {
    for (auto& item : list) {
        if (item.is_object() && item.value(key, "") == value) return item;
    }
    return nullptr;
}

}  // namespace

using namespace detail;

std::string control_help() {
    return R"(Control interface (every POST needs a JSON body, {} at least; answers are JSON):
  GET  /__fake                    this list
  GET  /__fake/requests?since=N   requests received from the app, oldest first, secrets masked;
                                  "next" is the N to ask for next time
  POST /__fake/reset              fresh world, no recorded requests, no failures (tokens stay valid)
  POST /__fake/expire-tokens      {"refresh_tokens": false} every session and access token stops
                                  working; with true the refresh tokens too
  POST /__fake/fail               {"method": "GET", "path": "/agents", "status": 500, "body": "...",
                                  "times": 1} the next matching requests fail ("*" method: any;
                                  a path ending in "*" is a prefix; times 0: until reset)
  POST /__fake/bulk               {"count": 10000, "chat_id": "...", "title": "..."} adds messages
                                  to a chat (a new chat of the current agent without chat_id)
  POST /__fake/next-turn          {"script": "write"} the next chat turn plays this script
                                  ("command": "..." with "shell": the command it asks to run;
                                  "bytes": N, "chunk_bytes": M with "long": N bytes of text in
                                  chunk events of M bytes (24 by default), one event per write,
                                  as fast as the app reads them, or at most
                                  "events_per_second": R)
  POST /__fake/next-goal-run      {"outcome": "failure"} the next goal run ends this way
  POST /__fake/release-pictures   the slow picture of the chat "Pictures" answers (it is held
                                  until then, a minute at most)
  POST /__fake/stop               the fake exits)";
}

// The world is seeded with this server's own URL, which exists only after server_ has bound its
// port. Every request that has no rule on server_ reaches handle() through otherwise().
FakeVelk::FakeVelk(Options options) : options_(options), server_(options.port) {
    world_ = seed_world(server_.base_url());
    install_routes();
    server_.otherwise([this](const RecordedRequest& r) { return handle(r); });
}

// Runners are moved out under the lock but joined only when the local list is destroyed after the
// lock is released, because std::jthread joins on destruction and a runner may be waiting for
// mutex_. notify_all wakes runners and a held picture so that they see the stop request or
// closing_.
FakeVelk::~FakeVelk() {
    std::list<Runner> runners;
    {
        std::lock_guard lock(mutex_);
        runners.swap(runners_);
        closing_ = true;  // a held picture answers now
    }
    for (auto& r : runners)
        r.thread.request_stop();
    changed_.notify_all();
}

// The app URL and the identity-provider domain both point at this server; with direct, the API URL
// does too.
std::vector<std::pair<std::string, std::string>> FakeVelk::environment(bool direct) const {
    std::vector<std::pair<std::string, std::string>> env{
        {"APP_URL", base_url()}, {"AUTH0_DOMAIN", base_url()}, {"AUTH0_CLIENT_ID", kClientId}};
    if (direct) env.emplace_back("VELK_API_URL", base_url());
    return env;
}

// The token is the prefix followed by 32 hex characters; callers hold mutex_ because into is one
// of the shared token sets.
std::string FakeVelk::issue(std::set<std::string>& into, const char* prefix) {
    std::string token = std::string(prefix) + random_hex(16);
    into.insert(token);
    return token;
}

// Both tokens are registered before the file is built, so a client started with this session is
// authorized at once; ordered_json keeps the keys in the order they are written.
std::string FakeVelk::session_json() {
    std::string session, refresh;
    {
        std::lock_guard lock(mutex_);
        session = issue(session_tokens_, "velk-");
        refresh = issue(refresh_tokens_, "rt-");
    }
    nlohmann::ordered_json file;
    file["velk_server_url"] = base_url();
    file["velk_server_subdomain"] = kRunningServerSubdomain;
    file["session_token"] = session;
    file["deployment_id"] = kDefaultDeploymentId;
    file["deployment_subdomain"] = kDefaultDeploymentSubdomain;
    file["agent_id"] = kDefaultAgentId;
    file["agent_name"] = kDefaultAgentName;
    file["chat_id"] = kDefaultChatId;
    file["user_name"] = kUserEmail;
    file["auth0_refresh_token"] = refresh;
    return file.dump(2);
}

// Returns false with error set when the directory cannot be created or the file cannot be written;
// error is expected to be empty on entry, because the result is error.empty().
bool FakeVelk::write_session(const std::filesystem::path& settings_dir, std::string& error) {
    std::error_code ec;
    std::filesystem::create_directories(settings_dir, ec);
    if (ec) {
        error = fmt::format("cannot create {}: {}", settings_dir.string(), ec.message());
        return false;
    }
    const auto path = settings_dir / "session.json";
    const std::string text = session_json();
    // With umask 077 a newly created file is owner-only from the moment it appears, so the tokens
    // are never briefly readable by others; the old mask is restored once the stream is closed.
    const mode_t old = ::umask(077);
    {
        std::ofstream out(path, std::ios::trunc);
        out << text;
        if (!out) error = fmt::format("cannot write {}", path.string());
    }
    ::umask(old);
    // Truncating an existing file keeps its old mode, so the mode is also set explicitly.
    std::filesystem::permissions(
        path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write, ec);
    return error.empty();
}

// True once POST /__fake/stop has set stop_requested_, false when the timeout passes first.
bool FakeVelk::wait_stop_requested(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return stop_requested_; });
}

// Control-interface requests are skipped and get no number, so seq counts only the app's requests.
// With five of them, since=3 returns seq 3 and 4 and next 5. After a reset clears the log,
// numbering starts again at 0.
Json FakeVelk::requests_json(std::size_t since) const {
    const auto all = server_.requests();
    Json list = Json::array();
    std::size_t seq = 0;
    for (const auto& r : all) {
        if (r.path.rfind(kControlPrefix, 0) == 0) continue;
        if (seq++ < since) continue;
        Json entry{{"seq", seq - 1}, {"method", r.method}, {"path", r.path}, {"query", r.query}};
        entry["authorized"] = r.header("Authorization").has_value();
        // Bodies are parsed without exceptions; a form-encoded body becomes an object of its
        // fields, and any other non-JSON body is kept as one string before masking.
        Json body = Json::parse(r.body, nullptr, false);
        if (body.is_discarded()) {
            if (r.header("Content-Type").value_or("").find("form") != std::string::npos) {
                body = Json::object();
                for (auto& [k, v] : pairs_of(r.body))
                    body[k] = v;
            } else {
                body = r.body;
            }
        }
        mask(body);
        entry["body"] = std::move(body);
        list.push_back(std::move(entry));
    }
    return Json{{"requests", std::move(list)}, {"next", seq}};
}

// Needs the exact prefix "Bearer " followed by a token that issue() put in session_tokens_;
// callers hold mutex_ because the set is shared.
bool FakeVelk::authorized(const RecordedRequest& request) const {
    const auto header = request.header("Authorization");
    constexpr std::string_view kBearer = "Bearer ";
    if (!header || header->rfind(kBearer, 0) != 0) return false;
    return session_tokens_.count(header->substr(kBearer.size())) > 0;
}

// Takes the first failure whose method and path match: "*" matches any method, and a path ending
// in '*' matches by prefix, so "/agents*" covers "/agents/a1". A positive times counts down and
// the failure is removed at zero; times 0 never counts down. Callers hold mutex_.
std::optional<Reply> FakeVelk::injected_failure(const RecordedRequest& request) {
    for (auto it = failures_.begin(); it != failures_.end(); ++it) {
        const bool method = it->method == "*" || it->method == request.method;
        const bool path = !it->path.empty() && it->path.back() == '*'
                              ? request.path.rfind(it->path.substr(0, it->path.size() - 1), 0) == 0
                              : request.path == it->path;
        if (!method || !path) continue;
        Reply reply = Reply::json(it->status, it->body);
        // Erasing here is fine because the loop returns straight away and never uses the iterator
        // again.
        if (it->times > 0 && --it->times == 0) failures_.erase(it);
        return reply;
    }
    return std::nullopt;
}

Reply FakeVelk::handle(const RecordedRequest& request) {
    // Routes match decoded segments, while injected failures and the pictures prefix compare
    // against the raw path.
    std::vector<std::string> segments = segments_of(request.path);
    Json body = request.body.empty() ? Json(nullptr) : Json::parse(request.body, nullptr, false);
    if (body.is_discarded()) body = nullptr;

    // The control interface and pictures are handled first, so neither goes through injected
    // failures or the token check.
    if (!segments.empty() && "/" + segments.front() == kControlPrefix) {
        segments.erase(segments.begin());
        return control(request, segments, body);
    }
    if (request.method == "GET" && request.path.rfind(kPicturesPath, 0) == 0) {
        return picture(request);
    }

    // Routes are tried in order, and one matches only with the same method and segment count. Each
    // "{}" captures its segment into call.params, so the pattern ["chats","{}"] on "/chats/c1"
    // gives params ["c1"].
    for (const Route& route : routes_) {
        if (route.method != request.method || route.pattern.size() != segments.size()) continue;
        Call call{request, {}, pairs_of(request.query), body};
        bool match = true;
        for (std::size_t i = 0; i < segments.size() && match; ++i) {
            if (route.pattern[i] == "{}") {
                call.params.push_back(segments[i]);
            } else {
                match = route.pattern[i] == segments[i];
            }
        }
        if (!match) continue;
        {
            std::lock_guard lock(mutex_);
            // Failures are applied before authorization, so an injected failure answers even an
            // unauthenticated request; only requests that reach a route can fail this way.
            if (auto failure = injected_failure(request)) return *failure;
            if (!route.open && !authorized(request)) {
                return json_reply(401, {{"error", "unauthorized"},
                                        {"message", "missing or expired session token"}});
            }
        }
        // A body that failed to parse is rejected only when the client declared JSON; an empty
        // body or another content type reaches the handler with body null.
        if (request.body.size() && body.is_null() &&
            request.header("Content-Type").value_or("").find("json") != std::string::npos) {
            return bad_request("body is not JSON");
        }
        return route.handler(call);
    }
    // Reached when no route matched, and also when the method matched no route with that shape.
    return json_reply(404, {{"error", "no route for " + request.method + " " + request.path}});
}

Reply FakeVelk::picture(const RecordedRequest& request) {
    // The picture name is the decoded rest of the path after the pictures prefix.
    const std::string name = percent_decode(
        std::string_view(request.path).substr(std::string_view(kPicturesPath).size()), false);
    if (name == kSlowPicture) {
        // Held until released, for a minute at most.
        std::unique_lock lock(mutex_);
        // Only the server thread serving this request is blocked. A reset clears
        // pictures_released_, so the slow picture is held again afterwards.
        changed_.wait_for(lock, std::chrono::minutes(1),
                          [&] { return pictures_released_ || closing_; });
    }
    if (auto reply = picture_reply(name, base_url())) return *reply;
    return json_reply(404, {{"error", "no picture " + name}});
}

// ---- Control interface ------------------------------------------------------

Reply FakeVelk::control(const RecordedRequest& request, const std::vector<std::string>& segments,
                        const Json& body) {
    // Only the first segment after the prefix selects the action, and later segments are ignored;
    // a body that is not an object counts as {} for argument lookups.
    const std::string what = segments.empty() ? "" : segments.front();
    const bool post = request.method == "POST";
    const Json& args = body.is_object() ? body : Json::object();
    if (what.empty() && request.method == "GET") {
        return Reply::text(200, control_help() + "\n");
    }
    if (what == "requests" && request.method == "GET") {
        std::size_t since = 0;
        if (auto q = pairs_of(request.query); q.count("since")) {
            // strtoull reads leading digits only, so a since that is not a number counts from 0.
            since = static_cast<std::size_t>(std::strtoull(q["since"].c_str(), nullptr, 10));
        }
        return json_reply(200, requests_json(since));
    }
    if (!post) return json_reply(405, {{"error", "control requests other than GET are POSTs"}});

    // Every POST action below reads or changes shared state under mutex_.
    std::unique_lock lock(mutex_);
    if (what == "reset") {
        world_ = seed_world(server_.base_url());
        failures_.clear();
        next_turn_.reset();
        next_flood_bytes_ = 0;
        next_goal_run_.reset();
        pictures_released_ = false;
        // The lock is released before clearing the server's log, which has its own lock. Token
        // sets are left alone, so a session already written stays valid.
        lock.unlock();
        server_.clear_requests();
        return ok();
    }
    if (what == "release-pictures") {
        pictures_released_ = true;
        lock.unlock();
        // Notifying after unlocking lets the woken picture handlers take mutex_ at once.
        changed_.notify_all();
        return ok();
    }
    if (what == "expire-tokens") {
        session_tokens_.clear();
        access_tokens_.clear();
        // Session and access tokens always expire together; refresh tokens expire only when asked.
        if (args.value("refresh_tokens", false)) refresh_tokens_.clear();
        return ok();
    }
    if (what == "fail") {
        InjectedFailure f;
        f.method = args.value("method", "*");
        f.path = args.value("path", "");
        f.status = args.value("status", 500);
        f.body = args.value("body", std::string(R"({"error":"injected failure"})"));
        // times defaults to 1, method to "*" and status to 500; the body is sent as the reply
        // body, labelled as JSON.
        f.times = args.value("times", 1);
        if (f.path.empty() || f.path.front() != '/') return bad_request("'path' must start with /");
        failures_.push_back(std::move(f));
        return ok();
    }
    if (what == "bulk") {
        // count defaults to 10000 and must be 1 to 200000.
        const long count = args.value("count", 10000L);
        if (count < 1 || count > 200000) return bad_request("'count' must be 1 to 200000");
        std::string chat_id = args.value("chat_id", "");
        Json* chat = nullptr;
        if (chat_id.empty()) {
            chat_id = fmt::format("chat-bulk-{}", ++counter_);
            world_["chats"].push_back(
                {{"chat_id", chat_id},
                 {"title", args.value("title", fmt::format("{} messages", count))},
                 {"agent_id", world_["active_agent"]},
                 {"created_at", now_rfc3339()},
                 {"updated_at", now_rfc3339()},
                 {"messages", Json::array()}});
        }
        // The chat is looked up again rather than kept from push_back, and an unknown chat_id ends
        // in 404.
        chat = find_ref(world_["chats"], "chat_id", chat_id);
        if (!chat) return not_found("chat");
        Json& messages = (*chat)["messages"];
        const std::size_t first = messages.size();
        for (long i = 0; i < count; ++i) {
            const std::size_t n = first + static_cast<std::size_t>(i);
            // Roles alternate by absolute index n, so appending to an existing chat keeps the
            // user/assistant order: n = 0 is user "Question 1", and n = 1 is "Answer 1" with 100 +
            // 1 % 37 = 101 open orders and o-801.
            const bool user = n % 2 == 0;
            messages.push_back(stored_message(
                fmt::format("{}-m{}", chat_id, n), user ? "user" : "assistant",
                user ? fmt::format("Question {}: how many open orders are there now?", n / 2 + 1)
                     : fmt::format("Answer {}: there are **{}** open orders; the oldest is "
                                   "`o-{}`.",
                                   n / 2 + 1, 100 + n % 37, 800 + n % 45),
                "2025-05-12T09:00:00Z"));
        }
        return json_reply(200, {{"chat_id", chat_id}, {"message_count", messages.size()}});
    }
    if (what == "next-turn") {
        const std::string script = args.value("script", "");
        if (!is_chat_script(script)) return bad_request("unknown 'script'");
        // Each call replaces every one-shot turn setting. The command is cleared, and the flood
        // settings return to 0 bytes, 24-byte chunks and no rate before the given values apply.
        next_turn_ = script;
        next_command_.reset();
        if (const auto it = args.find("command"); it != args.end() && it->is_string())
            next_command_ = it->get<std::string>();
        next_flood_bytes_ = 0;
        next_flood_chunk_bytes_ = 24;
        next_flood_rate_ = 0;
        if (const auto it = args.find("events_per_second"); it != args.end()) {
            if (!it->is_number() || it->get<double>() < 0)
                return bad_request("'events_per_second' is a rate of 0 or more");
            next_flood_rate_ = it->get<double>();
        }
        if (const auto it = args.find("bytes"); it != args.end()) {
            // bytes and chunk_bytes must be unsigned integers, and chunk_bytes must be above 0
            // because the flood text is cut into pieces of that size.
            if (!it->is_number_unsigned()) return bad_request("'bytes' is a count of bytes");
            next_flood_bytes_ = it->get<std::size_t>();
        }
        if (const auto it = args.find("chunk_bytes"); it != args.end()) {
            if (!it->is_number_unsigned() || it->get<std::size_t>() == 0)
                return bad_request("'chunk_bytes' is a count of bytes above 0");
            next_flood_chunk_bytes_ = it->get<std::size_t>();
        }
        return ok();
    }
    if (what == "next-goal-run") {
        const std::string outcome = args.value("outcome", "");
        if (!is_goal_script(outcome)) return bad_request("'outcome' is success or failure");
        next_goal_run_ = outcome;
        return ok();
    }
    if (what == "stop") {
        stop_requested_ = true;
        lock.unlock();
        changed_.notify_all();
        return ok();
    }
    // Any other POST action answers 404.
    return json_reply(404, {{"error", "no control request " + what}});
}

// ---- Streams ----------------------------------------------------------------

void FakeVelk::start_runner(std::function<void(std::stop_token)> body) {
    // done is shared with the thread, which sets it as the last thing it does after body returns.
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::lock_guard lock(mutex_);
    // Finished runners are pruned here, and each removal joins a thread whose body has already
    // returned.
    runners_.remove_if([](const Runner& r) { return r.done->load(); });
    runners_.push_back(Runner{std::jthread([body = std::move(body), done](std::stop_token stop) {
                                  body(stop);
                                  done->store(true);
                              }),
                              done});
}

// Waits ticks times options_.pace; with a 100 ms pace, 3 ticks is 300 ms. Returns false as soon as
// the runner is stopped or the client has gone. The client's leaving is tracked by the stream, not
// signalled through changed_, so the wait wakes at least every 50 ms to look; its predicate is
// always false, so it only times out or sees the stop.
bool FakeVelk::pause_for(int ticks, const SseStream& stream, std::stop_token stop) {
    const auto until = Clock::now() + options_.pace * ticks;
    std::unique_lock lock(mutex_);
    while (Clock::now() < until) {
        if (stop.stop_requested() || stream.client_closed()) return false;
        changed_.wait_until(lock, stop,
                            std::min(until, Clock::now() + std::chrono::milliseconds(50)),
                            [] { return false; });
    }
    return !stop.stop_requested() && !stream.client_closed();
}

// Stores the user's message and takes the one-shot turn settings under the lock, builds the turn
// outside it, and streams it from a runner thread. The stream is returned before anything is
// pushed, and pieces pushed early are written once the client connects.
Reply FakeVelk::chat_stream(const Json& body) {
    const std::string message = body.is_object() ? text_of(body, "message") : "";
    if (message.empty()) return bad_request("missing 'message'");
    std::string chat_id = text_of(body, "chat_id");
    std::string script;
    std::optional<std::string> command;
    TurnContext context;
    {
        std::lock_guard lock(mutex_);
        const std::string agent = world_["active_agent"];
        // Without chat_id the active agent's current chat is used, and an unknown or empty id ends
        // in 404.
        if (chat_id.empty()) chat_id = world_["current_chat"].value(agent, "");
        Json* chat = find_ref(world_["chats"], "chat_id", chat_id);
        if (!chat) return not_found("chat");
        // An override from /__fake/next-turn applies to one turn only; std::exchange resets each
        // field to its default as it is read.
        script = next_turn_ ? *next_turn_ : script_for_message(message);
        next_turn_.reset();
        command = std::exchange(next_command_, std::nullopt);
        context.flood_bytes = std::exchange(next_flood_bytes_, 0);
        context.flood_chunk_bytes = std::exchange(next_flood_chunk_bytes_, 24);
        context.flood_rate = std::exchange(next_flood_rate_, 0.0);
        (*chat)["messages"].push_back(
            stored_message(fmt::format("m-{}", ++counter_), "user", message, now_rfc3339()));
        (*chat)["updated_at"] = now_rfc3339();
    }
    context.chat_id = chat_id;
    context.call_id = fmt::format("call-{}", random_hex(6));
    if (command) context.command = *command;
    Turn turn = chat_turn(script, context);
    // A turn whose status is not 200 is answered as plain JSON, and no runner starts.
    if (turn.status != 200) return Reply::json(turn.status, turn.body);
    auto stream = std::make_shared<SseStream>();
    start_runner([this, stream, turn = std::move(turn), chat_id](std::stop_token stop) mutable {
        play(stream, std::move(turn), chat_id, "", stop);
    });
    return Reply::event_stream(stream);
}

Reply FakeVelk::goal_stream(const std::string& goal_id) {
    Json goal;
    std::string outcome;
    {
        std::lock_guard lock(mutex_);
        // The goal is copied because goal_run reads it after the lock is released.
        goal = find_by(world_["goals"], "id", goal_id);
        if (goal.is_null()) return not_found("goal");
        // The goal that failed before fails again unless told otherwise.
        outcome = next_goal_run_ ? *next_goal_run_
                                 : (goal_id == "goal-nightly-report" ? "failure" : "success");
        next_goal_run_.reset();
    }
    auto stream = std::make_shared<SseStream>();
    start_runner([this, stream, turn = goal_run(outcome, goal), goal_id](std::stop_token stop) {
        play(stream, turn, "", goal_id, stop);
    });
    return Reply::event_stream(stream);
}

Reply FakeVelk::tool_result(const Json& body) {
    if (!body.is_object()) return bad_request("body must be an object");
    const std::string call_id = text_of(body, "call_id");
    std::lock_guard lock(mutex_);
    // A decision is accepted only for a call whose entry play() has already made, so a call_id it
    // never waits on gets 404.
    auto it = decisions_.find(call_id);
    if (it == decisions_.end()) return not_found("call_id");
    // keepalive only confirms that the call exists and leaves it undecided.
    if (body.value("keepalive", false)) return ok();
    Decision d;
    d.approved = body.value("approved", false);
    d.allow_always = body.value("allow_always", false);
    if (auto m = body.find("message"); m != body.end() && m->is_string()) d.message = *m;
    if (auto r = body.find("client_result"); r != body.end() && r->is_object())
        d.client_result = *r;
    it->second = std::move(d);
    changed_.notify_all();
    return ok();
}

// Steps run in order from a copy that grows: each decision splices the steps from after_decision
// right behind itself. An early return on stop or a closed client records nothing, so an
// interrupted turn leaves no assistant message.
void FakeVelk::play(std::shared_ptr<SseStream> stream, Turn turn, std::string chat_id,
                    std::string goal_id, std::stop_token stop) {
    std::string content;
    Json calls = Json::array(), results = Json::array();
    Json usage;
    std::optional<std::string> goal_status;
    std::size_t i = 0;
    while (i < turn.steps.size()) {
        const TurnStep step = turn.steps[i++];
        if (stop.stop_requested() || stream->client_closed()) return;
        switch (step.kind) {
            case TurnStep::Kind::Event:
                // A decision may arrive as soon as the client has read the
                // confirmation: the call must be waiting before it is sent.
                if (i < turn.steps.size() && turn.steps[i].kind == TurnStep::Kind::AwaitDecision) {
                    std::lock_guard lock(mutex_);
                    decisions_[turn.steps[i].data.value("call_id", "")];
                }
                // The assistant text is every chunk's content joined in order, plus any flood
                // text.
                if (step.event == "chunk") content += step.data.value("content", "");
                if (step.event == "done" || step.event == "error") {
                    // The outcome is stored before the client can see the
                    // end of the stream and ask for the messages.
                    if (step.event == "done") {
                        // A done without token_usage leaves usage null, and record_outcome then
                        // stores nothing for a chat.
                        usage = step.data.value("token_usage", Json());
                        if (!goal_id.empty()) goal_status = "completed";
                    } else if (!goal_id.empty()) {
                        goal_status = "failed";
                    }
                    record_outcome(chat_id, goal_id, goal_status, content, usage, calls, results);
                    // The terminal event is the last thing pushed, and close() ends the body right
                    // after it.
                    stream->push(sse_block(step.event, step.data));
                    stream->close();
                    return;
                }
                stream->push(sse_block(step.event, step.data));
                break;
            case TurnStep::Kind::Comment:
                stream->push(": keep-alive\n\n");
                break;
            case TurnStep::Kind::Pause:
                if (!pause_for(step.ticks, *stream, stop)) return;
                break;
            case TurnStep::Kind::AwaitDecision: {
                const std::string call_id = step.data.value("call_id", "");
                std::optional<Decision> decision;
                {
                    std::unique_lock lock(mutex_);
                    // The entry already exists when the previous event made it; this line covers a
                    // decision that opens the turn. The loop checks every 100 ms because a closed
                    // client is not signalled through changed_, and the entry is erased on every
                    // way out, so a late tool_result gets 404.
                    decisions_[call_id];
                    while (!decision) {
                        changed_.wait_for(lock, stop, std::chrono::milliseconds(100),
                                          [&] { return decisions_[call_id].has_value(); });
                        if (stop.stop_requested() || stream->client_closed()) {
                            decisions_.erase(call_id);
                            return;
                        }
                        decision = decisions_[call_id];
                    }
                    decisions_.erase(call_id);
                }
                calls.push_back({{"id", call_id},
                                 {"name", step.data.value("tool", "")},
                                 {"arguments", step.data.value("params", Json::object())}});
                // The stored result records only whether the call was approved.
                Json result{{"tool_call_id", call_id}, {"success", decision->approved}};
                results.push_back(std::move(result));
                auto more = after_decision(step.data, *decision, chat_id);
                turn.steps.insert(turn.steps.begin() + static_cast<std::ptrdiff_t>(i), more.begin(),
                                  more.end());
                break;
            }
            case TurnStep::Kind::Flood: {
                const auto started = Clock::now();
                const std::string text = flood_text(step.data.value("bytes", std::size_t{0}));
                const std::size_t size = step.data.value("chunk_bytes", std::size_t{24});
                // A server that sends each token as the model makes it: at
                // most this many events a second (0: as fast as it can).
                const double rate = step.data.value("events_per_second", 0.0);
                std::size_t sent = 0;
                // The text is cut into pieces of size bytes, and each piece is one chunk event.
                for (auto& piece : stream_pieces(text, size)) {
                    if (stop.stop_requested() || stream->client_closed()) return;
                    if (rate > 0) {
                        // Event k is due k / rate seconds after the start, so at 10 events a
                        // second the fifth (sent = 4) waits until 0.4 s. An event due within 1 ms
                        // is sent without sleeping.
                        const auto due = started + std::chrono::duration_cast<Clock::duration>(
                                                       std::chrono::duration<double>(sent / rate));
                        if (due > Clock::now() + std::chrono::milliseconds(1))
                            std::this_thread::sleep_until(due);
                    }
                    stream->push(sse_block("chunk", {{"content", piece}}));
                    ++sent;
                }
                // How long the client took to read it all, for comparing
                // readers of the same stream.
                while (!stream->wait_flushed(std::chrono::milliseconds(200))) {
                    if (stop.stop_requested() || stream->client_closed()) return;
                }
                const std::chrono::duration<double> took = Clock::now() - started;
                std::fprintf(stderr,
                             "fake-velk: %zu bytes in %zu-byte chunk events read in %.2f s\n",
                             text.size(), size, took.count());
                content += text;
                break;
            }
            case TurnStep::Kind::Close:
                // Close ends the body without storing any outcome.
                stream->close();
                return;
            case TurnStep::Kind::Abort:
                // What was streamed reaches the client before the cut, even
                // without pauses in between.
                stream->wait_flushed(std::chrono::seconds(2));
                stream->abort();
                return;
            case TurnStep::Kind::Hold:
                // Keeps the stream open with nothing more sent until the client leaves or the
                // runner is stopped; no outcome is stored.
                while (!stream->client_closed() && !stop.stop_requested()) {
                    std::unique_lock lock(mutex_);
                    changed_.wait_for(lock, stop, std::chrono::milliseconds(100),
                                      [] { return false; });
                }
                return;
        }
    }
    record_outcome(chat_id, goal_id, goal_status, content, usage, calls, results);
}

// Goal runs and chats are handled apart: a set goal_status updates that goal and returns. A chat
// message is stored only when chat_id, content and usage are all present, so error endings add
// nothing to a chat.
void FakeVelk::record_outcome(const std::string& chat_id, const std::string& goal_id,
                              const std::optional<std::string>& goal_status,
                              const std::string& content, const Json& usage, const Json& calls,
                              const Json& results) {
    std::lock_guard lock(mutex_);
    if (goal_status) {
        if (Json* goal = find_ref(world_["goals"], "id", goal_id)) {
            // The steps end as the run left them: all done, or the one it
            // stopped at failed.
            if (*goal_status == "completed") {
                // SIZE_MAX marks every step, while first_open_step picks the step the failure
                // lands on.
                mark_steps(*goal, SIZE_MAX, "Completed");
            } else {
                const std::size_t failed = first_open_step(*goal);
                mark_steps(*goal, failed, "Failed");
                // The bounds and type checks leave a goal without a usable step at that index
                // unchanged apart from its status.
                if (goal->contains("steps") && failed < (*goal)["steps"].size() &&
                    (*goal)["steps"][failed].is_object())
                    (*goal)["steps"][failed]["error"] = "nightly_report timed out";
            }
            (*goal)["status"] = *goal_status;
        }
        return;
    }
    if (chat_id.empty() || content.empty() || usage.is_null()) return;
    if (Json* chat = find_ref(world_["chats"], "chat_id", chat_id)) {
        Json reply =
            stored_message(fmt::format("m-{}", ++counter_), "assistant", content, now_rfc3339());
        if (!calls.empty()) {
            // Tool history is attached only when the turn waited for at least one decision.
            reply["tool_call_history"] = {{"tool_calls", calls}, {"tool_results", results}};
        }
        reply["token_usage"] = usage;
        (*chat)["messages"].push_back(std::move(reply));
        (*chat)["updated_at"] = now_rfc3339();
    }
}

}  // namespace ordyn_testing::fake_velk
