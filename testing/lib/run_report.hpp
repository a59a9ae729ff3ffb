#pragma once
// The line `make bench` reads from a run of the app (`ordyn-probe --report`)
// and of the bare window it is compared with, measured the same way in
// both: when the first frame was shown, the resident memory at the end, and
// the cores used from the first frame on (every thread's, the software
// rasteriser's too), and the main thread's CPU time until the first frame
// (what a loaded machine's waits do not blur); and when the second frame was
// shown, the first with the screen laid out.

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace ordyn_testing {

class RunReport {
  public:
    void first_frame_shown() {
        first_unix_ns_ = now_ns(CLOCK_REALTIME);
        first_mono_ns_ = now_ns(CLOCK_MONOTONIC);
        first_cpu_ns_ = now_ns(CLOCK_PROCESS_CPUTIME_ID);
        // Called on the thread that shows the frame.
        first_main_cpu_ns_ = now_ns(CLOCK_THREAD_CPUTIME_ID);
    }

    // The second frame shown: the first with the screen laid out (the
    // toolkit's first frame measures it).
    void second_frame_shown() { second_unix_ns_ = now_ns(CLOCK_REALTIME); }

    // The cores used are counted from here on, past what the first frames
    // did (a toast's countdown, a chat's loading).
    void idle_from_now() {
        first_mono_ns_ = now_ns(CLOCK_MONOTONIC);
        first_cpu_ns_ = now_ns(CLOCK_PROCESS_CPUTIME_ID);
    }

    // first_frame_unix_ns=… rss_kb=… idle_cores=… first_frame_main_cpu_ms=…
    // second_frame_unix_ns=… (0 when not told)
    void print() const {
        const double wall = static_cast<double>(now_ns(CLOCK_MONOTONIC) - first_mono_ns_);
        const double cpu = static_cast<double>(now_ns(CLOCK_PROCESS_CPUTIME_ID) - first_cpu_ns_);
        std::printf(
            "first_frame_unix_ns=%lld rss_kb=%ld idle_cores=%.3f first_frame_main_cpu_ms=%.1f "
            "second_frame_unix_ns=%lld\n",
            first_unix_ns_, rss_kb(), wall > 0 ? cpu / wall : 0.0,
            static_cast<double>(first_main_cpu_ns_) / 1e6, second_unix_ns_);
        std::fflush(stdout);
    }

  private:
    static long long now_ns(clockid_t clock) {
        timespec ts{};
        clock_gettime(clock, &ts);
        return static_cast<long long>(ts.tv_sec) * 1'000'000'000LL + ts.tv_nsec;
    }
    static long rss_kb() {
        std::ifstream in("/proc/self/status");
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
        }
        return -1;
    }

    long long first_unix_ns_ = 0;
    long long first_mono_ns_ = 0;
    long long first_cpu_ns_ = 0;
    long long first_main_cpu_ns_ = 0;
    long long second_unix_ns_ = 0;
};

}  // namespace ordyn_testing
