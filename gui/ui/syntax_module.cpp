// The highlighter module: the only code that sees Qt and KSyntaxHighlighting,
// built as a shared module of its own and loaded by the program when the
// first code block is shown.
#include "ui/syntax_module.hpp"

#include <QString>
#include <QStringList>

#include <KSyntaxHighlighting/AbstractHighlighter>
#include <KSyntaxHighlighting/Definition>
#include <KSyntaxHighlighting/Format>
#include <KSyntaxHighlighting/Repository>
#include <KSyntaxHighlighting/State>
#include <KSyntaxHighlighting/Theme>

#include <memory>
#include <string>

namespace ordyn_gui::ui {

namespace ksh = KSyntaxHighlighting;

namespace {

// A function-local static is built once on first use and is shared by prepare and every highlight
// call.
ksh::Repository& repository() {
    // Loading the definitions takes tens of milliseconds: once per process.
    static ksh::Repository repo;
    return repo;
}

// Fence words that are file extensions or short names rather than the
// highlighter's definition names.
ksh::Definition definition_for(std::string_view language) {
    // An invalid Definition makes highlight fall back to plain Normal runs.
    if (language.empty()) return {};
    auto& repo = repository();
    const QString lang = QString::fromUtf8(language.data(), static_cast<int>(language.size()));
    // Lookup order: exact definition name, then the alias table, then a case-insensitive name
    // match, then the file-name rule.
    ksh::Definition d = repo.definitionForName(lang);
    if (d.isValid()) return d;
    struct Alias {
        const char* word;
        const char* name;
    };
    static constexpr Alias kAliases[] = {
        {"cpp", "C++"},       {"c++", "C++"},
        {"cc", "C++"},        {"hpp", "C++"},
        {"c", "C"},           {"h", "C"},
        {"py", "Python"},     {"python", "Python"},
        {"rs", "Rust"},       {"rust", "Rust"},
        {"js", "JavaScript"}, {"javascript", "JavaScript"},
        {"ts", "TypeScript"}, {"typescript", "TypeScript"},
        {"json", "JSON"},     {"sh", "Bash"},
        {"bash", "Bash"},     {"shell", "Bash"},
        {"zsh", "Zsh"},       {"go", "Go"},
        {"java", "Java"},     {"yaml", "YAML"},
        {"yml", "YAML"},      {"toml", "TOML"},
        {"sql", "SQL"},       {"html", "HTML"},
        {"xml", "XML"},       {"css", "CSS"},
        {"md", "Markdown"},   {"markdown", "Markdown"},
        {"rb", "Ruby"},       {"ruby", "Ruby"},
        {"swift", "Swift"},   {"kotlin", "Kotlin"},
        {"kt", "Kotlin"},     {"cs", "C#"},
        {"csharp", "C#"},     {"diff", "Diff"},
        {"cmake", "CMake"},   {"dockerfile", "Dockerfile"},
        {"lua", "Lua"},       {"php", "PHP"},
    };
    for (const Alias& a : kAliases) {
        // Aliases match case-insensitively, so "CPP" or "Py" still resolve; an alias whose target
        // is not in the repository falls through to the later searches.
        if (lang.compare(QLatin1String(a.word), Qt::CaseInsensitive) == 0) {
            d = repo.definitionForName(QString::fromLatin1(a.name));
            if (d.isValid()) return d;
        }
    }
    for (const ksh::Definition& each : repo.definitions()) {
        if (each.name().compare(lang, Qt::CaseInsensitive) == 0) return each;
    }
    // The word is tried as a file extension, e.g. "vue" becomes "x.vue"; no match gives an invalid
    // Definition.
    return repo.definitionForFileName(QStringLiteral("x.") + lang);
}

// Collects the formats of one line as UTF-8 byte runs.
class Collector final : public ksh::AbstractHighlighter {
  public:
    HighlightedLine* out = nullptr;
    // Rebuilt for each line with one slot more than its UTF-16 length, so a run ending at the
    // line's end has an entry.
    std::vector<std::uint32_t> byte_of;  // UTF-16 offset -> UTF-8 offset

