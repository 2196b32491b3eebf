// A build whose host setting has capitals and a port: the fallback page names
// the host as the parsed start address has it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "context/app_context.hpp"
#include "context/build_settings.hpp"

namespace kestrovia::context {
namespace {

using testing::HasSubstr;
using testing::Not;

TEST(FallbackPage, NamesTheHostOfTheParsedStartAddress) {
    ASSERT_EQ(build_settings::dashboard_host, "App.Kestrovia.DE:8443");
    const AppContext context = build_app_context(make_embedded_assets());
    const auto* start = std::get_if<ExternalAddress>(&context.config.app.windows.at(0).url);
    ASSERT_NE(start, nullptr);
    const std::string host(start->url.hostname());
    EXPECT_EQ(host, "app.kestrovia.de");

    const auto bytes = context.assets->get_asset("/index.html");
    ASSERT_TRUE(bytes.has_value());
    const std::string page(bytes->begin(), bytes->end());
    EXPECT_THAT(page, HasSubstr("  <!-- Nur ein Fallback: Das Fenster laedt normalerweise direkt " +
                                host + "/dashboard. -->\n"));
    EXPECT_THAT(page, Not(HasSubstr("App.Kestrovia.DE")));
    EXPECT_THAT(page, Not(HasSubstr("8443")));
}

}  // namespace
}  // namespace kestrovia::context
