#pragma once
// A list the shared state holds and the interface draws every frame: it
// carries a version that changes with every change and hands out an
// immutable snapshot. A screen keeps the snapshot (and what it made of it)
// until the version moves, instead of copying the list every frame. A change
// while a snapshot is held copies the list first, so a snapshot never
// changes under its reader.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "model/shared_records.hpp"

namespace ordyn_gui::app {

namespace detail {
// Versions are unique across lists, so a screen that meets another list
// never takes it for the one it drew.
inline std::uint64_t next_list_version() {
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}
}  // namespace detail

template <class T>
class SharedList {
  public:
    using Snapshot = std::shared_ptr<const std::vector<T>>;

    SharedList& operator=(std::vector<T> entries) {
        entries_ = std::make_shared<std::vector<T>>(std::move(entries));
        version_ = next_version();
        return *this;
    }

    std::size_t size() const { return entries_->size(); }
    bool empty() const { return entries_->empty(); }
    const T& operator[](std::size_t i) const { return (*entries_)[i]; }
    const T& front() const { return entries_->front(); }
    const T& back() const { return entries_->back(); }
    auto begin() const { return entries_->cbegin(); }
    auto end() const { return entries_->cend(); }
    operator const std::vector<T>&() const { return *entries_; }

    void push_back(T entry) { writable().push_back(std::move(entry)); }
    void clear() { writable().clear(); }
    // The entries to change in place (a copy of their own while a snapshot
    // is held); the version moves.
    std::vector<T>& edit() { return writable(); }

    // Changes whenever the entries do.
    std::uint64_t version() const { return version_; }
    Snapshot snapshot() const { return entries_; }

  protected:
    std::vector<T>& writable() {
        // Only the holder of the state's lock writes or takes a snapshot, so
        // a count of one cannot grow while this runs.
        if (entries_.use_count() > 1) entries_ = std::make_shared<std::vector<T>>(*entries_);
        version_ = next_version();
        return *entries_;
    }

  private:
    static std::uint64_t next_version() { return detail::next_list_version(); }

    std::shared_ptr<std::vector<T>> entries_ = std::make_shared<std::vector<T>>();
    std::uint64_t version_ = next_version();
};

// The interface's log: the logs panel keeps its snapshot until the version
// moves, instead of copying up to a thousand entries every frame.
class LogList : public SharedList<AppLogEntry> {
  public:
    using SharedList::operator=;

    void drop_oldest(std::size_t n) {
        auto& v = writable();
        v.erase(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(n < v.size() ? n : v.size()));
    }
};

}  // namespace ordyn_gui::app
