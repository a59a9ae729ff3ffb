#pragma once
// Small fixtures shared by every test: a temporary folder, an environment
// variable set for one scope, and a working folder for one scope.

#include <filesystem>
#include <optional>
#include <string>

namespace ordyn_testing {

class TempDir {
  public:
    TempDir();
    // Below `base` instead of the temporary folder.
    explicit TempDir(const std::filesystem::path& base);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    // Writes a file (creating parent folders) and returns its path.
    std::filesystem::path write(const std::string& name, const std::string& content) const;

  private:
    std::filesystem::path path_;
};

// Sets (or, with nullopt, removes) a variable; restores it on destruction.
class ScopedEnv {
  public:
    ScopedEnv(std::string key, std::optional<std::string> value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    std::string key_;
    std::optional<std::string> old_;
};

class ScopedCwd {
  public:
    explicit ScopedCwd(const std::filesystem::path& dir);
    ~ScopedCwd();
    ScopedCwd(const ScopedCwd&) = delete;
    ScopedCwd& operator=(const ScopedCwd&) = delete;

  private:
    std::filesystem::path old_;
};

std::string read_file(const std::filesystem::path& path);

// Removes a tree of any depth without recursion, with two descriptors open:
// the subfolders of each top-level folder are moved up to the top before it
// is emptied, so every folder is moved at most once. Write bits are given
// back on the way (tests may drop them). Errors are ignored.
void remove_tree(const std::filesystem::path& top);

}  // namespace ordyn_testing
