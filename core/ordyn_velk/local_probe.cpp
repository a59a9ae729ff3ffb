/*
 * Strips trailing slashes from the base, builds the URL and runs one request bounded by the
 * options' whole-request timeout and stop token. The reply is then reduced to a plain 2xx check.
 */
#include "ordyn_velk/local_probe.hpp"

#include <string>

#include "ordyn_velk/http_request.hpp"

namespace ordyn_velk::local_probe {

bool probe_url(std::string_view base, std::string_view path, const Options& options) {
    while (!base.empty() && base.back() == '/')
        base.remove_suffix(1);
    http::Request request;
    request.url = std::string(base) + std::string(path);
    http::Limits limits;
    limits.total = options.timeout;
    auto reply = http::perform(request, limits, options.stop);
    return reply && reply->status >= 200 && reply->status <= 299;
}

}  // namespace ordyn_velk::local_probe
