#pragma once
// Once per frame, after drawing: the pictures the loader finished go into the
// transcript's picture store, and the addresses the store now wants go to the
// loader. Neither side waits.

namespace ordyn_gui::app {

class App;

// True when the user remembered or forgot a picture host this frame (the
// settings file is then written).
bool exchange_pictures(App& app);

}  // namespace ordyn_gui::app
