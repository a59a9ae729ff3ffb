#pragma once
// TabStates: what the Manage window's tabs keep between frames, one object
// per tab, looked up by its type. A tab declares its state struct in its own
// header and reaches it with `app.tabs.get<TheTabState>()`; the window knows
// none of these types, so a change to one tab's state rebuilds that tab and
// what uses it, not every screen. A state is made, with its starting values,
// the first time it is asked for.

#include <typeindex>
#include <unordered_map>

namespace ordyn_gui::screens {

class TabStates {
  public:
    template <class T>
    T& get() {
        Slot& slot = slots_[std::type_index(typeid(T))];
        if (!slot.object) {
            slot.object = new T{};
            slot.destroy = [](void* p) { delete static_cast<T*>(p); };
        }
        return *static_cast<T*>(slot.object);
    }

  private:
    struct Slot {
        void* object = nullptr;
        void (*destroy)(void*) = nullptr;
        Slot() = default;
        Slot(const Slot&) = delete;
        Slot& operator=(const Slot&) = delete;
        ~Slot() {
            if (object) destroy(object);
        }
    };
    std::unordered_map<std::type_index, Slot> slots_;
};

}  // namespace ordyn_gui::screens
