#pragma once
// Widget ids made from text that is not the program's own (a server's ids,
// names, addresses). The toolkit reads "###" inside an id string as "start
// the id over" and stops a C string at a zero byte, so two entities whose
// ids end alike would share every widget below them. These hash the bytes
// as they are, under the current id stack.

#include <string_view>

#include <imgui.h>

namespace ordyn_gui::components {

ImGuiID data_id(std::string_view key);

// Pushes `data_id(key)`; pair with ImGui::PopID.
void push_data_id(std::string_view key);

// The same for one scope.
class DataIdScope {
  public:
    explicit DataIdScope(std::string_view key) { push_data_id(key); }
    ~DataIdScope() { ImGui::PopID(); }
    DataIdScope(const DataIdScope&) = delete;
    DataIdScope& operator=(const DataIdScope&) = delete;
};

}  // namespace ordyn_gui::components
