#pragma once
// Reachability probes for services started on this machine: a local velk
// server and a local Ordyn database.

#include <chrono>
#include <stop_token>
#include <string_view>

namespace ordyn_velk::local_probe {

struct Options {
    std::chrono::milliseconds timeout{2'000};  // the whole request
    std::stop_token stop;
};

// GET {base without trailing "/"}{path}; true exactly when the final answer
// (redirects followed) has a 2xx status. Every failure is false.
bool probe_url(std::string_view base, std::string_view path, const Options& options = {});

}  // namespace ordyn_velk::local_probe
