#pragma once
// A masked single-line field for a secret the user types (a bot token, an
// API key): the toolkit shows dots and refuses to copy it out. The caller
// holds the text and wipes it once it has been handed over.

#include <string>
#include <string_view>

namespace ordyn_gui::components {

// True in the frame in which Enter ended editing of the field. `id` is the
// registry id (the toolkit's id is "##" + id).
bool secret_field(std::string_view id, std::string_view hint, float width, std::string& value);

// Overwrites the text's bytes before emptying it.
void wipe_secret(std::string& text);

// Enter (or the keypad's Enter) went down in this frame.
bool enter_pressed();

}  // namespace ordyn_gui::components
