#include <gtest/gtest.h>

#include <cstdint>

#include "ui/layered_frame.hpp"

namespace {

using ordyn_gui::ui::PanelCachePolicy;
using Step = PanelCachePolicy::Step;

// Panels that change are drawn straight; panels that stay are put into the
// texture once and laid from it until they change; the texture is filled
// again only for panels it does not hold.
TEST(LayeredFrame, PanelsAreCachedOnlyWhileTheyStay) {
    struct Case {
        const char* name;
        std::uint64_t panels;
        Step step;
    };
    const Case steps[] = {
        {"the first frame", 1, Step::Straight},
        {"the same panels, the background moved", 1, Step::FillAndLay},
        {"and again", 1, Step::Lay},
        {"and again", 1, Step::Lay},
        {"a key typed", 2, Step::Straight},
        {"another key typed", 3, Step::Straight},
        {"typing stopped", 3, Step::FillAndLay},
        {"still", 3, Step::Lay},
        {"the cursor blinks off", 4, Step::Straight},
        {"the background moves under it", 4, Step::FillAndLay},
        {"the cursor blinks on", 3, Step::Straight},
        {"the texture holds the other state", 3, Step::FillAndLay},
        {"still", 3, Step::Lay},
    };
    PanelCachePolicy policy;
    for (const Case& c : steps)
        EXPECT_EQ(policy.next(c.panels), c.step) << c.name;

    policy.forget();
    EXPECT_EQ(policy.next(3), Step::FillAndLay)
        << "a texture that could not be filled holds nothing";
}

}  // namespace
