/*
 * Reads .env text into ordered key/value pairs and applies them to the process environment. parse
 * scans the text once with a single index shared by two small lambdas, stops at the first
 * malformed entry and marks the result incomplete while keeping what came before. find_and_read
 * walks from a start folder toward the root, reading each candidate .env through small_file, so
 * the search and the read are one step. find returns only the path; load also parses the text and
 * sets each variable with setenv without overwriting.
 */
#include "ordyn_velk/dotenv.hpp"

#include <cstdlib>
#include <system_error>

#include "ordyn_velk/small_file.hpp"

namespace ordyn_velk::dotenv {
namespace {

// A key must start with a letter or underscore; digits and dots may follow. So "a.b2=x" gives key
// a.b2, while "1KEY=x" ends the parse as incomplete.
bool is_key_start(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool is_key_char(char c) {
    return is_key_start(c) || (c >= '0' && c <= '9') || c == '.';
}
// Only space and tab count as blanks; '\r' is handled apart so CRLF line ends are still
// recognised.
bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

}  // namespace

Parsed parse(std::string_view text) {
    Parsed out;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    size_t i = 0;
    const size_t n = text.size();
    // Both lambdas move the shared index i. skip_to_eol leaves i just past the newline, or at n
    // when the text ends without one.
    auto skip_blanks = [&] {
        while (i < n && is_blank(text[i]))
            ++i;
    };
    auto skip_to_eol = [&] {
        while (i < n && text[i] != '\n')
            ++i;
        if (i < n) ++i;
    };
    while (i < n) {
        skip_blanks();
        if (i >= n) break;
        // This is an empty line ending in LF or CRLF; a CRLF pair is consumed as one ending.
        if (text[i] == '\n' || text[i] == '\r') {
            if (text[i] == '\r' && i + 1 < n && text[i + 1] == '\n') ++i;
            ++i;
            continue;
        }
        if (text[i] == '#') {
            skip_to_eol();
            continue;
        }
        // The prefix needs a following space or tab, so "exportFOO=1" is read as the key
        // exportFOO, not as a prefix.
        if (text.substr(i, 7) == "export " || text.substr(i, 7) == "export\t") {
            i += 7;
            skip_blanks();
        }
        const size_t key_start = i;
        // Returning here keeps every earlier entry in out; a line with "export" and no key also
        // ends here.
        if (i >= n || !is_key_start(text[i])) {
            out.complete = false;
            return out;
        }
        while (i < n && is_key_char(text[i]))
            ++i;
        std::string key(text.substr(key_start, i - key_start));
        skip_blanks();
        // Blanks are allowed on both sides of '=', so "A = b" gives key A and value b.
        if (i >= n || text[i] != '=') {
            out.complete = false;
            return out;
        }
        ++i;
        skip_blanks();
        std::string value;
        // Single quotes keep the text literally, and double quotes process backslash escapes. A
        // newline inside either is kept, so a value may span lines.
        if (i < n && (text[i] == '"' || text[i] == '\'')) {
            const char quote = text[i++];
            bool closed = false;
            while (i < n) {
                const char c = text[i++];
                if (c == quote) {
                    closed = true;
                    break;
                }
                // Escapes apply only inside double quotes. A backslash that is the last byte of
                // the text is pushed as is, and the loop then ends with the value unclosed.
                if (quote == '"' && c == '\\' && i < n) {
                    const char e = text[i++];
                    switch (e) {
                        case 'n':
                            value.push_back('\n');
                            break;
                        case 't':
                            value.push_back('\t');
                            break;
                        case 'r':
                            value.push_back('\r');
                            break;
                        case '"':
                            value.push_back('"');
                            break;
                        case '\\':
                            value.push_back('\\');
                            break;
                        // An unknown escape such as \q keeps both the backslash and the q.
                        default:
                            value.push_back('\\');
                            value.push_back(e);
                            break;
                    }
                    continue;
                }
                value.push_back(c);
            }
            // A missing closing quote ends the parse; the partial value is dropped.
            if (!closed) {
                out.complete = false;
                return out;
            }
            // After the closing quote only blanks and a comment may follow.
            skip_blanks();
            // A comment or the line end finishes the entry. Any other text, as in 'a'b, makes the
            // parse incomplete.
            if (i < n && text[i] == '#') {
                skip_to_eol();
            } else if (i < n && (text[i] == '\n' || text[i] == '\r')) {
                skip_to_eol();
            } else if (i < n) {
                out.complete = false;
                return out;
            }
        } else {
            // An unquoted value runs to the end of the line; i moves past the newline before the
            // value is trimmed.
            const size_t v_start = i;
            while (i < n && text[i] != '\n')
                ++i;
            std::string_view raw = text.substr(v_start, i - v_start);
            if (i < n) ++i;
            // " #" starts a comment in an unquoted value.
            for (size_t k = 0; k < raw.size(); ++k) {
                // A '#' starts a comment only at the start of the value or after a blank. A=x#y
                // keeps x#y, while A=x #y gives x.
                if (raw[k] == '#' && (k == 0 || is_blank(raw[k - 1]))) {
                    raw = raw.substr(0, k);
                    break;
                }
            }
            // Trailing blanks and a CR left by a CRLF ending are trimmed; leading blanks were
            // already skipped after '='.
            while (!raw.empty() && (is_blank(raw.back()) || raw.back() == '\r'))
                raw.remove_suffix(1);
            value.assign(raw);
        }
        // Duplicate keys are all kept, in file order.
        out.entries.emplace_back(std::move(key), std::move(value));
    }
    return out;
}

namespace {

// Far beyond any real .env; a bigger file is not read at all.
constexpr std::size_t kMaxFileBytes = 1 << 20;

// Pairs the path that was read with its contents, so find and load share one search.
struct Found {
    std::filesystem::path path;
    std::string text;
};

// The search and the read in one step: every candidate is opened without
// blocking and checked on the opened file, so a FIFO or a device named .env
// is passed over like a folder and never hangs the start.
std::optional<Found> find_and_read(const std::filesystem::path& start) {
    namespace sf = small_file;
    std::filesystem::path dir = start;
    while (true) {
        auto candidate = dir / ".env";
        // A .env kept elsewhere and linked here is read through the link.
        auto text = sf::read(candidate, kMaxFileBytes, sf::Links::Follow);
        // Missing or not-regular candidates move the search to the parent. Too large or unreadable
        // stops the whole search with no result.
        if (text) return Found{std::move(candidate), std::move(*text)};
        switch (text.error().kind) {
            case sf::ReadError::Kind::Missing:
            case sf::ReadError::Kind::NotRegular:
                break;
            case sf::ReadError::Kind::TooLarge:
            case sf::ReadError::Kind::Unreadable:
                return std::nullopt;
        }
        // The search stops at the root, where parent_path equals the path. It also stops at a
        // relative path with no parent left, so "a/b" searches only a/b and a.
        if (!dir.has_parent_path() || dir.parent_path() == dir) return std::nullopt;
        dir = dir.parent_path();
    }
}

}  // namespace

// The text read during the search is dropped; only the path is returned.
std::optional<std::filesystem::path> find(const std::filesystem::path& start) {
    auto found = find_and_read(start);
    if (!found) return std::nullopt;
    return std::move(found->path);
}

std::optional<std::filesystem::path> load() {
    std::error_code ec;
    // The error_code overload makes an unavailable working folder return nullopt instead of
    // throwing.
    const auto cwd = std::filesystem::current_path(ec);
    if (ec) return std::nullopt;
    auto found = find_and_read(cwd);
    if (!found) return std::nullopt;
    // An incomplete parse still applies the entries before the malformed one; complete is not
    // checked.
    const Parsed parsed = parse(found->text);
    // With overwrite 0, variables that are already set stay unchanged. Among duplicate keys in the
    // file the first one wins, because later calls don't replace it.
    for (const auto& [key, value] : parsed.entries) {
        ::setenv(key.c_str(), value.c_str(), /*overwrite=*/0);
    }
    return std::move(found->path);
}

}  // namespace ordyn_velk::dotenv
