// A long reply cut into parts: the parts put together give the reply back,
// no part is cut inside a block that would change its meaning, and a reply
// cut as it streams in is cut exactly as the whole reply.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "components/chat/markdown_parts.hpp"

namespace {

namespace chat = ordyn_gui::components::chat;

std::string repeat(const std::string& s, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i)
        out += s;
    return out;
}

// The text of every part, its carried-on prefix removed, in order.
std::string joined(const std::string& text, const std::vector<chat::PartCut>& cuts) {
    std::string out;
    for (std::size_t i = 0; i < cuts.size(); ++i) {
        const std::size_t end = i + 1 < cuts.size() ? cuts[i + 1].at : text.size();
        out += text.substr(cuts[i].at, end - cuts[i].at);
    }
    return out;
}

struct Case {
    const char* what;
    std::string text;
    // Checks one part (its text with its prefix) of a cut reply.
    std::function<void(const std::string& part, std::size_t i)> check;
};

std::vector<Case> cases() {
    return {
        {"paragraphs", repeat("A paragraph of plain words that goes on a while.\n\n", 400),
         [](const std::string& part, std::size_t) {
             // Cut only between paragraphs.
             EXPECT_TRUE(part.starts_with("A paragraph")) << part.substr(0, 40);
         }},
        {"a tight list", repeat("- an item of a long list\n  with a second line\n", 2000),
         [](const std::string& part, std::size_t) {
             EXPECT_TRUE(part.starts_with("- an item")) << part.substr(0, 40);
         }},
        {"one long code block",
         "```cpp\n" + repeat("int x = 1; // a line of code\n", 3000) + "```\n",
         [](const std::string& part, std::size_t) {
             // Every part is code: the fence is carried on, as plain code.
             EXPECT_TRUE(part.starts_with("```")) << part.substr(0, 40);
         }},
        {"one long table", "| a | b |\n|---|---|\n" + repeat("| cell | other cell |\n", 3000),
         [](const std::string& part, std::size_t) {
             EXPECT_TRUE(part.starts_with("| a | b |\n|---|---|\n| cell")) << part.substr(0, 40);
         }},
        {"one endless line", repeat("word ", 60000),
         [](const std::string& part, std::size_t) { EXPECT_LE(part.size(), chat::kPartMax); }},
        {"text after a fence that never closes", "```\n" + repeat("x\n\n", 40000),
         [](const std::string& part, std::size_t) {
             EXPECT_TRUE(part.starts_with("```")) << part.substr(0, 40);
         }},
        {"multi-byte characters", repeat("\xc3\xa9\xe2\x82\xac", 40000),
         [](const std::string& part, std::size_t) {
             // Never inside a character.
             EXPECT_NE(static_cast<unsigned char>(part[0]) & 0xc0, 0x80);
         }},
    };
}

TEST(MarkdownParts, ALongReplyIsCutBetweenBlocksAndPutTogetherWhole) {
    for (const Case& c : cases()) {
        const auto cuts = chat::cut_parts(c.text);
        EXPECT_GT(cuts.size(), 2u) << c.what;
        EXPECT_EQ(joined(c.text, cuts), c.text) << c.what;
        chat::PartCutter cutter;
        cutter.update(c.text);
        for (std::size_t i = 0; i < cuts.size(); ++i) {
            EXPECT_LE(cuts[i].at - (i ? cuts[i - 1].at : 0), chat::kPartMax + 1) << c.what;
            c.check(cutter.part_text(c.text, i), i);
        }
    }
}

TEST(MarkdownParts, AShortReplyIsOnePart) {
    for (const std::string& text :
         {std::string(), std::string("# Title\n\nSome text.\n\n- a\n- b\n"),
          repeat("a\n\n", chat::kPartSoft / 4)}) {
        EXPECT_EQ(chat::cut_parts(text).size(), 1u) << text.substr(0, 20);
    }
}

// Whatever the chunks a reply arrives in, the cuts are those of the whole.
TEST(MarkdownParts, StreamedInChunksItIsCutAsTheWhole) {
    for (const Case& c : cases()) {
        for (std::size_t chunk : {1u, 7u, 300u, 70000u}) {
            if (chunk == 1 && c.text.size() > 200000) continue;
            chat::PartCutter cutter;
            for (std::size_t at = 0; at < c.text.size(); at += chunk)
                cutter.update(std::string_view(c.text).substr(0, at + chunk));
            EXPECT_EQ(cutter.cuts(), chat::cut_parts(c.text)) << c.what << " by " << chunk;
        }
    }
}

}  // namespace
