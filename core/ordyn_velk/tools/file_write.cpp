#include "ordyn_velk/tools/file_write.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "ordyn_velk/tools/params.hpp"
#include "ordyn_velk/tools/safe_fs.hpp"
#include "ordyn_velk/tools/sandbox.hpp"
#include "ordyn_velk/tools/text.hpp"

namespace ordyn_velk::tools {
using nlohmann::json;
using params::display;
using params::exec_error;
using safe_fs::error_text;

namespace {

// Lines split at "\n", each without its "\n" and a "\r" before it; a last
// line without a line end counts, a last line end starts no new line.
std::vector<std::string> split_lines(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        const auto nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        if (nl != std::string_view::npos && !line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.emplace_back(line);
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    return lines;
}

std::string join_lines(const std::vector<std::string>& lines, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) out += separator;
        out += lines[i];
    }
    return out;
}

// The whole file as UTF-8 text.
Expected<std::string, std::string> read_text(const std::filesystem::path& path) {
    auto file = safe_fs::open_regular_for_read(path);
    if (!file) return unexpected(error_text(file.error()));
    std::string content;
    char buf[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(file->fd.get(), buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return unexpected(error_text(errno));
        }
        if (n == 0) break;
        content.append(buf, static_cast<std::size_t>(n));
    }
    if (!text::is_valid_utf8(content))
        return unexpected(std::string("stream did not contain valid UTF-8"));
    return content;
}

ToolResult append_to(const safe_fs::Parent& parent, const std::string& shown,
                     const std::string& content) {
    const int raw = ::openat(
        parent.dir.get(), parent.name.c_str(),
        O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (raw < 0)
        return exec_error(
            fmt::format("failed to open '{}' for append: {}", shown, error_text(errno)));
    const safe_fs::Fd fd(raw);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return exec_error(
            fmt::format("failed to open '{}' for append: {}", shown,
                        error_text(S_ISDIR(st.st_mode) ? EISDIR : safe_fs::kNotRegularFile)));
    }
    if (!safe_fs::write_all(fd.get(), content.data(), content.size())) {
        return exec_error(fmt::format("failed to write to '{}': {}", shown, error_text(errno)));
    }
    return ToolOutcome::ok(json::object());
}

// overwrite=false: only a file that did not exist a moment ago is written,
// so two writers cannot both create it.
ToolResult create_exclusive(const safe_fs::Parent& parent, const std::string& shown,
                            const std::string& content) {
    const int raw = ::openat(parent.dir.get(), parent.name.c_str(),
                             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (raw < 0) {
        if (errno == EEXIST) {
            return ToolOutcome::fail(
                fmt::format("file '{}' already exists (set overwrite=true to replace)", shown));
        }
        return exec_error(fmt::format("failed to write '{}': {}", shown, error_text(errno)));
    }
    const safe_fs::Fd fd(raw);
    if (!safe_fs::write_all(fd.get(), content.data(), content.size())) {
        const int err = errno;
        ::unlinkat(parent.dir.get(), parent.name.c_str(), 0);  // ours, and only half written
        return exec_error(fmt::format("failed to write '{}': {}", shown, error_text(err)));
    }
    return ToolOutcome::ok(json::object());
}

}  // namespace

ToolResult file_write(const json& args, const config::ToolsConfig& config) {
    std::lock_guard lock(*config.fs_lock);
    const auto path = params::string(args, "path");
    if (!path) return exec_error("missing 'path' param");
    const auto content = params::string(args, "content");
    if (!content) return exec_error("missing 'content' param");
    const bool append = params::boolean(args, "append") == true;
    const bool protect = params::boolean(args, "overwrite") == false && !append;

    auto resolved = resolve_sandbox_path(*path, config);
    if (!resolved) return unexpected(std::move(resolved).error());
    const std::string shown = display(*resolved);

    const bool existed = safe_fs::stat_path(*resolved).has_value();
    if (protect && existed) {
        return ToolOutcome::fail(
            fmt::format("file '{}' already exists (set overwrite=true to replace)", shown));
    }

    auto parent = safe_fs::open_parent(*resolved, true);
    if (!parent) {
        if (parent.error() == EINVAL) {
            return exec_error(fmt::format("failed to write '{}': {}", shown, error_text(EISDIR)));
        }
        return exec_error(
            fmt::format("failed to create directories: {}", error_text(parent.error())));
    }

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
    if (!written || !written->success) return written;

    json data = json::object();
    data["written"] = true;
    data["path"] = shown;
    data["bytes"] = static_cast<std::uint64_t>(content->size());
    data["existed"] = existed;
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
    const std::string shown = display(*resolved);

    auto original = read_text(*resolved);
    if (!original)
        return exec_error(fmt::format("failed to read '{}': {}", shown, original.error()));
    std::vector<std::string> lines = split_lines(*original);
    const std::string_view separator = original->find("\r\n") != std::string::npos ? "\r\n" : "\n";
    const std::uint64_t total_before = lines.size();

    if (end_line && *end_line < *start_line) {
        return ToolOutcome::fail(
            fmt::format("end_line ({}) must be >= start_line ({})", *end_line, *start_line));
    }
    const std::uint64_t index = *start_line == 0 ? 0 : *start_line - 1;
    const std::uint64_t last = std::min(total_before, end_line.value_or(*start_line));
    const auto new_lines = split_lines(content);
    auto at = [&](std::uint64_t i) { return lines.begin() + static_cast<std::ptrdiff_t>(i); };

    json data = json::object();
    data["action"] = *action;
    data["path"] = shown;
    if (*action == "insert") {
        const std::uint64_t position = std::min(total_before, index);
        lines.insert(at(position), new_lines.begin(), new_lines.end());
        data["inserted_at_line"] = *start_line;
        data["lines_inserted"] = static_cast<std::uint64_t>(new_lines.size());
    } else if (*action == "replace" || *action == "delete") {
        if (index >= total_before) {
            return ToolOutcome::fail(fmt::format("start_line {} is beyond end of file ({} lines)",
                                                 *start_line, total_before));
        }
        const std::uint64_t removed = last > index ? last - index : 0;
        lines.erase(at(index), at(index + removed));
        if (*action == "replace") {
            lines.insert(at(index), new_lines.begin(), new_lines.end());
            data["lines_replaced"] = removed;
            data["lines_inserted"] = static_cast<std::uint64_t>(new_lines.size());
        } else {
            data["lines_deleted"] = removed;
        }
    } else {
        return exec_error(
            fmt::format("unknown action '{}' - use 'replace', 'insert', or 'delete'", *action));
    }

    auto parent = safe_fs::open_parent(*resolved, false);
    if (!parent)
        return exec_error(
            fmt::format("failed to write '{}': {}", shown, error_text(parent.error())));
    if (auto replaced =
            safe_fs::replace_file_at(parent->dir.get(), parent->name, join_lines(lines, separator));
        !replaced) {
        return exec_error(
            fmt::format("failed to write '{}': {}", shown, error_text(replaced.error())));
    }
    data["total_lines_before"] = total_before;
    data["total_lines_after"] = static_cast<std::uint64_t>(lines.size());
    return ToolOutcome::ok(std::move(data));
}

}  // namespace ordyn_velk::tools
