// The program's whole configuration, compiled in: who the application is,
// the window it opens and its security settings, how it is built and
// packaged, and the settings of the shell's plugins.
//
// Optional fields are absent unless make_app_config sets them; an absent
// value is distinct from an empty text or list.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/keyed_map.hpp"
#include "base/url.hpp"
#include "context/window_definition.hpp"

namespace kestrovia::context {

// The product's name, as the configuration and the package information carry it.
inline constexpr std::string_view product_name = "Kestrovia";
// The maker's reverse domain followed by ".desktop"; it also names the
// web view's profile folder.
inline constexpr std::string_view app_identifier = "de.kestrovia.desktop";

// ---- security ----

// A directive's sources: one source text or a list of them.
using PolicySources = std::variant<std::string, std::vector<std::string>>;
// A content-security policy: one policy text, or directive name to sources.
using ContentPolicy = std::variant<std::string, std::map<std::string, PolicySources>>;

// Leave served assets' policy as configured: all of it (a flag) or the
// directives named.
using SkipAssetPolicyRewrite = std::variant<bool, std::vector<std::string>>;

struct FileScopeLists {
    std::vector<std::filesystem::path> allow{};
    std::vector<std::filesystem::path> deny{};
    std::optional<bool> require_literal_leading_dot{};
};
// One list of allowed paths, or an allow and a deny list.
using FileScope = std::variant<std::vector<std::filesystem::path>, FileScopeLists>;

// The shell's protocol for serving files from disk to pages.
struct FileProtocol {
    FileScope scope{};
    bool enabled = false;
};

// How the invoke bridge reaches pages: plainly, or through an isolation
// frame whose page lives in `folder`.
struct PlainPattern {};
struct IsolationPattern {
    std::filesystem::path folder{};
};
using BridgePatternSetting = std::variant<PlainPattern, IsolationPattern>;

// A named grant of permissions to windows, web views and page origins.
struct Capability {
    std::string identifier{};
    std::vector<std::string> windows{};   // glob patterns of window labels
    std::vector<std::string> webviews{};  // glob patterns of web-view labels
    std::vector<std::string> permissions{};
    // Address patterns of the remote pages it grants to; absent: local pages.
    std::optional<std::vector<std::string>> remote_urls{};
};
// A capability named by its identifier, or given in full.
using CapabilityEntry = std::variant<std::string, Capability>;

// A response header's value: a text, a list of texts or a map of texts.
using HeaderValue =
    std::variant<std::string, std::vector<std::string>, std::map<std::string, std::string>>;

// The headers a configuration may add to responses on the app origin; the
// last is the shell's own.
inline constexpr std::array<std::string_view, 13> response_header_names = {
    "Access-Control-Allow-Credentials",
    "Access-Control-Allow-Headers",
    "Access-Control-Allow-Methods",
    "Access-Control-Expose-Headers",
    "Access-Control-Max-Age",
    "Cross-Origin-Embedder-Policy",
    "Cross-Origin-Opener-Policy",
    "Cross-Origin-Resource-Policy",
    "Permission-Policy",
    "Service-Worker-Allowed",
    "Timing-Allow-Origin",
    "X-Content-Type-Options",
    "Kestrovia-Custom-Header",
};

// values[i] is the header named response_header_names[i].
struct ResponseHeaders {
    std::array<std::optional<HeaderValue>, response_header_names.size()> values;
};

struct SecuritySettings {
    std::optional<ContentPolicy> content_policy{};
    std::optional<ContentPolicy> dev_content_policy{};  // used instead in development runs
    bool freeze_prototypes = false;
    SkipAssetPolicyRewrite skip_asset_policy_rewrite = false;
    FileProtocol file_protocol{};
    BridgePatternSetting pattern = PlainPattern{};
    std::vector<CapabilityEntry> capabilities{};
    std::optional<ResponseHeaders> response_headers{};
};

// ---- app ----

// The program has no tray icon, and so no settings for one are modelled.
struct TrayIconSettings {};

struct AppSettings {
    std::vector<WindowDefinition> windows{};
    SecuritySettings security{};
    std::optional<TrayIconSettings> tray_icon_settings{};
    bool private_mac_api = false;
    bool global_api_object = false;  // the shell's script interface as a global on every page
    bool gtk_app_id = false;
};

// ---- build ----

struct RunnerCommand {
    std::string program{};
    std::filesystem::path working_folder{};
    std::vector<std::string> arguments{};
};
// The program that runs the build: a name, or a command.
using BuildRunner = std::variant<std::string, RunnerCommand>;

struct FrontendFolder {
    std::filesystem::path folder{};
};
struct FrontendFiles {
    std::vector<std::filesystem::path> files{};
};
// Where the pages come from. Only a URL changes the app's own address.
using FrontendSource = std::variant<base::url::Url, FrontendFolder, FrontendFiles>;

struct BuildSettings {
    std::optional<BuildRunner> build_runner{};
    std::optional<base::url::Url> dev_address{};
    std::optional<FrontendSource> frontend_source{};
    std::optional<std::string> pre_dev_command{};
    std::optional<std::string> pre_build_command{};
    std::optional<std::string> pre_package_command{};
    std::optional<std::vector<std::string>> build_features{};
    bool drop_unused_commands = false;
    std::vector<std::filesystem::path> watch_folders{};
};

// ---- bundle ----

// Which package formats to make: all, or those named.
struct AllPackageFormats {};
using PackageFormats = std::variant<AllPackageFormats, std::vector<std::string>>;

// How the Windows installer provides the web view runtime.
struct SkipRuntime {};
struct DownloadBootstrapper {
    bool silent = false;
};
struct EmbedBootstrapper {
    bool silent = false;
};
struct OfflineInstaller {
    bool silent = false;
};
struct FixedRuntime {
    std::filesystem::path folder{};  // shipped with the program
};
using RuntimeInstallMode = std::variant<SkipRuntime, DownloadBootstrapper, EmbedBootstrapper,
                                        OfflineInstaller, FixedRuntime>;

// The settings of the two Windows installers the packaging step can make: an
// MSI package and an NSIS setup program. The program sets neither, and so
// what they would hold is not modelled.
struct MsiInstallerSettings {};
struct NsisInstallerSettings {};

struct WindowsBundle {
    RuntimeInstallMode runtime_install_mode{};
    bool downgrades_allowed = false;  // the installer may replace a newer version
    bool timestamp_rfc3161 = false;
    std::optional<std::string> certificate_thumbprint{};
    std::optional<std::string> digest_algorithm{};
    std::optional<std::string> timestamp_url{};
    std::optional<std::filesystem::path> runtime_folder{};
    std::optional<std::string> sign_command{};
    std::optional<MsiInstallerSettings> msi{};
    std::optional<NsisInstallerSettings> nsis{};
};

// A path in the package to a path on the build machine.
using PackageFiles = base::KeyedHashMap<std::filesystem::path, std::filesystem::path>;

struct AppImageBundle {
    PackageFiles files{};
};
struct DebBundle {
    PackageFiles files{};
};
struct RpmBundle {
    PackageFiles files{};
    std::string release{};
};

struct PixelSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};
struct PixelPosition {
    std::int32_t x = 0;
    std::int32_t y = 0;
};
// The window of the macOS disk image and what lies in it.
struct DiskImageLayout {
    PixelSize window{};
    PixelPosition app_icon{};
    PixelPosition applications_link{};
    std::optional<PixelPosition> window_position{};
};

