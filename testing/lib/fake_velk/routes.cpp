// The velk server's API, the identity provider and discovery as the fake
// answers them, over the world of world.hpp.

#include <algorithm>
#include <cctype>

#include <fmt/format.h>

#include "fake_velk/fake_velk.hpp"
#include "fake_velk/routing.hpp"
#include "fake_velk/world.hpp"

namespace ordyn_testing::fake_velk {

using Json = nlohmann::json;
using namespace detail;

namespace {

// Builds a list entry without the message bodies; message_count is the size of the chat's messages
// array. The chat must carry every field named here.
Json chat_summary(const Json& chat) {
    return Json{{"chat_id", chat["chat_id"]},       {"title", chat["title"]},
                {"agent_id", chat["agent_id"]},     {"created_at", chat["created_at"]},
                {"updated_at", chat["updated_at"]}, {"message_count", chat["messages"].size()}};
}

// Lowercases ASCII letters and digits, and turns each run of other characters into a single
// hyphen. A run at the start adds nothing because out is still empty. For example, "  My Agent!"
// becomes "my-agent", and an all-symbol or empty name becomes "item".
std::string slug(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        } else if (!out.empty() && out.back() != '-') {
            out += '-';
        }
    }
    while (!out.empty() && out.back() == '-')
        out.pop_back();
    return out.empty() ? "item" : out;
}

// The texts of an "on"/"off" switch value.
bool switched_on(const Json& value) {
    // Only the exact strings "on" and "true" count as on. A JSON boolean true, "ON" or a number
    // all read as off.
    return value.is_string() && (value == "on" || value == "true");
}

// Returns a copy of the member of any type, or the fallback when the key is absent or object is
// not a JSON object at all, so it never throws on an array or null body.
Json member_or(const Json& object, const char* key, Json fallback) {
    if (object.is_object()) {
        if (auto it = object.find(key); it != object.end()) return *it;
    }
    return fallback;
}

// A new empty chat that becomes the agent's current one; its id.
std::string new_chat(Json& w, const std::string& agent_id) {
    // The id's uniqueness rests only on the random suffix; nothing checks it against existing
    // chats.
    const std::string id = fmt::format("chat-{}", random_hex(4));
    w["chats"].push_back({{"chat_id", id},
                          {"title", "New chat"},
                          {"agent_id", agent_id},
                          {"created_at", now_rfc3339()},
                          {"updated_at", now_rfc3339()},
                          {"messages", Json::array()}});
    // Overwriting current_chat makes the new chat the agent's current one; POST /chats and agent
    // activation both rely on this.
    w["current_chat"][agent_id] = id;
    return id;
}

}  // namespace

