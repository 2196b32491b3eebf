/*
 * Assembles the compiled-in configuration from the program's constants: one main window at the
 * dashboard address, default security settings, pages from the ../dist folder, and packaging for
 * every format with empty file tables and no plugin settings.
 */
#include "context/app_config.hpp"

#include <utility>

#include "context/build_settings.hpp"

namespace kestrovia::context {

AppConfig make_app_config() {
    // The parts are made in a fixed order, so that the keyed tables take
    // consecutive keys in the order appimage, deb, rpm, macos, plugins.
    std::string product_label(product_name);
    std::string version(build_settings::version_text);
    std::string identifier(app_identifier);

    std::vector<WindowDefinition> windows;
    // Exactly one window is added.
    windows.reserve(1);
    windows.push_back(make_main_window_definition(build_settings::dashboard_address));

    AppSettings app{
        .windows = std::move(windows),
        .security = {},
        .tray_icon_settings = std::nullopt,
        .private_mac_api = false,
        .global_api_object = false,
        .gtk_app_id = false,
    };

    BuildSettings build{.frontend_source = FrontendFolder{"../dist"}};

    std::vector<std::string> icons{
        "icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
        "icons/icon.icns", "icons/icon.ico",
    };
    // The Windows installer downloads the web view runtime's bootstrapper, runs it silently, and
    // may replace a newer installed version.
    WindowsBundle windows_bundle{
        .runtime_install_mode = DownloadBootstrapper{.silent = true},
        .downgrades_allowed = true,
    };
    AppImageBundle appimage{.files = {}};
    DebBundle deb{.files = {}};
    std::string rpm_release = "1";
    // The rpm and mac file tables are separate locals rather than built inside their records, so
    // they are constructed straight after deb's, in the order that the keys require.
    PackageFiles rpm_files;
    PackageFiles mac_files;
    // The disk image window is 660 by 400, with the app icon and the Applications link side by
    // side at height 170, and it has no fixed window position.
    MacBundle macos{
        .minimum_system_version = "10.13",
        .hardened_runtime = true,
        .files = std::move(mac_files),
        .disk_image = {.window = {660, 400},
                       .app_icon = {180, 170},
                       .applications_link = {480, 170},
                       .window_position = std::nullopt},
    };
    IosBundle ios{.minimum_system_version = "14.0"};
    BundleSettings bundle{
        .packaging_enabled = true,
        .package_formats = AllPackageFormats{},
        .icons = std::move(icons),
        .windows = std::move(windows_bundle),
        .appimage = std::move(appimage),
        .deb = std::move(deb),
        .rpm = {.files = std::move(rpm_files), .release = std::move(rpm_release)},
        .macos = std::move(macos),
        .ios = std::move(ios),
        .android = {.minimum_sdk = 24},
    };

    // Made last, after the four package tables, so its key follows theirs.
    base::KeyedHashMap<std::string, nlohmann::json> plugins;

    // The schema address and executable name stay absent, which is distinct from an empty text.
    return AppConfig{
        .schema_address = std::nullopt,
        .product_label = std::move(product_label),
        .executable_name = std::nullopt,
        .version = std::move(version),
        .identifier = std::move(identifier),
        .app = std::move(app),
        .build = std::move(build),
        .bundle = std::move(bundle),
        .plugins = std::move(plugins),
    };
}

}  // namespace kestrovia::context
