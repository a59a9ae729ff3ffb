#pragma once
// The configuration every local tool receives, read from the environment.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ordyn_velk::config {

struct ToolsConfig {
    std::vector<std::filesystem::path> allowed_dirs;
    std::vector<std::string> allowed_commands;
    std::optional<std::string> docs_source_dir;
    // Carried for completeness; no local tool reads them. Once start-up has
    // taken them out of the environment, they come from there.
    std::optional<std::string> discord_bot_token;
    std::optional<std::string> telegram_bot_token;
    std::optional<std::string> slack_bot_token;
    std::optional<std::filesystem::path> sandbox_root;
    // SANDBOX_ROOT is set but is not UTF-8 text: no path is admitted, rather
    // than reading the variable as unset and admitting every path.
    bool sandbox_root_unusable = false;
    // Serialises the file and directory tools that share one record. Copies
    // of a record share it; every freshly built record has its own.
    std::shared_ptr<std::mutex> fs_lock = std::make_shared<std::mutex>();
    std::size_t max_output_bytes = 65'536;
    std::uint64_t shell_timeout_secs = 30;
    std::uint64_t docs_cache_ttl = 600;
    bool client_mode = false;
    bool docs_enabled = false;
    bool vendor_apis_enabled = true;
    bool local_vendor_tools_enabled = false;

    // Reads the variables at this moment; never fails (bad values give the
    // defaults).
    static ToolsConfig from_env();
};

// Moves the three messaging bot tokens out of the process environment into
// the app's own memory, where ToolsConfig::from_env finds them from then on.
// Their bytes in the environment block are overwritten before the variables
// are removed: removing alone drops the pointers, and /proc/PID/environ would
// still show the block. Call once at start, before any other thread exists.
void take_bot_tokens_from_environment();

// What start-up does before any thread or child exists: the bot tokens taken
// out of the environment, and the process closed to inspection by other
// processes of the same user (platform::forbid_inspection), so a child cannot
// read them back from /proc.
void protect_process_secrets();

// True when the text, lower-cased, is exactly "1", "y", "on", "yes" or
// "true". Nothing is trimmed.
bool env_flag(std::string_view value);

}  // namespace ordyn_velk::config