    ksh::State line(const QString& text, const ksh::State& state) {
        byte_of.assign(static_cast<std::size_t>(text.size()) + 1, 0);
        std::uint32_t bytes = 0;
        // Counts UTF-8 bytes per UTF-16 unit: for "aé" slots 0, 1 and 2 hold bytes 0, 1 and 3,
        // since "é" takes 2 bytes; a surrogate pair adds 4 on its first half and 0 on its second.
        for (int i = 0; i < text.size(); ++i) {
            byte_of[static_cast<std::size_t>(i)] = bytes;
            const char16_t c = text.at(i).unicode();
            if (c < 0x80)
                bytes += 1;
            else if (c < 0x800)
                bytes += 2;
            else if (c >= 0xD800 && c <= 0xDBFF)
                bytes += 4;  // the pair's first half
            else if (c >= 0xDC00 && c <= 0xDFFF)
                bytes += 0;  // counted with its first half
            else
                bytes += 3;
        }
        byte_of[static_cast<std::size_t>(text.size())] = bytes;
        // highlightLine calls applyFormat with UTF-16 offsets, which byte_of turns into byte
        // offsets of the UTF-8 line.
        return highlightLine(text, state);
    }

  protected:
    void applyFormat(int offset, int length, const ksh::Format& format) override {
        // Empty formats add nothing, and a Collector with no target line discards what it gets.
        if (length <= 0 || !out) return;
        const auto b = byte_of[static_cast<std::size_t>(offset)];
        const auto e = byte_of[static_cast<std::size_t>(offset + length)];
        CodeRun run;
        run.begin = b;
        run.length = e - b;
        // The cast relies on CodeStyle listing the library's text styles in the same order.
        run.style = static_cast<CodeStyle>(static_cast<int>(format.textStyle()));
        // Bold and italic are resolved against the theme set in highlight, not taken from the
        // format alone.
        run.bold = format.isBold(theme());
        run.italic = format.isItalic(theme());
        out->push_back(run);
    }
};

std::vector<std::string_view> split_lines(std::string_view code) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (true) {
        const auto nl = code.find('\n', start);
        // Code ending in "\n" yields a final empty line, so "a\n" splits into "a" and "", the same
        // count highlight_code's fallback gives.
        if (nl == std::string_view::npos) {
            lines.push_back(code.substr(start));
            break;
        }
        lines.push_back(code.substr(start, nl - start));
        start = nl + 1;
    }
    return lines;
}

std::vector<HighlightedLine> highlight(std::string_view code, std::string_view language) {
    const auto lines = split_lines(code);
    std::vector<HighlightedLine> out(lines.size());
    const ksh::Definition def = definition_for(language);
    // Without a definition each non-empty line becomes one Normal run covering its bytes.
    if (!def.isValid()) {
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (!lines[i].empty())
                out[i].push_back(
                    {0, static_cast<std::uint32_t>(lines[i].size()), CodeStyle::Normal});
        }
        return out;
    }
    Collector c;
    c.setDefinition(def);
    // Only the bold and italic flags come from this theme; applyFormat keeps no colours.
    c.setTheme(repository().defaultTheme(ksh::Repository::DarkTheme));
    // State carries from each line into the next, so constructs spanning lines, such as block
    // comments, keep their style.
    ksh::State state;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // out must point at this line's slot before c.line runs, since applyFormat appends to
        // whatever out points at.
        c.out = &out[i];
        const QString line = QString::fromUtf8(lines[i].data(), static_cast<int>(lines[i].size()));
        state = c.line(line, state);
    }
    return out;
}

// Forces the definitions to load, so the loader thread bears that cost instead of the first
// highlight call.
void prepare() {
    (void)repository();
}

// The loader checks abi before it calls prepare or highlight.
constexpr SyntaxModuleApi kApi{kSyntaxModuleAbi, prepare, highlight};

}  // namespace
}  // namespace ordyn_gui::ui

// C linkage and default visibility keep the symbol findable by the name in kSyntaxModuleEntry.
extern "C" __attribute__((visibility("default"))) const ordyn_gui::ui::SyntaxModuleApi*
ordyn_syntax_module_v1() {
    return &ordyn_gui::ui::kApi;
}
