/*
 * Decodes server replies into record structs with strict checks. Text is first parsed by a SAX
 * handler that builds the JSON tree and notes the path of every member that appears twice in one
 * object. Then a reader for each record walks that tree through ObjectReader, which stops at the
 * first wrong type, negative count or repeated member and keeps a message naming its path.
 * decode_record parses text, so repeated members are caught; decode_record_value starts from an
 * existing tree and passes no set, so that check is skipped. Absent members leave the record's
 * defaults.
 */
#include "ordyn_velk/api/records.hpp"

#include <set>
#include <utility>

#include <fmt/format.h>

#include "ordyn_velk/json_strict.hpp"

namespace ordyn_velk::api {

namespace {

using json = nlohmann::json;

// A parsed reply plus the places where an object repeated a member, written
// as paths like "agents[0].name". The JSON value keeps the last of the
// repeated members, as nlohmann does.
struct Parsed {
    json value;
    std::set<std::string> repeated;
};

// A top-level member has no prefix: ("", "agents") gives "agents", and ("agents[0]", "name") gives
// "agents[0].name".
std::string member_path(const std::string& parent, std::string_view member) {
    if (parent.empty()) return std::string(member);
    std::string p = parent;
    p += '.';
    p += member;
    return p;
}

// ("agents", 2) gives "agents[2]".
std::string element_path(const std::string& parent, std::size_t index) {
    return parent + "[" + std::to_string(index) + "]";
}

// Builds the DOM like nlohmann's own parser and notes every repeated member.
class TrackingSax final : public nlohmann::json_sax<json> {
  public:
    explicit TrackingSax(Parsed& out) : out_(out) {}

    // Every scalar goes through put, which places it in the open container, or makes it the whole
    // value when none is open.
    bool null() override { return put(json(nullptr)); }
    bool boolean(bool v) override { return put(json(v)); }
    bool number_integer(number_integer_t v) override { return put(json(v)); }
    bool number_unsigned(number_unsigned_t v) override { return put(json(v)); }
    // The number's source text is dropped; only the parsed double is kept.
    bool number_float(number_float_t v, const string_t&) override { return put(json(v)); }
    bool string(string_t& v) override { return put(json(std::move(v))); }
    bool binary(binary_t& v) override { return put(json::binary(std::move(v))); }

    // The path is taken before place, because place advances the parent array's next index.
    bool start_object(std::size_t) override {
        std::string path = next_path();
        json* slot = place(json::object());
        // The frame keeps a pointer to the slot in its parent. This stays valid while the frame is
        // open, because nothing else is added to the parent until this container ends.
        frames_.push_back(Frame{slot, std::move(path), true, {}, {}, 0});
        return true;
    }
    bool key(string_t& k) override {
        Frame& f = frames_.back();
        // A key already seen in this object records its path as repeated. Its value then
        // overwrites the first in the same member.
        if (!f.keys.insert(k).second) out_.repeated.insert(member_path(f.path, k));
        f.key = std::move(k);
        return true;
    }
    bool end_object() override {
        frames_.pop_back();
        return true;
    }
    bool start_array(std::size_t) override {
        std::string path = next_path();
        json* slot = place(json::array());
        frames_.push_back(Frame{slot, std::move(path), false, {}, {}, 0});
        return true;
    }
    bool end_array() override {
        frames_.pop_back();
        return true;
    }
    // Keeps the parser's message and stops the parse by returning false.
    bool parse_error(std::size_t, const std::string&,
                     const nlohmann::detail::exception& ex) override {
        error_ = ex.what();
        return false;
    }

    const std::string& error() const { return error_; }

  private:
    struct Frame {
        json* node;
        std::string path;
        bool is_object;
        std::string key;
        std::set<std::string> keys;
        std::size_t next_index;
    };

    // The path of the value about to be placed: the current member in an object, the next index in
    // an array, or empty at the top.
    std::string next_path() const {
        if (frames_.empty()) return {};
        const Frame& f = frames_.back();
        return f.is_object ? member_path(f.path, f.key) : element_path(f.path, f.next_index);
    }

