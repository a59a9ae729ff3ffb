// The deployment windows that show server data: API keys, backups, the
// analytics/usage/inactivity documents, the cluster and the managed disks.
// Each draws from a copy of its App field taken this frame; what the user
// asks for is written back to the field (or sent) after the drawing.

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include "components/kit.hpp"
#include "components/toolkit_widgets.hpp"
#include "model/commands_deployments.hpp"
#include "ordyn_velk/json_read.hpp"
#include "ordyn_velk/utf8.hpp"
#include "screens/deployment_window_frame.hpp"
#include "screens/deployments/deployments.hpp"
#include "screens/form_answers.hpp"
#include "screens/screen_widgets.hpp"
#include "screens/window_state.hpp"
#include "ui/repaint.hpp"

namespace ordyn_gui::screens {

namespace kit = components;
namespace cmd = worker::cmd;
using Json = nlohmann::json;

namespace {

// The palette is asked on each call instead of being cached, so the colour follows whatever
// palette is current when the row is drawn.
ImU32 warning_color() {
    return kit::palette().warning;
}
// Default-size text in the palette's muted colour, used here for section headings and field
// labels.
void muted(std::string_view text) {
    kit::text(text, kit::kDefaultTextSize, kit::palette().text_muted);
}

// Reads `key` through json_read::string_or with `fallback`, which defaults to empty; callers test
// the result for emptiness to tell that an id is absent and leave out its buttons.
std::string text_of(const Json& object, std::string_view key, std::string_view fallback = {}) {
    return ordyn_velk::json_read::string_or(object, key, fallback);
}

// The array under `key` (else under `fallback_key` when `key` is absent),
// or nullptr.
const Json* array_of(const Json& object, const char* key, const char* fallback_key = nullptr) {
    // Anything but a JSON object has no keys to look up, so a null, array or string document gives
    // nullptr.
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    // The fallback key is tried only when `key` is missing, not when it holds something else; for
    // example {"managed_disks": 3, "disks": []} gives nullptr.
    if (it == object.end() && fallback_key) it = object.find(fallback_key);
    // A value that is present but is not an array is treated the same as an absent one.
    if (it == object.end() || !it->is_array()) return nullptr;
    // The pointer aims into `object`, so it stays usable only while that JSON value is neither
    // changed nor destroyed.
    return &*it;
}

// A scroll area as tall as its content was in the previous frame, and no
// taller than `max_height`.
template <class Body>
void capped_scroll(const char* id, float max_height, Body&& body) {
    // The measured height lives in the current window's state storage from frame to frame, keyed
    // by `id`, so two lists in one window keep separate heights.
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiID key = ImGui::GetID((std::string(id) + "/content_height").c_str());
    // On the first frame nothing is stored, so the area starts at max_height and shrinks on the
    // next frame once the content has been measured.
    const float last = storage->GetFloat(key, max_height);
    // A transparent child background, so the list blends into the window around it.
    ImGui::PushStyleColor(ImGuiCol_ChildBg, IM_COL32(0, 0, 0, 0));
    // Clamped to at least 1 because a child height of 0 would mean "fill the rest" in Dear ImGui,
    // and to at most max_height so longer content scrolls; content of 300 under a cap of 220 gives
    // a 220-high scrolling area.
    ImGui::BeginChild(id, ImVec2(0, std::clamp(last, 1.0f, max_height)), false);
    body();
    const ImGuiWindow* w = ImGui::GetCurrentWindow();
    // Measured inside the child, before EndChild, from the cursor extent: the full content height,
    // including rows scrolled out of view.
    const float content = w->DC.CursorMaxPos.y - w->DC.CursorStartPos.y;
    ImGui::EndChild();
    ImGui::PopStyleColor();
    // Only a change of more than half a pixel is stored, so the height settles; the repaint
    // request draws the next frame at the new height without waiting for input.
    if (std::fabs(content - last) > 0.5f) {
        storage->SetFloat(key, content);
        ui::request_repaint();
    }
}

// A ghost button that reads just "Close"; the `##id` suffix gives each window's Close its own
// ImGui id.
bool close_button(const char* id) {
    return kit::button(fmt::format("Close##{}", id), kit::ButtonVariant::Ghost,
                       kit::ButtonSize::Medium);
}

// A muted one-line heading cut to the width left in the window, so a long subdomain gets an
// ellipsis and does not push the window wider.
void deployment_heading(std::string_view subdomain) {
    kit::text_elided(fmt::format("Deployment: {}", subdomain), ImGui::GetContentRegionAvail().x,
                     kit::kDefaultTextSize, kit::palette().text_muted);
}

// A row's text cut to `room` with an ellipsis, whole on hover: rows draw
// their buttons first, so what the server named gives way to them.
void cut_text(std::string_view text, float room, float size, ImU32 color,
              kit::FontFace face = kit::FontFace::Regular) {
    // The room is floored at 24 pixels: a row whose buttons left only 10 still gets 24 for its
    // text.
    kit::text_elided(text, std::max(room, 24.0f), size, color, face);
}

}  // namespace

// ---- API keys ---------------------------------------------------------------------

void deployment_keys_window(WindowState& app) {
    // Read in place: the window closes only once it has been drawn.
    const app::KeysWindowState& st = *app.deploy_windows.deploy_keys;
    // Set by the Close button inside the body and acted on only after the window has ended.
    bool close = false;
    // A width of 560 with a height of 0: the frame then fits the window's height to its content.
    const bool escape = deployment_window("API keys", "deploy_keys_window", ImVec2(560, 0), [&] {
        const kit::Palette& pal = kit::palette();
        deployment_heading(st.subdomain);
        kit::space(4);
        // The freshly created key is shown only while new_key is set; it holds the full secret,
        // unlike the rows below, which draw key_preview.
        if (st.new_key) {
            kit::text_wrapped(fmt::format("New key '{}' \u2014 save this, it won't be shown again:",
                                          st.new_key->label),
                              kit::kDefaultTextSize, warning_color());
            // A copy the user can select from; typing into it changes nothing.
            std::string shown = st.new_key->key;
            // Row puts the read-only field and Copy side by side; end() closes the row.
            kit::Row row("deploy_new_key_row");
            row.item([&] {
                ImGui::SetNextItemWidth(440);
                // `shown` is rebuilt from the stored key each frame, so the field cannot alter the
                // key that Copy puts on the clipboard.
                kit::im::input_text("##deploy_new_key", &shown, ImGuiInputTextFlags_ReadOnly);
                kit::record_last_item("deploy_new_key");
            });
            row.item([&] {
                if (kit::button("Copy##deploy_new_key", kit::ButtonVariant::Secondary,
                                kit::ButtonSize::Small)) {
                    // Copies from the stored key itself, not from the field's buffer.
                    ImGui::SetClipboardText(st.new_key->key.c_str());
                }
                kit::record_last_item("deploy_new_key_copy", "Copy");
            });
            row.end();
            kit::space(4);
        }
        muted("Existing keys");
        // The list is looked up only once the keys have loaded; a missing or non-array "keys"
        // falls through to the "No keys yet." branch.
        const Json* keys = st.loaded ? array_of(st.keys, "keys") : nullptr;
        if (!st.loaded) {
            kit::text("Loading\u2026", kit::text_scale::label);
        } else if (keys && !keys->empty()) {
            for (std::size_t i = 0; i < keys->size(); ++i) {
                const Json& k = (*keys)[i];
                const std::string label = text_of(k, "label", "(unlabeled)");
                const std::string key_id = text_of(k, "id");
                bool admin = false;
                // is_admin counts only when it is a real JSON boolean true; a string "true" or the
                // number 1 leaves the key shown without the admin badge.
                if (k.is_object()) {
                    auto it = k.find("is_admin");
                    admin = it != k.end() && it->is_boolean() && it->get<bool>();
                }
                // The row index is pushed as an id scope, so widgets in rows with equal labels do
                // not clash.
                ImGui::PushID(static_cast<int>(i));
                kit::Row row(fmt::format("deploy_key_row_{}", i));
                // Revoke is offered only for a key with an id, since the question it raises names
                // the key by that id.
                if (!key_id.empty()) {
                    row.item_right([&] {
                        // Revoke sends nothing itself: it parks a RevokeKey question in
                        // pending_confirm with the deployment id, key id, label and admin flag.
                        if (kit::button("Revoke", kit::ButtonVariant::Destructive,
                                        kit::ButtonSize::Small)) {
                            // Whatever uses the key loses access at once.
                            app.pending_confirm =
                                app::confirm::RevokeKey{st.deployment_id, key_id, label, admin};
                        }
                        kit::record_last_item("deploy_revoke_" + key_id, "Revoke");
                    });
                }
                row.item([&] {
                    // The label takes half of the room the Revoke button left, so the badge and
                    // preview still get the other half.
                    cut_text(label, row.remaining_width() * 0.5f, kit::kDefaultTextSize, 0);
                    kit::record_last_item(fmt::format("deploy_key_{}", i), label);
                });
                // The admin badge is its own row item, added only for admin keys.
                if (admin) {
                    row.item(
                        [&] { kit::text("[admin]", kit::text_scale::label, warning_color()); });
                }
                // The preview gets whatever the label and badge left.
                row.item([&] {
                    cut_text(text_of(k, "key_preview"), row.remaining_width(),
                             kit::text_scale::label, pal.text_dim);
                });
                row.end();
                ImGui::PopID();
            }
        } else {
            kit::text("No keys yet.", kit::text_scale::label, pal.text_dim);
        }
        kit::space(8);
        muted("Create new key");
        // One labelled 220-wide text field; `value` is bound to the window state itself, since
        // `st` is only a const view of the same object.
        auto field = [&](const char* label, const char* id, const char* hint, std::string& value) {
            kit::Row row(std::string(id) + "_row");
            row.item([&] { muted(label); });
            row.item([&] {
                ImGui::SetNextItemWidth(220);
                kit::im::input_text_with_hint(fmt::format("##{}", id).c_str(), hint, &value);
                kit::record_last_item(id);
            });
        };
        // The hint "prod-server" shows only while the label is empty.
        field("Label:", "deploy_key_label", "prod-server", app.deploy_windows.deploy_keys->label);
        field("Description:", "deploy_key_description", "",
              app.deploy_windows.deploy_keys->description);
        // The checkbox writes the admin flag straight into the window state.
        kit::im::checkbox("Admin (can manage other keys)", &app.deploy_windows.deploy_keys->admin);
        kit::record_last_item("deploy_key_admin");
        kit::space(8);
        // The label with its surrounding whitespace trimmed: a label of spaces alone counts as
        // empty, which keeps Create disabled and is never sent.
        const std::string_view label =
            ordyn_velk::utf8::trim(app.deploy_windows.deploy_keys->label);
        bool create = false;
        kit::Row row("deploy_keys_buttons");
        row.item([&] {
            // Disabled while the trimmed label is empty or an earlier create is still marked as
            // sending.
            create =
                kit::button("Create key", kit::ButtonVariant::Primary, kit::ButtonSize::Medium,
                            !label.empty() && !app.deploy_windows.deploy_keys->submission.sending);
        });
        row.item([&] { close = close_button("keys"); });
        row.end();
        // Read after the buttons row, so the refusal line appears beneath it.
        FormSubmission& submission = app.deploy_windows.deploy_keys->submission;
        // The submission's refusal text is drawn under the buttons.
        refusal_line("deploy_key_refusal", submission.refusal);
        // `create` only reports the click, so the conditions that disable the button guard the
        // send as well.
        if (create && !label.empty() && !submission.sending) {
            // Label and description both go out trimmed; the description may be empty.
            app.send(cmd::CreateKey{
                st.deployment_id, std::string(label),
                std::string(ordyn_velk::utf8::trim(app.deploy_windows.deploy_keys->description)),
                app.deploy_windows.deploy_keys->admin});
            // sent() is called on the submission once the command is out; while its `sending` flag
            // is set, Create stays disabled.
            submission.sent();
        }
    });
    // Escape closes it as its Cancel (or Close) does.
    if (close || escape) app.deploy_windows.deploy_keys.reset();
}

// ---- Backups ------------------------------------------------------------------------

void deployment_backups_window(WindowState& app) {
    // Read in place: the window closes only once it has been drawn.
    const app::BackupsWindowState& st = *app.deploy_windows.deploy_backups;
    // Set by the Close button inside the body and acted on only after the window has ended.
    bool close = false;
    // A fixed 620×480 size on appearing; the list inside scrolls once it passes 220 pixels.
    const bool escape =
        deployment_window("Deployment backups", "deploy_backups_window", ImVec2(620, 480), [&] {
            const kit::Palette& pal = kit::palette();
            deployment_heading(st.subdomain);
            kit::space(4);
            muted("Existing backups");
            // Looked up only once loaded; a missing or non-array "backups" gives the "No backups
            // yet." text.
            const Json* backups = st.loaded ? array_of(st.backups, "backups") : nullptr;
            // The action clicked in a row is held here and stored at the end of the body, after
            // the whole list has been drawn.
            std::optional<app::PendingBackupAction> asked;
            if (!st.loaded) {
                kit::text("Loading\u2026", kit::text_scale::label);
            } else if (backups && !backups->empty()) {
                capped_scroll("deploy_backup_list", 220, [&] {
                    for (std::size_t i = 0; i < backups->size(); ++i) {
                        const Json& b = (*backups)[i];
                        // Servers may name the id backup_id or id; backup_id wins whenever it is
                        // present and non-empty.
                        std::string id = text_of(b, "backup_id");
                        if (id.empty()) id = text_of(b, "id");
                        // At most the first 16 bytes of the id, shown in the row and in the
                        // confirmation question; the full id is what the commands carry.
                        const std::string shown(ordyn_velk::utf8::prefix_bytes(id, 16));
                        const std::string created = text_of(b, "created_at");
                        ImGui::PushID(static_cast<int>(i));
                        kit::Row row(fmt::format("deploy_backup_row_{}", i));
                        // A backup without any id is offered neither Delete nor Restore.
                        if (!id.empty()) {
                            row.item_right([&] {
                                if (kit::button("Delete", kit::ButtonVariant::Destructive,
                                                kit::ButtonSize::Small)) {
                                    // Records the full id, the short id for the question, and the
                                    // kind of action.
                                    asked = {id, shown, app::BackupAction::Delete};
                                }
                                kit::record_last_item("deploy_backup_delete_" + id, "Delete");
                            });
                            // Only a finished backup can be restored from.
                            if (backup_restorable(text_of(b, "status"))) {
                                row.item_right([&] {
                                    if (kit::button("Restore", kit::ButtonVariant::Primary,
                                                    kit::ButtonSize::Small)) {
                                        asked = {id, shown, app::BackupAction::Restore};
                                    }
                                    kit::record_last_item("deploy_backup_restore_" + id, "Restore");
                                });
                            }
                        }
                        row.item([&] {
                            // The short id in the mono face, recorded under the row index together
                            // with its text.
                            kit::text(shown, kit::text_scale::label, 0, kit::FontFace::Mono);
                            kit::record_last_item(fmt::format("deploy_backup_{}", i), shown);
                        });
                        // The type and status share what the id and the
                        // time (at most 19 bytes) leave.
                        const std::string when =
                            " " + std::string(ordyn_velk::utf8::prefix_bytes(created, 19));
                        // The time's width, plus 8 pixels of spacing, is set aside before the type
                        // and status are sized; with 300 left and a time 120 wide, the type gets
                        // (300 − 120) / 2 = 90 and the status what then remains less 120.
                        const float when_width = kit::text_size(when, kit::kDefaultTextSize).x + 8;
                        row.item([&] {
                            cut_text(" " + text_of(b, "type"),
                                     (row.remaining_width() - when_width) * 0.5f,
                                     kit::kDefaultTextSize, pal.text_muted);
                        });
                        row.item([&] {
                            // A missing status shows as "unknown".
                            cut_text(" " + text_of(b, "status", "unknown"),
                                     row.remaining_width() - when_width, kit::kDefaultTextSize,
                                     pal.text_dim);
                        });
                        // The time is drawn whole, never cut, since the room for it was set aside
                        // above.
                        row.item([&] { kit::text(when, kit::kDefaultTextSize, pal.text_dim); });
                        row.end();
                        ImGui::PopID();
                    }
                });
            } else {
                // Shown for a missing, non-array or empty list alike.
                kit::text("No backups yet.", kit::text_scale::label);
            }
            kit::space(8);
            muted("Create new backup");
            {
                // The creation form writes straight into the window state and is kept between
                // frames.
                kit::Row row("deploy_backup_type_row");
                row.item([&] { muted("Type:"); });
                row.item([&] {
                    ImGui::SetNextItemWidth(160);
                    std::string& type = app.deploy_windows.deploy_backups->type;
                    // The combo offers only "manual" and "scheduled"; picking one overwrites
                    // `type`, whose current text is the preview.
                    if (kit::im::begin_combo("##deploy_backup_type", type.c_str())) {
                        for (const char* t : {"manual", "scheduled"}) {
                            // An entry is shown selected when it equals the current type exactly.
                            if (kit::im::selectable(t, type == t)) type = t;
                        }
                        ImGui::EndCombo();
                    }
                    kit::record_last_item("deploy_backup_type", type);
                });
            }
            {
                kit::Row row("deploy_backup_description_row");
                row.item([&] { muted("Description:"); });
                row.item([&] {
                    ImGui::SetNextItemWidth(280);
                    // The description is optional and is sent untrimmed.
                    kit::im::input_text_with_hint("##deploy_backup_description", "optional note",
                                                  &app.deploy_windows.deploy_backups->description);
                    kit::record_last_item("deploy_backup_description");
                });
            }
            kit::space(8);
            bool create = false;
            kit::Row row("deploy_backups_buttons");
            row.item([&] {
                create = kit::button("Create backup", kit::ButtonVariant::Primary,
                                     kit::ButtonSize::Medium);
            });
            row.item([&] { close = close_button("backups"); });
            row.end();
            // Each click sends one CreateBackup with the type and description as they stand; this
            // button has no sending guard.
            if (create) {
                app.send(cmd::CreateBackup{st.deployment_id,
                                           app.deploy_windows.deploy_backups->type,
                                           app.deploy_windows.deploy_backups->description});
            }
            // The row's request is stored only now; backup_confirm_window dereferences `pending`,
            // so it may be drawn only while this is set.
            if (asked) app.deploy_windows.deploy_backups->pending = std::move(asked);
        });
    // Escape closes it as its Cancel (or Close) does.
    if (close || escape) app.deploy_windows.deploy_backups.reset();
}

// Decides from a backup's status alone whether Restore is offered for its row.
bool backup_restorable(std::string_view status) {
    // The words a finished backup's status is given; queued, running,
    // failed, deleting or unknown ones have nothing to restore from yet.
    static constexpr std::string_view kFinished[] = {"completed", "complete",  "succeeded",
                                                     "success",   "available", "ready"};
    // Trimmed and lower-cased, ASCII letters only, so " Completed " and "READY" both match; other
    // bytes are left as they are.
    std::string lowered(ordyn_velk::utf8::trim(status));
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    // An exact match against the list: "completed_with_errors" or an empty status is not
    // restorable.
    return std::find(std::begin(kFinished), std::end(kFinished), lowered) != std::end(kFinished);
}

// Expects deploy_backups and its pending action to be set; both are dereferenced without a check.
void backup_confirm_window(WindowState& app) {
    const app::BackupsWindowState& st = *app.deploy_windows.deploy_backups;
    // Copied out, as are the ids and subdomain below, because the body resets `pending`, after
    // which `st` would no longer hold the question.
    const app::PendingBackupAction pending = *st.pending;
    const bool restore = pending.kind == app::BackupAction::Restore;
    const std::string deployment_id = st.deployment_id;
    const std::string subdomain = st.subdomain;
    // Over the list the question is about, below the backups window's
    // heading: its form and "Create backup" stay in view.
    std::optional<ImVec2> top_centre;
    // Found by the name modal_window builds, title##id; when the backups window is not found, the
    // question takes the frame's usual centred placement.
    if (const ImGuiWindow* backups =
            ImGui::FindWindowByName("Deployment backups##deploy_backups_window")) {
        // The question's top edge is centred on the backups window, 56 pixels below its top; a
        // backups window at x = 100 and 620 wide puts it at x = 410.
        top_centre = ImVec2(backups->Pos.x + backups->Size.x * 0.5f, backups->Pos.y + 56.0f);
    }
    // A size of 0×0: the frame then lets the content set both the width and the height.
    const bool escape = modal_window(
        restore ? "Confirm restore" : "Confirm delete", "deploy_backup_confirm", ImVec2(0, 0),
        [&] {
            // The question names the short id; the command below carries the full one.
            const std::string question =
                restore ? fmt::format(
                              "Restore {} from backup {} ? Current data "
                              "will be replaced.",
                              subdomain, pending.shown_id)
                        : fmt::format("Permanently delete backup {} ?", pending.shown_id);
            // Drawn in the warning colour and recorded with its text.
            kit::text(question, kit::kDefaultTextSize, warning_color());
            kit::record_last_item("deploy_backup_question", question);
            kit::space(8);
            bool yes = false, cancel = false;
            kit::Row row("deploy_backup_confirm_buttons");
            row.item([&] {
                yes = kit::button(restore ? "Restore##confirm" : "Delete##confirm",
                                  kit::ButtonVariant::Destructive, kit::ButtonSize::Medium);
            });
            row.item([&] {
                cancel = kit::button("Cancel##backup_confirm", kit::ButtonVariant::Ghost,
                                     kit::ButtonSize::Medium);
            });
            row.end();
            // Restore also sends the subdomain; Delete carries only the deployment and backup ids.
            if (yes && restore) {
                app.send(cmd::RestoreBackup{deployment_id, subdomain, pending.backup_id});
            } else if (yes) {
                app.send(cmd::DeleteBackup{deployment_id, pending.backup_id});
            }
            // Yes or Cancel clears the question; the check guards against deploy_backups having
            // been reset before this point.
            if ((yes || cancel) && app.deploy_windows.deploy_backups) {
                app.deploy_windows.deploy_backups->pending.reset();
            }
        },
        WindowPlacement::Movable, top_centre);
    // Escape closes it as its Cancel (or Close) does.
    if (escape && app.deploy_windows.deploy_backups)
        app.deploy_windows.deploy_backups->pending.reset();
}

// ---- Analytics, usage, inactivity ---------------------------------------------------

bool deployment_data_window(const app::DeploymentDataWindowState& st) {
    deployment_heading(st.subdomain);
    kit::space(4);
    if (st.loaded) {
        // Shown only once loaded; the JSON is handed whole to metrics_view.
        kit::metrics_view(st.data);
    } else {
        kit::text("Loading...", kit::text_scale::label, kit::palette().text_dim);
    }
    kit::space(8);
    // Close's id carries the deployment id, so data windows for different deployments do not share
    // a button id.
    return close_button(("data_" + st.deployment_id).c_str());
}

// ---- Cluster ------------------------------------------------------------------------

std::vector<std::pair<std::string, std::string>> node_config_choices(const Json& value) {
    // Builds (name, id) pairs from "configurations", else "node_configurations"; entries that are
    // not objects or lack a string id are skipped, and a missing name shows as "(unnamed)".
    std::vector<std::pair<std::string, std::string>> out;
    const Json* list = array_of(value, "configurations", "node_configurations");
    if (!list) return out;
    for (const Json& c : *list) {
        if (!c.is_object()) continue;
        auto id = c.find("id");
        if (id == c.end() || !id->is_string()) continue;
        // Kept in list order; the index into this vector is what chosen_configuration stores for
        // each node.
        out.emplace_back(text_of(c, "name", "(unnamed)"), id->get<std::string>());
    }
    return out;
}

void deployment_cluster_window(WindowState& app) {
    // Read in place: the window closes only once it has been drawn.
    const app::ClusterWindowState& st = *app.deploy_windows.deploy_cluster;
    // Set by the Close button at the bottom of the body and acted on after the window has ended.
    bool close = false;
    const bool escape =
        deployment_window("Cluster (multi-node)", "deploy_cluster_window", ImVec2(640, 540), [&] {
            const kit::Palette& pal = kit::palette();
            deployment_heading(st.subdomain);
            kit::space(4);
            muted("Nodes");
            // Looked up only once the nodes have loaded; a missing or non-array "nodes" gives the
            // "No node data yet." text.
            const Json* nodes = st.nodes_loaded ? array_of(st.nodes, "nodes") : nullptr;
            if (!st.nodes_loaded) {
                kit::text("Loading\u2026", kit::text_scale::label);
            } else if (nodes && !nodes->empty()) {
                // Built once per frame, outside the scroll body, and shared by every node row.
                const auto choices = node_config_choices(st.configurations);
                capped_scroll("deploy_node_list", 220, [&] {
                    for (std::size_t i = 0; i < nodes->size(); ++i) {
                        const Json& n = (*nodes)[i];
                        const std::string ip = text_of(n, "node_ip");
                        const std::string cfg = text_of(n, "configuration_id");
                        ImGui::PushID(static_cast<int>(i));
                        kit::Row row(fmt::format("deploy_node_row_{}", i));
                        // With no configurations to choose from, a row has no combo and no Apply,
                        // only its texts.
                        if (!choices.empty()) {
                            // A node with no stored choice shows the first configuration; a stored
                            // index past the end is clamped to the last, so 5 with 3 choices gives
                            // 2.
                            std::size_t chosen = 0;
                            // Choices are keyed by the node's IP, so nodes reporting the same IP
                            // share one.
                            if (auto it = st.chosen_configuration.find(ip);
                                it != st.chosen_configuration.end()) {
                                chosen = std::min(it->second, choices.size() - 1);
                            }
                            row.item_right([&] {
                                ImGui::SetNextItemWidth(160);
                                const kit::DataIdScope node_scope(ip);
                                // Less the arrow and the padding.
                                const std::string preview =
                                    kit::elide_to_width(choices[chosen].first,
                                                        160 - ImGui::GetFrameHeight() -
                                                            2 * ImGui::GetStyle().FramePadding.x);
                                if (kit::im::begin_combo("##node_cfg", preview.c_str())) {
                                    for (std::size_t c = 0; c < choices.size(); ++c) {
                                        ImGui::PushID(static_cast<int>(c));
                                        // A pick is written through the live state (`st` is
                                        // const); `chosen` was read earlier, so the new pick shows
                                        // from the next frame.
                                        if (combo_entry(choices[c].first, c == chosen)) {
                                            app.deploy_windows.deploy_cluster
                                                ->chosen_configuration[ip] = c;
                                        }
                                        ImGui::PopID();
                                    }
                                    ImGui::EndCombo();
                                }
                                // The full configuration name appears on hover whenever the
                                // preview was cut.
                                kit::whole_on_hover(preview, choices[chosen].first);
                                kit::record_last_item("deploy_node_cfg_" + ip,
                                                      choices[chosen].first);
                            });
                            row.item_right([&] {
                                if (kit::button("Apply", kit::ButtonVariant::Primary,
                                                kit::ButtonSize::Small)) {
                                    // Apply sends the id of the configuration shown in the combo,
                                    // for this node's IP.
                                    app.send(cmd::ApplyNodeConfig{st.deployment_id, ip,
                                                                  choices[chosen].second});
                                    // The cluster window's single submission is marked as sent,
                                    // and its refusal line below serves this command too.
                                    app.deploy_windows.deploy_cluster->submission.sent();
                                }
                                kit::record_last_item("deploy_node_apply_" + ip, "Apply");
                            });
                        }
                        // After the controls, which the node's texts give way to.
                        row.item([&] {
                            // The IP takes 40% of the room the controls left, in the mono face.
                            cut_text(ip, row.remaining_width() * 0.4f, kit::text_scale::label, 0,
                                     kit::FontFace::Mono);
                        });
                        const std::string status = " " + text_of(n, "status", "unknown");
                        row.item([&] {
                            // The status takes all the rest when there is no configuration id,
                            // otherwise half of it.
                            cut_text(
                                status,
                                cfg.empty() ? row.remaining_width() : row.remaining_width() * 0.5f,
                                kit::kDefaultTextSize, pal.text_dim);
                        });
                        if (!cfg.empty()) {
                            row.item([&] {
                                cut_text(" cfg=" + cfg, row.remaining_width(),
                                         kit::kDefaultTextSize, pal.text_dim);
                            });
                        }
                        row.end();
                        ImGui::PopID();
                    }
                });
            } else {
                kit::text("No node data yet.", kit::text_scale::label);
            }
            kit::space(8);
            muted("Scale");
            // The mutable view of the same state, which the drags and Apply buttons below write
            // to.
            app::ClusterWindowState& live = *app.deploy_windows.deploy_cluster;
            {
                kit::Row row("deploy_scale_row");
                row.item([&] { muted("node_count (2..=10):"); });
                row.item([&] {
                    // node_count is an unsigned 64-bit value; AlwaysClamp holds it to 2..10, typed
                    // input included.
                    const std::uint64_t lo = 2, hi = 10;
                    ImGui::SetNextItemWidth(80);
                    ImGui::DragScalar("##deploy_node_count", ImGuiDataType_U64, &live.node_count,
                                      1.0f, &lo, &hi, "%llu", ImGuiSliderFlags_AlwaysClamp);
                    kit::record_last_item("deploy_node_count");
                });
                row.item([&] {
                    // Checked again, so a stored value outside 2..10 leaves Apply scale disabled.
                    const bool ok = live.node_count >= 2 && live.node_count <= 10;
                    if (kit::button("Apply scale", kit::ButtonVariant::Primary,
                                    kit::ButtonSize::Small, ok)) {
                        // Sent as a signed 64-bit value; anything in 2..10 fits.
                        app.send(cmd::ScaleDeployment{st.deployment_id, st.subdomain,
                                                      static_cast<std::int64_t>(live.node_count)});
                        live.submission.sent();
                    }
                });
            }
            kit::space(4);
            muted("Autoscaling");
            {
                kit::Row row("deploy_autoscale_row");
                // Both bounds share the 1..10 range; the drags do not keep min ≤ max between
                // themselves.
                const std::int64_t lo = 1, hi = 10;
                row.item([&] { muted("min:"); });
                row.item([&] {
                    ImGui::SetNextItemWidth(60);
                    ImGui::DragScalar("##deploy_autoscale_min", ImGuiDataType_S64,
                                      &live.autoscale_min, 1.0f, &lo, &hi, "%lld",
                                      ImGuiSliderFlags_AlwaysClamp);
                    kit::record_last_item("deploy_autoscale_min");
                });
                row.item([&] { muted("max:"); });
                row.item([&] {
                    ImGui::SetNextItemWidth(60);
                    ImGui::DragScalar("##deploy_autoscale_max", ImGuiDataType_S64,
                                      &live.autoscale_max, 1.0f, &lo, &hi, "%lld",
                                      ImGuiSliderFlags_AlwaysClamp);
                    kit::record_last_item("deploy_autoscale_max");
                });
                row.item([&] {
                    // The order is checked here, so min 5 with max 3 disables the button even
                    // though each drag is in range.
                    const bool ok = live.autoscale_min >= 1 && live.autoscale_max <= 10 &&
                                    live.autoscale_max >= live.autoscale_min;
                    if (kit::button("Apply autoscaling", kit::ButtonVariant::Primary,
                                    kit::ButtonSize::Small, ok)) {
                        app.send(cmd::SetAutoscaling{st.deployment_id, st.subdomain,
                                                     live.autoscale_min, live.autoscale_max});
                        live.submission.sent();
                    }
                });
            }
            // One refusal line serves scaling, autoscaling and configuration changes, since all of
            // them share live.submission.
            refusal_line("deploy_cluster_refusal", live.submission.refusal);
            kit::space(8);
            // The single Close sits below every section.
            close = close_button("cluster");
        });
    // Escape closes it as its Cancel (or Close) does.
    if (close || escape) app.deploy_windows.deploy_cluster.reset();
}

// ---- Managed disks ----------------------------------------------------------------

void managed_disks_window(WindowState& app) {
    // Read in place: the window closes only once it has been drawn.
    const app::DisksWindowState& st = *app.deploy_windows.deploy_disks;
    // Set by the Close button in the body and acted on after the window has ended.
    bool close = false;
    const bool escape =
        deployment_window("Managed disks", "deploy_disks_window", ImVec2(560, 400), [&] {
            const kit::Palette& pal = kit::palette();
            deployment_heading(st.subdomain);
            kit::space(4);
            // Disks are read from "managed_disks", else from "disks" when that key is absent.
            const Json* disks = st.loaded ? array_of(st.disks, "managed_disks", "disks") : nullptr;
            // The id of a Delete click, stored as pending_delete once the list has been drawn.
            std::optional<std::string> asked;
            if (!st.loaded) {
                kit::text("Loading\u2026");
            } else if (disks && !disks->empty()) {
                capped_scroll("deploy_disk_list", 280, [&] {
                    for (std::size_t i = 0; i < disks->size(); ++i) {
                        const Json& d = (*disks)[i];
                        std::string id = text_of(d, "disk_id");
                        if (id.empty()) id = text_of(d, "id");
                        // The size shows "-" unless size_gb is a non-negative integer: 40 gives
                        // "40", while -1 or 12.5 keep "-".
                        std::string size = "-";
                        if (d.is_object()) {
                            auto it = d.find("size_gb");
                            // The sign is tested before get<std::uint64_t>, so a negative number
                            // is never read as unsigned.
                            if (it != d.end() &&
                                (it->is_number_unsigned() ||
                                 (it->is_number_integer() && it->get<std::int64_t>() >= 0))) {
                                size = std::to_string(it->get<std::uint64_t>());
                            }
                        }
                        ImGui::PushID(static_cast<int>(i));
                        kit::Row row(fmt::format("deploy_disk_row_{}", i));
                        // A disk without any id gets no Delete button.
                        if (!id.empty()) {
                            row.item_right([&] {
                                if (kit::button("Delete", kit::ButtonVariant::Destructive,
                                                kit::ButtonSize::Small)) {
                                    asked = id;
                                }
                                kit::record_last_item("deploy_disk_delete_" + id, "Delete");
                            });
                        }
                        row.item([&] {
                            // At most the first 16 bytes of the id are shown; the full id is what
                            // the confirmation sends.
                            kit::text(ordyn_velk::utf8::prefix_bytes(id, 16),
                                      kit::text_scale::label, 0, kit::FontFace::Mono);
                        });
                        row.item([&] {
                            kit::text(fmt::format(" {} GB", size), kit::kDefaultTextSize,
                                      pal.text_muted);
                            // Recorded under the row index with the bare size text, "-" included.
                            kit::record_last_item(fmt::format("deploy_disk_size_{}", i), size);
                        });
                        row.item([&] {
                            cut_text(" " + text_of(d, "status"), row.remaining_width(),
                                     kit::kDefaultTextSize, pal.text_dim);
                        });
                        row.end();
                        ImGui::PopID();
                    }
                });
            } else {
                kit::text("No managed disks.", kit::text_scale::label);
            }
            kit::space(8);
            close = close_button("disks");
            // disk_delete_confirm_window dereferences pending_delete, so it may be drawn only
            // while this is set.
            if (asked) app.deploy_windows.deploy_disks->pending_delete = std::move(asked);
        });
    // Escape closes it as its Cancel (or Close) does.
    if (close || escape) app.deploy_windows.deploy_disks.reset();
}

// Expects deploy_disks and its pending_delete to be set; both values are copied because the body
// resets pending_delete.
void disk_delete_confirm_window(WindowState& app) {
    const std::string disk_id = *app.deploy_windows.deploy_disks->pending_delete;
    const std::string deployment_id = app.deploy_windows.deploy_disks->deployment_id;
    // Drawn through deployment_window, so it takes the usual centred placement, unlike the backup
    // confirmation, which sits over its list.
    const bool escape =
        deployment_window("Confirm delete", "deploy_disk_confirm", ImVec2(0, 0), [&] {
            kit::text(fmt::format("Permanently delete managed disk {} ?", disk_id),
                      kit::kDefaultTextSize, warning_color());
            kit::text("pelorsd rejects deletes for disks still attached to a running deployment.",
                      kit::text_scale::label, kit::palette().text_muted);
            kit::space(8);
            // Both flags are read after the row ends, so each frame sends at most once.
            bool yes = false, cancel = false;
            kit::Row row("deploy_disk_confirm_buttons");
            row.item([&] {
                yes = kit::button("Delete##disk_confirm", kit::ButtonVariant::Destructive,
                                  kit::ButtonSize::Medium);
            });
            row.item([&] {
                cancel = kit::button("Cancel##disk_confirm", kit::ButtonVariant::Ghost,
                                     kit::ButtonSize::Medium);
            });
            row.end();
            // Sends the deployment id with the full disk id.
            if (yes) app.send(cmd::DeleteManagedDisk{deployment_id, disk_id});
            // Yes or Cancel clears the question; the check guards against deploy_disks having been
            // reset before this point.
            if ((yes || cancel) && app.deploy_windows.deploy_disks)
                app.deploy_windows.deploy_disks->pending_delete.reset();
        });
    // Escape closes it as its Cancel (or Close) does.
    if (escape && app.deploy_windows.deploy_disks)
        app.deploy_windows.deploy_disks->pending_delete.reset();
}

}  // namespace ordyn_gui::screens
