/*
 * Pins the exact inputs and outputs of the web view setup helpers: the automation switch, the
 * profile folder, locale-to-language conversion, the engine probe, the missing-runtime message,
 * and the window table that signals when its last window goes.
 */
#include "shell/web_view_settings.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "shell/runtime_check.hpp"
#include "shell/window_table.hpp"

namespace kestrovia::shell {
namespace {

TEST(AutomationSwitch, OnlyExactlyTrue) {
    EXPECT_TRUE(automation_switch_on("true"));
    // Only the exact lowercase word counts; case variants, a trailing space, other truthy words
    // and the empty string all leave the switch off.
    for (const char* value : {"", "1", "TRUE", "True", "true ", "yes"}) {
        EXPECT_FALSE(automation_switch_on(value)) << value;
    }
    EXPECT_FALSE(automation_switch_on(nullptr));
}

TEST(ProfileFolder, IsDataHomeJoinedWithTheIdentifier) {
    EXPECT_EQ(profile_folder("/home/a/.local/share", "de.kestrovia.desktop", false),
              "/home/a/.local/share/de.kestrovia.desktop");
    EXPECT_EQ(profile_folder("/data/", "de.kestrovia.desktop", false),
              "/data/de.kestrovia.desktop");
    // With the third argument true no folder is given, whatever the data home; the second case
    // shows a trailing slash on the data home is not doubled.
    EXPECT_EQ(profile_folder("/data", "de.kestrovia.desktop", true), std::nullopt);
}

TEST(PreferredLanguages, TurnsLocaleNamesIntoLanguageTags) {
    // Encoding and @ suffixes are dropped, the underscore becomes a hyphen and letters are
    // lowered, so de_DE.UTF-8 and de_DE both give de-de, kept once in first-seen order; C and
    // POSIX give no tag.
    EXPECT_EQ(preferred_languages({"de_DE.UTF-8", "de_DE", "de.UTF-8", "de", "C"}),
              (std::vector<std::string>{"de-de", "de"}));
    EXPECT_EQ(preferred_languages({"sr_RS@latin", "en_US.UTF-8@euro", "POSIX"}),
              (std::vector<std::string>{"sr-rs", "en-us"}));
    EXPECT_EQ(preferred_languages({"C"}), std::vector<std::string>{});
}

TEST(WebEngineProbe, NeedsBothHelperPrograms) {
    const std::filesystem::path folder =
        std::filesystem::path(testing::TempDir()) / "kestrovia-engine-probe";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const auto add_helper = [&](const char* name) {
        std::ofstream(folder / name) << "#!/bin/sh\n";
        std::filesystem::permissions(folder / name, std::filesystem::perms::owner_all);
    };

    // The probe answers with the three version numbers joined by dots only once both helpers exist
    // and are executable; taking away execute permission brings back nullopt.
    EXPECT_EQ(probe_web_engine(folder.string(), 2, 50, 6), std::nullopt);
    add_helper("WebKitWebProcess");
    EXPECT_EQ(probe_web_engine(folder.string(), 2, 50, 6), std::nullopt);
    add_helper("WebKitNetworkProcess");
    EXPECT_EQ(probe_web_engine(folder.string(), 2, 50, 6), "2.50.6");
    std::filesystem::permissions(folder / "WebKitWebProcess", std::filesystem::perms::owner_read);
    EXPECT_EQ(probe_web_engine(folder.string(), 2, 50, 6), std::nullopt) << "not executable";
    std::filesystem::remove_all(folder);
}

TEST(RuntimeMissingMarkup, HasThreeParagraphsAndALiveLink) {
    EXPECT_EQ(runtime_missing_markup(),
              "Could not find the WebKitGTK Runtime.\n\n"
              "Make sure it is installed or download it from "
              "<a href=\"https://webkitgtk.org/releases/\">https://webkitgtk.org/releases/</a>\n\n"
              "You may have it installed on another user account, but it is not available for "
              "this one.\n");
}

TEST(WindowTable, RaisesTheExitRequestOnlyWhenItBecomesEmpty) {
    WindowTable table;
    EXPECT_TRUE(table.insert("main"));
    EXPECT_FALSE(table.insert("main")) << "labels are unique";
    EXPECT_TRUE(table.insert("second"));
    EXPECT_FALSE(table.remove("never-opened"));
    // remove is true only when that removal empties the table; second is still open here.
    EXPECT_FALSE(table.remove("main"));
    EXPECT_TRUE(table.remove("second"));
    EXPECT_FALSE(table.remove("second")) << "an empty table raises it once";
}

}  // namespace
}  // namespace kestrovia::shell
