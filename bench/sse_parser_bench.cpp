// Throughput of the event-stream parser on a recorded-like 50 MB chat stream
// (mostly chunk events, some thinking, tool and comment blocks), fed in
// 16 KiB pieces as the transfer hands them over, beside a plain memchr
// newline scan of the same bytes. The parser is meant to stay within 3x of
// the scan; BM_SseParserVsMemchr reports the ratio of the two, measured in
// the same run.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "client/sse_parser.hpp"
#include "client/stream_events.hpp"

namespace {

using namespace ordyn_gui::client;

// 50 MiB. The generator stops at the first event that reaches this size, so the stream runs a
// little past it; the reserve's extra 4096 bytes cover that.
constexpr std::size_t kStreamBytes = 50u * 1024u * 1024u;
// Every reader in this file walks the stream in pieces of this size, so events and lines are split
// across piece ends.
constexpr std::size_t kPieceBytes = 16u * 1024u;

const std::string& recorded_stream() {
    // Built once on first use and shared by every benchmark. Each benchmark calls this before its
    // timed loop, so generation is never timed.
    static const std::string stream = [] {
        static constexpr const char* kWords[] = {
            "the",    "agent",    "reads",   "file",        "and",         "then",
            "writes", "a",        "short",   "summary",     "of",          "what",
            "it",     "found",    "in",      "src/main.rs", "caf\xC3\xA9", "\xE2\x9C\x93",
            "—",      "function", "returns", "value",       "\\n",         "\\\"quoted\\\"",
            "42",     "because",  "tests"};
        // A fixed seed with an xorshift step makes the same stream on every run.
        std::uint64_t seed = 0x9E3779B97F4A7C15ULL;
        auto next = [&] {
            seed ^= seed << 13;
            seed ^= seed >> 7;
            seed ^= seed << 17;
            return seed;
        };
        std::string s;
        s.reserve(kStreamBytes + 4096);
        while (s.size() < kStreamBytes) {
            // 0 to 99 picks the event kind. In each hundred, on average, there are 85 chunks, 10
            // thinking events, 2 tool calls, 2 tool results and 1 comment line.
            const auto kind = next() % 100;
            std::string text;
            // One to six words per event, joined by single spaces.
            const auto words = 1 + next() % 6;
            for (std::uint64_t i = 0; i < words; ++i) {
                if (i) text += ' ';
                text += kWords[next() % std::size(kWords)];
            }
            if (kind < 85) {
                s += "event: chunk\ndata: {\"content\":\"" + text + "\"}\n\n";
            } else if (kind < 95) {
                s += "event: thinking\ndata: {\"content\":\"" + text + "\"}\n\n";
            } else if (kind < 97) {
                s += "event: tool_call\ndata: "
                     "{\"tool\":\"ordyn:read_file\",\"params\":{\"path\":\"" +
                     text + "\"}}\n\n";
            } else if (kind < 99) {
                s += "event: tool_result\ndata: "
                     "{\"tool\":\"read_file\",\"result\":{\"success\":true,"
                     "\"result\":\"" +
                     text + "\"}}\n\n";
            } else {
                // A comment line only, with no event name and no data.
                s += ": keepalive\n\n";
            }
        }
        return s;
    }();
    return stream;
}

std::size_t memchr_scan(std::string_view bytes) {
    std::size_t lines = 0;
    // Cut into the same pieces the parser is fed, so both pay the same per-piece work.
    for (std::size_t pos = 0; pos < bytes.size(); pos += kPieceBytes) {
        const std::string_view piece = bytes.substr(pos, kPieceBytes);
        const char* p = piece.data();
        const char* end = p + piece.size();
        // Counts every newline in the piece. The count is returned so that DoNotOptimize keeps the
        // scan from being dropped.
        while (const void* nl = std::memchr(p, '\n', static_cast<std::size_t>(end - p))) {
            ++lines;
            p = static_cast<const char*>(nl) + 1;
        }
    }
    return lines;
}

std::size_t parse_frames(std::string_view bytes) {
    SseParser parser;
    std::size_t items = 0;
    // Sums the data lengths of all items, so every item's data is used. It returns true for each
    // item.
    auto count = [&](const SseItem& item) {
        items += item.data.size();
        return true;
    };
    for (std::size_t pos = 0; pos < bytes.size(); pos += kPieceBytes) {
        parser.feed(bytes.substr(pos, kPieceBytes), count);
    }
    return items;
}

void BM_MemchrNewlineScan(benchmark::State& state) {
    const std::string& s = recorded_stream();
    for (auto _ : state)
        benchmark::DoNotOptimize(memchr_scan(s));
    // One iteration is counted as the whole stream, so the rates of the scan and the parser
    // compare directly.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.size()));
}
BENCHMARK(BM_MemchrNewlineScan)->Unit(benchmark::kMillisecond);

void BM_SseParser(benchmark::State& state) {
    const std::string& s = recorded_stream();
    for (auto _ : state)
        benchmark::DoNotOptimize(parse_frames(s));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.size()));
}
BENCHMARK(BM_SseParser)->Unit(benchmark::kMillisecond);

// Both in turn on every iteration; "ratio" is parser time over scan time.
void BM_SseParserVsMemchr(benchmark::State& state) {
    const std::string& s = recorded_stream();
    using Clock = std::chrono::steady_clock;
    // Summed over all iterations, so the ratio is total parser time over total scan time.
    Clock::duration scan{}, parse{};
    for (auto _ : state) {
        auto t0 = Clock::now();
        benchmark::DoNotOptimize(memchr_scan(s));
        auto t1 = Clock::now();
        benchmark::DoNotOptimize(parse_frames(s));
        auto t2 = Clock::now();
        scan += t1 - t0;
        parse += t2 - t1;
    }
    state.counters["ratio"] =
        static_cast<double>(parse.count()) / static_cast<double>(scan.count());
}
BENCHMARK(BM_SseParserVsMemchr)->Unit(benchmark::kMillisecond);

// For scale: the whole chat decoding, JSON of every event included.
void BM_ChatEventDecoder(benchmark::State& state) {
    const std::string& s = recorded_stream();
    for (auto _ : state) {
        // A fresh decoder in each iteration, so no state carries over from the last pass.
        ChatEventDecoder decoder;
        std::size_t events = 0;
        for (std::size_t pos = 0; pos < s.size(); pos += kPieceBytes) {
            decoder.feed(std::string_view(s).substr(pos, kPieceBytes), [&](StreamEvent&&) {
                ++events;
                return true;
            });
        }
        benchmark::DoNotOptimize(events);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.size()));
}
// Fixed at two iterations, since each one decodes every event's JSON over the whole stream.
BENCHMARK(BM_ChatEventDecoder)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
