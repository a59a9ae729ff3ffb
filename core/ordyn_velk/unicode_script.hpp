#pragma once
// The writing system of a character, for telling look-alike text apart: a
// Cyrillic "а" in a Latin word, a Greek "ο" in an address. A small table of
// the scripts whose letters are mistaken for one another (utf8proc knows no
// scripts); a letter of any other script is `Other`. Characters every script
// shares (digits, punctuation, symbols) are `Common`, combining marks that
// take the script of their base `Inherited`: neither makes a word mixed.

#include <cstdint>
#include <string_view>

namespace ordyn_velk::script {

enum class Script : std::uint8_t {
    Common,
    Inherited,
    Latin,
    Greek,
    Coptic,
    Cyrillic,
    Armenian,
    Georgian,
    Hebrew,
    Arabic,
    Syriac,
    Thaana,
    Nko,
    Devanagari,
    Bengali,
    Gurmukhi,
    Gujarati,
    Oriya,
    Tamil,
    Telugu,
    Kannada,
    Malayalam,
    Sinhala,
    Thai,
    Lao,
    Tibetan,
    Myanmar,
    Khmer,
    Mongolian,
    Ethiopic,
    Cherokee,
    CanadianAboriginal,
    Ogham,
    Runic,
    Tifinagh,
    Han,
    Hiragana,
    Katakana,
    Bopomofo,
    Hangul,
    Yi,
    Lisu,
    Vai,
    Other,  // a letter of a script the table does not hold
};

// The script of `c` (Common for what is not a letter of a known script and
// for values past U+10FFFF).
Script script_of(char32_t c);

// Its English name ("Latin", "Cyrillic", "Canadian Aboriginal", ...).
std::string_view name(Script s);

// The scripts met in a text, as a set.
class ScriptSet {
  public:
    // Common and Inherited are never added.
    void add(Script s);
    bool empty() const { return bits_ == 0; }
    bool contains(Script s) const { return (bits_ >> static_cast<unsigned>(s)) & 1U; }
    // True when one writing system uses every script of the set: a single
    // script, or scripts written together: Han with Hiragana and Katakana
    // (Japanese), with Hangul (Korean) or with Bopomofo (Chinese). A word
    // whose letters fail this mixes scripts.
    bool one_writing_system() const;
    bool operator==(const ScriptSet&) const = default;

  private:
    std::uint64_t bits_ = 0;
};

}  // namespace ordyn_velk::script
