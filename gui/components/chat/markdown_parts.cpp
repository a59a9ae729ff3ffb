#include "components/chat/markdown_parts.hpp"

#include <algorithm>
#include <cctype>

#include "ordyn_velk/utf8.hpp"

namespace ordyn_gui::components::chat {

namespace {

bool blank(std::string_view line) {
    return std::all_of(line.begin(), line.end(),
                       [](char c) { return c == ' ' || c == '\t' || c == '\r'; });
}

bool indented(std::string_view line) {
    return !line.empty() && (line[0] == ' ' || line[0] == '\t');
}

// "- x", "* x", "+ x", "12. x", "3) x" at the line's start.
bool list_item(std::string_view line) {
    if (line.size() >= 2 && (line[0] == '-' || line[0] == '*' || line[0] == '+') &&
        (line[1] == ' ' || line[1] == '\t')) {
        return true;
    }
    std::size_t i = 0;
    while (i < line.size() && i < 9 && std::isdigit(static_cast<unsigned char>(line[i])))
        ++i;
    return i > 0 && i + 1 < line.size() && (line[i] == '.' || line[i] == ')') &&
           (line[i + 1] == ' ' || line[i + 1] == '\t');
}

// A code fence: up to three spaces, then three or more backticks or tildes.
bool fence(std::string_view line, char& ch, std::size_t& len) {
    std::size_t i = 0;
    while (i < line.size() && i < 3 && line[i] == ' ')
        ++i;
    if (i >= line.size() || (line[i] != '`' && line[i] != '~')) return false;
    const char c = line[i];
    std::size_t n = 0;
    while (i + n < line.size() && line[i + n] == c)
        ++n;
    if (n < 3) return false;
    ch = c;
    len = n;
    return true;
}

// A table's separator row: cells of dashes with optional colons.
bool separator_row(std::string_view line) {
    bool dash = false;
    for (char c : line) {
        if (c == '-') {
            dash = true;
        } else if (c != '|' && c != ':' && c != ' ' && c != '\t' && c != '\r') {
            return false;
        }
    }
    return dash && line.find('|') != std::string_view::npos;
}

}  // namespace

void PartCutter::cut(std::size_t at, std::string prefix) {
    if (at > cuts_.back().at) cuts_.push_back({at, std::move(prefix)});
}

void PartCutter::line(std::string_view text, std::size_t begin, std::size_t end) {
    std::string_view l = text.substr(begin, end - begin);
    if (!l.empty() && l.back() == '\n') l.remove_suffix(1);
    const std::size_t size = begin > cuts_.back().at ? begin - cuts_.back().at : 0;
    const bool is_blank = blank(l);
    const bool in_table = !table_header_.empty();
    // Cut before this line when a part is long enough and a block ends here.
    if (!in_fence_ && !in_table && size >= kPartSoft && !is_blank && !indented(l) &&
        (previous_blank_ || (previous_item_ && list_item(l)))) {
        cut(begin, {});
    } else if (size >= kPartHard && !is_blank && !(in_table && separator_row(l))) {
        if (in_fence_) {
            cut(begin, fence_opener_);
        } else if (in_table) {
            cut(begin, table_header_);
        } else if (!indented(l) || size >= kPartMax) {
            cut(begin, {});
        }
    }
    // What this line leaves open for the next.
    char ch = 0;
    std::size_t len = 0;
    if (in_fence_) {
        if (fence(l, ch, len) && ch == fence_char_ && len >= fence_len_ &&
            blank(l.substr(l.find_first_not_of(' ') + len))) {
            in_fence_ = false;
        }
    } else if (fence(l, ch, len)) {
        in_fence_ = true;
        fence_char_ = ch;
        fence_len_ = len;
        // Carried on as plain code: a diagram cut in two is no diagram.
        std::string opener(l.substr(0, l.find(ch) + len));
        fence_opener_ = opener + "\n";
        table_header_.clear();
    }
    if (!in_fence_) {
        if (!table_header_.empty() && (is_blank || l.find('|') == std::string_view::npos)) {
            table_header_.clear();
        }
        if (table_header_.empty() && separator_row(l) &&
            previous_line_.find('|') != std::string::npos) {
            table_header_ = previous_line_ + "\n" + std::string(l) + "\n";
        }
    }
    previous_item_ = !in_fence_ && (list_item(l) || (previous_item_ && (indented(l) || is_blank)));
    previous_blank_ = is_blank;
    if (l.size() <= 4096) {
        previous_line_.assign(l);
    } else {
        previous_line_.clear();  // no table has a header that long
    }
}

void PartCutter::update(std::string_view text) {
    while (scanned_ < text.size()) {
        const std::size_t nl = text.find('\n', scanned_);
        if (nl == std::string_view::npos) {
            // A line still open: cut inside it only when it alone is too long.
            while (text.size() - std::max(scanned_, cuts_.back().at) > kPartMax) {
                const std::size_t from = std::max(scanned_, cuts_.back().at);
                std::size_t at =
                    from + ordyn_velk::utf8::floor_char_boundary(text.substr(from), kPartMax);
                if (at == from) break;
                cut(at, in_fence_ ? fence_opener_ : std::string());
            }
            return;
        }
        // A whole line too long for one part is cut inside first.
        while (nl - std::max(scanned_, cuts_.back().at) > kPartMax) {
            const std::size_t from = std::max(scanned_, cuts_.back().at);
            const std::size_t at =
                from + ordyn_velk::utf8::floor_char_boundary(text.substr(from), kPartMax);
            if (at == from) break;
            cut(at, in_fence_ ? fence_opener_ : std::string());
        }
        line(text, scanned_, nl + 1);
        scanned_ = nl + 1;
    }
}

std::string PartCutter::part_text(std::string_view text, std::size_t i) const {
    const std::size_t begin = std::min(cuts_[i].at, text.size());
    const std::size_t end = i + 1 < cuts_.size() ? cuts_[i + 1].at : text.size();
    std::string out = cuts_[i].prefix;
    out.append(text.substr(begin, end - begin));
    return out;
}

std::vector<PartCut> cut_parts(std::string_view text) {
    PartCutter c;
    c.update(text);
    return c.cuts();
}

}  // namespace ordyn_gui::components::chat
