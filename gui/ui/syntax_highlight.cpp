/*
 * Loads the highlighter module on a background thread the first time highlighting is asked for,
 * and splits code into one Normal run per line until the module arrives. g_api holds the module's
 * function table once loaded, and g_generation counts arrivals so callers can redo earlier output.
 * One once_flag guards both the lazy background start and the blocking load_highlighter, so the
 * module is loaded at most once. g_loader_mutex guards the loader thread, which load_highlighter
 * and settle_highlighter join.
 */
#include "ui/syntax_highlight.hpp"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>

#include "ordyn_velk/platform.hpp"
#include "ui/syntax_module.hpp"

namespace ordyn_gui::ui {
namespace {

std::atomic<const SyntaxModuleApi*> g_api{nullptr};
std::atomic<std::uint64_t> g_generation{0};
std::once_flag g_started;
std::mutex g_loader_mutex;
std::jthread g_loader;

const SyntaxModuleApi* load_module() {
    auto entry = ordyn_velk::platform::load_own_module(kSyntaxModuleName, kSyntaxModuleEntry);
    if (!entry) {
        std::fprintf(stderr, "code highlighting is off: %s\n", entry.error().c_str());
        return nullptr;
    }
    using Get = const SyntaxModuleApi* (*)();
    const SyntaxModuleApi* api = reinterpret_cast<Get>(*entry)();
    // A null table, or one whose abi differs from kSyntaxModuleAbi, is refused before any of its
    // functions runs.
    if (!api || api->abi != kSyntaxModuleAbi) {
        std::fprintf(stderr, "code highlighting is off: the module is of another build\n");
        return nullptr;
    }
    api->prepare();
    return api;
}

void arrive(const SyntaxModuleApi* api) {
    if (!api) return;
    g_api.store(api, std::memory_order_release);
    // Counting only after the store means a reader that sees the new generation also finds g_api
    // set.
    g_generation.fetch_add(1, std::memory_order_acq_rel);
}

// The first code block starts the load; the frame goes on without waiting.
void start_loading() {
    std::call_once(g_started, [] {
        std::lock_guard lock(g_loader_mutex);
        g_loader = std::jthread([] { arrive(load_module()); });
    });
}

const SyntaxModuleApi* ready_api() {
    const SyntaxModuleApi* api = g_api.load(std::memory_order_acquire);
    if (!api) start_loading();
    return api;
}

}  // namespace

std::vector<HighlightedLine> highlight_code(std::string_view code, std::string_view language) {
    if (const SyntaxModuleApi* api = ready_api()) return api->highlight(code, language);
    std::vector<HighlightedLine> out;
    std::size_t start = 0;
    while (true) {
        const auto nl = code.find('\n', start);
        const auto end = nl == std::string_view::npos ? code.size() : nl;
        out.emplace_back();
        // An empty line still gets its own entry but no run, so "a\n" gives two entries: one run
        // of 1 byte, then an empty line.
        if (end > start)
            out.back().push_back({0, static_cast<std::uint32_t>(end - start), CodeStyle::Normal});
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    return out;
}

std::uint64_t highlighter_generation() {
    return g_generation.load(std::memory_order_acquire);
}

bool load_highlighter() {
    std::call_once(g_started, [] { arrive(load_module()); });
    {
        std::lock_guard lock(g_loader_mutex);
        if (g_loader.joinable()) g_loader.join();
    }
    return g_api.load(std::memory_order_acquire) != nullptr;
}

void settle_highlighter() {
    std::lock_guard lock(g_loader_mutex);
    if (g_loader.joinable()) g_loader.join();
}

}  // namespace ordyn_gui::ui
