#pragma once
// A reply as a model writes one (a heading, a link, a list, a table and a
// code block), numbered: what the transcript benchmarks fill their chats
// with.

#include <string>

inline std::string reply_text(int i) {
    return "## Step " + std::to_string(i) + "\n\nHere is what I found about **item " +
           std::to_string(i) + "**, with a link to https://docs.example.com/items/" +
           std::to_string(i) +
           " and some `inline code`. The text goes on for a while so that it wraps over "
           "several lines inside the bubble, as real replies do.\n\n"
           "- first point\n- second point with *emphasis*\n\n"
           "| Name | Value | Note |\n|---|---|---|\n| alpha | 1 | **bold** |\n"
           "| beta | 22 | `code` |\n| gamma | 333 | plain |\n\n"
           "```cpp\nint main() {\n    std::vector<int> v{1, 2, 3};\n"
           "    return static_cast<int>(v.size()); // three\n}\n```\n";
}
