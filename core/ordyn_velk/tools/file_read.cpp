#include "ordyn_velk/tools/file_read.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>

#include <fmt/format.h>

#include "ordyn_velk/platform.hpp"
#include "ordyn_velk/tools/own_files.hpp"
#include "ordyn_velk/tools/params.hpp"
#include "ordyn_velk/tools/safe_fs.hpp"
#include "ordyn_velk/tools/sandbox.hpp"
#include "ordyn_velk/tools/text.hpp"

namespace ordyn_velk::tools {
using nlohmann::json;
using params::display;
using params::exec_error;

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kChunk = 256 * 1024;
constexpr std::size_t kHugeBuffer = 4 * 1024 * 1024;
constexpr std::string_view kInvalidUtf8 = "stream did not contain valid UTF-8";
constexpr std::string_view kTruncated = "...(truncated)";

// Lengthens `s` to `size` characters without writing them: the read that
// follows fills them, and clearing them first would cost about as much as
// a tenth of the whole read. The standard way is C++23's
// resize_and_overwrite; libstdc++ hides it in C++20 mode, so there its own
// length setter is reached through an explicit instantiation, which the
// language exempts from access checks (its C++23 member does the same).
// Elsewhere the characters are cleared.
#if defined(__cpp_lib_string_resize_and_overwrite)
void grow_unfilled(std::string& s, std::size_t size) {
    s.resize_and_overwrite(size, [](char*, std::size_t n) { return n; });
}
#elif defined(__GLIBCXX__)
using SetLength = void (std::string::*)(std::string::size_type);
struct SetLengthTag {
    friend SetLength set_length(SetLengthTag);
};
template <SetLength Member>
struct ExposeSetLength {
    friend SetLength set_length(SetLengthTag) { return Member; }
};
template struct ExposeSetLength<&std::string::_M_set_length>;

void grow_unfilled(std::string& s, std::size_t size) {
    if (size <= s.size()) {
        s.resize(size);
        return;
    }
    s.reserve(size);
    (s.*set_length(SetLengthTag{}))(size);
}
#else
void grow_unfilled(std::string& s, std::size_t size) {
    s.resize(size);
}
#endif

// Reads once, retrying interruptions; -1 with errno set on failure.
ssize_t read_some(int fd, char* buf, std::size_t size) {
    for (;;) {
        const ssize_t n = ::read(fd, buf, size);
        if (n >= 0 || errno != EINTR) return n;
    }
}

bool is_continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

ToolResult too_slow(const std::string& shown) {
    return ToolOutcome::fail(fmt::format(
        "failed to read '{}': the read did not end within its time limit; read fewer bytes or "
        "lines",
        shown));
}

json metadata(const struct stat& st) {
    json out = json::object();
    out["file_size"] = static_cast<std::uint64_t>(st.st_size);
    const auto modified = safe_fs::modified_secs(st);
    out["modified_at"] = modified ? json(*modified) : json(nullptr);
    return out;
}

// Only the budget is read (and the few bytes after it that tell whether the
// file goes on and keep a character that starts before it whole), so the
// lines counted are those of the part read. The file is read straight into
// the result's one buffer, reserved from the file's length (the budget when
// that is smaller; a file whose size says nothing, as many under /proc,
// grows it as it comes) and mapped in at once. The string is lengthened one
// piece at a time, uncleared, just before that piece is read into it; each
// piece is checked and its lines counted right after it arrived, while it
// is still in the cache: one pass, no second buffer.
ToolResult read_whole(int fd, const std::string& shown, std::uint64_t max_bytes,
                      std::uint64_t file_size, Clock::time_point deadline, json data) {
    const auto wanted = static_cast<std::size_t>(max_bytes + 4);
    std::string content;
    content.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(file_size, max_bytes) + 4));
    if (content.capacity() >= kHugeBuffer)
        platform::prepare_for_filling(content.data(), content.capacity());
    std::size_t size = 0;
    std::uint64_t newlines = 0;
    text::Utf8Validator validator;
    auto invalid = [&] {
        return ToolOutcome::fail(fmt::format("failed to read '{}': {}", shown, kInvalidUtf8));
    };
    while (size < wanted) {
        if (Clock::now() >= deadline) return too_slow(shown);
        // Within what was reserved; a file longer than its size said grows
        // the string.
        const std::size_t room = content.capacity() - size;
        const std::size_t piece = std::min({kChunk, wanted - size, room > 0 ? room : kChunk});
        grow_unfilled(content, size + piece);
        const ssize_t n = read_some(fd, content.data() + size, piece);
        if (n < 0)
            return ToolOutcome::fail(
                fmt::format("failed to read '{}': {}", shown, safe_fs::error_text(errno)));
        content.resize(size + static_cast<std::size_t>(n));
        if (n == 0) break;
        // Up to the budget here; the character it splits, at the end.
        const std::size_t end = std::min<std::size_t>(size + static_cast<std::size_t>(n),
                                                      static_cast<std::size_t>(max_bytes));
        if (end > size) {
            const std::string_view fresh(content.data() + size, end - size);
            if (validator.feed(fresh, newlines) != fresh.size()) return invalid();
        }
        size += static_cast<std::size_t>(n);
    }
    const bool truncated = size > max_bytes;
    std::size_t keep = size;
    if (truncated) {
        // A character that begins before the budget stays whole.
        keep = static_cast<std::size_t>(max_bytes);
        while (keep < size && is_continuation(content[keep]))
            ++keep;
        const std::string_view tail(content.data() + max_bytes, keep - max_bytes);
        if (validator.feed(tail, newlines) != tail.size()) return invalid();
    }
    if (!validator.at_boundary()) return invalid();
    content.resize(keep);
    const bool any = !content.empty();
    const char last = any ? content.back() : '\n';
    if (truncated) content += kTruncated;
    data["bytes"] = static_cast<std::uint64_t>(content.size());
    data["content"] = std::move(content);
    data["total_lines"] = newlines + (any && last != '\n' ? 1 : 0);
    data["truncated"] = truncated;
    return ToolOutcome::ok(std::move(data));
}

