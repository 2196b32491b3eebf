/*
 * Tests how the shell derives a window's addresses from build settings and start addresses.
 * app_own_address is checked case by case, showing that only a URL frontend source moves the
 * address off the app origin. app_path_address is checked as a relative resolution against that
 * address. start_address_origin is checked for both kinds of start address. Each table test
 * reports the failing case's name or inputs, so one bad row does not hide the others.
 */
#include "shell/app_address.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "base/fatal.hpp"
#include "context/app_config.hpp"

namespace kestrovia::shell {
namespace {

// Ends the whole test binary through value_or_fatal when a literal fails to parse, so a mistyped
// table entry cannot show up as an ordinary assertion failure.
base::url::Url url(std::string_view text) {
    return base::value_or_fatal(base::url::parse(text));
}

TEST(AppOwnAddress, OnlyAFrontendAddressMovesItFromTheAppOrigin) {
    struct Case {
        std::string_view name;
        std::optional<context::FrontendSource> source;
        std::string_view expected;
    };
    // A folder, a file list and no source at all give the same app origin address; only a URL is
    // returned as given, port and path included.
    const Case cases[] = {
        {"a URL", url("https://frontend.example:8443/app/"), "https://frontend.example:8443/app/"},
        {"a folder", context::FrontendFolder{"../dist"}, "kestrovia://localhost/"},
        {"a file list", context::FrontendFiles{{"index.html", "app.js"}}, "kestrovia://localhost/"},
        {"nothing", std::nullopt, "kestrovia://localhost/"},
    };
    for (const Case& c : cases) {
        context::BuildSettings build;
        build.frontend_source = c.source;
        EXPECT_EQ(app_own_address(build).href(), c.expected) << c.name;
    }
}

// The program's own configured frontend must keep the windows on app_origin_address.
TEST(AppOwnAddress, ThisProgramsFrontendFolderLeavesItAtTheAppOrigin) {
    EXPECT_EQ(app_own_address(context::make_app_config().build).href(), app_origin_address);
}

TEST(AppPathAddress, ResolvesThePathBelowTheOwnAddress) {
    struct Case {
        std::string_view own;
        std::string_view path;
        std::string_view expected;
    };
    // A leading slash stays below the own address rather than the host root, as "/index.html"
    // under ".../app/" shows, yet "../up" climbs out. A base without a trailing slash, "app?x=1",
    // loses its last segment and query. Spaces are percent-encoded, the query and fragment are
    // kept, and "mailto:x" stays a path, not a scheme.
    const Case cases[] = {
        {"kestrovia://localhost/", "index.html", "kestrovia://localhost/index.html"},
        {"kestrovia://localhost/", "/index.html", "kestrovia://localhost/index.html"},
        {"kestrovia://localhost/", "", "kestrovia://localhost/"},
        {"kestrovia://localhost/", "a b/c?q=1#f", "kestrovia://localhost/a%20b/c?q=1#f"},
        {"kestrovia://localhost/", "mailto:x", "kestrovia://localhost/mailto:x"},
        {"https://frontend.example/app/", "/index.html", "https://frontend.example/app/index.html"},
        {"https://frontend.example/app/", "../up", "https://frontend.example/up"},
        {"https://frontend.example/app?x=1", "page", "https://frontend.example/page"},
    };
    for (const Case& c : cases) {
        const auto resolved = app_path_address(url(c.own), c.path);
        ASSERT_TRUE(resolved) << c.own << " + " << c.path;
        EXPECT_EQ(*resolved, c.expected) << c.own << " + " << c.path;
    }
}

}  // namespace
}  // namespace kestrovia::shell

namespace kestrovia::shell {
namespace {

// The origin keeps scheme, host and a non-default port but drops path and query; an AppPath start
// gives the app origin with no trailing slash.
TEST(StartAddressOrigin, IsTheOriginOfTheWindowsStartAddress) {
    EXPECT_EQ(start_address_origin(context::ExternalAddress{
                  base::url::parse("https://app.kestrovia.de/dashboard?x").value()}),
              "https://app.kestrovia.de");
    EXPECT_EQ(start_address_origin(context::ExternalAddress{
                  base::url::parse("http://127.0.0.1:47831/dashboard").value()}),
              "http://127.0.0.1:47831");
    EXPECT_EQ(start_address_origin(context::AppPath{"index.html"}), "kestrovia://localhost");
}

}  // namespace
}  // namespace kestrovia::shell
