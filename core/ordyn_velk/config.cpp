/*
 * Builds the tools configuration from environment variables and moves the chat-bot tokens out of
 * the process environment. take_bot_tokens_from_environment copies each token into a process-wide
 * store, overwrites the value bytes of every matching environ entry, and unsets the variable.
 * After that call, bot_token answers from the store; before it, from the variable. A value that is
 * not valid UTF-8 counts as unset everywhere.
 */
#include "ordyn_velk/config.hpp"

#include <array>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>

#include "ordyn_velk/platform.hpp"
#include "ordyn_velk/tools/text.hpp"
#include "ordyn_velk/utf8.hpp"

extern char** environ;

namespace ordyn_velk::config {
namespace {

// The index of each key is the slot that bot_token(0), (1) and (2) read in from_env.
constexpr std::array<const char*, 3> kBotTokenKeys = {"DISCORD_BOT_TOKEN", "TELEGRAM_BOT_TOKEN",
                                                      "SLACK_BOT_TOKEN"};

// The tokens start-up took out of the environment, in the order of the keys.
struct TakenTokens {
    std::mutex mutex;
    bool taken = false;
    std::array<std::optional<std::string>, 3> values;
};

TakenTokens& taken_tokens() {
    static TakenTokens tokens;
    return tokens;
}

// A variable whose value is not UTF-8 counts as unset; the empty text is set.
std::optional<std::string> env_text(const char* key) {
    const char* v = std::getenv(key);
    if (!v) return std::nullopt;
    std::string value(v);
    if (!utf8::is_valid(value)) return std::nullopt;
    return value;
}

std::optional<std::uint64_t> parse_u64(std::string_view s) {
    // One leading '+' is accepted; an empty string or a lone "+" gives nothing.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    std::uint64_t value = 0;
    constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
    for (const char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // This rejects overflow before it happens. For example, with value 1844674407370955161 and
        // digit 6, the limit (max-6)/10 is 1844674407370955160, so the string is rejected; with
        // digit 5 the limit is ...161, so the result is exactly the maximum.
        if (value > (kMax - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// Once taken, the token start-up found; before, the variable.
std::optional<std::string> bot_token(std::size_t index) {
    {
        auto& tokens = taken_tokens();
        std::lock_guard lock(tokens.mutex);
        if (tokens.taken) return tokens.values[index];
    }
    return env_text(kBotTokenKeys[index]);
}

}  // namespace

void take_bot_tokens_from_environment() {
    auto& tokens = taken_tokens();
    std::lock_guard lock(tokens.mutex);
    for (std::size_t i = 0; i < kBotTokenKeys.size(); ++i) {
        const std::string_view key = kBotTokenKeys[i];
        // A slot already filled is kept, so a second call does not overwrite it with nothing from
        // the now-unset variable.
        if (!tokens.values[i]) tokens.values[i] = env_text(kBotTokenKeys[i]);
        // Every entry of the key (a crafted block may hold two), value wiped
        // in place; then the entries go.
        for (char** e = environ; e && *e; ++e) {
            const std::size_t length = std::strlen(*e);
            if (length <= key.size() || (*e)[key.size()] != '=' ||
                std::string_view(*e, key.size()) != key)
                continue;
            // volatile keeps the compiler from dropping these zeroing stores as dead writes.
            volatile char* value = *e + key.size() + 1;
            for (std::size_t j = 0; j < length - key.size() - 1; ++j)
                value[j] = '\0';
        }
        ::unsetenv(kBotTokenKeys[i]);
    }
    // The flag is set only after every key is handled, under the same lock bot_token takes.
    tokens.taken = true;
}

void protect_process_secrets() {
    take_bot_tokens_from_environment();
    platform::forbid_inspection();
}

// Matching ignores case; any other text, the empty string included, is false.
bool env_flag(std::string_view value) {
    const std::string lower = tools::text::to_lower(value);
    return lower == "1" || lower == "y" || lower == "on" || lower == "yes" || lower == "true";
}

ToolsConfig ToolsConfig::from_env() {
    ToolsConfig c;
    const auto docs_source = env_text("DOCS_SOURCE_DIR");
    const auto docs_enabled = env_text("DOCS_ENABLED");
    // A DOCS_SOURCE_DIR that is set, even to empty text, enables docs whatever DOCS_ENABLED says.
    c.docs_enabled = (docs_enabled && env_flag(*docs_enabled)) || docs_source.has_value();
    if (const auto ttl = env_text("DOCS_CACHE_TTL"))
        c.docs_cache_ttl = parse_u64(*ttl).value_or(600);
    c.docs_source_dir = docs_source;
    const auto vendor = env_text("VENDOR_APIS_ENABLED");
    c.vendor_apis_enabled = vendor ? env_flag(*vendor) : true;
    const auto local_vendor = env_text("LOCAL_VENDOR_TOOLS_ENABLED");
    c.local_vendor_tools_enabled = local_vendor ? env_flag(*local_vendor) : false;
    c.discord_bot_token = bot_token(0);
    c.telegram_bot_token = bot_token(1);
    c.slack_bot_token = bot_token(2);
    // Each from_env call creates a fresh mutex, shared only by copies of this config.
    c.fs_lock = std::make_shared<std::mutex>();
    if (const auto root = env_text("SANDBOX_ROOT"))
        c.sandbox_root = std::filesystem::path(*root);
    else
        c.sandbox_root_unusable = std::getenv("SANDBOX_ROOT") != nullptr;
    return c;
}

}  // namespace ordyn_velk::config
