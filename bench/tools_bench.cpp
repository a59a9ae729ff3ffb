// The local tools against plain baselines in the same run: file_read of a
// 50 MB file against a raw read loop (into one small buffer, and into one
// buffer of the file's size), and dir_list over a 20,000-entry tree
// against a raw directory walk. The tools should stay within 2x; the *Vs*
// benchmarks run both in turn on every iteration and report the median of
// the iterations' ratios.

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "ordyn_velk/config.hpp"
#include "ordyn_velk/platform.hpp"
#include "ordyn_velk/tools/dir.hpp"
#include "ordyn_velk/tools/file_read.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using ordyn_velk::tools::ToolOutcome;

constexpr std::size_t kFileBytes = 50 * 1000 * 1000;
constexpr int kDirs = 100;
constexpr int kFilesPerDir = 199;  // 100 folders + 19,900 files: 20,000 entries

// The data, made once per run and removed at exit.
struct BenchData {
    fs::path base;
    fs::path file;
    fs::path tree;

    BenchData() {
        std::string tmpl = (fs::temp_directory_path() / "ordyn-tools-bench-XXXXXX").string();
        base = ::mkdtemp(tmpl.data());
        file = base / "big.txt";
        std::ofstream out(file, std::ios::binary);
        const std::string line =
            "The quick brown fox jumps over the lazy dog, again and again. \xC3\xA9\n";
        for (std::size_t written = 0; written < kFileBytes; written += line.size())
            out << line;
        out.close();
        // Written back before anything is timed: the readers below find it
        // in the page cache, and no write-back runs beside them.
        const int fd = ::open(file.c_str(), O_RDONLY);
        ::fsync(fd);
        ::close(fd);
        tree = base / "tree";
        for (int d = 0; d < kDirs; ++d) {
            const fs::path dir = tree / ("dir" + std::to_string(d));
            fs::create_directories(dir);
            for (int f = 0; f < kFilesPerDir; ++f)
                std::ofstream(dir / ("file" + std::to_string(f) + ".txt")) << "x";
        }
    }
    ~BenchData() {
        std::error_code ec;
        fs::remove_all(base, ec);
    }
};

BenchData& data() {
    static BenchData d;
    return d;
}

ordyn_velk::config::ToolsConfig config(std::size_t max_output_bytes) {
    ordyn_velk::config::ToolsConfig c;
    c.sandbox_root = data().base;
    c.max_output_bytes = max_output_bytes;
    return c;
}

using Clock = std::chrono::steady_clock;

std::size_t raw_read(const fs::path& path, char* buf) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    std::size_t total = 0;
    for (ssize_t n; (n = ::read(fd, buf, 256 * 1024)) > 0;)
        total += static_cast<std::size_t>(n);
    ::close(fd);
    return total;
}

// The same loop into one buffer of the file's size, fresh each time, readied
// as file_read readies its own and left uncleared: what any reader that
// hands the whole content on must at least do (the memory mapped in, every
// byte copied into it).
std::size_t raw_read_into_one_buffer(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    struct stat st {};
    ::fstat(fd, &st);
    const auto size = static_cast<std::size_t>(st.st_size);
    std::unique_ptr<char[]> buf(new char[size]);
    ordyn_velk::platform::prepare_for_filling(buf.get(), size);
    std::size_t total = 0;
    for (ssize_t n;
         total < size &&
         (n = ::read(fd, buf.get() + total, std::min<std::size_t>(256 * 1024, size - total))) > 0;)
        total += static_cast<std::size_t>(n);
    benchmark::DoNotOptimize(buf.get());
    ::close(fd);
    return total;
}

void BM_FileReadRawLoop(benchmark::State& state) {
    const auto path = data().file;
    auto buf = std::make_unique<char[]>(256 * 1024);
    for (auto _ : state)
        benchmark::DoNotOptimize(raw_read(path, buf.get()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(path)));
}
BENCHMARK(BM_FileReadRawLoop)->Unit(benchmark::kMillisecond);

