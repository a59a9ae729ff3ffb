#pragma once
// Where the client keeps its own files, and how service addresses from the
// environment are normalised and handed to the system.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "ordyn_velk/expected.hpp"
#include "ordyn_velk/platform.hpp"

namespace ordyn_velk::url {

// ORDYN_CLIENT_HOME when set and not empty (not trimmed), else
// ~/.ordyn_client; nothing without a home directory. Not created here.
std::optional<std::filesystem::path> client_home_dir();

// The folder the Mermaid renderer works in: "ordyn-mermaid" in the
// temporary folder.
std::filesystem::path mermaid_work_dir();

// The trimmed value without trailing slashes when it is not blank, else the
// default without trailing slashes.
std::string normalize_base_url(std::optional<std::string_view> value,
                               std::string_view default_value);

// The identity provider's base URL, always with a scheme; plain http is kept
// only for loopback hosts.
std::string normalize_auth0_domain(std::string_view domain);

// Opens an http or https address in the user's browser without waiting; the
// outcome comes later on the channel (platform::open_url).
Receiver<platform::OpenResult> open_url(std::string_view url);

}  // namespace ordyn_velk::url
