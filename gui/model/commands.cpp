#include "model/commands.hpp"

namespace ordyn_gui::worker {

std::string_view command_name(const Command& command) {
    return visit([](const auto& c) -> std::string_view { return c.kName; }, command);
}

std::pair<CommandSender, CommandReceiver> command_channel() {
    return ordyn_velk::channel<Command>();
}

}  // namespace ordyn_gui::worker