    // Returns where the value now lives, so that start_object and start_array can make it the new
    // frame's node.
    json* place(json v) {
        if (frames_.empty()) {
            out_.value = std::move(v);
            return &out_.value;
        }
        Frame& f = frames_.back();
        if (f.is_object) {
            // operator[] creates the member on first sight and finds the same one on a repeat, so
            // the last value wins.
            json& slot = (*f.node)[f.key];
            slot = std::move(v);
            return &slot;
        }
        f.node->push_back(std::move(v));
        ++f.next_index;
        return &f.node->back();
    }

    bool put(json v) {
        place(std::move(v));
        return true;
    }

    Parsed& out_;
    std::vector<Frame> frames_;
    std::string error_;
};

Expected<Parsed, std::string> parse_tracking(std::string_view text) {
    // The depth is checked on the raw text, so a reply nested too deep is refused before any tree
    // is built.
    if (json_strict::nested_deeper_than(text)) {
        return unexpected(fmt::format("nested deeper than {} levels", json_strict::kMaxNesting));
    }
    Parsed parsed;
    TrackingSax sax(parsed);
    // Strict mode makes anything after the top-level value an error.
    const bool ok = json::sax_parse(text, &sax, json::input_format_t::json, true);
    if (!ok) {
        // A generic text stands in when the failure left no message.
        std::string err = sax.error().empty() ? "parse error" : sax.error();
        return unexpected(json_strict::exception_text(err));
    }
    return parsed;
}

using json_strict::describe;

// Reads the members of one object, failing on the first problem.
class ObjectReader {
  public:
    // repeated may be null, and then no member counts as repeated.
    ObjectReader(const json& object, std::string path, const std::set<std::string>* repeated)
        : object_(object), path_(std::move(path)), repeated_(repeated) {}

    // Checks the value itself is an object; `what` is "struct AgentEntry" etc.
    bool expect_object(const char* what) {
        if (object_.is_object()) return true;
        return fail_at(path_, "invalid type: " + describe(object_) + ", expected " + what);
    }

    // An absent member returns ok() rather than true, so an error that find set, such as a
    // repeated member, still fails the call. Here a null value is a type error, while the optional
    // readers take null as absent. On any failure, out is left unchanged.
    bool text(const char* name, std::string& out) {
        const json* v = find(name);
        if (!v) return ok();
        if (!v->is_string()) return type_error(name, *v, "a string");
        out = v->get<std::string>();
        return true;
    }
    bool optional_text(const char* name, std::optional<std::string>& out) {
        const json* v = find(name);
        if (!v || v->is_null()) return ok();
        if (!v->is_string()) return type_error(name, *v, "a string");
        out = v->get<std::string>();
        return true;
    }
    bool optional_flag(const char* name, std::optional<bool>& out) {
        const json* v = find(name);
        if (!v || v->is_null()) return ok();
        if (!v->is_boolean()) return type_error(name, *v, "a boolean");
        out = v->get<bool>();
        return true;
    }
    bool flag(const char* name, bool& out) {
        const json* v = find(name);
        if (!v) return ok();
        if (!v->is_boolean()) return type_error(name, *v, "a boolean");
        out = v->get<bool>();
        return true;
    }
    bool unsigned_number(const char* name, std::uint64_t& out) {
        const json* v = find(name);
        if (!v) return ok();
        return read_u64(name, *v, out);
    }
    bool optional_unsigned(const char* name, std::optional<std::uint64_t>& out) {
        const json* v = find(name);
        if (!v || v->is_null()) return ok();
        std::uint64_t n = 0;
        if (!read_u64(name, *v, n)) return false;
        out = n;
        return true;
    }
    bool optional_float(const char* name, std::optional<double>& out) {
        const json* v = find(name);
        if (!v || v->is_null()) return ok();
        // Any JSON number is accepted, integers included, and read as a double.
        if (!v->is_number()) return type_error(name, *v, "f64");
        out = v->get<double>();
        return true;
    }
    bool optional_value(const char* name, std::optional<json>& out) {
        const json* v = find(name);
        if (!v || v->is_null()) return ok();
        // Kept as is, with no check of its type.
        out = *v;
        return true;
    }
    bool text_list(const char* name, std::vector<std::string>& out) {
        const json* v = find(name);
        if (!v) return ok();
        if (!v->is_array()) return type_error(name, *v, "a sequence");
        const std::string list_path = member_path(path_, name);
        out.clear();
        out.reserve(v->size());
        for (std::size_t i = 0; i < v->size(); ++i) {
            const json& e = (*v)[i];
            if (!e.is_string()) {
                // The element's path sits under the list's, as in "agents[1].tags[3]".
                return fail_at(element_path(list_path, i),
                               "invalid type: " + describe(e) + ", expected a string");
            }
            out.push_back(e.get<std::string>());
        }
        return true;
    }
    // The member's value when present and not repeated (nullptr otherwise,
    // with the error set when it was repeated).
    const json* find(const char* name) {
        // A non-object reads as having no members; expect_object is the check that reports it.
        if (!object_.is_object()) return nullptr;
        const auto it = object_.find(name);
        if (it == object_.end()) return nullptr;
        // Only this exact path counts, so the same name repeated in another object does not fail
        // here.
        if (repeated_ && repeated_->count(member_path(path_, name))) {
            std::string msg = std::string("duplicate field `") + name + "`";
            if (!path_.empty()) msg += " at `" + path_ + "`";
            error_ = std::move(msg);
            return nullptr;
        }
        return &*it;
    }
    // True while no error is set.
    bool ok() const { return error_.empty(); }
    const std::string& path() const { return path_; }
    const std::set<std::string>* repeated() const { return repeated_; }
    // Moves the message out, so only the first call returns it.
    std::string take_error() { return std::move(error_); }
    // An empty path means the top-level value, so no location is appended.
    bool fail_at(const std::string& at, std::string what) {
        if (!at.empty()) what += " at `" + at + "`";
        error_ = std::move(what);
        return false;
    }

