#pragma once
// libcurl, reached through the few functions the program calls. The library
// (with the forty or so libraries it brings: TLS, Kerberos, LDAP, ssh...) is
// loaded by the first caller that needs the network, which is a background
// task, once the window's start-up frames are drawn (`LoadGate` below).
// Callers ask `load()` once at their entry and return its error; the
// functions below may be used after it succeeded. The types and constants
// come from curl's own header.

#include <curl/curl.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "ordyn_velk/expected.hpp"

namespace ordyn_velk::curl {

struct Functions {
    decltype(&::curl_global_init) global_init;
    decltype(&::curl_free) free;
    decltype(&::curl_slist_append) slist_append;
    decltype(&::curl_slist_free_all) slist_free_all;
    decltype(&::curl_easy_init) easy_init;
    decltype(&::curl_easy_cleanup) easy_cleanup;
    decltype(&::curl_easy_setopt) easy_setopt;
    decltype(&::curl_easy_getinfo) easy_getinfo;
    decltype(&::curl_easy_perform) easy_perform;
    decltype(&::curl_easy_strerror) easy_strerror;
    decltype(&::curl_multi_init) multi_init;
    decltype(&::curl_multi_cleanup) multi_cleanup;
    decltype(&::curl_multi_add_handle) multi_add_handle;
    decltype(&::curl_multi_remove_handle) multi_remove_handle;
    decltype(&::curl_multi_perform) multi_perform;
    decltype(&::curl_multi_poll) multi_poll;
    decltype(&::curl_multi_wakeup) multi_wakeup;
    decltype(&::curl_multi_info_read) multi_info_read;
    decltype(&::curl_multi_strerror) multi_strerror;
    decltype(&::curl_share_init) share_init;
    decltype(&::curl_share_cleanup) share_cleanup;
    decltype(&::curl_share_setopt) share_setopt;
    decltype(&::curl_url) url;
    decltype(&::curl_url_cleanup) url_cleanup;
    decltype(&::curl_url_get) url_get;
    decltype(&::curl_url_set) url_set;
};

// Loading the library holds the dynamic loader's lock for tens of
// milliseconds while it maps, relocates and starts its libraries, and the
// window's first frames take that lock too (the GL driver's functions are
// bound on their first call). While the gate is held, a load asked for on
// another thread waits until it is let go or its time is over; on the
// holding thread a load goes ahead at once, as nothing else would let the
// gate go.
class LoadGate {
  public:
    using Clock = std::chrono::steady_clock;

    // Held by the calling thread until `release()` or `until`, whichever
    // comes first.
    void hold(Clock::time_point until);
    void release();
    // Returns when the gate is open, at once on the holding thread.
    void pass();

  private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool held_ = false;
    Clock::time_point until_{};
    std::thread::id holder_;
};

// The gate `load()` passes: the window holds it over its start-up frames.
LoadGate& start_up_gate();

// Loads the library and runs its global set-up, once per process, after
// passing `start_up_gate()`; safe from any thread. The error is one line:
// "the HTTP library libcurl.so.4 is missing or unusable: ...".
Expected<void, std::string> load();

// The loaded functions; only after `load()` succeeded.
const Functions& functions();

// The calls, under the names the code would use with a linked library.
inline CURL* easy_init() {
    return functions().easy_init();
}
inline void easy_cleanup(CURL* c) {
    functions().easy_cleanup(c);
}
template <class T>
CURLcode easy_setopt(CURL* c, CURLoption option, T value) {
    return functions().easy_setopt(c, option, value);
}
template <class T>
CURLcode easy_getinfo(CURL* c, CURLINFO info, T* out) {
    return functions().easy_getinfo(c, info, out);
}
inline CURLcode easy_perform(CURL* c) {
    return functions().easy_perform(c);
}
inline const char* easy_strerror(CURLcode code) {
    return functions().easy_strerror(code);
}
inline CURLM* multi_init() {
    return functions().multi_init();
}
inline CURLMcode multi_cleanup(CURLM* m) {
    return functions().multi_cleanup(m);
}
inline CURLMcode multi_add_handle(CURLM* m, CURL* c) {
    return functions().multi_add_handle(m, c);
}
inline CURLMcode multi_remove_handle(CURLM* m, CURL* c) {
    return functions().multi_remove_handle(m, c);
}
inline CURLMcode multi_perform(CURLM* m, int* running) {
    return functions().multi_perform(m, running);
}
inline CURLMcode multi_poll(CURLM* m, curl_waitfd* fds, unsigned n, int timeout_ms, int* ret) {
    return functions().multi_poll(m, fds, n, timeout_ms, ret);
}
inline CURLMcode multi_wakeup(CURLM* m) {
    return functions().multi_wakeup(m);
}
inline CURLMsg* multi_info_read(CURLM* m, int* left) {
    return functions().multi_info_read(m, left);
}
inline const char* multi_strerror(CURLMcode code) {
    return functions().multi_strerror(code);
}
inline CURLSH* share_init() {
    return functions().share_init();
}
inline CURLSHcode share_cleanup(CURLSH* s) {
    return functions().share_cleanup(s);
}
template <class T>
CURLSHcode share_setopt(CURLSH* s, CURLSHoption option, T value) {
    return functions().share_setopt(s, option, value);
}
inline curl_slist* slist_append(curl_slist* list, const char* line) {
    return functions().slist_append(list, line);
}
inline void slist_free_all(curl_slist* list) {
    functions().slist_free_all(list);
}
inline void free(void* p) {
    functions().free(p);
}
inline CURLU* url() {
    return functions().url();
}
inline void url_cleanup(CURLU* u) {
    functions().url_cleanup(u);
}
// Whether the handle is const differs between curl's versions.
template <class... Args>
CURLUcode url_get(Args... args) {
    return functions().url_get(args...);
}
template <class... Args>
CURLUcode url_set(Args... args) {
    return functions().url_set(args...);
}

}  // namespace ordyn_velk::curl
