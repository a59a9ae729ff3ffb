/*
 * Turns a command posted through a CommandSink back into a Command and sends it on the worker's
 * channel. Each group gets a constexpr table of functions that move one kind out of a void
 * pointer. ChannelPort picks the function by group id and kind index, and send_command moves a
 * Command's alternative through the same path.
 */
#include "model/commands.hpp"

#include <array>
#include <memory>

namespace ordyn_gui::worker {

std::string_view command_name(const Command& command) {
    return visit([](const auto& c) -> std::string_view { return c.kName; }, command);
}

std::pair<CommandSender, CommandReceiver> command_channel() {
    return ordyn_velk::channel<Command>();
}

namespace {

using MakeCommand = Command (*)(void*);

template <class Group>
struct GroupTable;
template <std::size_t Id, class... Kinds>
struct GroupTable<CommandGroup<Id, Kinds...>> {
    // Entry i moves the group's i-th kind, which matches CommandGroup::index_of because the pack
    // expands in the group's order.
    static constexpr std::array<MakeCommand, sizeof...(Kinds)> make{
        [](void* p) { return Command(std::move(*static_cast<Kinds*>(p))); }...};
};

template <class... Groups>
constexpr auto group_tables(std::tuple<Groups...>*) {
    // Indexed by group id; groups_cover ensures each id equals its position in CommandGroups.
    return std::array<const MakeCommand*, sizeof...(Groups)>{GroupTable<Groups>::make.data()...};
}

class ChannelPort final : public CommandSink::Port {
  public:
    explicit ChannelPort(CommandSender sender) : sender_(std::move(sender)) {}
    void post(std::size_t group, std::size_t kind, void* command) override {
        static constexpr auto tables = group_tables(static_cast<CommandGroups*>(nullptr));
        (void)sender_.send(tables[group][kind](command));
    }

  private:
    CommandSender sender_;
};

}  // namespace

void send_command(CommandSink& sink, Command command) {
    visit([&](auto& kind) { sink.send(std::move(kind)); }, command);
}

CommandSink command_sink(CommandSender sender) {
    return CommandSink(std::make_shared<ChannelPort>(std::move(sender)));
}

}  // namespace ordyn_gui::worker
