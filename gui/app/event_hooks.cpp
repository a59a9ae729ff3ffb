// Handlers of the chat-turn and management events. Until those screens
// arrive the events are taken from the queue and dropped; the worker has
// written the state they announce, so nothing is left inconsistent.
#include "app/event_application.hpp"

namespace ordyn_gui::app {

void apply_chat_turn_event(App&, worker::WorkerEvent&) {}

void apply_management_event(App&, worker::WorkerEvent&) {}

}  // namespace ordyn_gui::app
