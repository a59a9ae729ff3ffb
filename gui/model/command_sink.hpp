#pragma once
// CommandSink: what the screens send Commands through. A screen includes
// only the header of the group whose commands it sends
// (model/commands_<group>.hpp), never the whole Command list, so adding a
// command rebuilds its group's files and the dispatch, not every screen.

#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>

namespace ordyn_gui::worker {

// The command kinds of one group of worker arms, numbered by the group's
// place among the groups. Each group header also declares, in namespace
// cmd, `Group command_group(const T*)` for its kinds, which is how a sink
// finds the group of a kind it is given.
template <std::size_t Id, class... Kinds>
struct CommandGroup {
    static constexpr std::size_t id = Id;
    static constexpr std::size_t size = sizeof...(Kinds);
    template <class T>
    static constexpr bool contains = (std::is_same_v<T, Kinds> || ...);
    template <class T>
    requires contains<T>
    static constexpr std::size_t index_of = [] {
        std::size_t i = 0;
        ((std::is_same_v<T, Kinds> ? false : (++i, true)) && ...);
        return i;
    }();
};

class CommandSink {
  public:
    // Where the sink puts a command: the kind is given by its group and its
    // place in the group, the command itself is moved from.
    class Port {
      public:
        virtual ~Port() = default;
        virtual void post(std::size_t group, std::size_t kind, void* command) = 0;
    };

    // Drops every command (the window before it starts the worker).
    CommandSink() = default;
    explicit CommandSink(std::shared_ptr<Port> port) : port_(std::move(port)) {}

    // Sends without waiting; once the worker has ended the command is
    // dropped without a word. A kind of no group does not compile.
    template <class T>
    void send(T command) {
        using Group = decltype(command_group(static_cast<const T*>(nullptr)));
        if (port_) port_->post(Group::id, Group::template index_of<T>, &command);
    }

  private:
    std::shared_ptr<Port> port_;
};

}  // namespace ordyn_gui::worker
