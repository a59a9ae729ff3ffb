/*
 * Builds the agent create/edit form and turns its state into the JSON agent that the worker sends.
 * agent_editor_card draws the form card (a two-column field table, a required-field hint, the
 * buttons) and, while editing, the admin section below it. load_agent_into_form fills
 * AgentFormState from an agent, collapsing stored permission keys into three row levels and
 * leaving a row empty when its keys disagree. agent_form_json rebuilds the permissions, keeping
 * stored levels for rows the user never picked. Submit sends CreateAgent or UpdateAgent and marks
 * the submission sent; the form stays until the server answers.
 */
#include "screens/agents/agent_editor.hpp"
#include "model/commands_agents.hpp"
#include "model/commands_chats.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ctime>
#include <iterator>
#include <tuple>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include "components/buttons.hpp"
#include "components/layout.hpp"
#include "components/registry.hpp"
#include "components/selectable.hpp"
#include "components/small_widgets.hpp"
#include "components/text_field.hpp"
#include "components/theme.hpp"
#include "components/toolkit_widgets.hpp"
#include "model/client_tools.hpp"
#include "ordyn_velk/utf8.hpp"
#include "screens/agents/agent_admin_cards.hpp"
#include "screens/form_answers.hpp"
#include "screens/screen_widgets.hpp"
#include "screens/window_state.hpp"