ToolResult read_lines(int fd, const std::string& shown, std::uint64_t start_line,
                      std::optional<std::uint64_t> end_line,
                      std::optional<std::uint64_t> line_count, Clock::time_point deadline,
                      json data) {
    const std::uint64_t skip = start_line == 0 ? 0 : start_line - 1;
    std::optional<std::uint64_t> wanted;
    if (end_line)
        wanted = *end_line < skip ? 0 : *end_line - skip;
    else if (line_count)
        wanted = *line_count;

    auto phase_collects = [&](std::uint64_t line_index, std::uint64_t returned) {
        return line_index >= skip && (!wanted || returned < *wanted);
    };

    // The collected lines go straight into the result, joined with "\n".
    std::string content;
    std::uint64_t returned = 0;   // lines in `content`
    bool line_has_bytes = false;  // bytes seen since the last line end
    std::uint64_t lines = 0;      // complete lines seen
    bool counting_stopped = false;
    text::Utf8Validator validator;
    auto read_failure = [&](std::string_view why) {
        return ToolOutcome::fail(fmt::format("failed to read '{}': {}", shown, why));
    };

    auto buf = std::make_unique<char[]>(kChunk);
    while (!counting_stopped) {
        if (Clock::now() >= deadline) {
            // Counting alone stops quietly; the lines asked for must come.
            if (!phase_collects(lines, returned) && lines >= skip) {
                counting_stopped = true;
                line_has_bytes = false;
                break;
            }
            return too_slow(shown);
        }
        const ssize_t n = read_some(fd, buf.get(), kChunk);
        if (n < 0) {
            const int err = errno;
            if (!phase_collects(lines, returned) && lines >= skip) break;  // only counting
            return read_failure(safe_fs::error_text(err));
        }
        if (n == 0) break;
        std::string_view chunk(buf.get(), static_cast<std::size_t>(n));
        while (!chunk.empty()) {
            const auto* nl =
                static_cast<const char*>(std::memchr(chunk.data(), '\n', chunk.size()));
            const std::size_t seg_len =
                nl ? static_cast<std::size_t>(nl - chunk.data()) + 1 : chunk.size();
            const std::string_view seg = chunk.substr(0, seg_len);
            chunk.remove_prefix(seg_len);
            const bool collecting = phase_collects(lines, returned);
            const bool counting = !collecting && lines >= skip;
            if (validator.feed(seg) != seg.size()) {
                if (counting) {
                    counting_stopped = true;
                    line_has_bytes = false;
                    break;
                }
                return read_failure(kInvalidUtf8);
            }
            if (collecting) {
                if (!line_has_bytes && returned > 0) content += '\n';
                content.append(seg.data(), nl ? seg.size() - 1 : seg.size());
                if (nl && !content.empty() && content.back() == '\r') content.pop_back();
                if (content.size() > kMaxLineModeBytes) {
                    return exec_error(fmt::format(
                        "refusing to return more than {} MiB of lines from '{}'; ask for fewer "
                        "lines",
                        kMaxLineModeBytes >> 20, shown));
                }
            }
            line_has_bytes = true;
            if (nl) {
                if (collecting) ++returned;
                ++lines;
                line_has_bytes = false;
            }
        }
    }
    if (line_has_bytes) {
        // A last line without a line end.
        const bool collecting = phase_collects(lines, returned);
        if (validator.at_boundary()) {
            if (collecting) ++returned;
            ++lines;
        } else if (collecting || lines < skip) {
            return read_failure(kInvalidUtf8);
        }
    }

    const std::uint64_t first = start_line == 0 ? 1 : start_line;
    data["content"] = std::move(content);
    data["start_line"] = first;
    data["end_line"] = first + returned - 1;
    data["lines_returned"] = returned;
    data["total_lines"] = lines;
    return ToolOutcome::ok(std::move(data));
}

}  // namespace

