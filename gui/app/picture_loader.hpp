#pragma once
// The window's picture loader: downloads and decodes the pictures the
// Markdown cache's store asks for, off the GUI thread, one task per picture
// (a few at a time, the others waiting their turn). The GUI thread hands it
// addresses and takes the answers once per frame; neither call waits.
//
// The decodes share one memory budget. A decode cannot be interrupted inside
// the decoder, so closing never waits for one: the tasks are told to stop
// (a download ends at once, a decode at its next step) and left to end on
// their own; what they still hold is shared with them, not with the loader.

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

#include "assets/image.hpp"
#include "assets/picture_decode.hpp"
#include "client/picture_fetch.hpp"

namespace ordyn_gui::app {

struct PictureAnswer {
    std::string url;
    std::shared_ptr<const assets::RgbaImage> image;  // set when it loaded
    std::string reason;                              // why not, in one line
};

// One picture to load; `clicked` when the user clicked it rather than its
// site being remembered.
struct PictureJob {
    std::string url;
    bool clicked = false;
};

struct PictureLoaderOptions {
    client::PictureFetchLimits fetch;
    assets::PictureDecodeLimits decode;
    std::size_t decode_budget = assets::kPictureDecodeBudget;
    std::size_t at_once = 4;
    // What a task runs for one picture; the download and decode below
    // unless a test gives its own.
    std::function<PictureAnswer(const PictureJob&, std::stop_token)> run;
};

// Download and decode of one picture, as one task runs it.
PictureAnswer load_picture(const PictureJob& job, const PictureLoaderOptions& options,
                           assets::DecodeBudget& budget, std::stop_token stop);

class PictureLoader {
  public:
    explicit PictureLoader(PictureLoaderOptions options = {});
    // Tells every task to stop, and waits for none.
    ~PictureLoader();
    PictureLoader(const PictureLoader&) = delete;
    PictureLoader& operator=(const PictureLoader&) = delete;

    void load(std::string url, bool clicked = false);
    // The answers that arrived since the last call.
    std::vector<PictureAnswer> take_answers();
    // True when nothing is waiting or running (for tests).
    bool idle() const;

  private:
    // What the tasks share with the loader, and keep after it is gone.
    struct Shared {
        explicit Shared(PictureLoaderOptions o)
            : options(std::move(o)), budget(options.decode_budget) {}
        const PictureLoaderOptions options;
        assets::DecodeBudget budget;
        std::stop_source stop;
        mutable std::mutex mutex;
        std::deque<PictureJob> waiting;  // under mutex
        std::size_t running = 0;         // under mutex
        std::vector<PictureAnswer> answers;
    };
    static void start_waiting(const std::shared_ptr<Shared>& shared);  // mutex held

    std::shared_ptr<Shared> shared_;
};

}  // namespace ordyn_gui::app