namespace ordyn_gui::screens {

namespace kit = components;
using Json = nlohmann::json;

namespace {

// Widths of the text fields and combos, and of the short numeric fields.
constexpr float kFieldWidth = 250.0f;
constexpr float kShortFieldWidth = 100.0f;

// The three levels every permission selector offers, in the order they are drawn.
constexpr const char* kLevels[] = {"allow", "confirm", "deny"};

// The form's three permission rows; permission_row_keys maps each to its keys.
enum class PermissionRow { Write, Files, Shell };

// The keys the Write row sets; when that row is applied all of them get the same level.
constexpr const char* kWriteOps[] = {"insert_record", "update_record",    "update_record_action",
                                     "delete_record", "batch_insert",     "batch_update",
                                     "batch_delete",  "create_collection"};

using ordyn_velk::utf8::trimmed;

void field_label(const char* text) {
    kit::text(text, kit::kDefaultTextSize, kit::palette().text_muted);
}

// One combo box of texts; true when an entry other than the current one was
// picked (stored into `value`).
bool combo_items(const char* id, std::string_view placeholder, std::span<const std::string> items,
                 std::string& value) {
    bool changed = false;
    // An empty value shows the placeholder as the combo's face.
    const std::string face = value.empty() ? std::string(placeholder) : value;
    ImGui::SetNextItemWidth(kFieldWidth);
    if (kit::im::begin_combo(id, face.c_str())) {
        for (std::size_t i = 0; i < items.size(); ++i) {
            ImGui::PushID(static_cast<int>(i));
            const bool selected = items[i] == value;
            // Re-picking the current entry reports no change, so the provider combo does not clear
            // the model or reload models for it.
            if (combo_entry(items[i], selected) && !selected) {
                value = items[i];
                changed = true;
            }
            // id + 2 skips the two-character "##" prefix that both callers pass, so recorded ids
            // read like "agent_form_provider_item_" plus the entry text.
            kit::record_last_item(std::string(id + 2) + "_item_" + items[i], items[i]);
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    kit::record_last_item(id + 2, face);
    return changed;
}

void system_prompt_edit(std::string& prompt) {
    text_edit_multiline("agent_form_system_prompt", "Optional", prompt, kFieldWidth, 3);
}

// The permission keys a row of the form sets: the write operations, or the
// local tools the tool table gives to that row.
std::vector<std::string> permission_row_keys(PermissionRow row) {
    std::vector<std::string> keys;
    if (row == PermissionRow::Write) {
        keys.assign(std::begin(kWriteOps), std::end(kWriteOps));
        return keys;
    }
    // The Files and Shell rows take their keys from the client tool table by each tool's editor
    // field, so a tool listed there under one of these rows is covered without changes here.
    const auto wanted = row == PermissionRow::Files ? local_tools::EditorPermission::FileTools
                                                    : local_tools::EditorPermission::Shell;
    for (const local_tools::ClientTool& tool : local_tools::client_tools()) {
        if (tool.editor == wanted) keys.emplace_back(tool.name);
    }
    return keys;
}

// The row's level when every key of it has one level (its own, else the
// default level), else empty: the row is mixed.
std::string uniform_level(const std::optional<Json>& permissions, PermissionRow row,
                          const std::string& default_level) {
    std::optional<std::string> level;
    for (const std::string& key : permission_row_keys(row)) {
        const std::string own = agent_permission_level(permissions, key).value_or(default_level);
        // Returns empty as soon as one key differs from an earlier one; e.g. write levels all
        // "confirm" except delete_record at "deny" give "", which the form shows as mixed.
        if (level && *level != own) return {};
        level = own;
    }
    // With no keys in the row the loop never runs, and the default level is returned.
    return level.value_or(default_level);
}

// "file_read allow, file_delete deny, …": each key of a mixed row with the
// level it keeps.
std::string mixed_levels_text(const AgentFormState& form, PermissionRow row) {
    // stored_permissions is only used when it is a JSON object; anything else is read as no stored
    // levels.
    const std::optional<Json> stored = form.stored_permissions.is_object()
                                           ? std::optional<Json>(form.stored_permissions)
                                           : std::nullopt;
    // Keys without their own level show the stored "default" level, or "allow" when that is
    // missing too.
    const std::string fallback = agent_permission_level(stored, "default").value_or("allow");
    std::string out = "Mixed, each keeps its level: ";
    bool first = true;
    for (const std::string& key : permission_row_keys(row)) {
        if (!first) out += ", ";
        first = false;
        out += key + " " + agent_permission_level(stored, key).value_or(fallback);
    }
    return out;
}

// Clicking any level, even the current one, sets it and raises the row's picked flag; the default
// row passes null and has no flag.
void permission_level_selector(std::string_view id, std::string& level, bool* picked) {
    kit::Row row(id);
    for (const char* word : kLevels) {
        row.item([&] {
            if (kit::selectable_label(word, level == word, kit::kDefaultTextSize,
                                      fmt::format("{}_{}", id, word))) {
                level = word;
                if (picked) *picked = true;
            }
        });
    }
}

void agent_permission_fields(WindowState& app) {
    const kit::Palette& pal = kit::palette();
    AgentFormState& form = app.agent_form;
    struct Field {
        const char* label;
        const char* id;
        std::string* level;
        bool* picked;
        std::optional<PermissionRow> row;
    };
    // The default row has no key set and no picked flag; agent_form_json always writes its level
    // as "default".
    const Field fields[] = {
        {"Default level:", "perm_default", &form.perm_default, nullptr, std::nullopt},
        {"Write ops (insert, update, delete, batch):", "perm_write", &form.perm_write,
         &form.write_picked, PermissionRow::Write},
        {"File tools (read, write, edit, copy, move, delete):", "perm_files", &form.perm_files,
         &form.files_picked, PermissionRow::Files},
        {"Shell exec:", "perm_shell", &form.perm_shell, &form.shell_picked, PermissionRow::Shell},
    };
    ImGui::BeginGroup();
    for (const Field& f : fields) {
        kit::text(f.label, kit::text_scale::label, pal.text_dim);
        permission_level_selector(f.id, *f.level, f.picked);
        // An empty level means the loaded agent's keys disagree; the per-key text shows until a
        // level is clicked, which makes the level non-empty.
        if (f.row && f.level->empty()) {
            label_wrapped(fmt::format("{}_mixed", f.id), mixed_levels_text(form, *f.row),
                          kit::text_scale::detail, pal.text_dim);
        }
    }
    ImGui::EndGroup();
}

void agent_collection_checklist(std::span<const std::string> names, std::vector<bool>& ticks) {
    const kit::Palette& pal = kit::palette();
    ImGui::BeginGroup();
    if (names.empty()) {
        label("agent_form_no_collections",
              "No collections exist on this deployment yet. The agent will have nothing to read "
              "until you create one.",
              kit::text_scale::label, pal.text_dim);
    } else {
        kit::text(
            "Tick the collections this agent can read from. Anything you leave unticked is "
            "off-limits.",
            kit::text_scale::label, pal.text_dim);
        // Stops at the shorter of names and ticks, so a shorter tick list leaves the remaining
        // names without a box instead of reading past it.
        for (std::size_t i = 0; i < names.size() && i < ticks.size(); ++i) {
            // The vector<bool> element is copied into a plain bool because it cannot bind to
            // bool&; the tick is written back only when the box changes.
            bool tick = ticks[i];
            ImGui::PushID(static_cast<int>(i));
            if (checkbox("agent_form_collection_" + names[i], names[i], tick)) ticks[i] = tick;
            ImGui::PopID();
        }
    }
    ImGui::EndGroup();
}

void agent_form_fields(WindowState& app, std::span<const std::string> providers,
                       std::span<const std::string> models,
                       std::span<const std::string> collection_names) {
    // Each field starts a table row with its label in the first column and leaves the second
    // column current for the widget that follows.
    auto row = [](const char* text) {
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        ImGui::AlignTextToFramePadding();
        field_label(text);
        ImGui::TableNextColumn();
    };
    row("Name:");
    kit::focus_when_shown("agent_form");
    text_edit("agent_form_name", "data-analyst", app.agent_form.name, kFieldWidth);
    row("Provider:");
    // A new provider clears the model and asks the worker for that provider's models, since the
    // old model belongs to the previous list.
    if (combo_items("##agent_form_provider", "Select provider", providers,
                    app.agent_form.provider)) {
        app.agent_form.model.clear();
        if (!app.agent_form.provider.empty()) {
            app.send(worker::cmd::LoadModels{app.agent_form.provider});
        }
    }
    row("Model:");
    combo_items("##agent_form_model", "Select model", models, app.agent_form.model);
    row("Description:");
    text_edit("agent_form_description", "Optional", app.agent_form.description, kFieldWidth);
    row("System prompt:");
    system_prompt_edit(app.agent_form.system_prompt);
    row("Access:");
    agent_collection_checklist(collection_names, app.agent_form.collections);
    row("Max snippets:");
    text_edit("agent_form_max_snippets", "Server default", app.agent_form.max_snippets,
              kShortFieldWidth);
    row("Min score:");
    // The 0.0–1.0 hint matches agent_form_json, which leaves out a score outside that range.
    text_edit("agent_form_min_score", "0.0–1.0", app.agent_form.min_score, kShortFieldWidth);
    row("Search fields:");
    text_edit("agent_form_search_fields", "Comma-separated", app.agent_form.search_fields,
              kFieldWidth);
    row("Permissions:");
    agent_permission_fields(app);
}

// True when the submit button was clicked.
bool agent_form_buttons(std::string_view submit_label, bool submit_enabled, bool editing,
                        WindowState& app) {
    bool submitted = false;
    kit::Row row("agent_form_buttons");
    row.item([&] {
        // The submit button is passed its enabled state; it reports a click only when enabled is
        // true.
        submitted = kit::button(submit_label, kit::ButtonVariant::Primary, kit::ButtonSize::Medium,
                                submit_enabled);
    });
    if (editing) {
        row.item([&] {
            // Cancel Edit leaves edit mode and empties the form, stored permissions and picked
            // flags included.
            if (kit::button("Cancel Edit", kit::ButtonVariant::Ghost, kit::ButtonSize::Medium)) {
                app.agents_screen.editing_agent_id.reset();
                reset_agent_form(app.agent_form);
            }
        });
    }
    return submitted;
}

void agent_form_body(std::string_view title, std::string_view intro, WindowState& app,
                     std::span<const std::string> providers, std::span<const std::string> models,
                     std::span<const std::string> collection_names, bool editing) {
    const kit::Palette& pal = kit::palette();
    label("agent_form_title", title, kit::text_scale::body, pal.text, kit::FontFace::Bold);
    kit::space(4);
    label_wrapped("agent_form_intro", intro, kit::text_scale::label, pal.text_muted);
    kit::space(4);

    // The padding push is matched by the pop after the table, whether or not the table began.
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(6, 4));
    // EndTable is called only when BeginTable returned true, as ImGui requires.
    if (ImGui::BeginTable("agent_form_grid", 2, ImGuiTableFlags_SizingFixedFit)) {
        agent_form_fields(app, providers, models, collection_names);
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();
    kit::space(8);

    std::vector<kit::RequiredField> required;
    // Each missing field is marked required; any blank one among name, provider and model keeps
    // required non-empty and submit disabled.
    for (std::string_view missing : missing_agent_fields(app.agent_form))
        required.push_back({missing, true});
    // A hint line is drawn only when required_fields_text returns text for the list.
    if (const auto hint = kit::required_fields_text(required)) {
        label("agent_form_required", *hint, kit::text_scale::detail, pal.text_muted);
    }

    const bool sending = app.agent_form.submission.sending;
    const bool submit = agent_form_buttons(editing ? "Save Agent" : "Create Agent",
                                           required.empty() && !sending, editing, app);
    refusal_line("agent_form_refusal", app.agent_form.submission.refusal);
    // The sending check is repeated, so a click in the same frame as an earlier send does not send
    // twice.
    if (!submit || sending) return;
    Json agent =
        agent_form_json(app.agent_form, collection_names, std::chrono::system_clock::now());
    if (app.agents_screen.editing_agent_id) {
        app.send(worker::cmd::UpdateAgent{*app.agents_screen.editing_agent_id, std::move(agent)});
    } else {
        app.send(worker::cmd::CreateAgent{std::move(agent)});
    }
    // The form, and the edit, stay until the server has taken the agent
    // (then the list shows); a refusal is said here, over what was typed.
    app.agent_form.submission.sent();
}

}  // namespace

// Trims, allows one leading '+', then requires digits only, so "-3", "1e3" and "" give no value;
// from_chars rejects values above the 64-bit range, e.g. "+42" gives 42 and "99999999999999999999"
// gives none.
std::optional<std::uint64_t> parse_unsigned_text(std::string_view text) {
    std::string_view t = ordyn_velk::utf8::trim(text);
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    if (t.empty() || !std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::uint64_t v = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (ec != std::errc{} || end != t.data() + t.size()) return std::nullopt;
    return v;
}

// One leading '+' is allowed but "+-1" is refused; from_chars for double accepts its own leading
// '-' and exponents, so "-0.5" and "1e-3" parse, while trailing text such as "0.5x" fails the end
// check.
std::optional<double> parse_number_text(std::string_view text) {
    std::string_view t = ordyn_velk::utf8::trim(text);
    bool plus = false;
    if (!t.empty() && t.front() == '+') {
        t.remove_prefix(1);
        plus = true;
    }
    if (t.empty() || (plus && t.front() == '-')) return std::nullopt;
    double v = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (ec != std::errc{} || end != t.data() + t.size()) return std::nullopt;
    return v;
}

std::string agent_timestamp(std::chrono::system_clock::time_point when) {
    using namespace std::chrono;
    // Splits the time into whole seconds and a nanosecond remainder.
    const auto ns = duration_cast<nanoseconds>(when.time_since_epoch()).count();
    std::int64_t secs = ns / 1'000'000'000;
    std::int64_t frac = ns % 1'000'000'000;
    // Before the epoch the remainder is negative; borrowing one second keeps it in 0..999999999,
    // e.g. -1.5 s gives secs -2 and frac 500000000.
    if (frac < 0) {
        frac += 1'000'000'000;
        --secs;
    }
    const std::time_t tt = static_cast<std::time_t>(secs);
    std::tm tm{};
#if defined(_WIN32)
    // Windows gmtime_s takes the tm first and the time_t second, the reverse of POSIX gmtime_r.
    gmtime_s(&tm, &tt);
#else
    gmtime_r(&tt, &tm);
#endif
    std::string out = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", tm.tm_year + 1900,
                                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    // The fraction uses the shortest of 3, 6 or 9 digits that loses nothing: 250 ms gives ".250",
    // 1500 µs ".001500", and an exact second none.
    if (frac != 0) {
        if (frac % 1'000'000 == 0) {
            out += fmt::format(".{:03}", frac / 1'000'000);
        } else if (frac % 1'000 == 0) {
            out += fmt::format(".{:06}", frac / 1'000);
        } else {
            out += fmt::format(".{:09}", frac);
        }
    }
    // The time is UTC, so a fixed "+00:00" offset is appended.
    return out + "+00:00";
}

std::optional<std::string> agent_permission_level(const std::optional<Json>& permissions,
                                                  std::string_view key) {
    // Only a string value counts; a missing object, a missing key or a non-string value gives
    // none, leaving the fallback to the caller.
    if (!permissions || !permissions->is_object()) return std::nullopt;
    const auto it = permissions->find(std::string(key));
    if (it == permissions->end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// Returns the form to new-agent defaults; clearing the picked flags and stored permissions makes
// the next submit write every row's level.
void reset_agent_form(AgentFormState& form) {
    form.name.clear();
    form.provider.clear();
    form.model.clear();
    form.description.clear();
    form.system_prompt.clear();
    form.max_snippets.clear();
    form.min_score.clear();
    form.search_fields.clear();
    form.collections.clear();
    form.perm_default = "allow";
    form.perm_write = "confirm";
    form.perm_files = "confirm";
    form.perm_shell = "deny";
    form.write_picked = false;
    form.files_picked = false;
    form.shell_picked = false;
    form.stored_permissions = Json();
    // A fresh submission clears any sending state and refusal from an earlier attempt.
    form.submission = {};
}

void load_agent_into_form(WindowState& app, const app::AgentEntry& agent,
                          std::span<const std::string> collection_names) {
    app.agent_form.name = agent.name;
    app.agent_form.provider = agent.llm_provider;
    app.agent_form.model = agent.llm_model;
    app.agent_form.description = agent.description.value_or("");
    app.agent_form.system_prompt = agent.system_prompt.value_or("");
    // The ticks are rebuilt as one entry per collection_names entry, in that order; an agent
    // collection not in that list gets no box, and agent_form_json sends only ticked names.
    app.agent_form.collections.clear();
    for (const auto& name : collection_names) {
        app.agent_form.collections.push_back(std::find(agent.collections.begin(),
                                                       agent.collections.end(),
                                                       name) != agent.collections.end());
    }
    app.agent_form.collection_names.assign(collection_names.begin(), collection_names.end());
    app.agent_form.max_snippets = agent.max_snippets ? std::to_string(*agent.max_snippets) : "";
    // The score is shown with two decimals, e.g. 0.5 as "0.50", and saving sends the value as
    // shown.
    app.agent_form.min_score = agent.min_score ? fmt::format("{:.2f}", *agent.min_score) : "";
    app.agent_form.search_fields.clear();
    for (std::size_t i = 0; i < agent.search_fields.size(); ++i) {
        if (i) app.agent_form.search_fields += ", ";
        app.agent_form.search_fields += agent.search_fields[i];
    }
    // The stored "default" level, or "allow", also stands in for any row key that has no level of
    // its own.
    const std::string level_default =
        agent_permission_level(agent.permissions, "default").value_or("allow");
    app.agent_form.perm_default = level_default;
    app.agent_form.perm_write =
        uniform_level(agent.permissions, PermissionRow::Write, level_default);
    app.agent_form.perm_files =
        uniform_level(agent.permissions, PermissionRow::Files, level_default);
    app.agent_form.perm_shell =
        uniform_level(agent.permissions, PermissionRow::Shell, level_default);
    // The picked flags start cleared, so saving keeps the stored keys of every row until one of
    // its levels is clicked.
    app.agent_form.write_picked = false;
    app.agent_form.files_picked = false;
    app.agent_form.shell_picked = false;
    app.agent_form.stored_permissions =
        agent.permissions && agent.permissions->is_object() ? *agent.permissions : Json();
    // Setting the id puts the form in edit mode; the card's title, intro and submit target follow
    // it.
    app.agents_screen.editing_agent_id = agent.id;
    // Asks for the provider's models so the model combo can list them while editing.
    if (!agent.llm_provider.empty()) app.send(worker::cmd::LoadModels{agent.llm_provider});
}

std::vector<std::string_view> missing_agent_fields(const AgentFormState& form) {
    std::vector<std::string_view> missing;
    // The name counts as missing when it is only spaces; provider and model are missing only when
    // empty.
    if (ordyn_velk::utf8::trim(form.name).empty()) missing.push_back("name");
    if (form.provider.empty()) missing.push_back("provider");
    if (form.model.empty()) missing.push_back("model");
    return missing;
}

Json agent_form_json(const AgentFormState& form, std::span<const std::string> collection_names,
                     std::chrono::system_clock::time_point now) {
    Json agent = Json::object();
    agent["name"] = trimmed(form.name);
    agent["llm_provider"] = form.provider;
    agent["llm_model"] = form.model;

    Json collections = Json::array();
    for (std::size_t i = 0; i < collection_names.size(); ++i) {
        // The size check lets a tick list shorter than the names count as unticked for the rest.
        if (i < form.collections.size() && form.collections[i])
            collections.push_back(collection_names[i]);
    }
    agent["collections"] = std::move(collections);

    Json search_fields = Json::array();
    std::string_view rest = form.search_fields;
    // Splits at commas like split_origins, e.g. "title, ,body" gives ["title", "body"].
    while (true) {
        const std::size_t comma = rest.find(',');
        const std::string piece = trimmed(rest.substr(0, comma));
        if (!piece.empty()) search_fields.push_back(piece);
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    agent["search_fields"] = std::move(search_fields);
    // These arrays are always sent empty.
    agent["deployment_ids"] = Json::array();
    agent["webhooks"] = Json::array();
    // The same stamp fills both fields, for an update as well as a create.
    const std::string stamp = agent_timestamp(now);
    agent["created_at"] = stamp;
    agent["updated_at"] = stamp;

    if (const std::string d = trimmed(form.description); !d.empty()) agent["description"] = d;
    if (const std::string p = trimmed(form.system_prompt); !p.empty()) agent["system_prompt"] = p;
    // Blank or unparseable snippet counts are left out, and so is a score outside 0.0 to 1.0.
    if (const auto n = parse_unsigned_text(form.max_snippets)) agent["max_snippets"] = *n;
    if (const auto s = parse_number_text(form.min_score); s && *s >= 0.0 && *s <= 1.0)
        agent["min_score"] = *s;

    // An edited agent keeps every level it had (those of tools the form has
    // no row for too); a row changes its keys only when the user picked its
    // level. A new agent gets every row's level.
    const bool stored = form.stored_permissions.is_object();
    // Starting from the stored object keeps keys the form has no row for.
    Json permissions = stored ? form.stored_permissions : Json::object();
    permissions["default"] = form.perm_default;
    const std::tuple<PermissionRow, const std::string&, bool> rows[] = {
        {PermissionRow::Write, form.perm_write, form.write_picked},
        {PermissionRow::Files, form.perm_files, form.files_picked},
        {PermissionRow::Shell, form.perm_shell, form.shell_picked},
    };
    for (const auto& [row, level, picked] : rows) {
        // For an edited agent, a row the user never clicked is skipped, so its keys keep their
        // stored levels.
        if (stored && !picked) continue;
        // A mixed row of an agent without stored levels cannot be; its keys
        // then take the default level rather than an empty one.
        const std::string& sent = level.empty() ? form.perm_default : level;
        for (const std::string& key : permission_row_keys(row))
            permissions[key] = sent;
    }
    agent["permissions"] = std::move(permissions);
    return agent;
}

void agent_editor_card(WindowState& app, std::span<const std::string> providers,
                       std::span<const std::string> models,
                       std::span<const std::string> collection_names) {
    const bool editing = app.agents_screen.editing_agent_id.has_value();
    const std::string_view title = editing ? "Edit agent" : "New agent";
    const std::string_view intro =
        editing ? "Adjust the model, collection access, or permissions. Saving applies the change "
                  "to future chats using this agent."
                : "Fill in the fields below. Only name, provider, and model are required. "
                  "Everything else has a sensible default and can be changed later.";
    form_card("create_agent_form", kit::FrameWidth::fill(), [&] {
        agent_form_body(title, intro, app, providers, models, collection_names, editing);
    });
    // The admin section is drawn under the form only while an agent is being edited.
    if (editing && app.agents_screen.editing_agent_id) {
        const std::string agent_id = *app.agents_screen.editing_agent_id;
        agent_admin_section(app, agent_id);
    }
}

}  // namespace ordyn_gui::screens
