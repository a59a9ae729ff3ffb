#pragma once
// What the highlighter module offers the program: one table of functions
// behind one exported symbol. The module is built with the program and
// travels with it; the table's version guards against a stale module.

#include <string_view>
#include <vector>

#include "ui/syntax_highlight.hpp"

namespace ordyn_gui::ui {

inline constexpr int kSyntaxModuleAbi = 2;
inline constexpr const char* kSyntaxModuleName = "ordyn-syntax";
inline constexpr const char* kSyntaxModuleEntry = "ordyn_syntax_module_v1";

struct SyntaxModuleApi {
    int abi;
    void (*prepare)();  // loads the definitions (tens of milliseconds)
    std::vector<HighlightedLine> (*highlight)(std::string_view code, std::string_view language);
};

}  // namespace ordyn_gui::ui
