#include "app/restored_chat_guard.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "client/session_file.hpp"

namespace ordyn_gui::app {

std::optional<std::filesystem::path> RestoredChatGuard::default_marker_path() {
    auto session = session_path();
    if (!session) return std::nullopt;
    return session->parent_path() / "restored-chat-opening";
}

RestoredChatGuard::RestoredChatGuard(std::optional<std::filesystem::path> marker)
    : marker_(std::move(marker)) {
    if (!marker_) return;
    struct stat st {};
    previous_run_died_ = ::lstat(marker_->c_str(), &st) == 0;
    // Only this start skips the chat: if the user opens it again, it is
    // their choice.
    if (previous_run_died_) remove_marker();
}

RestoredChatGuard::~RestoredChatGuard() {
    // Closing the window is no crash.
    if (watching_) remove_marker();
}

bool RestoredChatGuard::take_crash_notice() {
    if (!previous_run_died_ || crash_notice_taken_) return false;
    crash_notice_taken_ = true;
    return true;
}

void RestoredChatGuard::watch(std::string chat_id) {
    if (!marker_) return;
    // A marker already standing for another chat now stands for this one.
    target_ = std::move(chat_id);
    frames_ = 0;
}

void RestoredChatGuard::frame_begins(const std::optional<std::string>& open_chat) {
    drawn_this_frame_ = target_ && open_chat == target_;
    if (!drawn_this_frame_ || watching_) return;
    std::error_code ec;
    std::filesystem::create_directories(marker_->parent_path(), ec);
    // Empty: its presence is the message. It need not reach the disk before
    // the process dies, only before the next start looks for it.
    const int fd =
        ::open(marker_->c_str(),
               O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
    watching_ = true;
    frames_ = 0;
}

void RestoredChatGuard::frame_ends() {
    if (!watching_ || !drawn_this_frame_) return;
    if (++frames_ < kFramesToTrust) return;
    remove_marker();
    watching_ = false;
    target_.reset();
}

void RestoredChatGuard::remove_marker() {
    if (marker_) ::unlink(marker_->c_str());
}

}  // namespace ordyn_gui::app
