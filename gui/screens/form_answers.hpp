#pragma once
// The server's answer to a form's entry, applied to the form that sent it,
// and the line a form shows when its entry was refused.

#include <optional>
#include <string>
#include <string_view>

#include "model/worker_events.hpp"

namespace ordyn_gui::screens {

struct WindowState;

// `refusal` empty: the entry was taken, the form empties (its window
// closes, the grant's turn is asked again). Else the form keeps what was
// typed and shows the refusal. A deployment window's form takes the answer
// only while it shows `deployment_id`, the deployment the entry was for.
void entry_form_answered(WindowState& app, worker::ev::EntryForm form,
                         std::optional<std::string> refusal, std::string_view deployment_id = {});

// The refusal in the error colour, wrapped, under the form; nothing when
// there is none.
void refusal_line(std::string_view id, const std::optional<std::string>& refusal);

}  // namespace ordyn_gui::screens
