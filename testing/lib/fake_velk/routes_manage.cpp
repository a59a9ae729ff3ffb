// What the Manage window reaches: memory, collections, goals, tasks,
// permissions, tools, agent event webhooks and the server tools.

#include <algorithm>
#include <cstdint>

#include <fmt/format.h>

#include "fake_velk/fake_velk.hpp"
#include "fake_velk/routing.hpp"
#include "fake_velk/world.hpp"

namespace ordyn_testing::fake_velk {

using Json = nlohmann::json;
using namespace detail;

namespace {

// Wraps a list as the "items" field of a reply object, which is the shape the list tools below
// return, e.g. {"items": [...]}.
Json items(const Json& list) {
    return Json{{"items", list}};
}

// Sets "enabled" on the element with this id; false when there is none.
bool set_enabled(Json& list, const Json& params) {
    // Both an unknown id and an "enabled" that is absent or not a boolean give false, so callers
    // answer not_found in either case, and the element is left untouched.
    Json* item = find_ref(list, "id", text_of(params, "id"));
    if (!item || !params.contains("enabled") || !params["enabled"].is_boolean()) return false;
    (*item)["enabled"] = params["enabled"];
    return true;
}

// Params are taken by value, so the caller's object gets no id. Any "id" already present is
// overwritten with the prefix, a dash and random_hex(3), e.g. "sched-<hex>".
Json with_id(Json params, const std::string& prefix) {
    params["id"] = fmt::format("{}-{}", prefix, random_hex(3));
    return params;
}

// Gives every step record of the goal its position as "index".
void number_steps(Json& goal) {
    // The index counts every element, object or not, so it always equals the array position. With
    // a non-object at position 1, the next record still gets index 2.
    std::uint64_t i = 0;
    for (Json& step : goal["steps"]) {
        if (step.is_object()) step["index"] = i;
        ++i;
    }
}

// True only when every listed key gives a non-empty text from text_of. An empty key list gives
// true.
bool has_texts(const Json& params, std::initializer_list<const char*> keys) {
    return std::all_of(keys.begin(), keys.end(),
                       [&](const char* k) { return !text_of(params, k).empty(); });
}

// A key narrows the result only when params contains it. Items whose value for that key (absent
// counts as "") differs from the param are then dropped. With params {"agent_id":"a1"} and keys
// eval_id and agent_id, every run of a1 is kept, whatever its eval.
Json filtered(const Json& list, const Json& params, std::initializer_list<const char*> keys) {
    Json out = Json::array();
    for (const Json& item : list) {
        bool match = true;
        for (const char* k : keys) {
            if (params.contains(k) && item.value(k, "") != text_of(params, k)) match = false;
        }
        if (match) out.push_back(item);
    }
    return out;
}

// One server tool call; nullopt for a tool the server does not have.
std::optional<Reply> server_tool(Json& w, const std::string& tool, const Json& p) {
    // Built once here, so every create tool can return the same 400 reply when a required text is
    // missing.
    const Reply missing = bad_request("missing parameters");
    // Lists.
    if (tool == "list_schedules") return json_reply(200, items(w["schedules"]));
    if (tool == "list_triggers") return json_reply(200, items(w["triggers"]));
    if (tool == "list_webhooks") return json_reply(200, items(w["webhooks"]));
    if (tool == "list_webhook_receivers") return json_reply(200, items(w["webhook_receivers"]));
    if (tool == "list_evals") return json_reply(200, items(w["evals"]));
    if (tool == "list_eval_runs") {
        return json_reply(200, items(filtered(w["eval_runs"], p, {"eval_id", "agent_id"})));
    }
    if (tool == "list_audit_log") {
        return json_reply(
            200, items(filtered(w["audit_log"], p, {"target_type", "target_id", "action"})));
    }
    if (tool == "get_deployment_stats") return json_reply(200, w["deployment_stats"]);
    if (tool == "agent_lesson_list") {
        Json list = Json::array();
        std::size_t active = 0;
        for (const Json& lesson : w["lessons"]) {
            const Json& d = lesson["dismissed"];
            // "dismissed" is read either as a bare boolean or, otherwise, as the "value" field of
            // an object, which defaults to false.
            const bool dismissed = d.is_boolean() ? d.get<bool>() : d.value("value", false);
            // "active" counts undismissed lessons even when dismissed ones are listed too. With 3
            // lessons, one of them dismissed, include_dismissed gives count 3 and active 2;
            // without it, count 2 and active 2.
            if (!dismissed) ++active;
            if (!dismissed || p.value("include_dismissed", false)) list.push_back(lesson);
        }
        return json_reply(200, {{"items", list}, {"count", list.size()}, {"active", active}});
    }
    // Changes.
    if (tool == "create_schedule") {
        if (!has_texts(p, {"name", "cron_expression", "function_label"})) return missing;
        // The stored schedule is the whole params copy plus id, enabled true and a zero invocation
        // count, so any extra fields the caller sent are kept and echoed back.
        Json s = with_id(p, "sched");
        s["enabled"] = true;
        s["invocation_count"] = 0;
        w["schedules"].push_back(s);
        return json_reply(200, s);
    }
    if (tool == "create_trigger") {
        if (!has_texts(p, {"name", "collection", "event_type", "agent_id"})) return missing;
        Json t = with_id(p, "trig");
        t["enabled"] = true;
        t["invocation_count"] = 0;
        w["triggers"].push_back(t);
        return json_reply(200, t);
    }
    if (tool == "register_webhook") {
        if (!has_texts(p, {"name", "event_type", "url", "secret"})) return missing;
        Json h = with_id(p, "wh");
        // The secret must be present to register, but it is erased before the record is stored and
        // returned, so listings never show it.
        h.erase("secret");
        h["enabled"] = true;
        h["delivery_count"] = 0;
        h["failure_count"] = 0;
        w["webhooks"].push_back(h);
        return json_reply(200, h);
    }
    if (tool == "register_webhook_receiver") {
        if (!has_texts(p, {"name", "function_label", "secret"})) return missing;
        Json r = with_id(p, "recv");
        r.erase("secret");
        r["enabled"] = true;
        // The receiver's url is derived from its new id: id "recv-<hex>" gives
        // "/hooks/recv-<hex>".
        r["url"] = fmt::format("/hooks/{}", r["id"].get<std::string>());
        w["webhook_receivers"].push_back(r);
        return json_reply(200, r);
    }
    // Each update tool works on the list paired with it and only changes "enabled"; every other
    // field in params is ignored.
    for (const auto& [update, list] :
         {std::pair{"update_schedule", "schedules"}, std::pair{"update_trigger", "triggers"},
          std::pair{"update_webhook", "webhooks"}}) {
        if (tool == update) return set_enabled(w[list], p) ? ok() : not_found("id");
    }
    for (const auto& [remove, list] :
         {std::pair{"delete_schedule", "schedules"}, std::pair{"delete_trigger", "triggers"},
          std::pair{"delete_webhook", "webhooks"},
          std::pair{"delete_webhook_receiver", "webhook_receivers"},
          std::pair{"delete_eval", "evals"}}) {
        // erase_by's result chooses between ok and a not_found reply naming "id".
        if (tool == remove)
            return erase_by(w[list], "id", text_of(p, "id")) ? ok() : not_found("id");
    }
    if (tool == "test_webhook") {
        Json* h = find_ref(w["webhooks"], "id", text_of(p, "id"));
        if (!h) return not_found("webhook");
        (*h)["delivery_count"] = (*h).value("delivery_count", 0) + 1;
        return json_reply(200, {{"status", (*h).value("failure_count", 0) > 0 ? 502 : 200}});
    }
    if (tool == "app_template") {
        // "list" needs no name. Any other op first looks up the template by name, so an unknown
        // name answers 404 even when the op itself is invalid; only a known name reaches the 400
        // for a bad op.
        const std::string op = text_of(p, "op");
        if (op == "list") {
            const std::string category = text_of(p, "category");
            Json list = Json::array();
            for (const Json& t : w["backend_templates"]) {
                // An empty category keeps every template.
                if (category.empty() || t["category"] == category) list.push_back(t);
            }
            return json_reply(200, {{"templates", list}});
        }
        Json* t = find_ref(w["backend_templates"], "name", text_of(p, "name"));
        if (!t) return not_found("template");
        if (op == "get") return json_reply(200, *t);
        if (op == "apply") {
            // The prefix comes from variables.prefix and defaults to "app". Prefix "shop" with a
            // file "server.js" gives "shop/server.js".
            const std::string prefix = p.contains("variables")
                                           ? p["variables"].value("prefix", std::string("app"))
                                           : std::string("app");
            Json files = Json::array();
            for (const Json& f : (*t)["files"])
                files.push_back(prefix + "/" + f.get<std::string>());
            // dry_run only switches status and the applied flag. The prefixed file list is
            // returned either way, and the world is not changed.
            const bool dry = p.value("dry_run", false);
            return json_reply(
                200,
                {{"status", dry ? "preview" : "applied"}, {"applied", !dry}, {"preview", files}});
        }
        return bad_request("'op' is list, get or apply");
    }
    if (tool == "agent_lesson_dismiss") {
        for (Json& lesson : w["lessons"]) {
            // case_index defaults to -1, so a call without it matches no lesson with a real index.
            // Only the first match is dismissed, and it is stored as a plain boolean, which
            // agent_lesson_list accepts.
            if (lesson["eval_id"] == text_of(p, "eval_id") &&
                lesson["case_index"] == p.value("case_index", -1)) {
                lesson["dismissed"] = true;
                return json_reply(200, {{"status", "dismissed"}, {"dismissed", true}});
            }
        }
        // A missing lesson is still a 200 reply, with status "noop" instead of an error.
        return json_reply(200, {{"status", "noop"}, {"reason", "no such lesson"}});
    }
    if (tool == "create_eval") {
        // "cases" must be present but may be of any type. A non-array is stored as given, with
        // case_count 0.
        if (!has_texts(p, {"name"}) || !p.contains("cases")) return missing;
        const std::size_t n = p["cases"].is_array() ? p["cases"].size() : 0;
        Json e{{"id", fmt::format("eval-{}", random_hex(3))},
               {"name", p["name"]},
               {"case_count", n},
               {"cases", p["cases"]}};
        w["evals"].push_back(e);
        return json_reply(200, e);
    }
    if (tool == "run_eval") {
        Json* e = find_ref(w["evals"], "id", text_of(p, "eval_id"));
        if (!e || text_of(p, "agent_id").empty()) return not_found("eval");
        // total is at least 1, so the division below never sees zero. passed is total minus a
        // quarter, rounded down by integer division: 10 cases give 8 passed and rate 0.8, 3 cases
        // give 3 and 1.0, and 0 cases become total 1 with 1 passed.
        const std::uint64_t total = std::max<std::uint64_t>(1, (*e).value("case_count", 1ULL));
        const std::uint64_t passed = total - total / 4;
        Json run{{"id", fmt::format("run-{}", random_hex(3))},
                 {"eval_id", p["eval_id"]},
                 {"agent_id", p["agent_id"]},
                 {"passed", passed},
                 {"total_cases", total},
                 {"pass_rate", static_cast<double>(passed) / static_cast<double>(total)},
                 {"started_at", now_rfc3339()},
                 {"strengths", {{"validated_improvements", 1}}}};
        // The run is stored, so list_eval_runs can later find it by eval_id or agent_id.
        w["eval_runs"].push_back(run);
        return json_reply(200, run);
    }
    // Customers.
    if (tool == "customer_memory_list") {
        return json_reply(
            200, {{"memories", filtered(w["customer_memory"], p, {"agent_id", "customer_id"})}});
    }
    if (tool == "customer_memory_set") {
        // Memory is keyed by agent_id, customer_id and key. The first record matching all three
        // gets the new value.
        if (!has_texts(p, {"agent_id", "customer_id", "key"}) || !p.contains("value"))
            return missing;
        for (Json& m : w["customer_memory"]) {
            if (m["agent_id"] == p["agent_id"] && m["customer_id"] == p["customer_id"] &&
                m["key"] == p["key"]) {
                m["value"] = p["value"];
                return ok();
            }
        }
        // With no match, the whole params object becomes the new record, including any extra
        // fields.
        w["customer_memory"].push_back(p);
        return ok();
    }
    if (tool == "customer_memory_delete") {
        Json& list = w["customer_memory"];
        // Every record matching all three fields is removed; a missing param compares as "". The
        // size before and after tells whether anything went, and zero removed answers 404.
        const auto before = list.size();
        for (auto it = list.begin(); it != list.end();) {
            const bool match = (*it)["agent_id"] == p.value("agent_id", "") &&
                               (*it)["customer_id"] == p.value("customer_id", "") &&
                               (*it)["key"] == p.value("key", "");
            // erase returns the element after the removed one, so the iterator only steps forward
            // when nothing was erased.
            it = match ? list.erase(it) : it + 1;
        }
        return list.size() != before ? ok() : not_found("key");
    }
    if (tool == "list_customer_sessions") {
        Json list = Json::array();
        // Each session is a copy, so erasing "messages" trims only the listing and leaves the
        // stored transcript intact.
        for (Json s : filtered(w["customer_sessions"], p, {"agent_id"})) {
            s.erase("messages");
            list.push_back(std::move(s));
        }
        return json_reply(200, items(list));
    }
    if (tool == "get_customer_session_messages" || tool == "export_customer_session") {
        // Both tools share this lookup; the first session matching agent_id and customer_id
        // answers.
        for (const Json& s : w["customer_sessions"]) {
            if (s["agent_id"] != p.value("agent_id", "") ||
                s["customer_id"] != p.value("customer_id", "")) {
                continue;
            }
            if (tool == "get_customer_session_messages") {
                return json_reply(200,
                                  {{"customer_id", s["customer_id"]}, {"messages", s["messages"]}});
            }
            std::string body;
            // "markdown" gives a heading with the customer id, then one bold role line per
            // message. Any other format, or none, gives the whole session dumped as JSON with
            // 2-space indent.
            if (p.value("format", "") == "markdown") {
                body = fmt::format("# Session {}\n\n", s["customer_id"].get<std::string>());
                for (const Json& m : s["messages"]) {
                    body += fmt::format("**{}:** {}\n\n", m["role"].get<std::string>(),
                                        m["content"].get<std::string>());
                }
            } else {
                body = s.dump(2);
            }
            // The reported format echoes the param and defaults to "json".
            return json_reply(200, {{"format", p.value("format", "json")}, {"body", body}});
        }
        return not_found("session");
    }
    // Agents.
    if (tool == "get_agent_usage") return json_reply(200, w["agent_usage"]);
    if (tool == "get_agent_trace") {
        // With parent_chat_id, the orchestration traces are copied and every copy gets that
        // chat_id; the stored traces stay unchanged. Without it, the plain agent traces are
        // listed.
        if (p.contains("parent_chat_id")) {
            Json traces = w["orchestration_traces"];
            for (Json& t : traces)
                t["chat_id"] = p["parent_chat_id"];
            return json_reply(200, {{"traces", traces}});
        }
        return json_reply(200, items(w["agent_traces"]));
    }
    if (tool == "set_agent_limits" || tool == "set_agent_capabilities" ||
        tool == "set_agent_public_config") {
        // These setters only check that the agent exists and echo params back under "applied";
        // nothing is stored.
        if (!find_ref(w["agents"], "id", text_of(p, "agent_id"))) return not_found("agent");
        return json_reply(200, {{"ok", true}, {"applied", p}});
    }
    // nullopt, unlike a tool's own not_found, tells the route the tool name is unknown, so it can
    // answer 404 with the name.
    return std::nullopt;
}

}  // namespace

// Every handler reads and changes the shared world JSON through with_world, so a change made by
// one route, such as a new goal or a permission level, shows up in later reads.
void FakeVelk::install_management_routes() {
    // Memory.
    add_route("GET", "/memory", [this](Call&) {
        return with_world([](Json& w) { return json_reply(200, {{"memory", w["memory"]}}); });
    });
    add_route("PUT", "/memory/{}", [this](Call& c) {
        return with_world([&](Json& w) {
            if (!c.body.is_object() || !c.body.contains("value"))
                return bad_request("missing 'value'");
            // The path segment is the key and any JSON value is accepted; an existing key is
            // overwritten.
            w["memory"][c.params[0]] = c.body["value"];
            return ok();
        });
    });
    add_route("DELETE", "/memory/{}", [this](Call& c) {
        // erase by key returns how many members went, so zero means the key was absent and answers
        // 404.
        return with_world(
            [&](Json& w) { return w["memory"].erase(c.params[0]) ? ok() : not_found("key"); });
    });

    // Collections.
    add_route("GET", "/collections", [this](Call&) {
        return with_world([](Json& w) { return json_reply(200, w["collections"]); });
    });
    add_route("POST", "/collections", [this](Call& c) {
        return with_world([&](Json& w) {
            const std::string name = text_of(c.body, "name");
            if (name.empty()) return bad_request("missing 'name'");
            // A new name goes into both available and active, and duplicates are skipped, so
            // posting the same name twice keeps one entry in each.
            for (const char* list : {"available", "active"}) {
                Json& names = w["collections"][list];
                if (std::find(names.begin(), names.end(), name) == names.end())
                    names.push_back(name);
            }
            return json_reply(200, w["collections"]);
        });
    });
    add_route("DELETE", "/collections/{}", [this](Call& c) {
        return with_world([&](Json& w) {
            Json& active = w["collections"]["active"];
            const auto it = std::find(active.begin(), active.end(), c.params[0]);
            if (it == active.end()) return not_found("collection");
            // Only "active" loses the name; it stays in "available" and can be posted again.
            active.erase(it);
            return json_reply(200, w["collections"]);
        });
    });
    add_route("GET", "/collections/{}/browse", [this](Call& c) {
        return with_world([&](Json& w) {
            const Json& records = w["collection_records"];
            if (!records.contains(c.params[0])) return not_found("collection");
            // A query value that is absent uses the fallback. Text strtoull cannot parse gives 0,
            // so limit=abc returns an empty page.
            auto number = [&](const char* k, std::size_t fallback) {
                const auto it = c.query.find(k);
                return it == c.query.end() ? fallback
                                           : static_cast<std::size_t>(
                                                 std::strtoull(it->second.c_str(), nullptr, 10));
            };
            const std::size_t limit = number("limit", 20), skip = number("skip", 0);
            const Json& all = records[c.params[0]];
            Json page = Json::array();
            // skip=20 with limit=10 returns records 20 to 29. A skip past the end gives an empty
            // array, not an error.
            for (std::size_t i = skip; i < all.size() && i < skip + limit; ++i)
                page.push_back(all[i]);
            return json_reply(200, page);
        });
    });
    add_route("GET", "/collections/{}/schema", [this](Call& c) {
        return with_world([&](Json& w) {
            const Json& schemas = w["collection_schemas"];
            if (!schemas.contains(c.params[0])) return not_found("collection");
            return json_reply(200, {{"collection", c.params[0]}, {"schema", schemas[c.params[0]]}});
        });
    });

    // Goals and goal templates.
    add_route("GET", "/goals", [this](Call&) {
        return with_world([](Json& w) { return json_reply(200, {{"goals", w["goals"]}}); });
    });
    add_route("POST", "/goals", [this](Call& c) {
        return with_world([&](Json& w) {
            // A new goal starts as "pending", and steps are optional.
            if (text_of(c.body, "title").empty()) return bad_request("missing 'title'");
            Json goal{{"id", fmt::format("goal-{}", random_hex(3))},
                      {"title", c.body["title"]},
                      {"description", text_of(c.body, "description")},
                      {"status", "pending"}};
            // A step given as a text becomes a step record; a record is kept.
            if (c.body.contains("steps")) {
                if (!c.body["steps"].is_array()) return bad_request("'steps' array");
                goal["steps"] = Json::array();
                // Steps are built into the new goal before anything is stored, so one bad element
                // rejects the whole request with 400 and no goal is added.
                for (const Json& step : c.body["steps"]) {
                    if (step.is_string()) {
                        goal["steps"].push_back({{"description", step},
                                                 {"status", "Pending"},
                                                 {"action", {{"type", "Chat"}}}});
                    } else if (step.is_object()) {
                        goal["steps"].push_back(step);
                    } else {
                        return bad_request("'steps' of texts or objects");
                    }
                }
                // Numbering runs after conversion, so each step's index matches its final
                // position.
                number_steps(goal);
            }
            w["goals"].push_back(goal);
            return json_reply(200, goal);
        });
    });
    add_route("GET", "/goals/{}", [this](Call& c) {
        return with_world([&](Json& w) {
            Json* goal = find_ref(w["goals"], "id", c.params[0]);
            return goal ? json_reply(200, *goal) : not_found("goal");
        });
    });
    add_route("PUT", "/goals/{}", [this](Call& c) {
        return with_world([&](Json& w) {
            Json* goal = find_ref(w["goals"], "id", c.params[0]);
            if (!goal) return not_found("goal");
            // Only title and description are copied. A body that is not an object changes nothing
            // but still answers ok.
            for (const char* k : {"title", "description"}) {
                if (c.body.is_object() && c.body.contains(k)) (*goal)[k] = c.body[k];
            }
            return ok();
        });
    });
    delete_route("/goals/{}", "goals", "id", "goal");
    add_route("PUT", "/goals/{}/approve", [this](Call& c) {
        return with_world([&](Json& w) {
            Json* goal = find_ref(w["goals"], "id", c.params[0]);
            if (!goal) return not_found("goal");
            (*goal)["status"] = "pending";
            return ok();
        });
    });
    add_route("PUT", "/goals/{}/reject", [this](Call& c) {
        return with_world([&](Json& w) {
            Json* goal = find_ref(w["goals"], "id", c.params[0]);
            if (!goal) return not_found("goal");
            (*goal)["status"] = "rejected";
            (*goal)["rejection_reason"] = text_of(c.body, "reason");
            return ok();
        });
    });
    add_route("PUT", "/goals/{}/plan", [this](Call& c) {
        return with_world([&](Json& w) {
            Json* goal = find_ref(w["goals"], "id", c.params[0]);
            if (!goal) return not_found("goal");
            if (!c.body.is_object() || !c.body["tasks"].is_array())
                return bad_request("'tasks' array");
            // The edited task list becomes the goal's steps, numbered anew.
            (*goal)["steps"] = c.body["tasks"];
            number_steps(*goal);
            return ok();
        });
    });
    add_route("POST", "/goals/{}/step/stream",
              [this](Call& c) { return goal_stream(c.params[0]); });
    add_route("GET", "/goal-templates", [this](Call&) {
        return with_world([](Json& w) {
            return json_reply(200, {{"templates", w["goal_templates"]}});
        });
    });
    delete_route("/goal-templates/{}", "goal_templates", "id", "template");

    // Tasks.
    add_route("GET", "/tasks", [this](Call&) {
        return with_world([](Json& w) { return json_reply(200, {{"tasks", w["tasks"]}}); });
    });
    add_route("POST", "/tasks", [this](Call& c) {
        return with_world([&](Json& w) {
            if (text_of(c.body, "name").empty()) return bad_request("missing 'name'");
            // The stored task is the whole body; "id" and "status" overwrite whatever the caller
            // sent.
            Json task = c.body;
            task["id"] = fmt::format("task-{}", random_hex(3));
            task["status"] = "running";
            w["tasks"].push_back(task);
            return json_reply(200, task);
        });
    });
    delete_route("/tasks/{}", "tasks", "id", "task");
    for (const auto& [action, status] :
         {std::pair{"pause", "paused"}, std::pair{"resume", "running"}}) {
        // The doubled braces give a literal {} placeholder, so this registers "/tasks/{}/pause",
        // which sets paused, and "/tasks/{}/resume", which sets running.
        add_route("PUT", fmt::format("/tasks/{{}}/{}", action).c_str(),
                  [this, status = std::string(status)](Call& c) {
                      return with_world([&](Json& w) {
                          Json* task = find_ref(w["tasks"], "id", c.params[0]);
                          if (!task) return not_found("task");
                          (*task)["status"] = status;
                          return ok();
                      });
                  });
    }

    // Permissions.
    add_route("GET", "/permissions", [this](Call&) {
        return with_world([](Json& w) { return json_reply(200, w["permissions"]); });
    });
    add_route("PUT", "/permissions/{}", [this](Call& c) {
        return with_world([&](Json& w) {
            const std::string level = text_of(c.body, "level");
            // Only these three levels are accepted.
            if (level != "allow" && level != "confirm" && level != "deny") {
                return bad_request("'level' is allow, confirm or deny");
            }
            Json& perms = w["permissions"];
            // "default" sets the fallback level, not a tool named "default". Any other name
            // updates that tool's entry or appends a new one.
            if (c.params[0] == "default") {
                perms["default"] = level;
            } else if (Json* t = find_ref(perms["tools"], "name", c.params[0])) {
                (*t)["level"] = level;
            } else {
                perms["tools"].push_back({{"name", c.params[0]}, {"level", level}});
            }
            return ok();
        });
    });
    add_route("DELETE", "/permissions/{}", [this](Call& c) {
        return with_world([&](Json& w) {
            // Only per-tool entries can be deleted; the default level stays.
            return erase_by(w["permissions"]["tools"], "name", c.params[0]) ? ok()
                                                                            : not_found("tool");
        });
    });
    add_route("PUT", "/permissions/collection/{}", [this](Call& c) {
        return with_world([&](Json& w) {
            Json& cols = w["permissions"]["collections"];
            Json* col = find_ref(cols, "name", c.params[0]);
            // A collection entry is created on its first PUT.
            if (!col) {
                cols.push_back({{"name", c.params[0]}});
                col = &cols.back();
            }
            // Only operations with a non-empty text in the body are copied, so a body with just
            // "write" leaves read and delete as they were.
            for (const char* op : {"read", "write", "delete"}) {
                if (!text_of(c.body, op).empty()) (*col)[op] = c.body[op];
            }
            return ok();
        });
    });
    add_route("POST", "/permissions/reset", [this](Call&) {
        return with_world([this](Json& w) {
            // A freshly seeded world supplies the permissions; the rest of the current world is
            // left as it is.
            w["permissions"] = seed_world(base_url())["permissions"];
            return ok();
        });
    });

    // Tools.
    add_route("GET", "/tools", [this](Call&) {
        return with_world([](Json& w) { return json_reply(200, {{"tools", w["tools"]}}); });
    });
    add_route("POST", "/tools/execute", [this](Call& c) {
        return with_world([&](Json& w) {
            const std::string tool = text_of(c.body, "tool");
            // params is an empty object when the body is not an object or has no "params".
            const Json params =
                c.body.is_object() ? c.body.value("params", Json::object()) : Json::object();
            if (tool == "set_env_var") {
                // With "list" true, the tool reports every variable instead of setting one.
                // Otherwise the value text is stored under the name, and an empty value is
                // allowed.
                if (params.value("list", false))
                    return json_reply(200, {{"variables", w["env_vars"]}});
                const std::string name = text_of(params, "name");
                if (name.empty()) return bad_request("missing 'name'");
                w["env_vars"][name] = text_of(params, "value");
                return json_reply(200, {{"ok", true}, {"name", name}});
            }
            if (tool == "repo_scan") {
                // repo_scan returns a fixed answer; only the path is taken from the request.
                return json_reply(200, {{"path", text_of(params, "path")},
                                        {"files_scanned", 42},
                                        {"data_access_files",
                                         Json::array({"src/db.js", "src/orders/repository.js"})}});
            }
            // Any other tool must appear by name in the tools list, and its result is the same
            // fixed reply.
            if (!find_ref(w["tools"], "name", tool)) return not_found("tool");
            return json_reply(200, {{"tool", tool}, {"ok", true}, {"result", "done"}});
        });
    });

    // Agent event webhooks.
    add_route("GET", "/webhook-configs", [this](Call&) {
        return with_world([](Json& w) {
            return json_reply(200, {{"webhooks", w["webhook_configs"]}});
        });
    });
    add_route("POST", "/webhook-configs", [this](Call& c) {
        return with_world([&](Json& w) {
            if (text_of(c.body, "url").empty()) return bad_request("missing 'url'");
            // The body is stored as sent with no id, so configs are deleted by their position in
            // the list.
            w["webhook_configs"].push_back(c.body);
            return ok();
        });
    });
    add_route("DELETE", "/webhook-configs/{}", [this](Call& c) {
        return with_world([&](Json& w) {
            Json& list = w["webhook_configs"];
            // The path segment is a list position: /webhook-configs/1 removes the second config,
            // and later ones move down one place. An empty segment is rejected before it could
            // parse as 0.
            const std::size_t i = std::strtoull(c.params[0].c_str(), nullptr, 10);
            if (c.params[0].empty() || i >= list.size()) return not_found("webhook config");
            list.erase(i);
            return ok();
        });
    });

    // Server tools.
    add_route("POST", "/ordyn/tools/execute", [this](Call& c) {
        return with_world([&](Json& w) {
            const std::string tool = text_of(c.body, "tool");
            const Json params =
                c.body.is_object() ? c.body.value("params", Json::object()) : Json::object();
            // server_tool reads its fields with value(), which needs an object, so any other JSON
            // type is refused here.
            if (!params.is_object()) return bad_request("'params' must be an object");
            auto reply = server_tool(w, tool, params);
            // An unknown tool answers 404 with its name, e.g. "unknown server tool foo".
            return reply ? *reply : json_reply(404, {{"error", "unknown server tool " + tool}});
        });
    });
}

}  // namespace ordyn_testing::fake_velk
