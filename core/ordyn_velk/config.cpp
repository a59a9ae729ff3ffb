#include "ordyn_velk/config.hpp"

#include <cstdlib>
#include <limits>

#include "ordyn_velk/tools/text.hpp"

namespace ordyn_velk::config {
namespace {

// A variable whose value is not UTF-8 counts as unset; the empty text is set.
std::optional<std::string> env_text(const char* key) {
    const char* v = std::getenv(key);
    if (!v) return std::nullopt;
    std::string value(v);
    if (!tools::text::is_valid_utf8(value)) return std::nullopt;
    return value;
}

std::optional<std::uint64_t> parse_u64(std::string_view s) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    std::uint64_t value = 0;
    constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
    for (const char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (value > (kMax - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

}  // namespace

bool env_flag(std::string_view value) {
    const std::string lower = tools::text::to_lower(value);
    return lower == "1" || lower == "y" || lower == "on" || lower == "yes" || lower == "true";
}

ToolsConfig ToolsConfig::from_env() {
    ToolsConfig c;
    const auto docs_source = env_text("DOCS_SOURCE_DIR");
    const auto docs_enabled = env_text("DOCS_ENABLED");
    c.docs_enabled = (docs_enabled && env_flag(*docs_enabled)) || docs_source.has_value();
    if (const auto ttl = env_text("DOCS_CACHE_TTL"))
        c.docs_cache_ttl = parse_u64(*ttl).value_or(600);
    c.docs_source_dir = docs_source;
    const auto vendor = env_text("VENDOR_APIS_ENABLED");
    c.vendor_apis_enabled = vendor ? env_flag(*vendor) : true;
    const auto local_vendor = env_text("LOCAL_VENDOR_TOOLS_ENABLED");
    c.local_vendor_tools_enabled = local_vendor ? env_flag(*local_vendor) : false;
    c.discord_bot_token = env_text("DISCORD_BOT_TOKEN");
    c.telegram_bot_token = env_text("TELEGRAM_BOT_TOKEN");
    c.slack_bot_token = env_text("SLACK_BOT_TOKEN");
    c.fs_lock = std::make_shared<std::mutex>();
    if (const auto root = env_text("SANDBOX_ROOT")) c.sandbox_root = std::filesystem::path(*root);
    return c;
}

}  // namespace ordyn_velk::config