void FakeVelk::install_routes() {
    // Routes registered through this helper are closed by default. Only the identity, discovery
    // and sign-in handlers below pass true.
    auto add = [this](const char* method, const char* path, Handler handler, bool open = false) {
        add_route(method, path, std::move(handler), open);
    };

    // ---- Identity provider, discovery, server sign-in ------------------------

    add(
        "POST", "/oauth/device/code",
        [this](Call& c) {
            // The client id is read from the form-encoded body, and a missing or different
            // client_id gets 401 invalid_client before anything is stored.
            const auto form = pairs_of(c.request.body);
            if (form.count("client_id") == 0 || form.at("client_id") != kClientId) {
                return json_reply(
                    401, {{"error", "invalid_client"}, {"error_description", "unknown client_id"}});
            }
            // The device code is stored with its issue time; the token endpoint compares elapsed
            // time against options_.approve_after to decide whether the user has approved.
            const std::string code = "dc-" + random_hex(12);
            const std::string user_code = fmt::format("{}-{}", random_hex(2), random_hex(2));
            {
                // The lock covers only the map insert. The random values and base_url are computed
                // outside it.
                std::lock_guard lock(mutex_);
                device_codes_[code] = std::chrono::steady_clock::now();
            }
            const std::string page = base_url() + "/activate";
            // The interval of 5 tells the client how often to poll. verification_uri_complete is
            // the activation page with the user code as a query parameter.
            return json_reply(200, {{"device_code", code},
                                    {"user_code", user_code},
                                    {"verification_uri", page},
                                    {"verification_uri_complete", page + "?user_code=" + user_code},
                                    {"expires_in", 900},
                                    {"interval", 5}});
        },
        true);

    add(
        "POST", "/oauth/token",
        [this](Call& c) {
            const auto form = pairs_of(c.request.body);
            // A missing form key reads as an empty string, so an absent client_id or grant_type
            // falls into the error branches.
            auto field = [&](const char* k) { return form.count(k) ? form.at(k) : std::string(); };
            auto token_error = [](const char* code, const char* description) {
                return json_reply(400, {{"error", code}, {"error_description", description}});
            };
            if (field("client_id") != kClientId)
                return token_error("invalid_client", "unknown client_id");
            // Held until the reply is built, covering lookups in device_codes_ and refresh_tokens_
            // and the issuing of new tokens.
            std::lock_guard lock(mutex_);
            const std::string grant = field("grant_type");
            if (grant == "urn:ietf:params:oauth:grant-type:device_code") {
                // An unknown code and one already exchanged both get expired_token.
                auto it = device_codes_.find(field("device_code"));
                if (it == device_codes_.end())
                    return token_error("expired_token", "unknown device code");
                // Approval depends only on elapsed time. With approve_after at 3 s, a poll 1 s
                // after issue gets authorization_pending, and a poll at 4 s gets tokens.
                if (std::chrono::steady_clock::now() - it->second < options_.approve_after) {
                    return token_error("authorization_pending", "The user has not yet authorized.");
                }
                // Erasing makes each device code redeemable once; a later poll with it gets
                // expired_token.
                device_codes_.erase(it);
            } else if (grant == "refresh_token") {
                // The presented refresh token is only checked, never removed, so it keeps working
                // after a new one has been issued.
                if (refresh_tokens_.count(field("refresh_token")) == 0) {
                    return token_error("invalid_grant", "Unknown or expired refresh token.");
                }
            } else {
                return token_error("unsupported_grant_type", "device code or refresh token only");
            }
            // Both grants end here with a fresh access token and refresh token from issue. The
            // discovery and login endpoints later accept an access token only if it is found in
            // access_tokens_.
            return json_reply(200, {{"access_token", issue(access_tokens_, "at-")},
                                    {"refresh_token", issue(refresh_tokens_, "rt-")},
                                    {"token_type", "Bearer"},
                                    {"expires_in", 86400}});
        },
        true);

    // The health link of the velk server's card.
    add(
        "GET", "/api/health",
        [](Call&) {
            // A fixed reply that does not read the world, so it answers even before sign-in.
            return json_reply(200, {{"status", "ok"}});
        },
        true);

    add(
        "GET", "/activate",
        [](Call&) {
            // Visiting the page changes nothing; the device code is approved only by elapsed time
            // in /oauth/token.
            return Reply::text(
                200, "Device approved. You can close this page and go back to the app.\n");
        },
        true);

    add(
        "POST", "/api/auth/discover",
        [this](Call& c) {
            std::lock_guard lock(mutex_);
            // The access token comes from the JSON body. The refusal here is plain text, whereas
            // /auth/login answers the same case with a JSON error.
            if (access_tokens_.count(text_of(c.body, "access_token")) == 0) {
                return Reply::text(401, "invalid or expired access token");
            }
            // The world's server and database lists are returned as stored, along with the user's
            // email.
            return json_reply(200, {{"velk_servers", world_["velk_servers"]},
                                    {"databases", world_["databases"]},
                                    {"email", world_["user"]["email"]}});
        },
        true);

    add(
        "POST", "/auth/login",
        [this](Call& c) {
            std::lock_guard lock(mutex_);
            if (access_tokens_.count(text_of(c.body, "access_token")) == 0) {
                return json_reply(401, {{"error", "invalid or expired access token"}});
            }
            const Json& user = world_["user"];
            // Every successful login issues a new session token; earlier ones are not removed
            // here. app_url is the fake's own base URL.
            return json_reply(200, {{"token", issue(session_tokens_, "velk-")},
                                    {"name", user["name"]},
                                    {"email", user["email"]},
                                    {"user_role", user["user_role"]},
                                    {"terms_accepted", user["terms_accepted"]},
                                    {"app_url", base_url()}});
        },
        true);

    // ---- Status ---------------------------------------------------------------

    add("GET", "/health",
        [this](Call&) { return with_world([](Json& w) { return json_reply(200, w["health"]); }); });
    add("GET", "/metrics", [this](Call&) {
        return with_world([](Json& w) {
            // Counts every message of every chat, whatever its agent, and adds up the token usage
            // of those that have it. A message without token_usage adds to the message count but
            // contributes zero tokens.
            std::uint64_t prompt = 0, completion = 0, messages = 0;
            for (const Json& chat : w["chats"]) {
                for (const Json& m : chat["messages"]) {
                    ++messages;
                    const Json usage = member_or(m, "token_usage", Json::object());
                    prompt += usage.value("prompt_tokens", 0ULL);
                    completion += usage.value("completion_tokens", 0ULL);
                }
            }
            // total_tokens is derived from the two sums; requests_total and active_streams are
            // fixed numbers.
            return json_reply(200, {{"session",
                                     {{"token_usage",
                                       {{"prompt_tokens", prompt},
                                        {"completion_tokens", completion},
                                        {"total_tokens", prompt + completion}}},
                                      {"messages", messages}}},
                                    {"requests_total", 1204},
                                    {"active_streams", 0}});
        });
    });

    // ---- Chats ----------------------------------------------------------------

    add("GET", "/chats", [this](Call&) {
        return with_world([](Json& w) {
            Json list = Json::array();
            for (const Json& chat : w["chats"]) {
                // Only chats whose agent_id equals the active agent are listed.
                if (chat["agent_id"] == w["active_agent"]) list.push_back(chat_summary(chat));
            }
            // Sorted newest first by comparing the timestamp strings, which gives time order only
            // while all timestamps share one format. stable_sort keeps world order for equal
            // timestamps.
            std::stable_sort(list.begin(), list.end(), [](const Json& a, const Json& b) {
                return a["updated_at"].get<std::string>() > b["updated_at"].get<std::string>();
            });
            return json_reply(200, {{"chats", std::move(list)}});
        });
    });
    add("POST", "/chats", [this](Call&) {
        return with_world([](Json& w) {
            // The new chat belongs to the active agent and becomes its current chat through
            // new_chat.
            return json_reply(200,
                              {{"chat_id", new_chat(w, w["active_agent"].get<std::string>())}});
        });
    });
    // Registers a DELETE handler that removes the chat whose chat_id matches the path parameter.
    delete_route("/chats/{}", "chats", "chat_id", "chat");
    add("GET", "/chats/{}/messages", [this](Call& c) {
        return with_world([&](Json& w) {
            Json* chat = find_ref(w["chats"], "chat_id", c.params[0]);
            // The full message array is returned, including any summary message left by
            // compaction.
            return chat ? json_reply(200, {{"messages", (*chat)["messages"]}}) : not_found("chat");
        });
    });
    add("DELETE", "/chats/{}/messages/{}", [this](Call& c) {
        return with_world([&](Json& w) {
            Json* chat = find_ref(w["chats"], "chat_id", c.params[0]);
            if (!chat) return not_found("chat");
            // The chat is found by chat_id, then the message inside it by its id field; each gets
            // its own not-found reply.
            return erase_by((*chat)["messages"], "id", c.params[1]) ? ok() : not_found("message");
        });
    });
    add("PUT", "/chats/{}/title", [this](Call& c) {
        return with_world([&](Json& w) {
            Json* chat = find_ref(w["chats"], "chat_id", c.params[0]);
            // The title is read before the chat is checked, but both checks happen before any
            // change, and updated_at is left as it was.
            const std::string title = text_of(c.body, "title");
            if (!chat) return not_found("chat");
            if (title.empty()) return bad_request("missing 'title'");
            (*chat)["title"] = title;
            return ok();
        });
    });
    add("PUT", "/chats/switch", [this](Call& c) {
        return with_world([&](Json& w) {
            const std::string id = text_of(c.body, "chat_id");
            Json* chat = find_ref(w["chats"], "chat_id", id);
            if (!chat) return not_found("chat");
            // The chat becomes current for its own agent, which need not be the active agent.
            w["current_chat"][(*chat)["agent_id"].get<std::string>()] = id;
            return ok();
        });
    });
    add("POST", "/chats/branch", [this](Call& c) {
        return with_world([&](Json& w) {
            Json* parent = find_ref(w["chats"], "chat_id", text_of(c.body, "parent_chat_id"));
            // A missing index falls back to null and is then rejected along with negative or
            // non-integer values.
            const Json idx = member_or(c.body, "branch_point_idx", nullptr);
            if (!parent) return not_found("chat");
            if (!idx.is_number_unsigned())
                return bad_request("'branch_point_idx' must be unsigned");
            Json messages = Json::array();
            const auto& source = (*parent)["messages"];
            // Copies messages from 0 to idx inclusive, stopping at the end. For example, idx 2 on
            // 5 messages copies 3, and idx 10 copies all 5.
            for (std::size_t i = 0; i <= idx.get<std::size_t>() && i < source.size(); ++i)
                messages.push_back(source[i]);
            const std::string id = fmt::format("chat-{}", random_hex(4));
            // The branch gets a title derived from its parent's, but it is not made current for
            // any agent.
            w["chats"].push_back({{"chat_id", id},
                                  {"title", "Branch of " + (*parent)["title"].get<std::string>()},
                                  {"agent_id", (*parent)["agent_id"]},
                                  {"created_at", now_rfc3339()},
                                  {"updated_at", now_rfc3339()},
                                  {"messages", std::move(messages)}});
            return json_reply(200, {{"chat_id", id}});
        });
    });
    add("POST", "/chats/merge", [this](Call& c) {
        return with_world([&](Json& w) {
            Json* target = find_ref(w["chats"], "chat_id", text_of(c.body, "target_chat_id"));
            Json* source = find_ref(w["chats"], "chat_id", text_of(c.body, "source_chat_id"));
            if (!target || !source) return not_found("chat");
            // Comparing pointers catches the same chat given as both sides. The source keeps its
            // messages, because they are copied and not moved.
            if (target == source) return bad_request("a chat cannot be merged into itself");
            for (const Json& m : (*source)["messages"])
                (*target)["messages"].push_back(m);
            (*target)["updated_at"] = now_rfc3339();
            // strategy is only echoed back; every merge appends the source's messages to the end
            // of the target.
            return json_reply(200, {{"ok", true}, {"strategy", text_of(c.body, "strategy")}});
        });
    });
    add("POST", "/chats/{}/compact", [this](Call& c) {
        return with_world([&](Json& w) {
            Json* chat = find_ref(w["chats"], "chat_id", c.params[0]);
            if (!chat) return not_found("chat");
            Json& messages = (*chat)["messages"];
            // Up to kKept + 2 messages, that is 6, the chat is left unchanged and reported as
            // already compact.
            constexpr std::size_t kKept = 4;
            if (messages.size() <= kKept + 2) {
                return json_reply(200,
                                  {{"already_compact", true}, {"kept_recent", messages.size()}});
            }
            // Everything but the last kKept messages is folded. For example, 10 messages fold 6
            // and leave the summary plus the last 4, giving 5.
            const std::size_t folded = messages.size() - kKept;
            const std::string summary = fmt::format(
                "Summary of {} earlier messages: the user explored the acme-prod deployment.",
                folded);
            const std::string id = "m-summary-" + random_hex(3);
            // The summary goes first as a system message, dated now.
            Json kept = Json::array({stored_message(id, "system", summary, now_rfc3339())});
            for (std::size_t i = folded; i < messages.size(); ++i)
                kept.push_back(messages[i]);
            messages = std::move(kept);
            // kept_recent reports the constant, not the new array size, which is one larger
            // because of the summary.
            return json_reply(200, {{"kept_recent", kKept},
                                    {"folded", folded},
                                    {"summary_message_id", id},
                                    {"already_compact", false},
                                    {"summary_chars", summary.size()}});
        });
    });
    // Streaming turns and tool results are handled by the chat_stream and tool_result members.
    add("POST", "/chat/stream", [this](Call& c) { return chat_stream(c.body); });
    add("POST", "/chat/tool-result", [this](Call& c) { return tool_result(c.body); });

    // ---- Agents -----------------------------------------------------------------

    add("GET", "/agents", [this](Call& c) {
        return with_world([&](Json& w) {
            Json list = Json::array();
            // Without a tag query every agent is listed; with one, an agent matches only if its
            // tags array holds that exact string.
            const auto tag = c.query.find("tag");
            for (const Json& agent : w["agents"]) {
                // An agent made without tags has none to match.
                const auto tags = agent.find("tags");
                if (tag == c.query.end() ||
                    (tags != agent.end() && tags->is_array() &&
                     std::find(tags->begin(), tags->end(), tag->second) != tags->end())) {
                    list.push_back(agent);
                }
            }
            return json_reply(200, {{"agents", std::move(list)}});
        });
    });
    add("POST", "/agents", [this](Call& c) {
        return with_world([&](Json& w) {
            // An empty or non-string name and a non-object body are all rejected the same way.
            if (!c.body.is_object() || text_of(c.body, "name").empty()) {
                return bad_request("missing 'name'");
            }
            // The whole body is stored as the agent, so any extra client fields are kept. An id
            // sent by the client is overwritten.
            Json agent = c.body;
            // For example, the name "Ops Helper" gives an id of "agent-ops-helper-" followed by a
            // random suffix.
            agent["id"] = fmt::format("agent-{}-{}", slug(text_of(c.body, "name")), random_hex(2));
            w["agents"].push_back(agent);
            return json_reply(200, {{"agent", std::move(agent)}});
        });
    });
    add("PUT", "/agents/{}", [this](Call& c) {
        return with_world([&](Json& w) {
            Json* agent = find_ref(w["agents"], "id", c.params[0]);
            if (!agent) return not_found("agent");
            if (!c.body.is_object()) return bad_request("body must be an object");
            // A shallow merge: each top-level member replaces the stored one whole, and id is
            // skipped so the agent keeps its identity.
            for (auto it = c.body.begin(); it != c.body.end(); ++it) {
                if (it.key() != "id") (*agent)[it.key()] = *it;
            }
            return ok();
        });
    });
    delete_route("/agents/{}", "agents", "id", "agent");
    add("POST", "/agents/{}/activate", [this](Call& c) {
        return with_world([&](Json& w) {
            Json* agent = find_ref(w["agents"], "id", c.params[0]);
            if (!agent) return not_found("agent");
            const std::string id = c.params[0];
            // The active agent is set before its chat is resolved, so new_chat below adds the chat
            // to this agent.
            w["active_agent"] = id;
            std::string chat = w["current_chat"].value(id, "");
            // The agent's current chat is reused if it still exists. Otherwise, for example after
            // that chat was deleted, a new one is made and becomes current.
            if (chat.empty() || !find_ref(w["chats"], "chat_id", chat)) chat = new_chat(w, id);
            return json_reply(200, {{"agent_id", id},
                                    {"agent_name", (*agent)["name"]},
                                    {"chat_id", chat},
                                    {"model", (*agent)["llm_model"]}});
        });
    });

    // ---- Configuration and providers -----------------------------------------------

    add("GET", "/config",
        [this](Call&) { return with_world([](Json& w) { return json_reply(200, w["config"]); }); });
    add("PATCH", "/config", [this](Call& c) {
        return with_world([&](Json& w) {
            const std::string key = text_of(c.body, "key");
            const Json value = member_or(c.body, "value", nullptr);
            // Both key and value must be present. value must be a JSON string, even for switches
            // and numbers.
            if (key.empty() || !value.is_string())
                return bad_request("'key' and 'value' are texts");
            Json& config = w["config"];
            const std::string text = value.get<std::string>();
            // These four keys become booleans through switched_on, and anything but "on" or "true"
            // turns them off.
            if (key == "system-tools") {
                config["system_tools"]["enabled"] = switched_on(value);
            } else if (key == "vendor-apis") {
                config["system_tools"]["vendor_apis_enabled"] = switched_on(value);
            } else if (key == "local-vendor-tools") {
                config["system_tools"]["local_vendor_tools_enabled"] = switched_on(value);
            } else if (key == "daemon") {
                config["daemon_enabled"] = switched_on(value);
            } else if (key.size() > 6 && key.substr(key.size() - 6) == "-token") {
                config[key.substr(0, key.size() - 6) + "_token"] =
                    text == "none" ? Json(nullptr) : Json("(set)");
            } else if (key == "provider" || key == "model") {
                // The document names them as the Config tab reads them.
                config["llm_" + key] = text;
            } else if (!text.empty() &&
                       std::all_of(
                           text.begin(), text.end(),
                           [](char ch) { return std::isdigit(static_cast<unsigned char>(ch)); }) &&
                       text.size() < 10) {
                config[key] = std::stoll(text);
            } else {
                config[key] = text;
            }
            // Provider and model are mirrored into health so that /health reports the new values.
            if (key == "provider" || key == "model") w["health"][key] = text;
            return ok();
        });
    });
    // Accepted and answered with nothing changed.
    add("POST", "/config/sync", [](Call&) { return ok(); });
    add("PUT", "/config/ordyn", [this](Call& c) {
        return with_world([&](Json& w) {
            // The body must be an object with exactly one member, whose name carries the provider.
            if (!c.body.is_object() || c.body.size() != 1) {
                return bad_request("one member {provider}_api_key");
            }
            const std::string key = c.body.begin().key();
            constexpr std::string_view kSuffix = "_api_key";
            // The member name must end in "_api_key" and have something before it. For example,
            // "x_api_key" gives provider "x", and "_api_key" alone is rejected.
            if (key.size() <= kSuffix.size() ||
                key.substr(key.size() - kSuffix.size()) != kSuffix) {
                return bad_request("one member {provider}_api_key");
            }
            const std::string provider = key.substr(0, key.size() - kSuffix.size());
            // The key's value is never stored; a provider is added only once, however often its
            // key is set.
            if (find_ref(w["providers"], "name", provider) == nullptr) {
                w["providers"].push_back({{"name", provider}});
            }
            return ok();
        });
    });
    add("GET", "/providers", [this](Call&) {
        return with_world([](Json& w) { return json_reply(200, {{"providers", w["providers"]}}); });
    });
    add("GET", "/models", [this](Call& c) {
        return with_world([&](Json& w) {
            const auto p = c.query.find("provider");
            // A missing provider query becomes an empty name, and an unknown provider gets an
            // empty model list.
            const std::string provider = p == c.query.end() ? "" : p->second;
            return json_reply(200, {{"provider", provider},
                                    {"models", w["models"].value(provider, Json::array())}});
        });
    });

    // The management and cloud routes are added after all of the above, so they follow them in
    // routes_.
    install_management_routes();
    install_cloud_routes();
}

void FakeVelk::add_route(const char* method, const char* path, Handler handler, bool open) {
    // The path is split into segments once, at registration. Routes are kept in the order they
    // were added.
    routes_.push_back(Route{method, segments_of(path), open, std::move(handler)});
}

void FakeVelk::delete_route(const char* path, const char* list, const char* key, const char* what) {
    // The lambda keeps the raw pointers, which stay valid because every caller shown passes string
    // literals.
    add_route("DELETE", path, [this, list, key, what](Call& c) {
        return with_world(
            [&](Json& w) { return erase_by(w[list], key, c.params[0]) ? ok() : not_found(what); });
    });
}

// Every world handler runs entirely under mutex_, including building its reply, so handlers never
// see a half-made change.
Reply FakeVelk::with_world(const std::function<Reply(Json&)>& f) {
    std::lock_guard lock(mutex_);
    return f(world_);
}

}  // namespace ordyn_testing::fake_velk
