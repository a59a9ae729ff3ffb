#include "client/sse_parser.hpp"

#include <cstring>

#include "ordyn_velk/utf8.hpp"

namespace ordyn_gui::client {

namespace utf8 = ordyn_velk::utf8;

namespace {

bool is_blank(std::string_view line) {
    return line.empty() || (line.size() == 1 && line[0] == '\r');
}

// Valid text for `raw`: the bytes themselves when they are well formed, else
// a repaired copy in `scratch`.
std::string_view valid_text(std::string_view raw, std::string& scratch) {
    if (utf8::is_ascii(raw) || utf8::is_valid(raw)) return raw;
    scratch.clear();
    utf8::append_lossy(scratch, raw);
    return scratch;
}

// Most values start and end with a visible ASCII character; only the rest
// need the full Unicode trim.
std::string_view trim(std::string_view text) {
    auto ascii_blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && ascii_blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && ascii_blank(text.back()))
        text.remove_suffix(1);
    if (text.empty()) return text;
    const auto first = static_cast<unsigned char>(text.front());
    const auto last = static_cast<unsigned char>(text.back());
    if (first > 0x20 && first < 0x7F && last > 0x20 && last < 0x7F) return text;
    return utf8::trim(text);
}

// A prefix test the compiler can unroll; these run once per line.
template <std::size_t N>
bool starts_with(std::string_view line, const char (&prefix)[N]) {
    if (line.size() < N - 1) return false;
    for (std::size_t i = 0; i + 1 < N; ++i) {
        if (line[i] != prefix[i]) return false;
    }
    return true;
}

const char* find_newline(const char* p, const char* end) {
    return static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
}

}  // namespace

bool SseParser::run_line(std::string_view line, bool known_valid, SseSink sink) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) return true;
    switch (line.front()) {
        case ':': {
            SseItem item;
            item.kind = SseItem::Kind::Comment;
            return sink(item);
        }
        case 'e':
            if (starts_with(line, "event:")) {
                const std::string_view raw = line.substr(6);
                const std::string_view name =
                    trim(known_valid ? raw : valid_text(raw, name_scratch_));
                // Streams repeat a handful of names; keep the copy when it matches.
                if (name != event_) event_.assign(name);
                has_event_ = true;
            }
            return true;
        case 'd':
            if (starts_with(line, "data:")) {
                SseItem item;
                item.kind = SseItem::Kind::Data;
                if (has_event_) item.event = event_;
                const std::string_view raw = line.substr(5);
                item.data = trim(known_valid ? raw : valid_text(raw, scratch_));
                has_event_ = false;
                return sink(item);
            }
            return true;
        default:
            return true;
    }
}

bool SseParser::run_block(std::string_view block, SseSink sink) {
    const char* p = block.data();
    const char* end = p + block.size();
    while (p < end) {
        const char* nl = find_newline(p, end);
        const char* line_end = nl ? nl : end;
        if (!run_line(std::string_view(p, static_cast<std::size_t>(line_end - p)), false, sink)) {
            return false;
        }
        p = line_end + 1;
    }
    return true;
}

SseParser::Status SseParser::feed(std::string_view in, SseSink sink) {
    if (status_ != Status::Ok) return status_;
    const char* const base = in.data();
    const char* const end = base + in.size();
    const char* p = base;

    // A block left unfinished by earlier pieces: complete it line by line.
    while (!pending_.empty()) {
        const char* nl = p < end ? find_newline(p, end) : nullptr;
        if (!nl) {
            pending_.append(p, static_cast<std::size_t>(end - p));
            if (pending_.size() > max_pending_) {
                std::string().swap(pending_);
                return status_ = Status::TooLarge;
            }
            return status_;
        }
        pending_.append(p, static_cast<std::size_t>(nl - p));
        p = nl + 1;
        if (is_blank(std::string_view(pending_).substr(line_start_))) {
            pending_.resize(line_start_);
            const bool go_on = run_block(pending_, sink);
            pending_.clear();
            line_start_ = 0;
            if (!go_on) return status_ = Status::Stopped;
        } else {
            pending_.push_back('\n');
            line_start_ = pending_.size();
            if (pending_.size() > max_pending_) {
                std::string().swap(pending_);
                return status_ = Status::TooLarge;
            }
        }
    }

    // Whole blocks inside this piece are run where they lie, each line found
    // once: the lines are noted until the blank line that ends their block.
    const char* block_start = p;
    lines_.clear();
    // One check of the whole piece spares one per line; lines past a bad
    // byte are checked (and repaired) on their own.
    const std::size_t valid_end =
        static_cast<std::size_t>(p - base) +
        utf8::valid_prefix_length(std::string_view(p, static_cast<std::size_t>(end - p)));
    while (p < end) {
        const char* nl = find_newline(p, end);
        if (!nl) break;
        const std::string_view line(p, static_cast<std::size_t>(nl - p));
        if (is_blank(line)) {
            for (const Span& s : lines_) {
                if (!run_line(std::string_view(base + s.offset, s.length),
                              s.offset + s.length <= valid_end, sink)) {
                    lines_.clear();
                    return status_ = Status::Stopped;
                }
            }
            lines_.clear();
            block_start = nl + 1;
        } else {
            lines_.push_back(Span{static_cast<std::size_t>(p - base), line.size()});
        }
        p = nl + 1;
    }
    lines_.clear();

    // Keep the unfinished block for the next piece.
    if (block_start < end) {
        pending_.assign(block_start, static_cast<std::size_t>(end - block_start));
        line_start_ = static_cast<std::size_t>(p - block_start);
        if (pending_.size() > max_pending_) {
            std::string().swap(pending_);
            return status_ = Status::TooLarge;
        }
    }
    return status_;
}

}  // namespace ordyn_gui::client
