#pragma once
// The interface's log as the shared state holds it: a list of entries with
// a version that changes with every change, handing the logs panel an
// immutable snapshot. The panel keeps the snapshot and what it made of it
// until the version moves, instead of copying up to a thousand entries every
// frame. A change while a snapshot is held copies the list first, so a
// snapshot never changes under its reader.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "model/shared_records.hpp"

namespace ordyn_gui::app {

class LogList {
  public:
    using Snapshot = std::shared_ptr<const std::vector<AppLogEntry>>;

    std::size_t size() const { return entries_->size(); }
    bool empty() const { return entries_->empty(); }
    const AppLogEntry& operator[](std::size_t i) const { return (*entries_)[i]; }
    const AppLogEntry& front() const { return entries_->front(); }
    const AppLogEntry& back() const { return entries_->back(); }
    auto begin() const { return entries_->cbegin(); }
    auto end() const { return entries_->cend(); }

    void push_back(AppLogEntry entry) { writable().push_back(std::move(entry)); }
    void drop_oldest(std::size_t n) {
        auto& v = writable();
        v.erase(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(n < v.size() ? n : v.size()));
    }
    void clear() { writable().clear(); }

    // Changes whenever the entries do.
    std::uint64_t version() const { return version_; }
    Snapshot snapshot() const { return entries_; }

  private:
    std::vector<AppLogEntry>& writable() {
        // Only the holder of the state's lock writes or takes a snapshot, so
        // a count of one cannot grow while this runs.
        if (entries_.use_count() > 1)
            entries_ = std::make_shared<std::vector<AppLogEntry>>(*entries_);
        version_ = next_version();
        return *entries_;
    }
    // Versions are unique across lists, so a panel that meets another
    // list never takes it for the one it drew.
    static std::uint64_t next_version() {
        static std::atomic<std::uint64_t> last{0};
        return ++last;
    }

    std::shared_ptr<std::vector<AppLogEntry>> entries_ =
        std::make_shared<std::vector<AppLogEntry>>();
    std::uint64_t version_ = next_version();
};

}  // namespace ordyn_gui::app
