#include "worker/session_export.hpp"

#include <cerrno>
#include <cstdio>
#include <system_error>
#include <vector>

#include "ordyn_velk/platform.hpp"

namespace ordyn_gui::worker {
namespace {

// How many numbered names an export tries before it gives up.
constexpr int kMaxNameAttempts = 1000;

constexpr std::string_view kFallbackName = "ordyn-session-export";

bool is_separator(char c) {
    return c == '/' || c == '\\';
}

std::string os_error_text(int err) {
    return std::error_code(err, std::generic_category()).message();
}

// "name.md" with n = 2 gives "name-2.md"; a name without an extension (or
// only a leading dot) gets the number at its end.
std::string numbered(const std::string& name, int n) {
    const auto dot = name.rfind('.');
    const std::string suffix = "-" + std::to_string(n);
    if (dot == std::string::npos || dot == 0) return name + suffix;
    return name.substr(0, dot) + suffix + name.substr(dot);
}

// Creates the missing folders of `folder`, outermost first, each for the
// user alone: what the user downloads is nobody else's to list.
ordyn_velk::Expected<void, std::string> ensure_folder(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> missing;
    std::error_code ec;
    std::filesystem::path p = folder;
    for (; !p.empty() && !std::filesystem::exists(p, ec); p = p.parent_path()) {
        missing.push_back(p);
        if (p == p.parent_path()) break;
    }
    if (!p.empty() && std::filesystem::exists(p, ec) && !std::filesystem::is_directory(p, ec))
        return ordyn_velk::unexpected(p.string() + " is not a folder");
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (!std::filesystem::create_directory(*it, ec) && ec) {
            return ordyn_velk::unexpected("could not create " + it->string() + ": " + ec.message());
        }
        std::filesystem::permissions(*it, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace, ec);
    }
    return {};
}

}  // namespace

std::filesystem::path export_folder() {
    if (auto dir = ordyn_velk::platform::downloads_dir()) return *dir;
    return ordyn_velk::platform::temp_dir();
}

std::string safe_export_name(std::string_view requested, const std::filesystem::path& folder) {
    std::string prefix = folder.string();
    while (!prefix.empty() && is_separator(prefix.back()))
        prefix.pop_back();
    std::string_view name = requested;
    if (!prefix.empty() && requested.size() > prefix.size() + 1 &&
        requested.substr(0, prefix.size()) == prefix && is_separator(requested[prefix.size()])) {
        // Inside the folder: whatever an id split into further segments is
        // kept, the separators made harmless below.
        name = requested.substr(prefix.size() + 1);
    } else if (const auto cut = requested.find_last_of("/\\"); cut != std::string_view::npos) {
        name = requested.substr(cut + 1);
    }

    std::string out;
    out.reserve(name.size());
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        out.push_back(is_separator(c) || byte < 0x20 || byte == 0x7F ? '_' : c);
    }
    // No ".." anywhere and no hidden file.
    for (std::size_t at = out.find(".."); at != std::string::npos; at = out.find("..", at)) {
        out.replace(at, 2, "_");
    }
    if (!out.empty() && out.front() == '.') out.front() = '_';
    if (out.empty()) out = kFallbackName;
    return out;
}

ordyn_velk::Expected<std::filesystem::path, std::string> write_new_export(
    const std::filesystem::path& folder, const std::string& name, std::string_view content) {
    if (auto made = ensure_folder(folder); !made) return ordyn_velk::unexpected(made.error());
    for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
        const std::filesystem::path target =
            folder / (attempt == 0 ? name : numbered(name, attempt));
        // "x": created new or not at all, so neither an existing file nor a
        // link planted under the name is ever written through.
        errno = 0;
        std::FILE* file = std::fopen(target.c_str(), "wbx");
        if (!file) {
            const int err = errno;
            if (err == EEXIST) continue;
            return ordyn_velk::unexpected(os_error_text(err != 0 ? err : EIO));
        }
        const bool written = content.empty() ||
                             std::fwrite(content.data(), 1, content.size(), file) == content.size();
        const int write_err = errno;
        const bool closed = std::fclose(file) == 0;
        if (!written || !closed) {
            const int err = !written ? write_err : errno;
            // No half-written export is left behind.
            std::error_code ignored;
            std::filesystem::remove(target, ignored);
            return ordyn_velk::unexpected(os_error_text(err != 0 ? err : EIO));
        }
        return target;
    }
    return ordyn_velk::unexpected(os_error_text(EEXIST));
}

}  // namespace ordyn_gui::worker
