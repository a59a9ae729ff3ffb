#pragma once
// The `.env` file: found in the working folder or its nearest ancestor, and
// loaded without overriding variables that are already set.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ordyn_velk::dotenv {

struct Parsed {
    std::vector<std::pair<std::string, std::string>> entries;  // file order
    bool complete = true;  // false when a malformed entry ended the parse
};

// KEY=VALUE lines, "#" comments, blank lines, an optional "export " prefix,
// single-quoted (literal) and double-quoted (\n \t \" \\ escapes, may span
// lines) values. A leading UTF-8 byte-order mark is skipped. A malformed
// entry ends parsing; the entries before it are kept.
Parsed parse(std::string_view text);

// The first regular file named .env in `start` or an ancestor. A folder, FIFO
// or device named .env is passed over; any other failure to read a candidate
// (no permission, larger than 1 MiB) ends the search.
std::optional<std::filesystem::path> find(const std::filesystem::path& start);

// Finds and loads the file from the working folder; sets only variables that
// are not already present. Every failure is silent. Returns the file loaded.
std::optional<std::filesystem::path> load();

}  // namespace ordyn_velk::dotenv
