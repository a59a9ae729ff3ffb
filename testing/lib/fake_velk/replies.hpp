#pragma once
// The long texts of the fake velk server: stored assistant replies and the
// Markdown that scripted turns stream. Kept apart from the records so the
// world reads as data.

#include <string>

namespace ordyn_testing::fake_velk {

// A tour of what a reply can hold: headings, a table, code in several
// languages, an alert of each kind, a Mermaid diagram, ordinary links and a
// task list.
const std::string& tour_reply();
// A comparison table and a short summary.
const std::string& tiers_reply();
// A Mermaid sequence diagram with its explanation.
const std::string& diagram_reply();
// A link whose text is its own address, and an address followed by "?".
const std::string& self_link_reply();
// The reply streamed by an ordinary turn.
const std::string& streamed_reply();
// Roughly `paragraphs` paragraphs of mixed Markdown for the long stream.
std::string long_reply(int paragraphs);

}  // namespace ordyn_testing::fake_velk
