#pragma once
// A chat that crashes the app while it is drawn would, once restored at
// start, crash every later start too and lock the user out. So a small
// marker file beside the saved session stands while a restored chat is
// drawn for its first frames: written before the first frame that draws it,
// removed once a few frames drew it, and removed at a normal exit. A start
// that finds it knows the previous run died there, and reconnects without
// reopening that chat.

#include <filesystem>
#include <optional>
#include <string>

namespace ordyn_gui::app {

class RestoredChatGuard {
  public:
    // Frames that must draw the chat before it is trusted.
    static constexpr int kFramesToTrust = 10;

    // The marker beside the saved session; none without a home directory.
    static std::optional<std::filesystem::path> default_marker_path();

    // Looks for the marker a previous run left (and removes it). No path:
    // the guard does nothing.
    explicit RestoredChatGuard(std::optional<std::filesystem::path> marker);
    ~RestoredChatGuard();
    RestoredChatGuard(const RestoredChatGuard&) = delete;
    RestoredChatGuard& operator=(const RestoredChatGuard&) = delete;

    // Whether the previous run died while a restored chat was first drawn.
    bool previous_run_died() const { return previous_run_died_; }
    // The same, true only once: for the one notice that says so.
    bool take_crash_notice();

    // A chat opened on its own at start (the restored one, or the one the
    // chat list resumes): the first frames that draw it are watched.
    void watch(std::string chat_id);

    // Around every frame; `open_chat` is the chat the frame draws (none when
    // it draws another screen).
    void frame_begins(const std::optional<std::string>& open_chat);
    void frame_ends();

    // While the marker stands.
    bool watching() const { return watching_; }

  private:
    void remove_marker();

    std::optional<std::filesystem::path> marker_;
    bool previous_run_died_ = false;
    bool crash_notice_taken_ = false;
    std::optional<std::string> target_;  // the chat to watch
    bool watching_ = false;
    bool drawn_this_frame_ = false;
    int frames_ = 0;
};

}  // namespace ordyn_gui::app