// The whole file returned (a budget above its size), and the executor's
// 10 MiB budget (the rest still checked and counted).
void BM_FileReadTool(benchmark::State& state) {
    const auto cfg = config(static_cast<std::size_t>(state.range(0)));
    const json args = {{"path", data().file.string()}};
    for (auto _ : state) {
        auto r = ordyn_velk::tools::file_read(args, cfg);
        if (!r || !r->success) state.SkipWithError("file_read failed");
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(
        static_cast<std::int64_t>(state.iterations() * fs::file_size(data().file)));
}
BENCHMARK(BM_FileReadTool)->Arg(64 * 1000 * 1000)->Arg(10'485'760)->Unit(benchmark::kMillisecond);

// The two times of each iteration, taken one right after the other: the
// baseline first in every other iteration and the tool first in the rest,
// so that each runs after the other's memory traffic as often.
class Pairs {
  public:
    template <class Raw, class Tool>
    void time(const Raw& raw, const Tool& tool) {
        const bool raw_first = times_.size() % 2 == 0;
        Clock::duration r{}, t{};
        for (int i = 0; i < 2; ++i) {
            const bool run_raw = (i == 0) == raw_first;
            const auto start = Clock::now();
            if (run_raw)
                raw();
            else
                tool();
            (run_raw ? r : t) = Clock::now() - start;
        }
        times_.push_back({r, t});
    }

    // Both mean times per iteration, and "ratio", the median of the
    // iterations' tool time over raw time: a pair slowed down by something
    // else on the machine moves it by one place, not by its delay.
    void report(benchmark::State& state) {
        Clock::duration raw{}, tool{};
        std::vector<double> ratios;
        for (const auto& [r, t] : times_) {
            raw += r;
            tool += t;
            ratios.push_back(static_cast<double>(t.count()) / static_cast<double>(r.count()));
        }
        const auto mean_ms = [&](Clock::duration d) {
            return std::chrono::duration<double, std::milli>(d).count() /
                   static_cast<double>(times_.size());
        };
        state.counters["raw_ms"] = mean_ms(raw);
        state.counters["tool_ms"] = mean_ms(tool);
        std::sort(ratios.begin(), ratios.end());
        state.counters["ratio"] = ratios[ratios.size() / 2];
    }

  private:
    std::vector<std::pair<Clock::duration, Clock::duration>> times_;
};

// The whole file read by the tool, its result's memory given back within
// the timed part.
void read_with_the_tool(benchmark::State& state, const json& args,
                        const ordyn_velk::config::ToolsConfig& cfg) {
    auto r = ordyn_velk::tools::file_read(args, cfg);
    if (!r || !r->success) state.SkipWithError("file_read failed");
    benchmark::DoNotOptimize(r);
    r = ToolOutcome::fail("");
}

// The whole file returned against the raw loop.
void BM_FileReadVsRawLoop(benchmark::State& state) {
    const auto cfg = config(64 * 1000 * 1000);
    const json args = {{"path", data().file.string()}};
    auto buf = std::make_unique<char[]>(256 * 1024);
    Pairs pairs;
    for (auto _ : state) {
        pairs.time([&] { benchmark::DoNotOptimize(raw_read(data().file, buf.get())); },
                   [&] { read_with_the_tool(state, args, cfg); });
    }
    pairs.report(state);
}
BENCHMARK(BM_FileReadVsRawLoop)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The whole file returned against the raw loop into one buffer of its size.
void BM_FileReadVsOneBuffer(benchmark::State& state) {
    const auto cfg = config(64 * 1000 * 1000);
    const json args = {{"path", data().file.string()}};
    Pairs pairs;
    for (auto _ : state) {
        pairs.time([&] { benchmark::DoNotOptimize(raw_read_into_one_buffer(data().file)); },
                   [&] { read_with_the_tool(state, args, cfg); });
    }
    pairs.report(state);
}
BENCHMARK(BM_FileReadVsOneBuffer)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Every entry's name and metadata, depth first.
std::size_t raw_walk(int dir_fd) {
    DIR* d = ::fdopendir(dir_fd);
    std::size_t count = 0;
    while (const dirent* e = ::readdir(d)) {
        if (e->d_name[0] == '.' &&
            (e->d_name[1] == 0 || (e->d_name[1] == '.' && e->d_name[2] == 0)))
            continue;
        struct stat st {};
        ::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW);
        ++count;
        if (S_ISDIR(st.st_mode)) {
            count += raw_walk(::openat(::dirfd(d), e->d_name, O_RDONLY | O_DIRECTORY));
        }
    }
    ::closedir(d);
    return count;
}

void BM_DirListRawWalk(benchmark::State& state) {
    for (auto _ : state) {
        const std::size_t n = raw_walk(::open(data().tree.c_str(), O_RDONLY | O_DIRECTORY));
        if (n != 20'000) state.SkipWithError("wrong entry count");
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_DirListRawWalk)->Unit(benchmark::kMillisecond);

// Every entry listed, and the default cap of 200 (the walk goes on to
// count the rest).
void BM_DirListTool(benchmark::State& state) {
    const auto cfg = config(65'536);
    const json args = {
        {"path", data().tree.string()}, {"recursive", true}, {"max_entries", state.range(0)}};
    for (auto _ : state) {
        auto r = ordyn_velk::tools::dir_list(args, cfg);
        if (!r || !r->success || r->data["total_matched"] != 20'000)
            state.SkipWithError("dir_list failed");
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_DirListTool)->Arg(20'000)->Arg(200)->Unit(benchmark::kMillisecond);

// Every entry listed against the raw walk.
void BM_DirListVsRawWalk(benchmark::State& state) {
    const auto cfg = config(65'536);
    const json args = {
        {"path", data().tree.string()}, {"recursive", true}, {"max_entries", 20'000}};
    Pairs pairs;
    for (auto _ : state) {
        pairs.time(
            [&] {
                benchmark::DoNotOptimize(
                    raw_walk(::open(data().tree.c_str(), O_RDONLY | O_DIRECTORY)));
            },
            [&] {
                auto r = ordyn_velk::tools::dir_list(args, cfg);
                if (!r || !r->success || r->data["total_matched"] != 20'000)
                    state.SkipWithError("dir_list failed");
                benchmark::DoNotOptimize(r);
            });
    }
    pairs.report(state);
}
BENCHMARK(BM_DirListVsRawWalk)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
