#pragma once
// Pictures of replies that come from web addresses, as the window keeps them
// between frames. Nothing is fetched without the user's word: a picture is
// asked for only after its "Load picture" was clicked (for that address) or
// its site (host, and port unless the scheme's default) was remembered with
// "Always load from {site}". The store fetches
// nothing itself: it lists the addresses wanted, the window's loader fetches
// and decodes them off the GUI thread and hands the pixels back here, and the
// GUI thread uploads them as textures when they are first drawn.
//
// Loaded pictures count against a memory cap: past it, the pictures drawn
// longest ago are dropped with their textures, and load again without asking
// when they are next drawn.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <imgui.h>

#include "assets/image.hpp"
#include "ordyn_velk/web_address.hpp"

namespace ordyn_gui::components::chat {

// The largest a picture is drawn: the bubble's width, and this height.
inline constexpr float kPictureMaxHeight = 400.0f;
// The placeholder's size, whatever the picture turns out to be.
inline constexpr float kPicturePlaceholderWidth = 360.0f;
inline constexpr float kPicturePlaceholderHeight = 84.0f;
// What loaded pictures may hold in memory by default (decoded pixels).
inline constexpr std::size_t kPictureMemoryCap = 192u << 20;

// A picture's size drawn in at most `max_width` x `max_height`, its shape
// kept; never larger than it is.
ImVec2 picture_display_size(int width, int height, float max_width,
                            float max_height = kPictureMaxHeight);

// A picture uploaded for drawing; freed with its owner.
class PictureTexture {
  public:
    virtual ~PictureTexture() = default;
    virtual ImTextureID id() const = 0;
};

// The program's upload: an OpenGL texture (GUI thread, with a context).
std::unique_ptr<PictureTexture> gl_picture_texture(const assets::RgbaImage& image);

class PictureStore {
  public:
    enum class State {
        Asking,   // waiting for the user's word
        Loading,  // asked of the loader
        Ready,    // pixels (or their texture) here
        Failed,   // `reason` says why
    };
    using Address = ordyn_velk::web_address::PictureAddress;
    struct View {
        State state = State::Asking;
        std::string site;
        std::string reason;  // when Failed
        int width = 0, height = 0;
        bool remembered_host = false;
    };
    // Uploads pixels; null when it cannot. Without one (the headless
    // harness has no GL) pictures are kept as pixels and drawn as a frame.
    using Upload = std::function<std::unique_ptr<PictureTexture>(const assets::RgbaImage&)>;

    PictureStore();

    // What a frame shows for a web picture. Drawing one whose address was
    // allowed (clicked earlier, or its host remembered) and that is not here
    // asks for it again; every call marks it as drawn now.
    View drawn(const Address& address);
    // The picture's size once loaded, for the layout.
    std::optional<ImVec2> natural_size(const std::string& url) const;
    // The texture of a Ready picture, uploaded on first use (GUI thread).
    ImTextureID texture(const std::string& url);

    // The user's word: this address (Load picture, Retry), or this site from
    // now on (Always load from).
    void allow(const Address& address);
    void remember_host(const Address& address);
    void forget_host(const std::string& site);
    // Whether the user clicked this address itself, rather than it loading
    // because its site was remembered.
    bool clicked(const std::string& url) const { return allowed_.count(url) > 0; }

    // The remembered sites, sorted; set from the settings file at start.
    const std::set<std::string>& remembered_hosts() const { return hosts_; }
    void set_remembered_hosts(std::set<std::string> hosts);
    // True once since the user remembered or forgot a host (the settings
    // file is then written).
    bool take_hosts_changed();

    // The addresses to fetch now, each once until its answer came.
    std::vector<std::string> take_requests();
    // The loader's answers: the pixels, or the reason in one line.
    void deliver(const std::string& url, std::shared_ptr<const assets::RgbaImage> image);
    void fail(const std::string& url, std::string reason);

    // Drops every loaded picture and its texture; the user's word is kept,
    // so what is drawn again loads again without asking.
    void drop_loaded();
    // Changes when a picture arrives or is dropped: a layout that holds a
    // placeholder is made again then.
    std::uint64_t generation() const { return generation_; }
    // Advances the clock of "last drawn" (once per frame).
    void set_frame(int frame) { frame_ = frame; }

    // The cap on the pixels loaded pictures hold, and what they hold now.
    void set_memory_cap(std::size_t bytes);
    std::size_t memory_used() const { return used_; }
    void set_upload(Upload upload) { upload_ = std::move(upload); }

  private:
    struct Entry {
        State state = State::Asking;
        std::string site;
        std::string reason;
        std::shared_ptr<const assets::RgbaImage> image;  // until uploaded
        std::unique_ptr<PictureTexture> texture;
        int width = 0, height = 0;
        std::size_t bytes = 0;
        int drawn = 0;  // frame last drawn
        bool upload_failed = false;
    };
    bool allowed(const Address& address) const;
    void request(const std::string& url, Entry& e);
    void unload(Entry& e);
    void enforce_cap();

    std::unordered_map<std::string, Entry> entries_;
    std::set<std::string> allowed_;  // addresses the user loaded
    std::set<std::string> hosts_;    // sites always loaded
    std::vector<std::string> requests_;
    std::size_t cap_ = kPictureMemoryCap;
    std::size_t used_ = 0;
    std::uint64_t generation_ = 0;
    int frame_ = 0;
    bool hosts_changed_ = false;
    Upload upload_;
};

// The registry ids of a web picture's buttons.
std::string picture_load_id(std::uint64_t message_index, std::size_t image_index);
std::string picture_always_id(std::uint64_t message_index, std::size_t image_index);
std::string picture_retry_id(std::uint64_t message_index, std::size_t image_index);

}  // namespace ordyn_gui::components::chat
