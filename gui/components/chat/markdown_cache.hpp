#pragma once
// The keyed cache of message Markdown: each message's prepared text (the
// rewrites done once per text), its segments and parsed documents, its
// highlighted code and its layout at the last width. A frame draws from
// the cache and redoes nothing that did not change.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <imgui.h>

#include "components/chat/markdown_layout.hpp"
#include "components/chat/markdown_parts.hpp"
#include "components/chat/picture_store.hpp"
#include "ui/texture.hpp"

namespace ordyn_gui::components::chat {

class MermaidRenderer;

class MarkdownCache {
  public:
    struct Stats {
        std::uint64_t parses = 0;    // texts segmented and parsed
        std::uint64_t layouts = 0;   // layouts computed (new text or new width)
        std::uint64_t prepares = 0;  // texts rewritten
        std::uint64_t plain = 0;     // texts laid out as plain text after a failure
        std::uint64_t released = 0;  // layouts let go after going unused
        std::size_t most_released_in_a_frame = 0;
        std::uint64_t passed_over = 0;  // runs of a long reply's parts out of view passed over
    };
    // How wide a text is in a font.
    using MeasureText = std::function<float(ImFont*, std::string_view)>;

    // The mermaid renderer the cache reads pictures from (the process-wide
    // one unless a test hands its own).
    explicit MarkdownCache(MermaidRenderer* mermaid = nullptr);
    ~MarkdownCache();
    MarkdownCache(const MarkdownCache&) = delete;
    MarkdownCache& operator=(const MarkdownCache&) = delete;

    // The prepared form of a message's text, rewritten only when the text or
    // a diagram's state changed.
    const std::string& prepared(std::string_view content);
    // The same for a message whose text never changes under its key (a
    // stored message): found by the key, the text is neither hashed nor
    // compared. `version` names this preparation; it changes when a diagram
    // brings a new one.
    struct Prepared {
        const std::string& text;
        std::uint64_t version;
    };
    Prepared prepared(std::uint64_t message_key, std::string_view content);
    // The layout of a prepared text at a width (message index names tables).
    // With a `version` from `prepared`, the text is taken as unchanged while
    // the version is, without comparing it.
    const MdLayout& layout(std::string_view prepared, std::uint64_t message_index, float width,
                           std::uint64_t version = 0);

    // A message cut into parts (markdown_parts.hpp), with each part's height
    // at the width it was last drawn at, so that a part out of view costs a
    // cursor move.
    struct Parts {
        PartCutter cutter;
        std::vector<float> heights;  // a guess where not yet drawn
        float width = -1;
        int used = 0;
        // Where each part begins below the first (the heights before it and
        // the spacing between), right up to `tops_valid`.
        std::vector<float> tops;
        std::size_t tops_valid = 0;
        float tops_spacing = -1;
    };
    // The parts of a stored message, cut once per key.
    Parts& parts(std::uint64_t message_key, std::string_view content);

    const Stats& stats() const { return stats_; }
    // A run of a long reply's parts out of view was passed over.
    void note_passed_over() { ++stats_.passed_over; }
    // Messages with a layout.
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty() && prepared_.empty(); }
    MermaidRenderer& mermaid();
    // Drops every layout, prepared text and picture (which pictures the
    // user allowed is kept).
    void clear();
    // Called once per frame by render_markdown's caller: forgets what was
    // not used for a while. The layouts it forgets are let go a few at a
    // time over the frames after, so no frame pays for hundreds at once.
    void end_frame(int frame);
    // Layouts forgotten and not yet let go.
    std::size_t releasing() const { return retired_.size(); }

    // Pictures from web addresses, loaded on the user's word.
    PictureStore& pictures() { return pictures_; }

    // Texture of a rendered diagram, uploaded on first use (GUI thread).
    const ui::Texture* texture(const std::string& src);
    // Off on the headless harness, which has no GL.
    bool upload_textures = true;

    // The font's own measure unless a test hands one (that counts its calls,
    // say); setting it drops every layout.
    void set_measure(MeasureText measure);
    float measure_text(ImFont* font, std::string_view text) const;

  private:
    struct Entry;
    struct PreparedEntry {
        std::string source, prepared;
        std::uint64_t generation = 0;
        std::uint64_t version = 0;
        int used = 0;
        bool diagrams = false;  // holds Mermaid blocks: a new picture, a new text
    };
    PreparedEntry prepare(std::string_view content, std::uint64_t generation);
    void release_some();
    MermaidRenderer* mermaid_;
    std::unordered_map<std::uint64_t, std::unique_ptr<Entry>> entries_;
    std::vector<std::unique_ptr<Entry>> retired_;  // let go over the next frames
    std::unordered_map<std::uint64_t, PreparedEntry> prepared_;
    std::unordered_map<std::uint64_t, PreparedEntry> keyed_prepared_;  // by message key
    std::unordered_map<std::uint64_t, Parts> parts_;                   // by message key
    std::uint64_t next_version_ = 1;
    std::unordered_map<std::string, ui::Texture> textures_;
    PictureStore pictures_;
    MeasureText measure_;
    Stats stats_;
    int frame_ = 0;
    int last_sweep_ = 0;
};

}  // namespace ordyn_gui::components::chat
