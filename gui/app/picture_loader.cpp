/*
 * Runs picture jobs on detached threads, at most options.at_once at a time, each downloading then
 * decoding one address. load queues a job and starts what fits. take_answers returns the finished
 * answers and starts more, because a finishing task only lowers running and never starts the next
 * job itself. The tasks hold Shared by shared_ptr, so it outlives the loader.
 */
#include "app/picture_loader.hpp"

#include <exception>
#include <thread>
#include <utility>

#include "ordyn_velk/logger.hpp"

namespace ordyn_gui::app {

PictureAnswer load_picture(const PictureJob& job, const PictureLoaderOptions& options,
                           assets::DecodeBudget& budget, std::stop_token stop) {
    // A failed step returns with image null and a reason; success returns an image and an empty
    // reason.
    PictureAnswer answer{job.url, nullptr, {}};
    auto fetched = client::fetch_picture(job.url, options.fetch, stop, job.clicked);
    if (!fetched) {
        answer.reason = fetched.error();
        return answer;
    }
    const auto& body = fetched->body;
    auto image = assets::decode_picture(
        fetched->content_type, {reinterpret_cast<const std::uint8_t*>(body.data()), body.size()},
        options.decode, &budget, stop);
    if (!image) {
        answer.reason = image.error();
        return answer;
    }
    answer.image = std::make_shared<const assets::RgbaImage>(std::move(*image));
    return answer;
}

PictureLoader::PictureLoader(PictureLoaderOptions options) {
    // Zero would let start_waiting start nothing and leave every job waiting, so it becomes one.
    if (options.at_once == 0) options.at_once = 1;
    shared_ = std::make_shared<Shared>(std::move(options));
}

PictureLoader::~PictureLoader() {
    // Queued jobs are dropped. Running tasks see the stop request, and any answer they finish is
    // discarded.
    std::lock_guard lock(shared_->mutex);
    shared_->waiting.clear();
    shared_->stop.request_stop();
}

void PictureLoader::load(std::string url, bool clicked) {
    std::lock_guard lock(shared_->mutex);
    shared_->waiting.push_back({std::move(url), clicked});
    start_waiting(shared_);
}

void PictureLoader::start_waiting(const std::shared_ptr<Shared>& shared) {
    // Each pass moves one job from waiting to running; the loop ends when the queue is empty or
    // every slot is taken.
    while (!shared->waiting.empty() && shared->running < shared->options.at_once) {
        PictureJob job = std::move(shared->waiting.front());
        shared->waiting.pop_front();
        ++shared->running;
        // Detached: the loader (and the window) never waits for a task.
        std::thread([shared, job = std::move(job), stop = shared->stop.get_token()] {
            PictureAnswer answer;
            try {
                answer = shared->options.run
                             ? shared->options.run(job, stop)
                             : load_picture(job, shared->options, shared->budget, stop);
            } catch (const std::exception& e) {
                // A throwing run still yields an answer and still frees its slot below. The
                // warning is skipped once the loader is stopping.
                answer = {job.url, nullptr, "could not be loaded"};
                if (!stop.stop_requested()) {
                    ordyn_velk::logger::write_log(ordyn_velk::logger::LogLevel::Warn,
                                                  std::string("picture loader: ") + e.what());
                }
            }
            std::lock_guard lock(shared->mutex);
            // After a stop no caller will take answers, so none is kept; running is lowered either
            // way.
            if (!stop.stop_requested()) shared->answers.push_back(std::move(answer));
            --shared->running;
        }).detach();
    }
}

std::vector<PictureAnswer> PictureLoader::take_answers() {
    std::lock_guard lock(shared_->mutex);
    // This leaves answers empty, so the next call returns only newer ones.
    std::vector<PictureAnswer> out = std::exchange(shared_->answers, {});
    // Slots freed by tasks that finished since the last call are filled here.
    start_waiting(shared_);
    return out;
}

bool PictureLoader::idle() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->waiting.empty() && shared_->running == 0;
}

}  // namespace ordyn_gui::app
