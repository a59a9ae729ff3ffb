#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fixtures.hpp"
#include "odd_files.hpp"
#include "ordyn_velk/small_file.hpp"

namespace {

namespace sf = ordyn_velk::small_file;
using Kind = sf::ReadError::Kind;
using ordyn_testing::OddFile;
using ordyn_testing::TempDir;

constexpr std::size_t kLimit = 1 << 20;

// The kind of failure, or nothing when the read worked.
std::optional<Kind> outcome(const std::filesystem::path& path, sf::Links links,
                            std::string* text = nullptr) {
    std::optional<Kind> result;
    EXPECT_TRUE(ordyn_testing::returns_within([&] {
        auto r = sf::read(path, kLimit, links);
        if (r) {
            if (text) *text = *r;
        } else {
            result = r.error().kind;
        }
    }));
    return result;
}

TEST(SmallFile, ReadsOnlyARegularFileOfASaneSize) {
    struct Case {
        OddFile kind;
        sf::Links links;
        std::optional<Kind> expected;
    };
    const Case cases[] = {
        {OddFile::Folder, sf::Links::Follow, Kind::NotRegular},
        {OddFile::Fifo, sf::Links::Follow, Kind::NotRegular},
        {OddFile::Huge, sf::Links::Follow, Kind::TooLarge},
        {OddFile::Link, sf::Links::Follow, std::nullopt},
        {OddFile::Folder, sf::Links::Refuse, Kind::NotRegular},
        {OddFile::Fifo, sf::Links::Refuse, Kind::NotRegular},
        {OddFile::Huge, sf::Links::Refuse, Kind::TooLarge},
        {OddFile::Link, sf::Links::Refuse, Kind::NotRegular},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(ordyn_testing::odd_file_name(c.kind)) +
                     (c.links == sf::Links::Follow ? ", following links" : ", refusing links"));
        TempDir dir;
        ordyn_testing::place_odd_file(dir / "f", c.kind, "through the link");
        std::string text;
        EXPECT_EQ(outcome(dir / "f", c.links, &text), c.expected);
        if (!c.expected) EXPECT_EQ(text, "through the link");
    }
}

TEST(SmallFile, OtherCasesAndTheirDescriptions) {
    TempDir dir;
    dir.write("plain", "hello");
    dir.write("empty", "");
    dir.write("at_limit", std::string(kLimit, 'x'));
    dir.write("past_limit", std::string(kLimit + 1, 'x'));
    // A link to a FIFO is refused after the non-blocking open, not before.
    ordyn_testing::place_odd_file(dir / "fifo", OddFile::Fifo);
    std::filesystem::create_symlink(dir / "fifo", dir / "link_to_fifo");
    std::filesystem::create_symlink(dir / "nowhere", dir / "dangling");

    struct Case {
        std::string name;
        std::optional<Kind> expected;
        std::string description;
    };
    const std::vector<Case> cases = {
        {"plain", std::nullopt, ""},
        {"empty", std::nullopt, ""},
        {"at_limit", std::nullopt, ""},
        {"past_limit", Kind::TooLarge, "larger than 1048576 bytes"},
        {"missing", Kind::Missing, "no such file"},
        {"plain/below", Kind::Missing, "no such file"},
        {"dangling", Kind::Missing, "no such file"},
        {"link_to_fifo", Kind::NotRegular, "not a regular file"},
        {"/dev/zero", Kind::NotRegular, "not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = c.name.front() == '/' ? std::filesystem::path(c.name) : dir / c.name;
        std::optional<sf::ReadError> error;
        ASSERT_TRUE(ordyn_testing::returns_within([&] {
            auto r = sf::read(path, kLimit, sf::Links::Follow);
            if (!r) error = r.error();
        }));
        EXPECT_EQ(error ? std::optional<Kind>(error->kind) : std::nullopt, c.expected);
        if (error) EXPECT_EQ(error->describe(kLimit), c.description);
    }

    auto link = sf::read(dir / "link_to_fifo", kLimit, sf::Links::Refuse);
    ASSERT_FALSE(link);
    EXPECT_EQ(link.error().describe(kLimit), "a symbolic link, not a regular file");
    if (::geteuid() != 0) {  // root reads anything
        std::filesystem::permissions(dir / "plain", std::filesystem::perms::none);
        auto denied = sf::read(dir / "plain", kLimit, sf::Links::Follow);
        ASSERT_FALSE(denied);
        EXPECT_EQ(denied.error().kind, Kind::Unreadable);
        EXPECT_EQ(denied.error().err, EACCES);
    }
}

class SmallFileAside : public ::testing::Test {
  protected:
    TempDir dir;
    std::vector<std::string> warnings;
    void SetUp() override {
        sf::set_warning_sink([this](std::string w) { warnings.push_back(std::move(w)); });
    }
    void TearDown() override { sf::set_warning_sink({}); }
};

TEST_F(SmallFileAside, ABrokenFileIsMovedAsideOnceBeforeTheFirstWrite) {
    struct Case {
        OddFile kind;
        unsigned mode;  // of the moved file; 0 for a link (it has none)
    };
    const Case cases[] = {
        {OddFile::Folder, 0700}, {OddFile::Fifo, 0600}, {OddFile::Huge, 0600}, {OddFile::Link, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(ordyn_testing::odd_file_name(c.kind));
        warnings.clear();
        const auto path = dir / std::string(ordyn_testing::odd_file_name(c.kind));
        ordyn_testing::place_odd_file(path, c.kind, "kept");
        auto bad = path;
        bad += ".bad";

        sf::remember_broken(path, "why");
        EXPECT_TRUE(sf::prepare_write(path));
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path)));
        ASSERT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(bad)));
        if (c.mode) EXPECT_EQ(ordyn_testing::permission_bits(bad), c.mode);
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_NE(warnings[0].find(bad.string()), std::string::npos) << warnings[0];
        EXPECT_NE(warnings[0].find("why"), std::string::npos) << warnings[0];
        if (c.kind == OddFile::Link) EXPECT_EQ(ordyn_testing::read_file(bad), "kept");

        // Forgotten once moved: the next write goes straight through.
        std::ofstream(path) << "new";
        EXPECT_TRUE(sf::prepare_write(path));
        EXPECT_EQ(warnings.size(), 1u);
        EXPECT_EQ(ordyn_testing::read_file(path), "new");
    }
}

TEST_F(SmallFileAside, AFileThatCannotBeMovedIsNeverWrittenOver) {
    // A folder named like the .bad file, with something inside, cannot be
    // replaced by a file.
    const auto path = dir.write("settings", "precious");
    std::filesystem::create_directories(dir / "settings.bad" / "inside");
    sf::remember_broken(path, "why");
    EXPECT_FALSE(sf::prepare_write(path));
    EXPECT_FALSE(sf::prepare_write(path));
    EXPECT_EQ(ordyn_testing::read_file(path), "precious");
    EXPECT_EQ(warnings.size(), 1u);  // said once

    // Not remembered, or gone meanwhile: nothing to move.
    EXPECT_TRUE(sf::prepare_write(dir / "other"));
    sf::remember_broken(dir / "vanished", "why");
    EXPECT_TRUE(sf::prepare_write(dir / "vanished"));
    EXPECT_FALSE(sf::is_remembered_broken(dir / "vanished"));
    EXPECT_EQ(warnings.size(), 1u);
}

}  // namespace
