/*
 * file_write and file_edit change text files in the sandbox while holding config.fs_lock, so the
 * two never interleave with each other or with other calls that take the same lock. Both resolve
 * the path through resolve_sandbox_path and ask OwnFiles whether it may be changed before touching
 * anything. file_write then appends, creates exclusively or replaces through
 * safe_fs::replace_file_at, depending on its flags. file_edit reads the whole file with read_text,
 * rebuilds it line by line around the edited range using for_each_line, and replaces it the same
 * way. Both refuse a name whose regular file has other hard links.
 */
#include "ordyn_velk/tools/file_write.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "ordyn_velk/tools/own_files.hpp"
#include "ordyn_velk/tools/params.hpp"
#include "ordyn_velk/tools/safe_fs.hpp"
#include "ordyn_velk/tools/sandbox.hpp"
#include "ordyn_velk/utf8.hpp"

namespace ordyn_velk::tools {
using nlohmann::json;
using params::display;
using params::exec_error;
using safe_fs::error_text;

namespace {

// Calls `each` with every line of `text`, without its "\n" and a "\r"
// before it; a last line without a line end counts, a last line end starts
// no new line. Gives the number of lines.
template <class Each>
std::uint64_t for_each_line(std::string_view text, Each&& each) {
    // For "a\r\nb\n" this yields "a" and "b" and returns 2. For "a\n\nb" it yields three lines,
    // the middle one empty. Empty text yields none and returns 0. A "\r" is dropped only before a
    // "\n", so a last line "x\r" keeps it.
    std::uint64_t count = 0;
    while (!text.empty()) {
        const auto nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        if (nl != std::string_view::npos && !line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        each(line);
        ++count;
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    return count;
}

// The views point into `text`, so it must outlive the vector; file_edit keeps `content` alive for
// the whole edit.
std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    for_each_line(text, [&](std::string_view line) { lines.push_back(line); });
    return lines;
}

// The whole file as UTF-8 text, read into one buffer sized from its length;
// files larger than kMaxEditBytes are refused.
Expected<std::string, std::string> read_text(const std::filesystem::path& path) {
    auto file = safe_fs::open_regular_for_read(path);
    if (!file) return unexpected(error_text(file.error()));
    auto too_large = [] {
        return unexpected(fmt::format("the file is larger than {} MiB, the most file_edit takes",
                                      kMaxEditBytes >> 20));
    };
    if (static_cast<std::uint64_t>(file->st.st_size) > kMaxEditBytes) return too_large();
    // One byte beyond the measured size lets a file that has not grown end with a read of 0 and no
    // resize; filling that spare byte shows it grew. Example: st_size 10 gives 11 bytes. If the
    // file is now 15 bytes long, the first read fills 11, the buffer grows to 22, 4 more bytes are
    // read, a read of 0 ends the loop, and the buffer is cut to 15.
    std::string content(static_cast<std::size_t>(file->st.st_size) + 1, '\0');
    std::size_t size = 0;
    for (;;) {
        if (size == content.size()) {
            // Grown since it was measured.
            if (content.size() > kMaxEditBytes) return too_large();
            // Doubling is capped at kMaxEditBytes + 1, so once a buffer of that size fills, the
            // check above refuses the file instead of growing further. A file that reports size 0
            // starts from 1 byte and doubles.
            content.resize(std::min<std::size_t>(content.size() * 2, kMaxEditBytes + 1));
        }
        const ssize_t n = ::read(file->fd.get(), content.data() + size, content.size() - size);
        if (n < 0) {
            // An interrupted read is retried rather than failing the edit.
            if (errno == EINTR) continue;
            return unexpected(error_text(errno));
        }
        if (n == 0) break;
        size += static_cast<std::size_t>(n);
    }
    content.resize(size);
    // Checked once the whole file is in, so a single invalid sequence anywhere refuses the file.
    if (!utf8::is_valid(content))
        return unexpected(std::string("stream did not contain valid UTF-8"));
    return content;
}

// Refuses to write through a name that shares its file with other names:
// the change would reach them too, wherever they are.
Expected<void, ToolError> refuse_hard_links(const struct stat& st, const std::string& shown) {
    // Only regular files are checked, since a directory's link count does not count names that
    // share it.
    if (S_ISREG(st.st_mode) && st.st_nlink > 1) {
        return exec_error(fmt::format("refusing to change '{}': it has other hard links", shown));
    }
    return {};
}

ToolResult append_to(const safe_fs::Parent& parent, const std::string& shown,
                     const std::string& content) {
    // O_NOFOLLOW fails the open when the last component is a symbolic link. O_NONBLOCK keeps the
    // open of a FIFO from waiting for a reader, and the fstat below then refuses anything that is
    // not a regular file.
    const int raw = ::openat(
        parent.dir.get(), parent.name.c_str(),
        O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (raw < 0)
        return exec_error(
            fmt::format("failed to open '{}' for append: {}", shown, error_text(errno)));
    const safe_fs::Fd fd(raw);
    struct stat st {};
    // The checks run on the opened descriptor, so they describe the very file written to, not
    // whatever the name pointed at earlier.
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return exec_error(
            fmt::format("failed to open '{}' for append: {}", shown,
                        error_text(S_ISDIR(st.st_mode) ? EISDIR : safe_fs::kNotRegularFile)));
    }
    // This check lives here rather than in file_write because an append must check the file it
    // actually opened.
    if (auto single = refuse_hard_links(st, shown); !single) return unexpected(single.error());
    if (!safe_fs::write_all(fd.get(), content.data(), content.size())) {
        return exec_error(fmt::format("failed to write to '{}': {}", shown, error_text(errno)));
    }
    return ToolOutcome::ok(json::object());
}

// overwrite=false: only a file that did not exist a moment ago is written,
// so two writers cannot both create it.
ToolResult create_exclusive(const safe_fs::Parent& parent, const std::string& shown,
                            const std::string& content) {
    // With O_CREAT, O_EXCL fails with EEXIST when the name exists in any form, a symbolic link
    // included, so nothing existing is written through.
    const int raw = ::openat(parent.dir.get(), parent.name.c_str(),
                             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (raw < 0) {
        if (errno == EEXIST) {
            // An existing file is an ordinary refusal the agent can act on, not an execution
            // error.
            return ToolOutcome::fail(
                fmt::format("file '{}' already exists (set overwrite=true to replace)", shown));
        }
        return exec_error(fmt::format("failed to write '{}': {}", shown, error_text(errno)));
    }
    const safe_fs::Fd fd(raw);
    if (!safe_fs::write_all(fd.get(), content.data(), content.size())) {
        // errno is saved first because unlinkat may change it.
        const int err = errno;
        ::unlinkat(parent.dir.get(), parent.name.c_str(), 0);  // ours, and only half written
        return exec_error(fmt::format("failed to write '{}': {}", shown, error_text(err)));
    }
    return ToolOutcome::ok(json::object());
}

}  // namespace

ToolResult file_write(const json& args, const config::ToolsConfig& config) {
    // Held for the whole call, so the existence check, the directory creation and the write are
    // not interleaved with another call holding the same lock.
    std::lock_guard lock(*config.fs_lock);
    const auto path = params::string(args, "path");
    if (!path) return exec_error("missing 'path' param");
    const auto content = params::string(args, "content");
    if (!content) return exec_error("missing 'content' param");
    // An append never protects an existing file, whatever overwrite says.
    const bool append = params::boolean(args, "append") == true;
    const bool protect = params::boolean(args, "overwrite") == false && !append;

    auto resolved = resolve_sandbox_path(*path, config);
    if (!resolved) return unexpected(std::move(resolved).error());
    if (auto own = OwnFiles::current().check(*resolved, Use::Change); !own)
        return unexpected(std::move(own).error());
    const std::string shown = display(*resolved);

    const auto existing = safe_fs::stat_path(*resolved);
    const bool existed = existing.has_value();
    // Refused here, before open_parent creates any folders. create_exclusive repeats the check
    // atomically in case a file appears in between.
    if (protect && existed) {
        return ToolOutcome::fail(
            fmt::format("file '{}' already exists (set overwrite=true to replace)", shown));
    }
    // An append checks links on its opened descriptor instead, and a file that does not exist yet
    // has no other names.
    if (existing && !append) {
        if (auto single = refuse_hard_links(*existing, shown); !single)
            return unexpected(single.error());
    }

    auto parent = safe_fs::open_parent(*resolved, true);
    if (!parent) {
        // EINVAL from open_parent is reported with the text for EISDIR; any other error is
        // reported as a failure to create directories.
        if (parent.error() == EINVAL) {
            return exec_error(fmt::format("failed to write '{}': {}", shown, error_text(EISDIR)));
        }
        return exec_error(
            fmt::format("failed to create directories: {}", error_text(parent.error())));
    }

    // Starts as success. The replace branch leaves it unchanged when the replace succeeds and
    // returns directly when it fails.
    ToolResult written = ToolOutcome::ok(json::object());
    if (append) {
        written = append_to(*parent, shown, *content);
    } else if (protect) {
        written = create_exclusive(*parent, shown, *content);
    } else if (auto replaced = safe_fs::replace_file_at(parent->dir.get(), parent->name, *content);
               !replaced) {
        return exec_error(
            fmt::format("failed to write '{}': {}", shown, error_text(replaced.error())));
    }
    // Passes on an error from append_to or create_exclusive, or a refusal outcome from either,
    // unchanged.
    if (!written || !written->success) return written;

    json data = json::object();
    data["written"] = true;
    data["path"] = shown;
    data["bytes"] = static_cast<std::uint64_t>(content->size());
    data["existed"] = existed;
    // Exclusive creates and replacements both report overwrite.
    data["mode"] = append ? "append" : "overwrite";
    return ToolOutcome::ok(std::move(data));
}

ToolResult file_edit(const json& args, const config::ToolsConfig& config) {
    std::lock_guard lock(*config.fs_lock);
    const auto path = params::string(args, "path");
    if (!path) return exec_error("missing 'path' param");
    const auto action = params::string(args, "action");
    if (!action) return exec_error("missing 'action' param");
    const auto start_line = params::u64(args, "start_line");
    if (!start_line) return exec_error("missing 'start_line' param");
    const auto end_line = params::u64(args, "end_line");
    const std::string content = params::string(args, "content").value_or("");

    auto resolved = resolve_sandbox_path(*path, config);
    if (!resolved) return unexpected(std::move(resolved).error());
    if (auto own = OwnFiles::current().check(*resolved, Use::Change); !own)
        return unexpected(std::move(own).error());
    const std::string shown = display(*resolved);

    auto original = read_text(*resolved);
    if (!original)
        return exec_error(fmt::format("failed to read '{}': {}", shown, original.error()));
    // A single "\r\n" anywhere makes the whole rebuilt file use "\r\n" between all its lines.
    const std::string_view separator = original->find("\r\n") != std::string::npos ? "\r\n" : "\n";
    // Counting with the same rule as the rebuild keeps total_before consistent with the positions
    // used below.
    const std::uint64_t total_before = for_each_line(*original, [](std::string_view) {});

    if (end_line && *end_line < *start_line) {
        return ToolOutcome::fail(
            fmt::format("end_line ({}) must be >= start_line ({})", *end_line, *start_line));
    }
    const std::uint64_t index = *start_line == 0 ? 0 : *start_line - 1;
    const std::uint64_t last = std::min(total_before, end_line.value_or(*start_line));
    const auto new_lines = split_lines(content);

    // The lines before `at` go first, then `insert`, then the lines from
    // `resume` on: the file rebuilt in one pass over its text, joined with
    // one separator throughout.
    std::uint64_t at = 0, resume = 0;
    json data = json::object();
    data["action"] = *action;
    data["path"] = shown;
    if (*action == "insert") {
        // The new lines go before line start_line. A start beyond the end is clamped to
        // total_before, which appends after the last line.
        at = resume = std::min(total_before, index);
        data["inserted_at_line"] = *start_line;
        data["lines_inserted"] = static_cast<std::uint64_t>(new_lines.size());
    } else if (*action == "replace" || *action == "delete") {
        // Unlike insert, replace and delete need an existing start line; an end beyond the file
        // was already clamped through `last`.
        if (index >= total_before) {
            return ToolOutcome::fail(fmt::format("start_line {} is beyond end of file ({} lines)",
                                                 *start_line, total_before));
        }
        // removed counts the lines from index up to last, and is 0 when last does not pass index.
        const std::uint64_t removed = last > index ? last - index : 0;
        at = index;
        resume = index + removed;
        if (*action == "replace") {
            data["lines_replaced"] = removed;
            data["lines_inserted"] = static_cast<std::uint64_t>(new_lines.size());
        } else {
            data["lines_deleted"] = removed;
        }
    } else {
        return exec_error(
            fmt::format("unknown action '{}' - use 'replace', 'insert', or 'delete'", *action));
    }
    // With delete, emit_new writes nothing, so `content` is ignored.
    const bool inserts = *action != "delete";

    std::string edited;
    // The extra eighth leaves room for lines whose separator grows from "\n" to "\r\n".
    edited.reserve(original->size() + content.size() + original->size() / 8);
    std::uint64_t lines_after = 0;
    auto emit = [&](std::string_view line) {
        // The separator goes before every line but the first, so the rebuilt text has no line end
        // after its last line.
        if (lines_after++ > 0) edited += separator;
        edited += line;
    };
    auto emit_new = [&] {
        if (inserts)
            for (const auto line : new_lines)
                emit(line);
    };
    std::uint64_t i = 0;
    for_each_line(*original, [&](std::string_view line) {
        // The new lines go in just before the old line at `at`; old lines in [at, resume) are then
        // skipped.
        if (i == at) emit_new();
        if (i < at || i >= resume) emit(line);
        ++i;
    });
    // When `at` is past the last line (an insert at the end, or an empty file), the loop never
    // reached it, so the new lines go last.
    if (at >= total_before) emit_new();
    // Frees the original text before the write, so only the edited text is still held.
    original->clear();
    original->shrink_to_fit();

    auto parent = safe_fs::open_parent(*resolved, false);
    if (!parent)
        return exec_error(
            fmt::format("failed to write '{}': {}", shown, error_text(parent.error())));
    // The link count is taken again on the name about to be replaced. If stat_at fails, the
    // replace is still attempted.
    if (auto st = safe_fs::stat_at(parent->dir.get(), parent->name)) {
        if (auto single = refuse_hard_links(*st, shown); !single) return unexpected(single.error());
    }
    if (auto replaced = safe_fs::replace_file_at(parent->dir.get(), parent->name, edited);
        !replaced) {
        return exec_error(
            fmt::format("failed to write '{}': {}", shown, error_text(replaced.error())));
    }
    data["total_lines_before"] = total_before;
    // lines_after counts every line emitted, the inserted ones included.
    data["total_lines_after"] = lines_after;
    return ToolOutcome::ok(std::move(data));
}

}  // namespace ordyn_velk::tools
