#pragma once
// Rows read from a SharedState cache once per change of the cache, not once
// per frame: the event application moves `SharedState::panel_version` each
// time it replaces a panel cache, and a screen reads its rows again only
// when the version it read them at is no longer the current one.

#include <cstdint>
#include <limits>
#include <optional>

#include <nlohmann/json.hpp>

#include "model/shared_state.hpp"
#include "model/state_helpers.hpp"

namespace ordyn_gui::screens {

template <class Rows>
struct Parsed {
    std::uint64_t version = std::numeric_limits<std::uint64_t>::max();
    Rows rows{};
};

// The rows of `cache`, read again with `parse` (cache -> rows) only when a
// panel cache was replaced since they were last read.
template <class Rows, class Parse>
const Rows& read_rows(const app::SharedHandle& shared, Parsed<Rows>& parsed,
                      std::optional<nlohmann::json> app::SharedState::*cache, Parse&& parse) {
    auto s = app::expect_lock(shared);
    if (s->panel_version != parsed.version) {
        parsed.version = s->panel_version;
        const std::optional<nlohmann::json>& answer = (*s).*cache;
        parsed.rows = answer ? Rows(parse(*answer)) : Rows{};
    }
    return parsed.rows;
}

}  // namespace ordyn_gui::screens
