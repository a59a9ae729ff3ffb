// libordyn-frame-shim.so: loaded into the shipped app (or the bare window)
// with LD_PRELOAD, it sees every frame the program runs and measures the
// program as it is, without a build of its own. A frame ends where the loop
// next asks the window system for events (glfwPollEvents or one of the
// waits); the first frame is shown at the first glfwSwapBuffers. A frame
// that draws what is on screen already may end without a swap, so frames,
// not swaps, are counted. Read from the environment:
//   ORDYN_SHIM_FRAMES=N  N frames after the first one shown, print the
//                        report line (as `ordyn-probe --report` does) and a
//                        line `shown_frames=S counted_frames=C` (the frames
//                        shown among those counted from the settle on), and
//                        ask the window to close
//   ORDYN_SHIM_SETTLE=M  count the cores used from frame M on (default 0)
//   ORDYN_SHIM_AFTER_MS=T  report no sooner than T ms after the first frame
//                        shown (at the first frame ending after it)
//   ORDYN_SHIM_HEAP=1    with the report, a line `heap_in_use_kb=H
//                        anon_kb=A`: what the allocator holds in use and
//                        the resident anonymous memory
//   ORDYN_SHIM_LOG=PATH  write one line per frame: its number, the wall time
//                        since the frame before, the main thread's CPU time
//                        in it (both in milliseconds), 1 when it was shown
//                        (swapped), else 0, and the framebuffer's width as
//                        the program last asked it (0 before it asked), so a
//                        run can tell whether a width change reached it
#include <dlfcn.h>
#include <malloc.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "run_report.hpp"

struct GLFWwindow;

namespace {

using SwapBuffers = void (*)(GLFWwindow*);
using SetShouldClose = void (*)(GLFWwindow*, int);
using PollEvents = void (*)();
using WaitEventsTimeout = void (*)(double);
using GetFramebufferSize = void (*)(GLFWwindow*, int*, int*);

template <typename F>
F next_of(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

long long now_ns(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<long long>(ts.tv_sec) * 1'000'000'000LL + ts.tv_nsec;
}

// Resident anonymous memory, in KiB (0 when unknown).
long anon_kb() {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return 0;
    char line[256];
    long kb = 0;
    while (std::fgets(line, sizeof line, f)) {
        if (std::strncmp(line, "RssAnon:", 8) == 0) kb = std::atol(line + 8);
    }
    std::fclose(f);
    return kb;
}

struct Shim {
    SwapBuffers swap = next_of<SwapBuffers>("glfwSwapBuffers");
    SetShouldClose close = next_of<SetShouldClose>("glfwSetWindowShouldClose");
    PollEvents poll = next_of<PollEvents>("glfwPollEvents");
    PollEvents wait = next_of<PollEvents>("glfwWaitEvents");
    WaitEventsTimeout wait_timeout = next_of<WaitEventsTimeout>("glfwWaitEventsTimeout");
    GetFramebufferSize framebuffer_size = next_of<GetFramebufferSize>("glfwGetFramebufferSize");
    long frames_wanted = [] {
        const char* v = std::getenv("ORDYN_SHIM_FRAMES");
        return v ? std::atol(v) : 0L;
    }();
    long long after_ns = [] {
        const char* v = std::getenv("ORDYN_SHIM_AFTER_MS");
        return v ? std::atoll(v) * 1'000'000LL : 0LL;
    }();
    long long first_wall = 0;
    long settle = [] {
        const char* v = std::getenv("ORDYN_SHIM_SETTLE");
        return v ? std::atol(v) : 0L;
    }();
    std::FILE* log = [] {
        const char* v = std::getenv("ORDYN_SHIM_LOG");
        return v && *v ? std::fopen(v, "w") : nullptr;
    }();
    GLFWwindow* window = nullptr;
    long frames = 0;
    long counted = 0, counted_shown = 0;  // from the settle on
    bool started = false;
    long swaps_after_first = 0;
    bool shown = false;
    int width = 0;
    long long last_wall = 0, last_cpu = 0;
    bool reported = false;
    ordyn_testing::RunReport report;

    // The end of a frame, before the loop asks for events.
    void frame_ended() {
        if (!started) return;
        const long long wall = now_ns(CLOCK_MONOTONIC), cpu = now_ns(CLOCK_THREAD_CPUTIME_ID);
        ++frames;
        if (log) {
            std::fprintf(log, "%ld %.3f %.3f %d %d\n", frames,
                         static_cast<double>(wall - last_wall) / 1e6,
                         static_cast<double>(cpu - last_cpu) / 1e6, shown ? 1 : 0, width);
            std::fflush(log);
        }
        last_wall = wall;
        last_cpu = cpu;
        if (frames > settle) {
            ++counted;
            if (shown) ++counted_shown;
        }
        shown = false;
        if (settle > 0 && frames == settle) report.idle_from_now();
        if (frames_wanted > 0 && frames >= frames_wanted && wall - first_wall >= after_ns &&
            !reported) {
            reported = true;
            report.print();
            std::printf("shown_frames=%ld counted_frames=%ld\n", counted_shown, counted);
            if (const char* heap = std::getenv("ORDYN_SHIM_HEAP"); heap && *heap == '1') {
                const auto m = mallinfo2();
                std::printf("heap_in_use_kb=%zu anon_kb=%ld\n", (m.uordblks + m.hblkhd) / 1024,
                            anon_kb());
            }
            std::fflush(stdout);
            if (close && window) close(window, 1);
        }
    }
};

Shim& shim() {
    static Shim s;
    return s;
}

}  // namespace

extern "C" void glfwSwapBuffers(GLFWwindow* window) {
    Shim& s = shim();
    if (s.swap) s.swap(window);
    s.window = window;
    s.shown = true;
    if (!s.started) {
        s.started = true;
        s.report.first_frame_shown();
        s.last_wall = now_ns(CLOCK_MONOTONIC);
        s.first_wall = s.last_wall;
        s.last_cpu = now_ns(CLOCK_THREAD_CPUTIME_ID);
    } else if (++s.swaps_after_first == 1) {
        s.report.second_frame_shown();
    }
}

extern "C" void glfwGetFramebufferSize(GLFWwindow* window, int* width, int* height) {
    Shim& s = shim();
    if (s.framebuffer_size) s.framebuffer_size(window, width, height);
    if (width) s.width = *width;
}

extern "C" void glfwPollEvents() {
    Shim& s = shim();
    s.frame_ended();
    if (s.poll) s.poll();
}

extern "C" void glfwWaitEvents() {
    Shim& s = shim();
    s.frame_ended();
    if (s.wait) s.wait();
}

extern "C" void glfwWaitEventsTimeout(double timeout) {
    Shim& s = shim();
    s.frame_ended();
    if (s.wait_timeout) s.wait_timeout(timeout);
}
