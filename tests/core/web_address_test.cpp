#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <optional>
#include <set>
#include <string>

#include "ordyn_velk/web_address.hpp"

namespace {

namespace wa = ordyn_velk::web_address;

TEST(WebAddress, PicturesComeOnlyFromHttpAndHttpsWithoutCredentials) {
    struct Case {
        const char* text;
        std::optional<std::string> host;  // none: refused
        int port = 0;                     // written, not the scheme's default
    };
    const Case cases[] = {
        {"https://example.com/a.png", "example.com"},
        {"http://127.0.0.1:3190/pictures/x.png?d=1", "127.0.0.1", 3190},
        {"HTTPS://Pics.Example.COM/A.PNG", "pics.example.com"},
        {"http://[::1]:8080/p.gif", "[::1]", 8080},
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
            EXPECT_EQ(address->site, *c.host + (c.port ? ":" + std::to_string(c.port) : ""));
            EXPECT_EQ(address->url, c.text);
        }
    }
    // A NUL byte would hide the rest of the address from curl.
    EXPECT_FALSE(wa::picture_address(std::string("https://a.example/\0@evil", 24)));
}

TEST(WebAddress, RememberedSitesAreHostAndPort) {
    struct Case {
        const char* text;
        std::optional<std::string> site;
    };
    const Case cases[] = {
        {"example.com", "example.com"},
        {"Example.COM", "example.com"},
        {"127.0.0.1", "127.0.0.1"},
        {"[::1]", "[::1]"},
        {"127.0.0.1:31045", "127.0.0.1:31045"},
        {"[::1]:8080", "[::1]:8080"},
        // A port as written, whatever scheme would make it the default.
        {"example.com:443", "example.com:443"},
        {"example.com:0", std::nullopt},
        {"example.com:65536", std::nullopt},
        {"example.com:", std::nullopt},
        {"example.com:x", std::nullopt},
        {"example.com/a", std::nullopt},
        {"user@example.com", std::nullopt},
        {"https://example.com", std::nullopt},
        {"", std::nullopt},
        {"a b", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(wa::picture_site(c.text), c.site);
    }
}

TEST(WebAddress, ARememberedSiteCoversItsOwnPortOnly) {
    // An entry written before ports were kept names the host on its
    // scheme's default port: trusting one server of a machine never trusts
    // every port of it.
    const std::set<std::string> entries = {"127.0.0.1:31045", "pics.example", "[::1]:8080",
                                           "both.example:443"};
    struct Case {
        const char* url;
        const char* site;  // what "Always load from" names
        bool covered;
    };
    const Case cases[] = {
        {"http://127.0.0.1:31045/a.png", "127.0.0.1:31045", true},
        {"http://127.0.0.1:31046/a.png", "127.0.0.1:31046", false},
        {"http://127.0.0.1/a.png", "127.0.0.1", false},
        {"https://pics.example/a.png", "pics.example", true},
        {"https://pics.example:443/a.png", "pics.example", true},
        {"http://pics.example/a.png", "pics.example", true},
        {"https://pics.example:8443/a.png", "pics.example:8443", false},
        {"http://pics.example:443/a.png", "pics.example:443", false},
        {"http://[::1]:8080/a.png", "[::1]:8080", true},
        {"http://[::1]/a.png", "[::1]", false},
        {"https://both.example/a.png", "both.example", true},
        {"http://both.example:443/a.png", "both.example:443", true},
        {"http://both.example/a.png", "both.example", false},
        {"https://other.example/a.png", "other.example", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const auto address = wa::picture_address(c.url);
        ASSERT_TRUE(address);
        EXPECT_EQ(address->site, c.site);
        EXPECT_EQ(wa::remembered(entries, *address), c.covered);
    }
}

TEST(WebAddress, HostsWrittenAsAddressesAreKnownInEveryForm) {
    using K = wa::AddressKind;
    struct Case {
        const char* host;
        std::optional<K> kind;  // none: a name, told only by its address
    };
    const Case cases[] = {
        {"127.0.0.1", K::Loopback},
        {"2130706433", K::Loopback},
        {"0x7f.1", K::Loopback},
        {"0x7F000001", K::Loopback},
        {"017700000001", K::Loopback},
        {"0177.0.0.1", K::Loopback},
        {"127.1", K::Loopback},
        {"127.0.1", K::Loopback},
        {"127.0.0.1.", K::Loopback},
        {"localhost", K::Loopback},
        {"LocalHost.", K::Loopback},
        {"a.b.localhost", K::Loopback},
        {"[::1]", K::Loopback},
        {"[0:0:0:0:0:0:0:1]", K::Loopback},
        {"[::ffff:127.0.0.1]", K::Loopback},
        {"[::ffff:7f00:1]", K::Loopback},
        {"0.0.0.0", K::Unspecified},
        {"0", K::Unspecified},
        {"[::]", K::Unspecified},
        {"169.254.169.254", K::Metadata},
        {"2852039166", K::Metadata},
        {"[::ffff:169.254.169.254]", K::Metadata},
        {"169.254.1.1", K::LinkLocal},
        {"[fe80::1]", K::LinkLocal},
        {"[fe80::1%25eth0]", K::LinkLocal},
        {"10.1.2.3", K::Private},
        {"012.1", K::Private},
        {"172.16.0.1", K::Private},
        {"172.31.255.255", K::Private},
        {"192.168.1.1", K::Private},
        {"[::ffff:192.168.1.1]", K::Private},
        {"[fc00::1]", K::UniqueLocal},
        {"[fd12:3456::1]", K::UniqueLocal},
        {"172.32.0.1", K::Public},
        {"8.8.8.8", K::Public},
        {"134744072", K::Public},
        {"[2001:db8::1]", K::Public},
        {"example.com", std::nullopt},
        {"0x7g.1", std::nullopt},
        {"08.0.0.1", std::nullopt},
        {"1.2.3.4.5", std::nullopt},
        {"256.0.0.1", std::nullopt},
        {"4294967296", std::nullopt},
        {"1..2", std::nullopt},
        {"127.0.0.1.example", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        EXPECT_EQ(wa::host_kind(c.host), c.kind);
    }
}

TEST(WebAddress, ConnectedAddressesAreKnownByKind) {
    using K = wa::AddressKind;
    struct Case {
        const char* address;
        K kind;
    };
    const Case cases[] = {
        {"127.0.0.53", K::Loopback},
        {"::1", K::Loopback},
        {"::ffff:127.0.0.1", K::Loopback},
        {"0.0.0.0", K::Unspecified},
        {"::", K::Unspecified},
        {"169.254.169.254", K::Metadata},
        {"169.254.0.5", K::LinkLocal},
        {"fe80::abcd", K::LinkLocal},
        {"10.0.0.1", K::Private},
        {"172.20.1.1", K::Private},
        {"192.168.0.10", K::Private},
        {"fd00::5", K::UniqueLocal},
        {"93.184.216.34", K::Public},
        {"2606:4700::1111", K::Public},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        sockaddr_storage storage{};
        if (std::string(c.address).find(':') != std::string::npos) {
            auto* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
            in6->sin6_family = AF_INET6;
            ASSERT_EQ(inet_pton(AF_INET6, c.address, &in6->sin6_addr), 1);
        } else {
            auto* in = reinterpret_cast<sockaddr_in*>(&storage);
            in->sin_family = AF_INET;
            ASSERT_EQ(inet_pton(AF_INET, c.address, &in->sin_addr), 1);
        }
        EXPECT_EQ(wa::address_kind(reinterpret_cast<const sockaddr*>(&storage)), c.kind);
    }
}

TEST(WebAddress, RedirectsReachTheUsersOwnNetworksOnlyFromAClickedPictureThere) {
    using K = wa::AddressKind;
    struct Case {
        K kind;
        wa::ConnectStep step;  // redirected, own_local, clicked, same_as_own
        bool allowed;
    };
    const Case cases[] = {
        // The picture's own address: the user's word covers it.
        {K::Public, {false, false, false, false}, true},
        {K::Loopback, {false, false, false, false}, true},
        {K::Private, {false, false, true, false}, true},
        // A redirect to the internet is fine from anywhere.
        {K::Public, {true, false, false, false}, true},
        {K::Public, {true, true, true, false}, true},
        // A redirect home: only after a click on a picture that is home.
        {K::Loopback, {true, false, false, false}, false},
        {K::Loopback, {true, false, true, false}, false},
        {K::Loopback, {true, true, false, false}, false},
        {K::Loopback, {true, true, true, false}, true},
        {K::Private, {true, false, true, false}, false},
        {K::LinkLocal, {true, false, false, false}, false},
        {K::UniqueLocal, {true, false, false, false}, false},
        {K::Unspecified, {true, false, false, false}, false},
        {K::Private, {true, true, true, false}, true},
        // Or back to the very address and port the picture came from.
        {K::Loopback, {true, true, false, true}, true},
        // Never the metadata address.
        {K::Metadata, {false, false, true, false}, false},
        {K::Metadata, {true, true, true, true}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << static_cast<int>(c.kind) << " redirected " << c.step.redirected
                     << " own_local " << c.step.own_local << " clicked " << c.step.clicked
                     << " same_as_own " << c.step.same_as_own);
        EXPECT_EQ(wa::picture_may_connect(c.kind, c.step), c.allowed);
    }
}

}  // namespace
