/*
 * Google Benchmark timings for the logger and the dotenv parser: a full accepted write to a log
 * file in a fresh temporary folder, an entry turned away by the global minimum level, escape
 * stripping over a long mixed text, and parsing a settings text of 81 lines. Each benchmark builds
 * its input before its timed loop.
 */
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "ordyn_velk/dotenv.hpp"
#include "ordyn_velk/logger.hpp"

namespace {

using ordyn_velk::logger::LogLevel;

// One accepted entry: format, size query, one write, one ring push.
void BM_LoggerWrite(benchmark::State& state) {
    const auto dir = std::filesystem::temp_directory_path() / "ordyn-bench-log";
    // Cleared first so that no log from an earlier run is there; the folder is removed again after
    // the loop.
    std::filesystem::remove_all(dir);
    std::ostringstream warnings;
    ordyn_velk::logger::Logger logger(dir / "velk.log", warnings);
    const std::string message = "\x1b[32mconnected\x1b[0m to http://localhost:3100 as agent 42";
    for (auto _ : state)
        logger.write(LogLevel::Info, message);
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_LoggerWrite);

// An entry below the minimum level: one atomic load.
void BM_LoggerBelowMinimum(benchmark::State& state) {
    // With the minimum at Error, every Info entry below fails the level check.
    ordyn_velk::logger::log_min_level.store(static_cast<std::uint8_t>(LogLevel::Error));
    for (auto _ : state)
        ordyn_velk::logger::write_log(LogLevel::Info, "ignored");
}
BENCHMARK(BM_LoggerBelowMinimum);

void BM_StripEscapes(benchmark::State& state) {
    std::string message;
    for (int i = 0; i < 20; ++i)
        message += "\x1b[1;31merror\x1b[0m in step — retrying… ";
    for (auto _ : state)
        benchmark::DoNotOptimize(ordyn_velk::logger::strip_escape_sequences(message));
}
BENCHMARK(BM_StripEscapes);

void BM_DotenvParse(benchmark::State& state) {
    std::string text = "# settings\n";
    for (int i = 0; i < 40; ++i) {
        // Each pass adds a plain line with a trailing comment and an exported quoted value with an
        // escaped newline.
        text += "KEY_" + std::to_string(i) + "=value " + std::to_string(i) + " # note\n";
        text += "export QUOTED_" + std::to_string(i) + "=\"line\\nbreak\"\n";
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(ordyn_velk::dotenv::parse(text));
}
BENCHMARK(BM_DotenvParse);

}  // namespace
