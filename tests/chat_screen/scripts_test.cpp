// Text in other scripts on the chat screen: a reply, the chat's title and
// the composer's text, each in one script, show every letter once the
// frame after they were first drawn has added the glyphs the fonts lacked.

#include <chrono>
#include <string>

#include <imgui.h>

#include "../frame/frame_fixture.hpp"
#include "components/glyph_fallback.hpp"

namespace {

using namespace ordyn_gui::app;
namespace kit = ordyn_gui::components;

class ScriptsUi : public frame_tests::FrameTestBase {
  protected:
    ScriptsUi() {
        // A rebuild is never held back by the gap between rebuilds: each
        // case starts a second after the last.
        kit::set_glyph_clock([this] { return clock_; });
        // The installed fonts' list loads on a task of its own; the frames
        // below find it ready.
        EXPECT_TRUE(kit::wait_for_installed_fonts(std::chrono::seconds(20)));
        {
            auto s = state();
            s->agent_id = "agent-1";
            s->agent_name = "Helper";
            s->chat_id = "open-chat-0001";
        }
        show(Screen{screen::Chat{}});
        (void)sent();
    }
    ~ScriptsUi() override { kit::set_glyph_clock(nullptr); }

    std::chrono::steady_clock::time_point clock_{};
};

TEST_F(ScriptsUi, EveryLetterShowsAfterOneMoreFrame) {
    struct Case {
        const char* script;
        std::string text;
        bool in_composer = true;
    };
    const Case cases[] = {
        {"Cyrillic", "Привет, мир"},
        {"Greek", "Γειά σου κόσμε"},
        {"Chinese", "你好，世界"},
        {"Japanese", "こんにちは、カタカナ"},
        {"Hebrew", "שלום עולם"},
        {"Arabic", "مرحبا بالعالم"},
        // Past U+FFFF: the composer holds them whole, and Symbola has them.
        {"emoji", "😀 🚀 🎉"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        clock_ += std::chrono::seconds(1);
        {
            auto s = state();
            s->chats = {{{"chat_id", "open-chat-0001"},
                         {"title", c.text},
                         {"message_count", 1},
                         {"agent_id", "agent-1"}}};
            s->messages.clear();
            ChatMessage reply;
            reply.set_role("assistant");
            reply.content = "**" + c.text + "** and " + c.text;
            s->messages.push_back(std::move(reply));
        }
        app->composer.composer_text = c.in_composer ? c.text : "";
        ui.frame();
        ASSERT_TRUE(drawn_whole(c.text)) << "the title is drawn";
        EXPECT_GT(ui.replacement_glyphs(), 0) << "the fonts lacked them at first";
        ui.frame();
        EXPECT_EQ(ui.replacement_glyphs(), 0);
    }
    // Nothing is left to add, and no frame rebuilds the atlas again.
    const auto rebuilds = kit::glyph_fallback_stats().rebuilds;
    EXPECT_EQ(kit::glyph_fallback_stats().pending, 0u);
    clock_ += std::chrono::seconds(1);
    ui.frames(3);
    EXPECT_EQ(kit::glyph_fallback_stats().rebuilds, rebuilds);
}

}  // namespace
