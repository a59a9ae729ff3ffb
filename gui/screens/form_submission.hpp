#pragma once
// Where a form's entry stands with the server. A form keeps what was typed
// until the server has taken it: `sending` while it is on its way (the
// submit button waits), then either emptied, or kept with the refusal said
// under it, naming what was refused and why.

#include <optional>
#include <string>

namespace ordyn_gui::screens {

struct FormSubmission {
    bool sending = false;
    std::optional<std::string> refusal;

    void sent() {
        sending = true;
        refusal.reset();
    }
    void answered(std::optional<std::string> why) {
        sending = false;
        refusal = std::move(why);
    }
    bool operator==(const FormSubmission&) const = default;
};

}  // namespace ordyn_gui::screens
