/*
 * Pins each value that make_app_config returns: identity, the single "main" window, the plain
 * security form, the ordered response header names, the build and bundle settings, and the empty
 * plugin table. The last test checks that the five keyed tables in each config take hasher keys
 * one after another from the thread's sequence.
 */
#include "context/app_config.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <thread>
#include <vector>

namespace kestrovia::context {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

TEST(AppConfig, Identity) {
    const AppConfig config = make_app_config();
    EXPECT_EQ(config.schema_address, std::nullopt);
    EXPECT_EQ(config.product_label, "Kestrovia");
    EXPECT_EQ(config.executable_name, std::nullopt);
    EXPECT_EQ(config.version, "1.0.0");
    EXPECT_EQ(config.identifier, "de.kestrovia.desktop");

    // Reverse domain, lower case, three labels, ".desktop" last.
    const std::string& id = config.identifier;
    EXPECT_TRUE(std::none_of(id.begin(), id.end(), [](char c) { return std::isupper(c); }));
    // Two dots mean exactly three labels, as in "de.kestrovia.desktop".
    EXPECT_EQ(std::count(id.begin(), id.end(), '.'), 2);
    EXPECT_TRUE(id.ends_with(".desktop"));
}

TEST(AppConfig, AppBlock) {
    const AppConfig config = make_app_config();
    ASSERT_EQ(config.app.windows.size(), 1u);
    EXPECT_EQ(config.app.windows[0].label, "main");
    EXPECT_TRUE(config.app.windows[0].create);
    EXPECT_FALSE(config.app.tray_icon_settings.has_value());
    EXPECT_FALSE(config.app.private_mac_api);
    EXPECT_FALSE(config.app.global_api_object);
    EXPECT_FALSE(config.app.gtk_app_id);
}

TEST(AppConfig, SecurityIsThePlainForm) {
    const AppConfig config = make_app_config();
    const SecuritySettings& security = config.app.security;
    EXPECT_FALSE(security.content_policy.has_value());
    EXPECT_FALSE(security.dev_content_policy.has_value());
    EXPECT_FALSE(security.freeze_prototypes);
    // The ASSERT comes first because std::get throws bad_variant_access if the variant holds
    // another alternative.
    ASSERT_TRUE(std::holds_alternative<bool>(security.skip_asset_policy_rewrite));
    EXPECT_FALSE(std::get<bool>(security.skip_asset_policy_rewrite));
    const auto* allowed =
        std::get_if<std::vector<std::filesystem::path>>(&security.file_protocol.scope);
    ASSERT_NE(allowed, nullptr);
    EXPECT_THAT(*allowed, IsEmpty());
    EXPECT_FALSE(security.file_protocol.enabled);
    EXPECT_TRUE(std::holds_alternative<PlainPattern>(security.pattern));
    EXPECT_THAT(security.capabilities, IsEmpty());
    EXPECT_FALSE(security.response_headers.has_value());
}

TEST(AppConfig, ResponseHeaderNamesInOrder) {
    // ElementsAre also checks order, so the test fails if a name moves, is added or is dropped.
    EXPECT_THAT(response_header_names,
                ElementsAre("Access-Control-Allow-Credentials", "Access-Control-Allow-Headers",
                            "Access-Control-Allow-Methods", "Access-Control-Expose-Headers",
                            "Access-Control-Max-Age", "Cross-Origin-Embedder-Policy",
                            "Cross-Origin-Opener-Policy", "Cross-Origin-Resource-Policy",
                            "Permission-Policy", "Service-Worker-Allowed", "Timing-Allow-Origin",
                            "X-Content-Type-Options", "Kestrovia-Custom-Header"));
}

TEST(AppConfig, BuildBlock) {
    const AppConfig config = make_app_config();
    const BuildSettings& build = config.build;
    EXPECT_FALSE(build.build_runner.has_value());
    EXPECT_FALSE(build.dev_address.has_value());
    ASSERT_TRUE(build.frontend_source.has_value());
    // frontend_source is an optional variant. It is dereferenced only after the has_value assert,
    // and get_if yields null if it holds an address instead of a folder.
    const auto* folder = std::get_if<FrontendFolder>(&*build.frontend_source);
    ASSERT_NE(folder, nullptr) << "the frontend is a folder, not an address";
    EXPECT_EQ(folder->folder, "../dist");
    EXPECT_FALSE(build.pre_dev_command.has_value());
    EXPECT_FALSE(build.pre_build_command.has_value());
    EXPECT_FALSE(build.pre_package_command.has_value());
    EXPECT_FALSE(build.build_features.has_value());
    EXPECT_FALSE(build.drop_unused_commands);
    EXPECT_THAT(build.watch_folders, IsEmpty());
}

TEST(AppConfig, BundleBlock) {
    const AppConfig config = make_app_config();
    const BundleSettings& bundle = config.bundle;
    EXPECT_TRUE(bundle.packaging_enabled);
    EXPECT_TRUE(std::holds_alternative<AllPackageFormats>(bundle.package_formats));
    EXPECT_THAT(bundle.icons,
                ElementsAre("icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                            "icons/icon.icns", "icons/icon.ico"));

    // Not the fixed-runtime mode: nothing points the shell at a shipped runtime.
    const auto* mode = std::get_if<DownloadBootstrapper>(&bundle.windows.runtime_install_mode);
    ASSERT_NE(mode, nullptr);
    EXPECT_TRUE(mode->silent);
    EXPECT_TRUE(bundle.windows.downgrades_allowed);
    EXPECT_FALSE(bundle.windows.timestamp_rfc3161);
    EXPECT_FALSE(bundle.windows.certificate_thumbprint.has_value());
    EXPECT_FALSE(bundle.windows.digest_algorithm.has_value());
    EXPECT_FALSE(bundle.windows.timestamp_url.has_value());
    EXPECT_FALSE(bundle.windows.runtime_folder.has_value());
    EXPECT_FALSE(bundle.windows.sign_command.has_value());
    EXPECT_FALSE(bundle.windows.msi.has_value());
    EXPECT_FALSE(bundle.windows.nsis.has_value());

    EXPECT_TRUE(bundle.appimage.files.empty());
    EXPECT_TRUE(bundle.deb.files.empty());
    EXPECT_TRUE(bundle.rpm.files.empty());
    EXPECT_EQ(bundle.rpm.release, "1");

    EXPECT_EQ(bundle.macos.minimum_system_version, "10.13");
    EXPECT_TRUE(bundle.macos.hardened_runtime);
    EXPECT_TRUE(bundle.macos.files.empty());
    // The disk image window is 660 by 400. The app icon sits at (180, 170) and the applications
    // link at (480, 170), on the same row.
    const DiskImageLayout& layout = bundle.macos.disk_image;
    EXPECT_EQ(layout.window.width, 660u);
    EXPECT_EQ(layout.window.height, 400u);
    EXPECT_EQ(layout.app_icon.x, 180);
    EXPECT_EQ(layout.app_icon.y, 170);
    EXPECT_EQ(layout.applications_link.x, 480);
    EXPECT_EQ(layout.applications_link.y, 170);
    EXPECT_FALSE(layout.window_position.has_value());

    EXPECT_EQ(bundle.ios.minimum_system_version, "14.0");
    EXPECT_EQ(bundle.android.minimum_sdk, 24u);

    // Each of the seven optional texts is reached through a pointer, so one loop checks that all
    // of them are unset.
    for (const auto* text :
         {&bundle.publisher, &bundle.homepage, &bundle.copyright, &bundle.license, &bundle.category,
          &bundle.short_description, &bundle.long_description}) {
        EXPECT_FALSE(text->has_value());
    }
    EXPECT_THAT(bundle.resources, IsEmpty());
    EXPECT_THAT(bundle.file_associations, IsEmpty());
    EXPECT_THAT(bundle.external_programs, IsEmpty());

    EXPECT_TRUE(config.plugins.empty());
}

// Collects the hasher keys of the five keyed tables in a fixed order: the appimage, deb, rpm and
// macOS file tables, then plugins. The next test expects this order to be the order in which the
// keys were taken.
std::vector<base::HasherKeys> table_keys(const AppConfig& config) {
    return {config.bundle.appimage.files.hasher_keys(), config.bundle.deb.files.hasher_keys(),
            config.bundle.rpm.files.hasher_keys(), config.bundle.macos.files.hasher_keys(),
            config.plugins.hasher_keys()};
}

TEST(AppConfig, KeyedTablesTakeConsecutiveKeysInOrder) {
    std::vector<base::HasherKeys> first;
    std::vector<base::HasherKeys> second;
    // Both configs are built one after the other on one new thread. Their keys therefore come from
    // the same thread's sequence, and nothing else on that thread draws between them.
    std::thread([&] {
        first = table_keys(make_app_config());
        second = table_keys(make_app_config());
    }).join();

    // Within one config, k0 rises by one per table and k1 stays fixed. For example, if first[0].k0
    // is 100, the five tables hold 100 to 104.
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(first[i].k0, first[0].k0 + i) << "table " << i;
        EXPECT_EQ(first[i].k1, first[0].k1) << "table " << i;
    }
    // The next record on the thread goes on where the last one stopped.
    for (std::size_t i = 0; i < 5; ++i) {
        // The second config carries on at k0 + 5, so 105 to 109 in the same example.
        EXPECT_EQ(second[i].k0, first[0].k0 + 5 + i) << "table " << i;
        EXPECT_EQ(second[i].k1, first[0].k1) << "table " << i;
    }
}

}  // namespace
}  // namespace kestrovia::context
