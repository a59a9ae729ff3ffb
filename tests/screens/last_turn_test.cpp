/*
 * Tests the last-turn inspector view. With no capture it shows only a hint. With a capture it
 * shows badges for the method, label and status, the duration, and the request and response
 * bodies. The test also checks the status-tone cutoffs and the copy text that the Copy button puts
 * on the clipboard.
 */
#include <string>

#include <gtest/gtest.h>

#include "imgui_harness.hpp"
#include "screens/settings/last_turn_inspector.hpp"

namespace {

using namespace ordyn_gui::screens;
using ordyn_gui::components::BadgeTone;
using ordyn_velk::turn_capture::TurnCapture;

// The request is left empty to bring out the "(empty)" placeholder. Status, error, method and
// label are left unset, so the view's own defaults, POST and chat, are what the first frame shows.
TurnCapture capture() {
    TurnCapture c;
    c.url = "http://127.0.0.1:3100/chat/stream";
    c.request = "";
    c.response = "data: done";
    c.duration_ms = 1234;
    return c;
}

// The hint must be the only item drawn, so the empty case adds no badges or buttons.
TEST(LastTurn, EmptyListShowsOnlyTheHint) {
    ordyn_testing::ImGuiHarness ui;
    ui.frame([] { last_turn_view(std::nullopt); });
    ASSERT_EQ(ui.items().size(), 1u);
    EXPECT_EQ(ui.items()[0].label, "No turns captured yet. Send a message first.");
}

TEST(LastTurn, BadgesFollowStatusAndError) {
    // The tone cutoff sits between 399 and 400: everything below 400 reads as success.
    EXPECT_EQ(turn_status_tone(200), BadgeTone::Success);
    EXPECT_EQ(turn_status_tone(399), BadgeTone::Success);
    EXPECT_EQ(turn_status_tone(400), BadgeTone::Error);

    ordyn_testing::ImGuiHarness ui;
    TurnCapture c = capture();
    ui.frames(1);
    ui.frame([&] { last_turn_view(c); });
    EXPECT_TRUE(ui.find("POST"));
    EXPECT_TRUE(ui.find("chat"));
    EXPECT_EQ(ui.find("last_turn_duration")->label, "1234ms");
    // No status was set, so no status badge is drawn.
    EXPECT_FALSE(ui.find("502"));
    EXPECT_EQ(ui.find("last_turn_request")->label, "(empty)");
    EXPECT_EQ(ui.find("last_turn_response")->label, "data: done");

    c.status = 502;
    c.error = "stream closed";
    ui.frame([&] { last_turn_view(c); });
    EXPECT_TRUE(ui.find("502"));
    EXPECT_TRUE(ui.find("stream closed"));
    // The badges say what the record says it was.
    c.method = "GET";
    c.label = "goal";
    ui.frame([&] { last_turn_view(c); });
    EXPECT_TRUE(ui.find("GET"));
    EXPECT_TRUE(ui.find("goal"));
    EXPECT_FALSE(ui.find("POST"));
    // rfind with position 0 tests whether the copy text starts with "GET ", which means the method
    // there follows the record too.
    EXPECT_EQ(last_turn_copy_text(c).rfind("GET ", 0), 0u);
}

TEST(LastTurn, CopyPutsTheWholeExchangeOnTheClipboard) {
    const TurnCapture c = capture();
    // The layout is the method and URL, then a request section and a response section. The empty
    // request leaves a bare line between the two headers.
    EXPECT_EQ(last_turn_copy_text(c),
              "POST http://127.0.0.1:3100/chat/stream\n--- request ---\n\n--- response ---\n"
              "data: done");
    ordyn_testing::ImGuiHarness ui;
    ui.set_draw([&] { last_turn_view(c); });
    ui.frames(3);
    // The view is set as the harness's draw callback so the click lands on a button that is drawn
    // on every frame.
    ASSERT_TRUE(ui.click("Copy##last_turn"));
    EXPECT_EQ(std::string(ImGui::GetClipboardText()), last_turn_copy_text(c));
}

}  // namespace
