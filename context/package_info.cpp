#include "context/package_info.hpp"

#include <utility>

#include "base/fatal.hpp"
#include "context/app_config.hpp"
#include "context/build_settings.hpp"

namespace kestrovia::context {

PackageInfo make_package_info() {
    std::string name(product_name);
    // The parser gets an owned copy of the version text, released on return.
    const std::string version_text(build_settings::version_text);
    base::semver::Version version = base::value_or_fatal(base::semver::parse(version_text));
    return PackageInfo{
        .name = std::move(name),
        .version = std::move(version),
        .authors = "Kestrovia GmbH",
        .description = "Kestrovia \u2013 KI-Telefonzentrale als Desktop-App",
        .package_name = "kestrovia-desktop",
    };
}

}  // namespace kestrovia::context
