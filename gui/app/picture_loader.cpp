#include "app/picture_loader.hpp"

#include <algorithm>
#include <exception>
#include <utility>

#include "ordyn_velk/logger.hpp"

namespace ordyn_gui::app {

PictureAnswer load_picture(const std::string& url, const PictureLoaderOptions& options,
                           std::stop_token stop) {
    PictureAnswer answer{url, nullptr, {}};
    auto fetched = client::fetch_picture(url, options.fetch, stop);
    if (!fetched) {
        answer.reason = fetched.error();
        return answer;
    }
    const auto& body = fetched->body;
    auto image = assets::decode_picture(
        fetched->content_type, {reinterpret_cast<const std::uint8_t*>(body.data()), body.size()},
        options.decode);
    if (!image) {
        answer.reason = image.error();
        return answer;
    }
    answer.image = std::make_shared<const assets::RgbaImage>(std::move(*image));
    return answer;
}

PictureLoader::PictureLoader(PictureLoaderOptions options) : options_(std::move(options)) {
    if (options_.at_once == 0) options_.at_once = 1;
}

PictureLoader::~PictureLoader() {
    std::list<Task> tasks;
    {
        std::lock_guard lock(mutex_);
        waiting_.clear();
        tasks.swap(running_);
    }
    for (Task& t : tasks)
        t.thread.request_stop();
    // The jthreads join here; a download ends as soon as it is stopped.
}

void PictureLoader::load(std::string url) {
    std::lock_guard lock(mutex_);
    waiting_.push_back(std::move(url));
    start_waiting();
}

void PictureLoader::start_waiting() {
    std::erase_if(running_, [](const Task& t) { return t.done; });
    while (!waiting_.empty() && running_.size() < options_.at_once) {
        std::string url = std::move(waiting_.front());
        waiting_.pop_front();
        Task& task = running_.emplace_back();
        task.thread = std::jthread([this, &task, url = std::move(url)](std::stop_token stop) {
            PictureAnswer answer;
            try {
                answer = load_picture(url, options_, stop);
            } catch (const std::exception& e) {
                answer = {url, nullptr, "could not be loaded"};
                ordyn_velk::logger::write_log(ordyn_velk::logger::LogLevel::Warn,
                                              std::string("picture loader: ") + e.what());
            }
            std::lock_guard lock(mutex_);
            if (!stop.stop_requested()) answers_.push_back(std::move(answer));
            task.done = true;
        });
    }
}

std::vector<PictureAnswer> PictureLoader::take_answers() {
    std::lock_guard lock(mutex_);
    std::vector<PictureAnswer> out = std::exchange(answers_, {});
    start_waiting();
    return out;
}

bool PictureLoader::idle() const {
    std::lock_guard lock(mutex_);
    return waiting_.empty() &&
           std::all_of(running_.begin(), running_.end(), [](const Task& t) { return t.done; });
}

}  // namespace ordyn_gui::app
