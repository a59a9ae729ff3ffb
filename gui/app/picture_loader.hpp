#pragma once
// The window's picture loader: downloads and decodes the pictures the
// Markdown cache's store asks for, off the GUI thread, one task per picture
// (a few at a time, the others waiting their turn). The GUI thread hands it
// addresses and takes the answers once per frame; neither call waits.

#include <cstddef>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "assets/image.hpp"
#include "assets/picture_decode.hpp"
#include "client/picture_fetch.hpp"

namespace ordyn_gui::app {

struct PictureLoaderOptions {
    client::PictureFetchLimits fetch;
    assets::PictureDecodeLimits decode;
    std::size_t at_once = 4;
};

struct PictureAnswer {
    std::string url;
    std::shared_ptr<const assets::RgbaImage> image;  // set when it loaded
    std::string reason;                              // why not, in one line
};

// Download and decode of one address, as one task runs it.
PictureAnswer load_picture(const std::string& url, const PictureLoaderOptions& options,
                           std::stop_token stop);

class PictureLoader {
  public:
    explicit PictureLoader(PictureLoaderOptions options = {});
    // Stops every task (a download ends at once) and waits for them.
    ~PictureLoader();
    PictureLoader(const PictureLoader&) = delete;
    PictureLoader& operator=(const PictureLoader&) = delete;

    void load(std::string url);
    // The answers that arrived since the last call.
    std::vector<PictureAnswer> take_answers();
    // True when nothing is waiting or running (for tests).
    bool idle() const;

  private:
    struct Task {
        std::jthread thread;
        bool done = false;  // under mutex_
    };
    void start_waiting();  // mutex_ held

    PictureLoaderOptions options_;
    mutable std::mutex mutex_;
    std::deque<std::string> waiting_;
    std::list<Task> running_;
    std::vector<PictureAnswer> answers_;
};

}  // namespace ordyn_gui::app