  private:
    bool type_error(const char* name, const json& v, const char* expected) {
        return fail_at(member_path(path_, name),
                       "invalid type: " + describe(v) + ", expected " + expected);
    }
    // Non-negative integers are stored as unsigned by the parser, so an integer that gets past the
    // first test is negative. For example, -3 gives "invalid value", while 2.5 or "3" gives
    // "invalid type".
    bool read_u64(const char* name, const json& v, std::uint64_t& out) {
        if (v.is_number_unsigned()) {
            out = v.get<std::uint64_t>();
            return true;
        }
        if (v.is_number_integer()) {
            return fail_at(member_path(path_, name),
                           "invalid value: " + describe(v) + ", expected u64");
        }
        return type_error(name, v, "u64");
    }

    const json& object_;
    std::string path_;
    const std::set<std::string>* repeated_;
    std::string error_;
};

Expected<AgentEntry, std::string> read_agent(const json& v, std::string path,
                                             const std::set<std::string>* repeated) {
    ObjectReader r(v, std::move(path), repeated);
    AgentEntry a;
    // The && chain stops at the first failing member, so the message names the first problem in
    // this order.
    const bool good =
        r.expect_object("struct AgentEntry") && r.text("id", a.id) && r.text("name", a.name) &&
        r.optional_text("description", a.description) && r.text("llm_provider", a.llm_provider) &&
        r.text("llm_model", a.llm_model) && r.optional_text("system_prompt", a.system_prompt) &&
        r.text_list("collections", a.collections) && r.optional_float("min_score", a.min_score) &&
        r.text_list("tags", a.tags) && r.text_list("search_fields", a.search_fields) &&
        r.optional_unsigned("max_snippets", a.max_snippets) &&
        r.optional_value("permissions", a.permissions);
    if (!good || !r.ok()) return unexpected(r.take_error());
    return a;
}

Expected<AgentsListResponse, std::string> read_agents_list(const json& v,
                                                           const std::set<std::string>* repeated) {
    ObjectReader r(v, "", repeated);
    AgentsListResponse out;
    if (!r.expect_object("struct AgentsListResponse")) return unexpected(r.take_error());
    // A repeated "agents" shows up only through the error, so the error is checked before the null
    // test, which otherwise means absent.
    const json* list = r.find("agents");
    if (!r.ok()) return unexpected(r.take_error());
    // With no agents member, the list is empty.
    if (!list) return out;
    if (!list->is_array()) {
        r.fail_at("agents", "invalid type: " + describe(*list) + ", expected a sequence");
        return unexpected(r.take_error());
    }
    out.agents.reserve(list->size());
    for (std::size_t i = 0; i < list->size(); ++i) {
        // Each entry gets a path like "agents[0]", so its messages and repeat checks point inside
        // the list.
        auto agent = read_agent((*list)[i], element_path("agents", i), repeated);
        if (!agent) return unexpected(std::move(agent).error());
        out.agents.push_back(std::move(*agent));
    }
    return out;
}

Expected<CreateChatResponse, std::string> read_create_chat(const json& v,
                                                           const std::set<std::string>* repeated) {
    ObjectReader r(v, "", repeated);
    CreateChatResponse out;
    // An absent chat_id leaves the default value and is not an error.
    if (!(r.expect_object("struct CreateChatResponse") && r.text("chat_id", out.chat_id)) ||
        !r.ok()) {
        return unexpected(r.take_error());
    }
    return out;
}

Expected<CompactChatResponse, std::string> read_compact_chat(
    const json& v, const std::set<std::string>* repeated) {
    ObjectReader r(v, "", repeated);
    CompactChatResponse out;
    // Counts must be non-negative integers; a negative one is refused as an invalid value, a
    // fraction as an invalid type.
    const bool good = r.expect_object("struct CompactChatResponse") &&
                      r.unsigned_number("kept_recent", out.kept_recent) &&
                      r.unsigned_number("folded", out.folded) &&
                      r.optional_text("summary_message_id", out.summary_message_id) &&
                      r.flag("already_compact", out.already_compact) &&
                      r.unsigned_number("summary_chars", out.summary_chars);
    if (!good || !r.ok()) return unexpected(r.take_error());
    return out;
}

Expected<LoginResponse, std::string> read_login(const json& v,
                                                const std::set<std::string>* repeated) {
    ObjectReader r(v, "", repeated);
    LoginResponse out;
    // Every member is optional and null reads as absent, so an empty object decodes.
    const bool good = r.expect_object("struct LoginResponse") &&
                      r.optional_text("token", out.token) && r.optional_text("name", out.name) &&
                      r.optional_text("email", out.email) && r.optional_text("error", out.error) &&
                      r.optional_text("app_url", out.app_url) &&
                      r.optional_text("user_role", out.user_role) &&
                      r.optional_flag("terms_accepted", out.terms_accepted);
    if (!good || !r.ok()) return unexpected(r.take_error());
    return out;
}

template <class T, class Read>
Expected<T, std::string> from_text(std::string_view text, Read read) {
    // The repeated set lives in parsed, which outlives the read call that is handed a pointer to
    // it.
    auto parsed = parse_tracking(text);
    if (!parsed) return unexpected(std::move(parsed).error());
    return read(parsed->value, &parsed->repeated);
}

}  // namespace

template <>
Expected<AgentEntry, std::string> decode_record<AgentEntry>(std::string_view text) {
    // The top-level agent has an empty path, so its messages name bare members.
    return from_text<AgentEntry>(
        text, [](const json& v, const std::set<std::string>* r) { return read_agent(v, "", r); });
}
template <>
Expected<AgentsListResponse, std::string> decode_record<AgentsListResponse>(std::string_view text) {
    return from_text<AgentsListResponse>(text, read_agents_list);
}
template <>
Expected<CreateChatResponse, std::string> decode_record<CreateChatResponse>(std::string_view text) {
    return from_text<CreateChatResponse>(text, read_create_chat);
}
template <>
Expected<CompactChatResponse, std::string> decode_record<CompactChatResponse>(
    std::string_view text) {
    return from_text<CompactChatResponse>(text, read_compact_chat);
}
template <>
Expected<LoginResponse, std::string> decode_record<LoginResponse>(std::string_view text) {
    return from_text<LoginResponse>(text, read_login);
}

// These start from a tree that kept only the last of any repeated member, so they pass no set and
// cannot report repeats.
template <>
Expected<AgentEntry, std::string> decode_record_value<AgentEntry>(const json& value) {
    return read_agent(value, "", nullptr);
}
template <>
Expected<AgentsListResponse, std::string> decode_record_value<AgentsListResponse>(
    const json& value) {
    return read_agents_list(value, nullptr);
}
template <>
Expected<CreateChatResponse, std::string> decode_record_value<CreateChatResponse>(
    const json& value) {
    return read_create_chat(value, nullptr);
}
template <>
Expected<CompactChatResponse, std::string> decode_record_value<CompactChatResponse>(
    const json& value) {
    return read_compact_chat(value, nullptr);
}
template <>
Expected<LoginResponse, std::string> decode_record_value<LoginResponse>(const json& value) {
    return read_login(value, nullptr);
}

}  // namespace ordyn_velk::api
