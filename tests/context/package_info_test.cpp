/*
 * Checks the fixed values that make_package_info returns: name, authors, description, package name
 * and version. The description's byte length and character length are checked separately. The
 * version must equal a default Version with only major set to 1, and must print as "1.0.0". A last
 * test ties the name and version to make_app_config's label and version, and checks that the name
 * does not share the label's storage.
 */
#include "context/package_info.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <string_view>

#include "context/app_config.hpp"

namespace kestrovia::context {
namespace {

// Counts UTF-8 characters by skipping continuation bytes, whose top two bits are 10. The
// description's one escaped three-byte sequence counts once, so 48 bytes give 46.
std::size_t count_characters(std::string_view utf8) {
    std::size_t characters = 0;
    for (const char byte : utf8) {
        characters += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
    }
    return characters;
}

TEST(PackageInfo, Values) {
    const PackageInfo info = make_package_info();
    EXPECT_EQ(info.name, "Kestrovia");
    EXPECT_EQ(info.authors, "Kestrovia GmbH");
    EXPECT_EQ(info.description, "Kestrovia \xE2\x80\x93 KI-Telefonzentrale als Desktop-App");
    EXPECT_EQ(info.description.size(), 48u);
    EXPECT_EQ(count_characters(info.description), 46u);
    EXPECT_EQ(info.package_name, "kestrovia-desktop");
    EXPECT_EQ(info.package_name.size(), 17u);
}

TEST(PackageInfo, VersionIsOneZeroZero) {
    const base::semver::Version& version = make_package_info().version;
    EXPECT_EQ(version.major, 1u);
    EXPECT_EQ(version.minor, 0u);
    EXPECT_EQ(version.patch, 0u);
    EXPECT_TRUE(version.pre_release.empty());
    EXPECT_TRUE(version.build.empty());
    // A default Version with major set to 1 has to compare equal, so every other field must sit at
    // its default.
    base::semver::Version one;
    one.major = 1;
    EXPECT_EQ(version, one);
    EXPECT_EQ(version.to_string(), "1.0.0");
}

TEST(PackageInfo, NameIsACopyOfItsOwn) {
    const AppConfig config = make_app_config();
    const PackageInfo info = make_package_info();
    ASSERT_TRUE(config.product_label.has_value());
    EXPECT_EQ(info.name, *config.product_label);
    // Equal text at different addresses shows that the name is held separately and does not point
    // into the config's label.
    EXPECT_NE(info.name.data(), config.product_label->data());
    // The config keeps its version as text, so it is compared with the formatted Version.
    EXPECT_EQ(*config.version, make_package_info().version.to_string());
}

}  // namespace
}  // namespace kestrovia::context
