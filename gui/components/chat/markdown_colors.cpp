// The colours of message Markdown in the current theme.
#include "components/chat/markdown_colors.hpp"

#include "components/theme.hpp"

namespace ordyn_gui::components::chat {

namespace {

// Each field is one colour of the code theme; code_color folds the many CodeStyle values onto
// these few fields, so several styles always share a colour.
struct CodeTheme {
    ImU32 bg, fg, comment, keyword, string, number, function, type, variable, special;
};

// The theme is built anew on every call from current_theme(), so a theme switch shows on the next
// lookup with nothing cached to drop. Any mode other than Light and Retro takes the default
// branch.
CodeTheme code_theme() {
    switch (current_theme()) {
        case ThemeMode::Light:
            // base16-ocean.light's hues, darkened to read at 4.5:1 on a
            // fill that stands out from the message's (its own fill and
            // pastel tokens all but vanish on the pale bubble).
            return {rgb(0xe1e5ee), rgb(0x4f5b66), rgb(0x60636a), rgb(0x745c70), rgb(0x59684d),
                    rgb(0x875748), rgb(0x5c6874), rgb(0x6f6042), rgb(0x984d54), rgb(0x566867)};
        // Several fields hold the same value here: keywords, strings and plain text draw alike,
        // and only comments, numbers and the special class stand apart.
        case ThemeMode::Retro:  // base16-greenscreen.dark
            return {rgb(0x001100), rgb(0x00bb00), rgb(0x007700), rgb(0x00bb00), rgb(0x00bb00),
                    rgb(0x009900), rgb(0x009900), rgb(0x007700), rgb(0x007700), rgb(0x005500)};
        default:  // base16-ocean.dark
            return {rgb(0x2b303b), rgb(0xc0c5ce), rgb(0x65737e), rgb(0xb48ead), rgb(0xa3be8c),
                    rgb(0xd08770), rgb(0x8fa1b3), rgb(0xebcb8b), rgb(0xbf616a), rgb(0x96b5b4)};
    }
}

// An AlertKind outside the five listed (AlertKind::None, say) gives 0, which ImGui's packed
// colours treat as fully transparent.
ImU32 alert_color(AlertKind kind) {
    // The accents are made for dark fills; on the Light theme's pale bubble
    // they are darkened versions of themselves.
    const bool light = current_theme() == ThemeMode::Light;
    switch (kind) {
        case AlertKind::Note:
            return light ? rgb(0x406fa8) : rgb(0x60a5fa);
        case AlertKind::Tip:
            return light ? rgb(0x287a46) : rgb(0x4ade80);
        case AlertKind::Important:
            return light ? rgb(0x8159aa) : rgb(0xc084fc);
        case AlertKind::Warning:
            return light ? rgb(0x8a6913) : rgb(0xfbbf24);
        case AlertKind::Caution:
            return light ? rgb(0xad4f4f) : rgb(0xf87171);
        default:
            return 0;
    }
}

}  // namespace

// Body, Code and Strong read ImGui's current text colour, so they follow any colour a caller
// pushes; Caption and Dim come from the palette instead. `style` is read only for CodeToken. The
// return after the switch covers a value outside the enum.
ImU32 markdown_role_color(Role role, ui::CodeStyle style) {
    switch (role) {
        case Role::Body:
        case Role::Code:
        case Role::Strong:
            return ImGui::GetColorU32(ImGuiCol_Text);
        case Role::Caption:
            return palette().text;
        case Role::Dim:
            return palette().text_dim;
        case Role::Link:
            return link_color();
        case Role::AlertNote:
            return alert_color(AlertKind::Note);
        case Role::AlertTip:
            return alert_color(AlertKind::Tip);
        case Role::AlertImportant:
            return alert_color(AlertKind::Important);
        case Role::AlertWarning:
            return alert_color(AlertKind::Warning);
        case Role::AlertCaution:
            return alert_color(AlertKind::Caution);
        case Role::CodeToken:
            return code_color(style);
    }
    return ImGui::GetColorU32(ImGuiCol_Text);
}

// The default branch catches Normal and every style not listed, drawing them in the theme's
// foreground.
ImU32 code_color(ui::CodeStyle style) {
    const CodeTheme t = code_theme();
    using S = ui::CodeStyle;
    switch (style) {
        case S::Keyword:
        case S::ControlFlow:
        case S::Import:
        case S::Preprocessor:
            return t.keyword;
        case S::Function:
            return t.function;
        case S::Variable:
        case S::Error:
        case S::Alert:
            return t.variable;
        case S::BuiltIn:
        case S::Extension:
        case S::SpecialChar:
        case S::Char:
        case S::SpecialString:
            return t.special;
        case S::String:
        case S::VerbatimString:
            return t.string;
        case S::DataType:
        case S::Attribute:
        case S::Annotation:
            return t.type;
        case S::DecVal:
        case S::BaseN:
        case S::Float:
        case S::Constant:
            return t.number;
        case S::Comment:
        case S::Documentation:
        case S::CommentVar:
        case S::RegionMarker:
            return t.comment;
        default:
            return t.fg;
    }
}

// Taken from the same per-theme table as the token colours, so fill and tokens always match.
ImU32 code_background() {
    return code_theme().bg;
}

// render_markdown draws the outline only when this is nonzero, so the dark themes get a filled
// block with no edge.
ImU32 code_border() {
    // The Light block's fill differs little from the bubble's: an outline
    // marks where it ends.
    return current_theme() == ThemeMode::Light ? palette().outline : 0;
}

}  // namespace ordyn_gui::components::chat
