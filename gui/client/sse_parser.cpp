#include "client/sse_parser.hpp"

#include <cstring>

#include "ordyn_velk/utf8.hpp"

namespace ordyn_gui::client {

namespace utf8 = ordyn_velk::utf8;

namespace {

bool is_blank(std::string_view line) { return line.empty() || (line.size() == 1 && line[0] == '\r'); }

// Valid text for `raw`: the bytes themselves when they are well formed, else
// a repaired copy in `scratch`.
std::string_view valid_text(std::string_view raw, std::string& scratch) {
    if (utf8::is_valid(raw)) return raw;
    scratch.clear();
    utf8::append_lossy(scratch, raw);
    return scratch;
}

}  // namespace

bool SseParser::run_block(std::string_view block, SseSink sink) {
    std::size_t pos = 0;
    while (pos < block.size()) {
        const void* nl = std::memchr(block.data() + pos, '\n', block.size() - pos);
        const std::size_t end =
            nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - block.data()) : block.size();
        std::string_view line = block.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) continue;
        if (line.front() == ':') {
            SseItem item;
            item.kind = SseItem::Kind::Comment;
            if (!sink(item)) return false;
        } else if (line.compare(0, 6, "event:") == 0) {
            event_.assign(utf8::trim(valid_text(line.substr(6), name_scratch_)));
        } else if (line.compare(0, 5, "data:") == 0) {
            SseItem item;
            item.kind = SseItem::Kind::Data;
            item.event = event_;
            item.data = utf8::trim(valid_text(line.substr(5), scratch_));
            const bool go_on = sink(item);
            event_.clear();
            if (!go_on) return false;
        }
    }
    return true;
}

SseParser::Status SseParser::feed(std::string_view in, SseSink sink) {
    if (status_ != Status::Ok) return status_;
    std::size_t pos = 0;

    // A block left unfinished by earlier pieces: complete it line by line.
    while (!pending_.empty()) {
        const void* nl = std::memchr(in.data() + pos, '\n', in.size() - pos);
        if (!nl) {
            pending_.append(in.data() + pos, in.size() - pos);
            if (pending_.size() > max_pending_) {
                std::string().swap(pending_);
                return status_ = Status::TooLarge;
            }
            return status_;
        }
        const std::size_t end = static_cast<std::size_t>(static_cast<const char*>(nl) - in.data());
        pending_.append(in.data() + pos, end - pos);
        pos = end + 1;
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

    // Whole blocks inside this piece are run where they lie.
    std::size_t block_start = pos;
    while (pos < in.size()) {
        const void* nl = std::memchr(in.data() + pos, '\n', in.size() - pos);
        if (!nl) break;
        const std::size_t end = static_cast<std::size_t>(static_cast<const char*>(nl) - in.data());
        if (is_blank(in.substr(pos, end - pos))) {
            if (!run_block(in.substr(block_start, pos - block_start), sink)) {
                return status_ = Status::Stopped;
            }
            block_start = end + 1;
        }
        pos = end + 1;
    }

    // Keep the unfinished block for the next piece.
    if (block_start < in.size()) {
        pending_.assign(in.data() + block_start, in.size() - block_start);
        line_start_ = pos - block_start;
        if (pending_.size() > max_pending_) {
            std::string().swap(pending_);
            return status_ = Status::TooLarge;
        }
    }
    return status_;
}

}  // namespace ordyn_gui::client
