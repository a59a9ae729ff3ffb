#include <gtest/gtest.h>

#include "ui/render_target.hpp"

namespace {

using ordyn_gui::ui::RenderTarget;

// A window dragged a little wider or narrower keeps its texture: making a
// new one is what a size change must not cost.
TEST(RenderTarget, NearbySizesShareOneTexture) {
    struct Case {
        int from, to;
        bool shared;
    };
    const Case cases[] = {
        {960, 1040, true},                      // the width change make bench makes
        {640, 700, true},  {1040, 960, true},   // narrower always fits
        {800, 800, true},  {960, 1400, false},  // a maximised window needs a larger one
    };
    for (const Case& c : cases) {
        const int capacity = RenderTarget::capacity_for(c.from);
        EXPECT_GE(capacity, c.from);
        EXPECT_EQ(c.to <= capacity, c.shared) << c.from << " -> " << c.to;
        EXPECT_GE(RenderTarget::capacity_for(c.to), c.to);
    }
}

}  // namespace
