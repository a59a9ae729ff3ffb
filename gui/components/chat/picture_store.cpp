/*
 * Keeps one entry per picture URL. An entry goes from Asking to Loading once its URL was clicked
 * or its site remembered, then to Ready or Failed when the loader answers through deliver or fail,
 * and back to Asking when unloaded. The frame calls drawn for each picture on screen; that stamps
 * the entry with the current frame and may queue a request, which take_requests hands to the
 * loader. Ready pixels are counted in used_ and become a texture the first time texture() is
 * called, through the upload callback. When used_ passes the cap, Ready entries not drawn in the
 * last two frames are unloaded, least recently drawn first.
 */
#include "components/chat/picture_store.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "components/chat/markdown_layout.hpp"
#include "ui/texture.hpp"

namespace ordyn_gui::components::chat {

namespace {

// Holds a ui::Texture behind the PictureTexture interface; valid() lets gl_picture_texture turn a
// failed upload into null.
class GlPicture final : public PictureTexture {
  public:
    explicit GlPicture(const assets::RgbaImage& image) : texture_(image) {}
    ImTextureID id() const override { return texture_.id(); }
    bool valid() const { return texture_.valid(); }

  private:
    ui::Texture texture_;
};

// Pictures drawn this recently stay whatever the cap says: dropping what is
// on screen would only load it again.
constexpr int kKeepDrawnFrames = 2;

}  // namespace

// Only shrinks: the scale is the smallest of 1 and the two fit ratios, and each side is floored
// and kept at 1 pixel or more. For example, 800x600 in 400x400 takes scale 0.5 and gives 400x300,
// and 10x2000 in 400x400 takes scale 0.2 and gives 2x400.
ImVec2 picture_display_size(int width, int height, float max_width, float max_height) {
    // Non-positive sizes give 0x0 before any division by them.
    if (width <= 0 || height <= 0) return {0, 0};
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    const float scale = std::min({1.0f, std::max(max_width, 1.0f) / w, max_height / h});
    return {std::max(std::floor(w * scale), 1.0f), std::max(std::floor(h * scale), 1.0f)};
}

// An invalid texture comes back as null, so the store marks the upload as failed and keeps the
// pixels.
std::unique_ptr<PictureTexture> gl_picture_texture(const assets::RgbaImage& image) {
    auto t = std::make_unique<GlPicture>(image);
    if (!t->valid()) return nullptr;
    return t;
}

PictureStore::PictureStore() = default;

// An address counts as allowed if its exact URL was clicked, or if web_address::remembered matches
// it against the remembered sites.
bool PictureStore::allowed(const Address& address) const {
    return allowed_.count(address.url) > 0 || ordyn_velk::web_address::remembered(hosts_, address);
}

// Callers call this only from Asking or Failed, so a URL that is already Loading is never queued
// twice.
void PictureStore::request(const std::string& url, Entry& e) {
    e.state = State::Loading;
    e.reason.clear();
    requests_.push_back(url);
}

PictureStore::View PictureStore::drawn(const Address& address) {
    // operator[] creates an Asking entry the first time an address is drawn.
    Entry& e = entries_[address.url];
    e.site = address.site;
    // enforce_cap reads this stamp to find the least recently drawn picture.
    e.drawn = frame_;
    // An entry that was unloaded back to Asking is asked for again here, without a click, while
    // its URL or site is still allowed.
    if (e.state == State::Asking && allowed(address)) request(address.url, e);
    return {e.state, e.site,   e.reason,
            e.width, e.height, ordyn_velk::web_address::remembered(hosts_, address)};
}

std::optional<ImVec2> PictureStore::natural_size(const std::string& url) const {
    const auto it = entries_.find(url);
    if (it == entries_.end() || it->second.state != State::Ready) return std::nullopt;
    return ImVec2(static_cast<float>(it->second.width), static_cast<float>(it->second.height));
}

ImTextureID PictureStore::texture(const std::string& url) {
    const auto it = entries_.find(url);
    if (it == entries_.end() || it->second.state != State::Ready) return nullptr;
    Entry& e = it->second;
    // Uploads at most once per delivery. After a failed upload, upload_failed stops further tries
    // until deliver resets it. Without an upload callback the pixels simply stay.
    if (!e.texture && e.image && !e.upload_failed && upload_) {
        e.texture = upload_(*e.image);
        // The pixels live on in the texture; without one they are kept, and
        // the frame draws the picture's frame only.
        if (e.texture) {
            e.image.reset();
        } else {
            e.upload_failed = true;
        }
    }
    return e.texture ? e.texture->id() : nullptr;
}

void PictureStore::allow(const Address& address) {
    allowed_.insert(address.url);
    Entry& e = entries_[address.url];
    e.site = address.site;
    if (e.state == State::Asking || e.state == State::Failed) request(address.url, e);
}

void PictureStore::remember_host(const Address& address) {
    // Only a real change to the set raises the flag, so remembering a site that is already known
    // does not rewrite the settings.
    if (hosts_.insert(address.site).second) hosts_changed_ = true;
    allow(address);
}

void PictureStore::forget_host(const std::string& site) {
    if (hosts_.erase(site) > 0) hosts_changed_ = true;
}

// Leaves hosts_changed_ alone, because loading from the settings is not a change to save.
void PictureStore::set_remembered_hosts(std::set<std::string> hosts) {
    hosts_ = std::move(hosts);
}

bool PictureStore::take_hosts_changed() {
    return std::exchange(hosts_changed_, false);
}

std::vector<std::string> PictureStore::take_requests() {
    // Hands over the queue and empties it.
    return std::exchange(requests_, {});
}

void PictureStore::deliver(const std::string& url, std::shared_ptr<const assets::RgbaImage> image) {
    const auto it = entries_.find(url);
    // An answer for a picture dropped meanwhile, or one never asked for.
    if (it == entries_.end() || it->second.state != State::Loading) return;
    // A missing or zero-sized image goes through fail, so the entry ends Failed with this reason.
    if (!image || image->width <= 0 || image->height <= 0) {
        return fail(url, "damaged picture");
    }
    Entry& e = it->second;
    e.state = State::Ready;
    e.width = image->width;
    e.height = image->height;
    // Charged at 4 bytes per pixel, so 1000x500 costs 2,000,000 bytes. The charge stays after
    // upload even though the pixels are released.
    e.bytes = static_cast<std::size_t>(image->width) * static_cast<std::size_t>(image->height) * 4;
    e.image = std::move(image);
    // Any old texture is dropped so that the next texture() call uploads the new pixels.
    e.texture.reset();
    e.upload_failed = false;
    used_ += e.bytes;
    // The new picture counts at once, so the cap check can unload it right away if it has not been
    // drawn in the last two frames.
    ++generation_;
    enforce_cap();
}

void PictureStore::fail(const std::string& url, std::string reason) {
    const auto it = entries_.find(url);
    // Ignores answers for entries that are not Loading, the same as deliver.
    if (it == entries_.end() || it->second.state != State::Loading) return;
    it->second.state = State::Failed;
    it->second.reason = std::move(reason);
}

void PictureStore::unload(Entry& e) {
    // Only Ready entries are counted in used_, so only they give bytes back and change the
    // generation.
    if (e.state == State::Ready) {
        used_ -= e.bytes;
        ++generation_;
    }
    e.image.reset();
    e.texture.reset();
    e.bytes = 0;
    e.width = e.height = 0;
    // A Ready entry returns to Asking so drawn can ask for it again. Loading and Failed entries
    // keep their state.
    if (e.state == State::Ready) e.state = State::Asking;
}

void PictureStore::drop_loaded() {
    for (auto& [url, e] : entries_)
        unload(e);
}

void PictureStore::set_memory_cap(std::size_t bytes) {
    cap_ = bytes;
    enforce_cap();
}

void PictureStore::enforce_cap() {
    // Each pass unloads one entry. The loop stops once usage is within the cap or nothing can be
    // dropped.
    while (used_ > cap_) {
        Entry* oldest = nullptr;
        for (auto& [url, e] : entries_) {
            // With frame_ at 10, entries drawn at frame 9 or 10 are kept, and those drawn at frame
            // 8 or earlier may go.
            if (e.state != State::Ready || frame_ - e.drawn < kKeepDrawnFrames) continue;
            if (!oldest || e.drawn < oldest->drawn) oldest = &e;
        }
        // If everything left is on screen or not Ready, used_ stays over the cap until a later
        // deliver or set_memory_cap runs this again.
        if (!oldest) return;
        unload(*oldest);
    }
}

// Each id is built from a fixed prefix plus the message and image index, so every picture's
// buttons get their own ids.
std::string picture_load_id(std::uint64_t message_index, std::size_t image_index) {
    return markdown_item_id("md_picture_load", message_index, image_index);
}
std::string picture_always_id(std::uint64_t message_index, std::size_t image_index) {
    return markdown_item_id("md_picture_always", message_index, image_index);
}
std::string picture_retry_id(std::uint64_t message_index, std::size_t image_index) {
    return markdown_item_id("md_picture_retry", message_index, image_index);
}

}  // namespace ordyn_gui::components::chat
