/*
 * Loads libcurl at run time and fills one process-wide table of its function pointers, which the
 * header's inline wrappers read through functions(). load() first passes the start-up gate, then
 * runs load_once exactly once under call_once and gives every caller the same stored result,
 * success or error, so a failed load is not retried. LoadGate is a mutex-guarded flag with a
 * deadline and the holding thread's id, and a condition variable wakes the waiting threads when it
 * is released.
 */
#include "ordyn_velk/curl_library.hpp"

#include <mutex>

#include "ordyn_velk/platform.hpp"

namespace ordyn_velk::curl {
namespace {

Functions g_functions{};

template <class F>
bool find(void* library, F& slot, const char* name, std::string& missing) {
    // Every symbol is looked up even after one is missing, but only the first missing name is
    // kept, so the error names one function.
    slot = reinterpret_cast<F>(platform::library_symbol(library, name));
    if (!slot && missing.empty()) missing = name;
    return slot != nullptr;
}

Expected<void, std::string> load_once() {
    const auto file = platform::http_library_name();
    auto library = platform::load_system_library(file);
    if (!library) return unexpected("the HTTP library is missing or unusable: " + library.error());
    void* lib = *library;
    Functions f{};
    std::string missing;
    find(lib, f.global_init, "curl_global_init", missing);
    find(lib, f.free, "curl_free", missing);
    find(lib, f.slist_append, "curl_slist_append", missing);
    find(lib, f.slist_free_all, "curl_slist_free_all", missing);
    find(lib, f.easy_init, "curl_easy_init", missing);
    find(lib, f.easy_cleanup, "curl_easy_cleanup", missing);
    find(lib, f.easy_setopt, "curl_easy_setopt", missing);
    find(lib, f.easy_getinfo, "curl_easy_getinfo", missing);
    find(lib, f.easy_perform, "curl_easy_perform", missing);
    find(lib, f.easy_strerror, "curl_easy_strerror", missing);
    find(lib, f.multi_init, "curl_multi_init", missing);
    find(lib, f.multi_cleanup, "curl_multi_cleanup", missing);
    find(lib, f.multi_add_handle, "curl_multi_add_handle", missing);
    find(lib, f.multi_remove_handle, "curl_multi_remove_handle", missing);
    find(lib, f.multi_perform, "curl_multi_perform", missing);
    find(lib, f.multi_poll, "curl_multi_poll", missing);
    find(lib, f.multi_wakeup, "curl_multi_wakeup", missing);
    find(lib, f.multi_info_read, "curl_multi_info_read", missing);
    find(lib, f.multi_strerror, "curl_multi_strerror", missing);
    find(lib, f.share_init, "curl_share_init", missing);
    find(lib, f.share_cleanup, "curl_share_cleanup", missing);
    find(lib, f.share_setopt, "curl_share_setopt", missing);
    find(lib, f.url, "curl_url", missing);
    find(lib, f.url_cleanup, "curl_url_cleanup", missing);
    find(lib, f.url_get, "curl_url_get", missing);
    find(lib, f.url_set, "curl_url_set", missing);
    if (!missing.empty()) {
        return unexpected("the HTTP library " + std::string(file) + " is too old: it has no " +
                          missing);
    }
    if (f.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
        return unexpected("the HTTP library " + std::string(file) + " failed to start");
    // The table is filled only after every symbol was found and global set-up succeeded, so after
    // any failure functions() still holds only null pointers.
    g_functions = f;
    return {};
}

}  // namespace

void LoadGate::hold(Clock::time_point until) {
    std::lock_guard lock(mutex_);
    held_ = true;
    until_ = until;
    holder_ = std::this_thread::get_id();
}

void LoadGate::release() {
    {
        std::lock_guard lock(mutex_);
        held_ = false;
    }
    // Notified after the lock is dropped, so the woken waiters can take it at once.
    opened_.notify_all();
}

void LoadGate::pass() {
    std::unique_lock lock(mutex_);
    if (!held_ || holder_ == std::this_thread::get_id()) return;
    // The predicate sends a spurious wake-up back to waiting; once until_ has passed the call
    // returns even if the gate is still held.
    opened_.wait_until(lock, until_, [this] { return !held_; });
}

LoadGate& start_up_gate() {
    static LoadGate gate;
    return gate;
}

Expected<void, std::string> load() {
    start_up_gate().pass();
    static std::once_flag once;
    static Expected<void, std::string> result = unexpected(std::string("not loaded"));
    std::call_once(once, [] { result = load_once(); });
    return result;
}

const Functions& functions() {
    return g_functions;
}

}  // namespace ordyn_velk::curl
