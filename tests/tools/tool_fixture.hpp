#pragma once
// Shared by the local tool tests: a temporary folder holding a sandbox root
// and a folder outside it, a configuration confined to the root, and short
// ways to read a tool's result.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "fixtures.hpp"
#include "ordyn_velk/config.hpp"
#include "ordyn_velk/tools/outcome.hpp"
#include "ordyn_velk/tools/sandbox.hpp"

namespace tools_test {

namespace fs = std::filesystem;
using nlohmann::json;
using ordyn_velk::config::ToolsConfig;
using ordyn_velk::tools::ToolResult;

class ToolFixture : public ::testing::Test {
  protected:
    ToolFixture() {
        fs::create_directories(root);
        fs::create_directories(outside);
        config.sandbox_root = root;
    }
    ~ToolFixture() override { ordyn_velk::tools::set_resolve_hook_for_tests(nullptr); }

    ordyn_testing::TempDir tmp;
    const fs::path root = tmp / "root";
    const fs::path outside = tmp / "outside";
    ToolsConfig config;

    std::string in_root(const std::string& rel) const { return (root / rel).string(); }
};

// The result object of a successful outcome (null, with a test failure,
// otherwise).
inline json data_of(const ToolResult& r) {
    if (!r) {
        ADD_FAILURE() << "tool error: " << r.error().to_string();
        return nullptr;
    }
    if (!r->success) {
        ADD_FAILURE() << "failed outcome: " << r->error.value_or("<none>");
        return nullptr;
    }
    return r->data;
}

// The message of a ToolExecution error; a marker text otherwise.
inline std::string exec_error_of(const ToolResult& r) {
    if (r) return r->success ? "<succeeded>" : "<failed outcome: " + r->error.value_or("") + ">";
    if (r.error().kind() != ordyn_velk::error::ToolError::Kind::ToolExecution)
        return "<other error kind>";
    return r.error().detail();
}

// The message of a failed outcome; a marker text otherwise.
inline std::string failed_outcome_of(const ToolResult& r) {
    if (!r) return "<tool error: " + r.error().to_string() + ">";
    if (r->success) return "<succeeded>";
    return r->error.value_or("<no message>");
}

inline bool failed(const ToolResult& r) {
    return !r || !r->success;
}

// Every entry below a folder (links as their target text, files with their
// content), to see that nothing there changed.
inline void snapshot_into(const fs::path& dir, const std::string& prefix,
                          std::map<std::string, std::string>& out) {
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string rel = prefix + it->path().filename().string();
        const auto st = fs::symlink_status(it->path(), ec);
        if (fs::is_symlink(st)) {
            out[rel] = "link:" + fs::read_symlink(it->path(), ec).string();
        } else if (fs::is_directory(st)) {
            out[rel] = "dir";
            snapshot_into(it->path(), rel + "/", out);
        } else {
            out[rel] = "file:" + ordyn_testing::read_file(it->path());
        }
    }
}

inline std::map<std::string, std::string> snapshot(const fs::path& dir) {
    std::map<std::string, std::string> out;
    snapshot_into(dir, "", out);
    return out;
}

}  // namespace tools_test
