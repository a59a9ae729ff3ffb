// The keyed cache of message Markdown: prepared texts, parsed documents and
// layouts, kept while frames use them.
#include "components/chat/markdown_cache.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <exception>

#include "components/chat/markdown_parse.hpp"
#include "components/chat/markdown_rewrite.hpp"
#include "components/chat/markdown_segments.hpp"
#include "components/chat/markdown_text.hpp"
#include "components/chat/mermaid.hpp"
#include "components/fonts.hpp"
#include "components/glyph_fallback.hpp"
#include "ordyn_velk/logger.hpp"

namespace ordyn_gui::components::chat {

using md_text::kMermaidMarker;

struct MarkdownCache::Entry {
    std::string text;
    std::vector<Segment> segments;
    std::vector<MdDoc> docs;  // one per Markdown segment
    MdLayout layout;
    float width = -1;
    std::uint64_t version = 0;  // of the prepared text, when its keeper gave one
    std::uint64_t generation = 0;
    std::uint64_t pictures = 0;     // the picture store's generation it was laid out at
    std::uint64_t highlighter = 0;  // the highlighter's generation its code was coloured by
    bool has_code = false;
    ImFont* font_probe = nullptr;
    std::uint64_t glyphs = 0;  // the fonts' glyph generation it was laid out with
    int used = 0;
    bool plain = false;           // the text could not be laid out as Markdown
    bool failure_logged = false;  // for this message, whatever its text
};

void MarkdownCache::set_measure(MeasureText measure) {
    measure_ = std::move(measure);
    entries_.clear();
}

float MarkdownCache::measure_text(ImFont* f, std::string_view s) const {
    if (s.empty()) return 0;
    if (measure_) return measure_(f, s);
    return f->CalcTextSizeA(f->FontSize, FLT_MAX, 0.0f, s.data(), s.data() + s.size()).x;
}

MarkdownCache::MarkdownCache(MermaidRenderer* mermaid) : mermaid_(mermaid) {}
MarkdownCache::~MarkdownCache() = default;

MermaidRenderer& MarkdownCache::mermaid() {
    return mermaid_ ? *mermaid_ : mermaid_renderer();
}

void MarkdownCache::release_some() {
    // A share of what waits, so a large sweep is done within some thirty
    // frames, and at least a few, so the waiting list never outgrows what
    // the sweeps add to it.
    constexpr std::size_t kLeastPerFrame = 8;
    const std::size_t n = std::min(retired_.size(), std::max(kLeastPerFrame, retired_.size() / 32));
    retired_.erase(retired_.end() - static_cast<std::ptrdiff_t>(n), retired_.end());
    stats_.released += n;
    stats_.most_released_in_a_frame = std::max(stats_.most_released_in_a_frame, n);
}

void MarkdownCache::clear() {
    entries_.clear();
    retired_.clear();
    prepared_.clear();
    keyed_prepared_.clear();
    parts_.clear();
    textures_.clear();
    pictures_.drop_loaded();
}

void MarkdownCache::end_frame(int frame) {
    frame_ = frame;
    pictures_.set_frame(frame);
    release_some();
    // Streamed text makes a new entry every frame; what no frame drew for
    // two seconds or so goes.
    if (frame_ - last_sweep_ < 120) return;
    last_sweep_ = frame_;
    // A long reply streamed at a server's pace leaves a thousand or more
    // parts behind in two seconds: letting all their layouts go here took
    // milliseconds in this one frame.
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (frame_ - it->second->used > 120) {
            retired_.push_back(std::move(it->second));
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
    std::erase_if(prepared_, [&](const auto& kv) { return frame_ - kv.second.used > 120; });
    std::erase_if(keyed_prepared_, [&](const auto& kv) { return frame_ - kv.second.used > 120; });
    std::erase_if(parts_, [&](const auto& kv) { return frame_ - kv.second.used > 120; });
}

MarkdownCache::Parts& MarkdownCache::parts(std::uint64_t message_key, std::string_view content) {
    const int frame = ImGui::GetCurrentContext() ? ImGui::GetFrameCount() : frame_;
    if (frame != frame_) end_frame(frame);
    auto [it, fresh] = parts_.try_emplace(message_key);
    if (fresh) it->second.cutter.update(content);
    it->second.used = frame_;
    return it->second;
}

MarkdownCache::PreparedEntry MarkdownCache::prepare(std::string_view content,
                                                    std::uint64_t generation) {
    ++stats_.prepares;
    PreparedEntry e;
    e.diagrams = content.find(kMermaidMarker) != std::string_view::npos;
    // Shown with characters past U+FFFF at their display slots, so that
    // measuring and drawing agree (links are turned back when opened).
    e.prepared = shown_text(prepare_message_markdown(content, mermaid()));
    // Read after preparing: a probe that ended meanwhile must bring one more
    // preparation, never none.
    e.generation = e.diagrams ? std::min(generation, mermaid().generation()) : 0;
    e.version = next_version_++;
    e.used = frame_;
    return e;
}

MarkdownCache::Prepared MarkdownCache::prepared(std::uint64_t message_key,
                                                std::string_view content) {
    const int frame = ImGui::GetCurrentContext() ? ImGui::GetFrameCount() : frame_;
    if (frame != frame_) end_frame(frame);
    auto [it, fresh] = keyed_prepared_.try_emplace(message_key);
    PreparedEntry& e = it->second;
    if (fresh || (e.diagrams && e.generation != mermaid().generation())) {
        e = prepare(content, mermaid().generation());
    }
    e.used = frame_;
    return {e.prepared, e.version};
}

const std::string& MarkdownCache::prepared(std::string_view content) {
    const int frame = ImGui::GetCurrentContext() ? ImGui::GetFrameCount() : frame_;
    if (frame != frame_) end_frame(frame);
    const std::uint64_t key = std::hash<std::string_view>{}(content);
    auto it = prepared_.find(key);
    const bool diagrams = content.find(kMermaidMarker) != std::string_view::npos;
    const std::uint64_t gen = diagrams ? mermaid().generation() : 0;
    if (it != prepared_.end() && it->second.source == content &&
        (!diagrams || it->second.generation == gen)) {
        it->second.used = frame_;
        return it->second.prepared;
    }
    PreparedEntry e = prepare(content, gen);
    e.source = std::string(content);
    auto& slot = prepared_[key];
    slot = std::move(e);
    return slot.prepared;
}

const MdLayout& MarkdownCache::layout(std::string_view prepared, std::uint64_t message_index,
                                      float width, std::uint64_t version) {
    const int frame = ImGui::GetFrameCount();
    if (frame != frame_) end_frame(frame);
    width = std::floor(std::max(width, 40.0f));
    // One entry per message: a message whose text changed (the streaming
    // reply, a reloaded chat) is parsed again in place.
    auto& slot = entries_[message_index];
    if (!slot) slot = std::make_unique<Entry>();
    Entry& e = *slot;
    e.used = frame_;
    ImFont* probe = font(kMarkdownBodySize, FontFace::Regular);
    bool relayout = false;
    // A reply that cannot be parsed or laid out is shown as plain text, and
    // the message's first failure is logged: whatever the server or the
    // model sends, the frame goes on.
    auto fall_back = [&](const std::exception& error) {
        e.plain = true;
        e.segments.clear();
        e.docs.clear();
        e.has_code = false;
        if (e.failure_logged) return;
        e.failure_logged = true;
        ordyn_velk::logger::write_log(ordyn_velk::logger::LogLevel::Warn,
                                      "a reply could not be laid out and is shown as plain text: " +
                                          std::string(error.what()));
    };
    const bool same_text =
        version != 0 ? e.version == version : e.version == 0 && e.text == prepared;
    if (!same_text || e.width < 0) {
        ++stats_.parses;
        e.version = version;
        e.text = version != 0 ? std::string() : std::string(prepared);
        e.plain = false;
        e.has_code = false;
        try {
            e.segments = segment_markdown(prepared);
            e.docs.clear();
            for (const Segment& s : e.segments)
                if (s.kind == Segment::Kind::Markdown) e.docs.push_back(parse_markdown(s.text));
            for (const MdDoc& d : e.docs)
                for (const MdBlock& b : d.blocks)
                    e.has_code = e.has_code || b.kind == MdBlock::Kind::Code;
        } catch (const std::exception& error) {
            fall_back(error);
        }
        e.highlighter = ~std::uint64_t{0};
        relayout = true;
    }
    // Highlighting does not depend on the width: once per text, and once
    // more when the highlighter arrives after the text was shown plain.
    if (e.has_code && e.highlighter != ui::highlighter_generation()) {
        e.highlighter = ui::highlighter_generation();
        try {
            for (MdDoc& d : e.docs)
                for (MdBlock& b : d.blocks)
                    if (b.kind == MdBlock::Kind::Code)
                        b.highlighted = ui::highlight_code(b.code, b.language);
        } catch (const std::exception& error) {
            fall_back(error);
        }
        relayout = true;
    }
    // Glyphs added to the fonts change the widths the layout measured.
    if (e.width != width || e.font_probe != probe || e.glyphs != glyph_generation())
        relayout = true;
    if (e.layout.images_pending &&
        (mermaid().generation() != e.generation || pictures_.generation() != e.pictures))
        relayout = true;
    if (!relayout) return e.layout;

    ++stats_.layouts;
    e.width = width;
    e.font_probe = probe;
    e.glyphs = glyph_generation();
    e.generation = mermaid().generation();
    e.pictures = pictures_.generation();
    e.layout = MdLayout{};
    e.layout.width = width;
    if (!e.plain) {
        try {
            lay_out_segments(e.layout, *this, message_index, e.segments, e.docs, width);
        } catch (const std::exception& error) {
            fall_back(error);
        }
    }
    if (e.plain) {
        ++stats_.plain;
        e.layout = MdLayout{};
        e.layout.width = width;
        lay_out_plain(e.layout, *this, message_index, prepared, width);
    }
    add_link_and_image_items(e.layout, message_index);
    return e.layout;
}

const ui::Texture* MarkdownCache::texture(const std::string& src) {
    if (!upload_textures) return nullptr;
    auto it = textures_.find(src);
    if (it != textures_.end()) return it->second.valid() ? &it->second : nullptr;
    auto pic = src.starts_with("file://") ? mermaid().picture(src.substr(7)) : nullptr;
    if (!pic) return nullptr;
    auto [slot, _] = textures_.emplace(src, ui::Texture(*pic));
    return slot->second.valid() ? &slot->second : nullptr;
}

}  // namespace ordyn_gui::components::chat
