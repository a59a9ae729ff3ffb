#pragma once
// An App on a bare toolkit context (no worker, no network, no drawing):
// events are queued as the worker queues them and applied by the frame's
// event application; the commands it sends stay in the channel.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "../app/app_fixture.hpp"
#include "app/event_application.hpp"

namespace turn_tests {

class TurnTest : public app_tests::AppTest {
  protected:
    std::unique_ptr<ordyn_gui::app::App> app = make_app();

    // Queues the events as the worker does and runs the frame's event
    // application once.
    template <class... E>
    void apply(E&&... events) {
        {
            auto s = ordyn_gui::app::expect_lock(app->shared);
            (ordyn_gui::app::push_ui_event(*s,
                                           ordyn_gui::worker::WorkerEvent(std::forward<E>(events))),
             ...);
        }
        ordyn_gui::app::apply_worker_events(*app);
    }
    void apply_list(std::vector<ordyn_gui::worker::WorkerEvent> events) {
        {
            auto s = ordyn_gui::app::expect_lock(app->shared);
            for (auto& e : events)
                ordyn_gui::app::push_ui_event(*s, std::move(e));
        }
        ordyn_gui::app::apply_worker_events(*app);
    }

    // Everything sent since the last look is exactly `expected`, in order;
    // a mismatch is told by the commands' names.
    template <class... C>
    ::testing::AssertionResult sent_exactly(const C&... expected) {
        const std::vector<ordyn_gui::worker::Command> got = sent();
        bool same = got.size() == sizeof...(C);
        if (same) {
            std::size_t i = 0;
            ((same = same && holds(got[i++], expected)), ...);
        }
        if (same) return ::testing::AssertionSuccess();
        std::string names;
        for (const auto& c : got)
            (names += ordyn_gui::worker::command_name(c)) += ' ';
        std::string wanted;
        ((wanted += C::kName, wanted += ' '), ...);
        return ::testing::AssertionFailure()
               << "sent [ " << names << "], expected [ " << wanted << "]";
    }
    template <class C>
    static bool holds(const ordyn_gui::worker::Command& got, const C& expected) {
        const C* c = ordyn_velk::get_if<C>(&got);
        return c != nullptr && *c == expected;
    }

    ordyn_gui::app::StateGuard state() { return ordyn_gui::app::expect_lock(app->shared); }

    std::vector<std::pair<ordyn_gui::app::ToastKind, std::string>> toasts() const {
        std::vector<std::pair<ordyn_gui::app::ToastKind, std::string>> out;
        for (const auto& t : app->toasts)
            out.emplace_back(t.kind, t.message);
        return out;
    }
};

}  // namespace turn_tests
