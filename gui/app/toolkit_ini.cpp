#include "app/toolkit_ini.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string_view>

#include <imgui.h>

#include "ordyn_velk/small_file.hpp"

namespace ordyn_gui::app {
namespace {

// A few hundred windows and tables fit in well under this.
constexpr std::size_t kMaxFileBytes = 4 << 20;

}  // namespace

void load_toolkit_ini(const std::filesystem::path& path) {
    namespace sf = ordyn_velk::small_file;
    // Links are followed, as the toolkit itself would.
    auto text = sf::read(path, kMaxFileBytes, sf::Links::Follow);
    if (!text) return;
    ImGui::LoadIniSettingsFromMemory(text->data(), text->size());
}

bool save_toolkit_ini_when_asked(const std::filesystem::path& path) {
    ImGuiIO& io = ImGui::GetIO();
    if (!io.WantSaveIniSettings) return false;
    io.WantSaveIniSettings = false;
    return save_toolkit_ini(path);
}

bool save_toolkit_ini(const std::filesystem::path& path) {
    std::size_t size = 0;
    const char* data = ImGui::SaveIniSettingsToMemory(&size);
    ImGui::GetIO().WantSaveIniSettings = false;
    // Not truncated on open: only once the descriptor is known to be a
    // regular file.
    int fd = -1;
    do {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    struct stat st {};
    const bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::ftruncate(fd, 0) == 0 &&
                    ordyn_velk::small_file::write_all(fd, std::string_view(data, size));
    ::close(fd);
    return ok;
}

}  // namespace ordyn_gui::app