ToolResult file_read(const json& args, const config::ToolsConfig& config) {
    return file_read(args, config, ReadLimits{});
}

ToolResult file_read(const json& args, const config::ToolsConfig& config,
                     const ReadLimits& limits) {
    std::lock_guard lock(*config.fs_lock);
    const auto deadline = Clock::now() + limits.time;
    const auto path = params::string(args, "path");
    const auto max_bytes = std::min<std::uint64_t>(
        params::u64(args, "max_bytes").value_or(config.max_output_bytes), kMaxReadBytes);
    const auto start_line = params::u64(args, "start_line");
    const auto end_line = params::u64(args, "end_line");
    const auto line_count = params::u64(args, "line_count");
    if (!path) return exec_error("missing 'path' param");

    auto resolved = resolve_sandbox_path(*path, config);
    if (!resolved) return unexpected(std::move(resolved).error());
    if (auto own = OwnFiles::current().check(*resolved, Use::Read); !own)
        return unexpected(std::move(own).error());
    const std::string shown = display(*resolved);

    auto file = safe_fs::open_regular_for_read(*resolved);
    if (!file) {
        const int err = file.error();
        // Something that opens but cannot be read as a file (a directory, a
        // FIFO, a device) is a read failure in both modes.
        const bool read_failure = !start_line || err == EISDIR || err == safe_fs::kNotRegularFile;
        if (read_failure) {
            return ToolOutcome::fail(
                fmt::format("failed to read '{}': {}", shown, safe_fs::error_text(err)));
        }
        return exec_error(fmt::format("failed to open '{}': {}", shown, safe_fs::error_text(err)));
    }
    // The file as opened: another name of one of the app's own is refused
    // here too, whatever the path said.
    if (OwnFiles::current().is_own_file(file->st)) {
        return exec_error(fmt::format(
            "refusing to read the app's own files: '{}' is another name of one of them", shown));
    }
    json data = metadata(file->st);
    if (start_line)
        return read_lines(file->fd.get(), shown, *start_line, end_line, line_count, deadline,
                          std::move(data));
    return read_whole(file->fd.get(), shown, max_bytes,
                      static_cast<std::uint64_t>(file->st.st_size), deadline, std::move(data));
}

}  // namespace ordyn_velk::tools
