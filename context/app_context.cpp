/*
 * Builds the application context in one pass: configuration, the assets behind their handle,
 * package information, and an access table over the permission catalogue with no grants.
 */
#include "context/app_context.hpp"

#include <utility>

namespace kestrovia::context {

AppContext build_app_context(EmbeddedAssets assets) {
    AppConfig config = make_app_config();
    AssetsHandle assets_handle = make_assets_handle(std::move(assets));
    PackageInfo package_info = make_package_info();
    PermissionCatalogue catalogue = make_permission_catalogue();
    // The catalogue moves into the table, so the context reaches it only through access_table.
    AccessTable access_table = make_access_table(std::move(catalogue));
    return AppContext{
        .config = std::move(config),
        .package_info = std::move(package_info),
        .app_icon = std::nullopt,
        .window_icon = make_window_icon(),
        .access_table = std::move(access_table),
        .bridge_pattern = {},
        .assets = std::move(assets_handle),
        .global_api_scripts = std::nullopt,
    };
}

}  // namespace kestrovia::context
