#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "ordyn_velk/web_address.hpp"

namespace {

namespace wa = ordyn_velk::web_address;

TEST(WebAddress, PicturesComeOnlyFromHttpAndHttpsWithoutCredentials) {
    struct Case {
        const char* text;
        std::optional<std::string> host;  // none: refused
    };
    const Case cases[] = {
        {"https://example.com/a.png", "example.com"},
        {"http://127.0.0.1:3190/pictures/x.png?d=1", "127.0.0.1"},
        {"HTTPS://Pics.Example.COM/A.PNG", "pics.example.com"},
        {"http://[::1]:8080/p.gif", "[::1]"},
        {"https://user:secret@example.com/a.png", std::nullopt},
        {"https://user@example.com/a.png", std::nullopt},
        {"file:///etc/passwd", std::nullopt},
        {"ftp://example.com/a.png", std::nullopt},
        {"data:image/png;base64,AAAA", std::nullopt},
        {"javascript:alert(1)", std::nullopt},
        {"//example.com/a.png", std::nullopt},
        {"example.com/a.png", std::nullopt},
        {"https://exa mple.com/a.png", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto address = wa::picture_address(c.text);
        ASSERT_EQ(address.has_value(), c.host.has_value());
        if (address) {
            EXPECT_EQ(address->host, *c.host);
            EXPECT_EQ(address->url, c.text);
        }
    }
    // A NUL byte would hide the rest of the address from curl.
    EXPECT_FALSE(wa::picture_address(std::string("https://a.example/\0@evil", 24)));
}

TEST(WebAddress, HostEntriesAreBareHostNames) {
    struct Case {
        const char* text;
        std::optional<std::string> host;
    };
    const Case cases[] = {
        {"example.com", "example.com"},
        {"Example.COM", "example.com"},
        {"127.0.0.1", "127.0.0.1"},
        {"[::1]", "[::1]"},
        {"example.com/a", std::nullopt},
        {"user@example.com", std::nullopt},
        {"example.com:80", std::nullopt},
        {"https://example.com", std::nullopt},
        {"", std::nullopt},
        {"a b", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(wa::picture_host(c.text), c.host);
    }
}

}  // namespace