struct MacBundle {
    std::string minimum_system_version{};
    bool hardened_runtime = false;
    PackageFiles files{};
    DiskImageLayout disk_image{};
};
struct IosBundle {
    std::string minimum_system_version{};
};
struct AndroidBundle {
    std::uint32_t minimum_sdk = 0;
};

// A file type the installed program would open. The program registers none,
// and so what one would hold is not modelled.
struct FileAssociation {};

struct BundleSettings {
    bool packaging_enabled = false;
    PackageFormats package_formats{};
    std::vector<std::string> icons{};  // paths relative to the source tree
    WindowsBundle windows{};
    AppImageBundle appimage{};
    DebBundle deb{};
    RpmBundle rpm{};
    MacBundle macos{};
    IosBundle ios{};
    AndroidBundle android{};
    // Package metadata that the program leaves out.
    std::optional<std::string> publisher{};
    std::optional<std::string> homepage{};
    std::optional<std::string> copyright{};
    std::optional<std::string> license{};
    std::optional<std::string> category{};
    std::optional<std::string> short_description{};
    std::optional<std::string> long_description{};
    std::vector<std::filesystem::path> resources{};
    std::vector<FileAssociation> file_associations{};
    std::vector<std::filesystem::path> external_programs{};
};

// ---- the record ----

// Its five keyed tables are made in the order appimage, deb, rpm and macos
// files, then plugins, so their first keys follow one another.
struct AppConfig {
    std::optional<std::string> schema_address{};
    std::optional<std::string> product_label{};
    std::optional<std::string> executable_name{};
    std::optional<std::string> version{};
    std::string identifier{};
    AppSettings app{};
    BuildSettings build{};
    BundleSettings bundle{};
    base::KeyedHashMap<std::string, nlohmann::json> plugins{};  // plugin name to its settings
};

// The configuration from the program's constants. The dashboard address not
// parsing is a fatal failure.
AppConfig make_app_config();

}  // namespace kestrovia::context
