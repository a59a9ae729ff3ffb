#pragma once
// The release check: at most once per 24 hours, fetch the version file of
// the GUI release channel and report a newer version. Silent on failure
// apart from one debug line on the console.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "ordyn_velk/version_check.hpp"

namespace ordyn_velk::release_check {

// Built-in value behind ORDYN_RELEASE_BASE_URL: the hosted release downloads.
inline constexpr std::string_view kDefaultReleaseBaseUrl =
    "https://storage.googleapis.com/ordyn-releases";
inline constexpr std::string_view kChannelPath = "releases/ordyn-velk/gui";
inline constexpr std::string_view kProductName = "ordyn-velk-gui";
inline constexpr std::string_view kStampFileName = "last_version_check_gui";
inline constexpr std::chrono::seconds kCheckEvery{86'400};

// ORDYN_RELEASE_BASE_URL when set and not blank, else the built-in location;
// without trailing "/".
std::string release_base_url();

// "{base}/{channel}/latest/version.txt".
std::string version_file_url(std::string_view base);
// "{base}/{channel}/latest/{product}-{os}-{arch}.app.zip" for the system this
// build runs on ("macos-aarch64" on an Arm Mac): what the update banner's
// Download opens.
std::string download_url(std::string_view base);

// What the update banner shows; the application stores it as its
// UpdateNotice.
struct ReleaseNotice {
    std::string current_version;
    std::string latest_version;  // the trimmed body, exactly as fetched
    bool is_gui = true;
    bool operator==(const ReleaseNotice&) const = default;
};

struct CheckSettings {
    std::string release_base_url;
    std::optional<std::filesystem::path> client_home;  // where the stamp lives
    std::string running_version{version_check::kCurrentVersion};
    std::chrono::milliseconds timeout{5'000};  // connection, request and body together
    std::function<std::chrono::system_clock::time_point()> now;  // wall clock
    std::stop_token stop;
};

// The program's settings: release_base_url() and the client home.
CheckSettings default_check_settings();

// A notice only when the fetched version is newer than the running one.
std::optional<ReleaseNotice> check_for_update(const CheckSettings& settings);

// The task body: runs the check and hands a notice, if any, to `deliver`
// (which stores it for the banner).
void run_version_check(const std::function<void(ReleaseNotice)>& deliver,
                       const CheckSettings& settings);

}  // namespace ordyn_velk::release_check
