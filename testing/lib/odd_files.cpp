/*
 * Builds unusual filesystem entries for tests and offers two small probes to use alongside them.
 * place_odd_file creates one of the four kinds that all_odd_files lists, and odd_file_name labels
 * each kind for messages. returns_within runs a call on a detached thread and waits on a condition
 * variable until the deadline passes. permission_bits reads mode bits without following links.
 */
#include "odd_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace ordyn_testing {

const std::vector<OddFile>& all_odd_files() {
    static const std::vector<OddFile> kinds = {OddFile::Folder, OddFile::Fifo, OddFile::Huge,
                                               OddFile::Link};
    return kinds;
}

std::string_view odd_file_name(OddFile kind) {
    switch (kind) {
        case OddFile::Folder:
            return "folder";
        case OddFile::Fifo:
            return "FIFO";
        case OddFile::Huge:
            return "huge file";
        case OddFile::Link:
            return "symbolic link";
    }
    return "?";
}

void place_odd_file(const std::filesystem::path& at, OddFile kind,
                    const std::string& link_content) {
    std::filesystem::create_directories(at.parent_path());
    switch (kind) {
        case OddFile::Folder:
            // The child directory makes the folder non-empty.
            std::filesystem::create_directories(at / "inside");
            return;
        case OddFile::Fifo:
            if (::mkfifo(at.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
            return;
        case OddFile::Huge: {
            const int fd = ::open(at.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
            // 64 << 20 is 67,108,864 bytes; ftruncate extends the file without writing any data,
            // and O_EXCL makes open fail if `at` already exists.
            if (fd < 0 || ::ftruncate(fd, off_t{64} << 20) != 0)
                throw std::runtime_error("cannot make a huge file");
            ::close(fd);
            return;
        }
        case OddFile::Link: {
            std::filesystem::path target = at;
            target += ".target";
            // The temporary stream closes at the end of this statement, so the target already
            // holds its content when the link is created.
            std::ofstream(target, std::ios::binary) << link_content;
            std::filesystem::create_symlink(target, at);
            return;
        }
    }
}

bool returns_within(const std::function<void()>& call, std::chrono::milliseconds deadline) {
    struct Done {
        std::mutex mutex;
        std::condition_variable cv;
        bool done = false;
    };
    // Shared ownership keeps the flag alive for a thread that is still blocked after this function
    // has returned false.
    auto done = std::make_shared<Done>();
    std::thread([done, call] {
        call();
        std::lock_guard lock(done->mutex);
        done->done = true;
        done->cv.notify_all();
    }).detach();
    std::unique_lock lock(done->mutex);
    return done->cv.wait_for(lock, deadline, [&] { return done->done; });
}

unsigned permission_bits(const std::filesystem::path& path) {
    struct stat st {};
    // A missing path gives 0, which looks the same as a real mode of 0.
    if (::lstat(path.c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

}  // namespace ordyn_testing
