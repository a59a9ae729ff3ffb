/*
 * Names any event by the kName constant of the kind it holds.
 */
#include "model/worker_events.hpp"

namespace ordyn_gui::worker {

std::string_view event_name(const WorkerEvent& event) {
    return visit([](const auto& e) -> std::string_view { return e.kName; }, event);
}

}  // namespace ordyn_gui::worker
