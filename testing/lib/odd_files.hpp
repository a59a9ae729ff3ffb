#pragma once
// What a test puts where the program expects one of its own small files: a
// folder, a FIFO nobody writes to, a huge (sparse) file, or a link to a
// regular file elsewhere. And a way to tell a call that returns from one
// that hangs, without waiting on a real clock when all is well.

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ordyn_testing {

enum class OddFile { Folder, Fifo, Huge, Link };

// Every kind, for a table of cases.
const std::vector<OddFile>& all_odd_files();
std::string_view odd_file_name(OddFile kind);

// Puts that kind of thing at `at` (which must not exist yet). `Huge` is
// 64 MiB, sparse. `Link` points at a regular file beside `at` named
// "<name>.target" holding `link_content`.
void place_odd_file(const std::filesystem::path& at, OddFile kind,
                    const std::string& link_content = "");

// Runs `call` on its own thread and reports whether it returned within
// `deadline`. A call that hangs is left blocked (the process ends it).
bool returns_within(const std::function<void()>& call,
                    std::chrono::milliseconds deadline = std::chrono::seconds(20));

// The permission bits of a file (a link itself is not followed).
unsigned permission_bits(const std::filesystem::path& path);

}  // namespace ordyn_testing
