// The script table behind the look-alike flags of the approval box: the
// letters that are mistaken for one another fall in their own scripts, what
// every script shares is Common, and words written the way a language writes
// them are one writing system.

#include <gtest/gtest.h>

#include <initializer_list>

#include "ordyn_velk/unicode_script.hpp"

namespace {

using ordyn_velk::script::name;
using ordyn_velk::script::Script;
using ordyn_velk::script::script_of;
using ordyn_velk::script::ScriptSet;

TEST(UnicodeScript, LettersFallInTheirScripts) {
    struct Case {
        char32_t c;
        Script script;
    };
    const Case cases[] = {
        // The look-alikes of "a", "o", "e", "p", "c".
        {U'a', Script::Latin},
        {U'Z', Script::Latin},
        {U'\u0430', Script::Cyrillic},  // а
        {U'\u03B1', Script::Greek},     // α
        {U'\u03BF', Script::Greek},     // ο
        {U'\u0435', Script::Cyrillic},  // е
        {U'\u0440', Script::Cyrillic},  // р
        {U'\u0441', Script::Cyrillic},  // с
        {U'\u0585', Script::Armenian},  // օ
        {U'\u13A0', Script::Cherokee},  // Ꭰ, like D
        {U'\u0131', Script::Latin},     // dotless ı
        {U'\u00E9', Script::Latin},     // é
        {U'\u1E9E', Script::Latin},     // ẞ
        {U'\u05D0', Script::Hebrew},
        {U'\u0627', Script::Arabic},
        {U'\u0661', Script::Arabic},  // Arabic-Indic one
        {U'\u0915', Script::Devanagari},
        {U'\u0E01', Script::Thai},
        {U'\u10D0', Script::Georgian},
        {U'\u1200', Script::Ethiopic},
        {U'\u1401', Script::CanadianAboriginal},
        // East Asian.
        {U'\u6587', Script::Han},  // 文
        {U'\u6863', Script::Han},  // 档
        {U'\u4E0B', Script::Han},  // 下
        {U'\u8F7D', Script::Han},  // 载
        {U'\U00020000', Script::Han},
        {U'\u3042', Script::Hiragana},
        {U'\u30A2', Script::Katakana},
        {U'\uFF71', Script::Katakana},  // half-width ｱ
        {U'\uAC00', Script::Hangul},
        {U'\u3131', Script::Hangul},
        {U'\u3105', Script::Bopomofo},
        // Fullwidth and compatibility forms keep the letter's script.
        {U'\uFF41', Script::Latin},  // ａ
        {U'\u212A', Script::Latin},  // Kelvin sign
        {U'\u2126', Script::Greek},  // Ohm sign
        // Shared by every script.
        {U'0', Script::Common},
        {U'-', Script::Common},
        {U'/', Script::Common},
        {U'~', Script::Common},
        {U' ', Script::Common},
        {U'\u00D7', Script::Common},      // ×
        {U'\u037E', Script::Common},      // Greek question mark
        {U'\u0589', Script::Common},      // Armenian full stop
        {U'\u060C', Script::Common},      // Arabic comma
        {U'\u0E3F', Script::Common},      // ฿
        {U'\u3001', Script::Common},      // 、
        {U'\u30FC', Script::Common},      // ー, used by Hiragana and Katakana
        {U'\u30FB', Script::Common},      // ・
        {U'\uFF10', Script::Common},      // fullwidth 0
        {U'\U0001D41A', Script::Common},  // mathematical bold a
        {U'\U0001F600', Script::Common},
        {U'\u2028', Script::Common},
        {0x110000, Script::Common},
        // Marks take their base's script.
        {U'\u0301', Script::Inherited},
        {U'\u064E', Script::Inherited},
        {U'\u200D', Script::Inherited},
        {U'\uFE0F', Script::Inherited},
        {U'\u3099', Script::Inherited},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(script_of(c.c), c.script)
            << "U+" << std::hex << static_cast<unsigned>(c.c) << " is " << name(script_of(c.c));
    }
}

TEST(UnicodeScript, WordsOfOneLanguageAreOneWritingSystem) {
    struct Case {
        std::initializer_list<Script> scripts;
        bool one;
    };
    const Case cases[] = {
        {{}, true},
        {{Script::Common, Script::Inherited}, true},
        {{Script::Latin, Script::Common, Script::Inherited}, true},
        {{Script::Cyrillic}, true},
        {{Script::Han, Script::Hiragana, Script::Katakana}, true},
        {{Script::Han, Script::Hangul}, true},
        {{Script::Han, Script::Bopomofo}, true},
        {{Script::Latin, Script::Cyrillic}, false},
        {{Script::Latin, Script::Greek}, false},
        {{Script::Greek, Script::Cyrillic}, false},
        {{Script::Latin, Script::Han}, false},
        {{Script::Hiragana, Script::Hangul}, false},
        {{Script::Han, Script::Katakana, Script::Hangul}, false},
        {{Script::Bopomofo, Script::Katakana}, false},
        {{Script::Latin, Script::Other}, false},
    };
    for (const Case& c : cases) {
        ScriptSet set;
        std::string names;
        for (Script s : c.scripts) {
            set.add(s);
            names += std::string(name(s)) + " ";
        }
        EXPECT_EQ(set.one_writing_system(), c.one) << names;
    }
    ScriptSet shared;
    shared.add(Script::Common);
    shared.add(Script::Inherited);
    EXPECT_TRUE(shared.empty());
}

}  // namespace
