// libordyn-frame-shim.so: loaded into the shipped app (or the bare window)
// with LD_PRELOAD, it sees every frame the program shows, since each one
// ends in glfwSwapBuffers, and measures the program as it is, without a
// build of its own. Read from the environment:
//   ORDYN_SHIM_FRAMES=N  after N frames, print the report line (as
//                        `ordyn-probe --report` does) and ask the window to
//                        close
//   ORDYN_SHIM_LOG=PATH  write one line per frame: its number, the wall time
//                        since the frame before and the main thread's CPU
//                        time in it, in milliseconds
#include <dlfcn.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>

#include "run_report.hpp"

struct GLFWwindow;

namespace {

using SwapBuffers = void (*)(GLFWwindow*);
using SetShouldClose = void (*)(GLFWwindow*, int);

long long now_ns(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<long long>(ts.tv_sec) * 1'000'000'000LL + ts.tv_nsec;
}

struct Shim {
    SwapBuffers swap = reinterpret_cast<SwapBuffers>(dlsym(RTLD_NEXT, "glfwSwapBuffers"));
    SetShouldClose close =
        reinterpret_cast<SetShouldClose>(dlsym(RTLD_NEXT, "glfwSetWindowShouldClose"));
    long frames_wanted = [] {
        const char* v = std::getenv("ORDYN_SHIM_FRAMES");
        return v ? std::atol(v) : 0L;
    }();
    std::FILE* log = [] {
        const char* v = std::getenv("ORDYN_SHIM_LOG");
        return v && *v ? std::fopen(v, "w") : nullptr;
    }();
    long frames = 0;
    long long last_wall = 0, last_cpu = 0;
    bool reported = false;
    ordyn_testing::RunReport report;
};

Shim& shim() {
    static Shim s;
    return s;
}

}  // namespace

extern "C" void glfwSwapBuffers(GLFWwindow* window) {
    Shim& s = shim();
    if (s.swap) s.swap(window);
    const long long wall = now_ns(CLOCK_MONOTONIC), cpu = now_ns(CLOCK_THREAD_CPUTIME_ID);
    if (s.frames == 0) s.report.first_frame_shown();
    if (s.log && s.frames > 0) {
        std::fprintf(s.log, "%ld %.3f %.3f\n", s.frames,
                     static_cast<double>(wall - s.last_wall) / 1e6,
                     static_cast<double>(cpu - s.last_cpu) / 1e6);
        std::fflush(s.log);
    }
    s.last_wall = wall;
    s.last_cpu = cpu;
    ++s.frames;
    if (s.frames_wanted > 0 && s.frames >= s.frames_wanted && !s.reported) {
        s.reported = true;
        s.report.print();
        if (s.close) s.close(window, 1);
    }
}
