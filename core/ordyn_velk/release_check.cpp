/*
 * Checks once a day at most whether a newer release exists. A stamp file's modification time
 * records the last successful fetch; a fresh stamp ends the check before any network use.
 * Otherwise the version file is fetched under one total time limit and the caller's stop token.
 * Every failure ends in one debug line and no notice, while any successful fetch rewrites the
 * stamp. A notice comes only when the fetched version parses as strictly greater than the running
 * one.
 */
#include "ordyn_velk/release_check.hpp"

#include <sys/stat.h>

#include <fstream>

#include <fmt/format.h>

#include "ordyn_velk/console.hpp"
#include "ordyn_velk/http_request.hpp"
#include "ordyn_velk/logger.hpp"
#include "ordyn_velk/platform.hpp"
#include "ordyn_velk/url.hpp"
#include "ordyn_velk/utf8.hpp"

namespace ordyn_velk::release_check {
namespace {

// Floor rounds down even before the epoch, so -1.5 s becomes -2 rather than -1.
std::int64_t unix_seconds(std::chrono::system_clock::time_point t) {
    return std::chrono::floor<std::chrono::seconds>(t.time_since_epoch()).count();
}

// True when the stamp says a check ran less than a day ago. A stamp from
// the future (a clock set back) does not count.
bool recently_checked(const std::filesystem::path& stamp, std::int64_t now_seconds) {
    struct stat st {};
    if (::stat(stamp.c_str(), &st) != 0) return false;
    // Only the file's modification time is read, not the seconds written into it: now 100000 and
    // mtime 20000 give age 80000, under 86400, so recent.
    const std::int64_t age = now_seconds - static_cast<std::int64_t>(st.st_mtime);
    return age >= 0 && age < kCheckEvery.count();
}

void skipped(const std::string& reason) {
    console("ordyn_velk::version_check")->debug("version check skipped: {}", reason);
}

}  // namespace

std::string release_base_url() {
    std::string base =
        logger::env_or("ORDYN_RELEASE_BASE_URL", kDefaultReleaseBaseUrl, kDefaultReleaseBaseUrl);
    // Trailing slashes are dropped so joining with "/" never doubles them: "x//" becomes "x".
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    return base;
}

std::string version_file_url(std::string_view base) {
    return fmt::format("{}/{}/latest/version.txt", base, kChannelPath);
}

std::string download_url(std::string_view base) {
    return fmt::format("{}/{}/latest/{}-{}-{}.app.zip", base, kChannelPath, kProductName,
                       platform::os_name(), platform::arch_name());
}

CheckSettings default_check_settings() {
    CheckSettings s;
    s.release_base_url = release_base_url();
    s.client_home = url::client_home_dir();
    return s;
}

std::optional<ReleaseNotice> check_for_update(const CheckSettings& settings) {
    // An empty `now` falls back to the system clock.
    const auto now = settings.now ? settings.now() : std::chrono::system_clock::now();
    std::optional<std::filesystem::path> stamp;
    // Without a client home there is no stamp: every call fetches and nothing is written.
    if (settings.client_home) stamp = *settings.client_home / std::string(kStampFileName);
    if (stamp && recently_checked(*stamp, unix_seconds(now))) return std::nullopt;

    const std::string url = version_file_url(settings.release_base_url);
    http::Request request;
    request.url = url;
    http::Limits limits;
    limits.total = settings.timeout;
    auto reply = http::perform(request, limits, settings.stop);
    if (!reply) {
        const auto& failure = reply.error();
        // No status means the request itself failed; a 2xx status here means the body could not be
        // read.
        if (!failure.status) {
            skipped(fmt::format("fetch {}: {}", url, failure.message));
        } else if (*failure.status < 200 || *failure.status > 299) {
            skipped("HTTP " + http::status_text(*failure.status));
        } else {
            skipped("read body: " + failure.message);
        }
        return std::nullopt;
    }
    // A reply can still carry a non-2xx status.
    if (reply->status < 200 || reply->status > 299) {
        skipped("HTTP " + http::status_text(reply->status));
        return std::nullopt;
    }
    const std::string body = utf8::to_valid_lossy(reply->body);
    // Trimming keeps a trailing newline in the file from counting as part of the version.
    const std::string latest(utf8::trim(body));

    // A successful fetch silences the check for a day, whatever it said.
    if (stamp) {
        std::error_code ec;
        // Errors are ignored; if the stamp cannot be written, the next call fetches again.
        std::filesystem::create_directories(*settings.client_home, ec);
        std::ofstream out(*stamp, std::ios::binary | std::ios::trunc);
        out << unix_seconds(now);
    }

    if (latest.empty() || latest == settings.running_version) return std::nullopt;
    // An older fetched version, as after a rollback, gives no notice.
    if (version_check::compare_versions(version_check::parse_version(latest),
                                        version_check::parse_version(settings.running_version)) !=
        std::strong_ordering::greater) {
        return std::nullopt;
    }
    return ReleaseNotice{settings.running_version, latest, true};
}

void run_version_check(const std::function<void(ReleaseNotice)>& deliver,
                       const CheckSettings& settings) {
    // With an empty `deliver` a notice is dropped.
    if (auto notice = check_for_update(settings); notice && deliver) deliver(std::move(*notice));
}

}  // namespace ordyn_velk::release_check
