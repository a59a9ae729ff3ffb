/*
 * Tests the provider keys screen on the headless frame fixture by typing into key fields,
 * submitting by click or Enter, and checking which SetProviderKey commands reach the worker. The
 * tests also write the shared state's saved, error and providers fields directly, as if the worker
 * had answered, and check what each frame then draws.
 */
#include <string>
#include <vector>

#include "frame_fixture.hpp"

namespace {

using namespace ordyn_gui::app;
namespace cmd = ordyn_gui::worker::cmd;

class ProviderKeys : public frame_tests::FrameTestBase {
  protected:
    // Every test starts on this screen, so none of them needs to navigate first.
    ProviderKeys() { show(screen::ProviderKeys{}); }

    // A failed ASSERT here ends only this helper, not the calling test. The two frames let the
    // field take the typed text before the caller reads its submit button.
    void type_key(const std::string& field, const std::string& key) {
        ASSERT_TRUE(ui.click(field));
        ui.type_text(key);
        ui.frames(2);
    }

    // Keeps only the SetProviderKey commands. The exact counts of one below rely on sent()
    // returning just the commands sent since its previous call.
    std::vector<cmd::SetProviderKey> saved() {
        std::vector<cmd::SetProviderKey> out;
        for (auto& c : sent()) {
            if (auto* k = ordyn_velk::get_if<cmd::SetProviderKey>(&c)) out.push_back(*k);
        }
        return out;
    }
};

TEST_F(ProviderKeys, KeysAreSentTrimmedAndOnlyWhenNotBlank) {
    struct Case {
        const char* typed;
        bool by_enter;
        const char* sent;  // nullptr: nothing is sent
    };
    // The first two cases check that surrounding spaces are trimmed. The last two check that a
    // field of only spaces sends nothing, whether submitted by click or by Enter.
    const Case cases[] = {
        {"  sk-abc  ", false, "sk-abc"},
        {"sk-xyz", true, "sk-xyz"},
        {"   ", false, nullptr},
        {"   ", true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("'") + c.typed + (c.by_enter ? "' + Enter" : "' + click"));
        type_key("provider_key_openai", c.typed);
        const auto submit = ui.find("provider_key_openai_submit");
        ASSERT_TRUE(submit);
        // The submit button is enabled exactly when submitting would send a key.
        EXPECT_EQ(submit->enabled, c.sent != nullptr);
        if (c.by_enter) {
            ui.press_key(ImGuiKey_Enter);
        } else {
            ui.click("provider_key_openai_submit");
        }
        ui.frames(2);
        const auto keys = saved();
        if (c.sent) {
            ASSERT_EQ(keys.size(), 1u);
            EXPECT_EQ(keys[0].provider, "openai");
            EXPECT_EQ(keys[0].api_key, c.sent);
            // The field keeps the key until the server has taken it.
            EXPECT_TRUE(ui.find("provider_key_openai_submit")->enabled);
            // Naming this provider as saved is what clears the field and disables its submit.
            state()->provider_key_saved = "openai";
            ui.frames(2);
            EXPECT_FALSE(ui.find("provider_key_openai_submit")->enabled);
        } else {
            EXPECT_TRUE(keys.empty());
            // Clear the blank text for the next case.
            ASSERT_TRUE(ui.click("provider_key_openai"));
            for (int i = 0; i < 3; ++i)
                ui.press_key(ImGuiKey_Backspace);
            ui.press_key(ImGuiKey_Escape);
        }
    }
}

// A key the server refused stays in its field to be mended, and the card
// says why in the server's words; another provider's save leaves it alone.
TEST_F(ProviderKeys, ARefusedKeyStaysInItsField) {
    type_key("provider_key_anthropic", "sk-typo");
    ASSERT_TRUE(ui.click("provider_key_anthropic_submit"));
    ASSERT_EQ(saved().size(), 1u);
    {
        auto s = state();
        s->provider_key_error = "Anthropic rejected this API key";
        // The saved provider is a different one, so the anthropic field must keep "sk-typo".
        s->provider_key_saved = "openai";
    }
    ui.frames(2);
    EXPECT_TRUE(drawn_whole("Anthropic rejected this API key"));
    EXPECT_TRUE(ui.find("provider_key_anthropic_submit")->enabled);
    // The first command was already taken by the earlier saved() call, so exactly one new command
    // means the kept key was sent again.
    ASSERT_TRUE(ui.click("provider_key_anthropic_submit"));
    const auto again = saved();
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].api_key, "sk-typo");
}

TEST_F(ProviderKeys, RowsShowWhichProvidersAreConfiguredIgnoringCase) {
    // Mixed-case names must still match the lowercase provider ids, e.g. "GEMINI" matches the
    // gemini row.
    state()->providers = {"OpenAI", "GEMINI"};
    ui.frames(3);
    EXPECT_TRUE(ui.find("Replace OpenAI API key"));
    EXPECT_TRUE(ui.find("Anthropic API key"));
    EXPECT_TRUE(ui.find("Replace Gemini API key"));
    EXPECT_EQ(ui.find("provider_key_anthropic_submit")->label, "Add Key");
    EXPECT_EQ(ui.find("provider_key_gemini_submit")->label, "Replace");
}

TEST_F(ProviderKeys, ErrorCardShowsUntilASaveSucceeds) {
    ui.frames(2);
    EXPECT_TRUE(ui.find("provider_keys_entry"));
    EXPECT_FALSE(ui.find("provider_keys_error"));
    state()->provider_key_error = "HTTP 400: invalid key";
    ui.frames(2);
    EXPECT_TRUE(ui.find("provider_keys_error"));
    EXPECT_TRUE(ui.find("provider_keys_entry"));
    state()->provider_key_error.reset();
    ui.frames(2);
    EXPECT_FALSE(ui.find("provider_keys_error"));
}

TEST_F(ProviderKeys, ContinueWaitsForAConfiguredProvider) {
    ui.frames(2);
    ASSERT_TRUE(ui.find("Continue to agent picker"));
    EXPECT_FALSE(ui.find("Continue to agent picker")->enabled);
    // Clicking the disabled button must leave the screen unchanged.
    ui.click("Continue to agent picker");
    EXPECT_TRUE(std::holds_alternative<screen::ProviderKeys>(state()->screen));

    // A reloaded list enables it without leaving the screen.
    state()->providers = {"anthropic"};
    ui.frames(3);
    EXPECT_TRUE(std::holds_alternative<screen::ProviderKeys>(state()->screen));
    ASSERT_TRUE(ui.click("Continue to agent picker"));
    EXPECT_TRUE(std::holds_alternative<screen::Agents>(state()->screen));
    // Continuing only changes the screen and sends no command to the worker.
    EXPECT_TRUE(sent().empty());
}

}  // namespace
