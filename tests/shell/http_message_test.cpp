/*
 * Runs header lookup, scheme request reading and language tag building under a Turkish locale. The
 * C library's case mapping differs there, so each check shows that only ASCII letters are folded.
 */
#include "shell/http_message.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <variant>

#include "shell/bridge_script.hpp"
#include "shell/invoke_bridge.hpp"
#include "shell/web_view_settings.hpp"

namespace kestrovia::shell {
namespace {

// GTK sets the process locale from the environment. Under a Turkish one the
// C library's tolower('I') is not 'i', so protocol tokens must not use it.
class UnderTurkishLocale : public testing::Test {
  protected:
    void SetUp() override {
        // setlocale with nullptr returns the current name. It is copied into a string because the
        // next setlocale call may overwrite the buffer it points to.
        previous_ = std::setlocale(LC_ALL, nullptr);
        // An ASSERT in SetUp stops the test rather than letting it pass under the wrong locale.
        ASSERT_NE(std::setlocale(LC_ALL, "tr_TR.UTF-8"), nullptr)
            << "the tr_TR.UTF-8 locale is missing: scripts/install-deps generates it";
    }
    void TearDown() override { std::setlocale(LC_ALL, previous_.c_str()); }

  private:
    std::string previous_;
};

// Lookup folds A to Z only. A name with a non-ASCII letter in place of I, or with an extra
// trailing character, must not match.
TEST_F(UnderTurkishLocale, HeaderNamesCompareInAsciiOnly) {
    struct Case {
        std::string sent;
        std::string_view looked_up;
        bool found;
    };
    const Case cases[] = {
        {"Kestrovia-Invoke-Key", "kestrovia-invoke-key", true},
        {"KESTROVIA-INVOKE-KEY", "Kestrovia-Invoke-Key", true},
        {"kestrovia-invoke-key", "KESTROVIA-INVOKE-KEY", true},
        {"Origin", "ORIGIN", true},
        {"Content-Type", "content-type", true},
        // Non-ASCII letters are not folded: dotted capital I, dotless small i.
        {"Kestrovia-\xC4\xB0nvoke-Key", "kestrovia-invoke-key", false},
        {"Kestrovia-\xC4\xB1nvoke-Key", "kestrovia-invoke-key", false},
        {"Kestrovia-Invoke-Keys", "kestrovia-invoke-key", false},
    };
    for (const Case& c : cases) {
        const std::vector<HeaderField> headers = {{c.sent, "value"}};
        EXPECT_EQ(find_header(headers, c.looked_up).has_value(), c.found)
            << c.sent << " / " << c.looked_up;
    }
}

TEST_F(UnderTurkishLocale, ACommandRequestIsReadWhateverTheHeadersCase) {
    // Each header name is either upper-cased by hand or lowered with ascii_lower, and the request
    // must read as a CommandCall either way.
    for (const bool upper : {false, true}) {
        const auto named = [&](std::string_view name) {
            std::string text(name);
            for (char& c : text) {
                c = upper && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A')
                                                  : ascii_lower(c);
            }
            return text;
        };
        const std::vector<HeaderField> headers = {{named("Origin"), "https://app.kestrovia.de"},
                                                  {named("Content-Type"), "application/json"},
                                                  {named(key_header), "HelloWorldHelloWorld"},
                                                  {named(callback_header), "1"},
                                                  {named(error_header), "2"}};
        const auto read = read_scheme_request("POST", "/plugin%3Awindow%7Cclose", headers);
        ASSERT_TRUE(std::holds_alternative<CommandCall>(read)) << "upper case: " << upper;
        EXPECT_EQ(std::get<CommandCall>(read).key, "HelloWorldHelloWorld");
    }
}

TEST_F(UnderTurkishLocale, LanguageTagsAreLowerCasedInAscii) {
    // Underscores become hyphens, the encoding suffix is dropped and letters are lowered in ASCII.
    // So IT gives "it", not a dotless i.
    EXPECT_EQ(preferred_languages({"en_IN.UTF-8", "tr_TR", "IT"}),
              (std::vector<std::string>{"en-in", "tr-tr", "it"}));
}

}  // namespace
}  // namespace kestrovia::shell
