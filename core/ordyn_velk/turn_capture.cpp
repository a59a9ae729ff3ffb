/*
 * Keeps the last kTurnCaptureCapacity turn records in a process-wide list guarded by one mutex.
 * append drops the oldest record when the list is full; last and all return copies taken under the
 * lock.
 */
#include "ordyn_velk/turn_capture.hpp"

namespace ordyn_velk::turn_capture {
namespace {
struct Store {
    std::mutex mutex;
    std::vector<TurnCapture> list;
};
Store& store() {
    // The store is allocated once and never deleted, so it stays usable during static destruction.
    static Store* s = [] {
        auto* st = new Store;
        st->list.reserve(kTurnCaptureCapacity);
        return st;
    }();
    return *s;
}
}  // namespace

void append(TurnCapture capture) {
    auto& s = store();
    std::lock_guard lock(s.mutex);
    if (s.list.size() >= kTurnCaptureCapacity) s.list.erase(s.list.begin());
    s.list.push_back(std::move(capture));
}

std::optional<TurnCapture> last() {
    auto& s = store();
    std::lock_guard lock(s.mutex);
    if (s.list.empty()) return std::nullopt;
    return s.list.back();
}

std::vector<TurnCapture> all() {
    auto& s = store();
    std::lock_guard lock(s.mutex);
    return s.list;
}

}  // namespace ordyn_velk::turn_capture
