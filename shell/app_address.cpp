#include "shell/app_address.hpp"

#include <variant>

#include "base/fatal.hpp"

namespace kestrovia::shell {

base::url::Url app_own_address(const context::BuildSettings& build) {
    if (build.frontend_source) {
        if (const auto* url = std::get_if<base::url::Url>(&*build.frontend_source)) {
            return *url;
        }
    }
    return base::value_or_fatal(base::url::parse(app_origin_address));
}

base::Result<std::string, base::url::ParseError> app_path_address(const base::url::Url& own_address,
                                                                  std::string_view path) {
    if (path.starts_with('/')) {
        path.remove_prefix(1);
    }
    // "./" keeps a path such as "a:b" from reading as an address of its own.
    std::string relative = "./";
    relative += path;
    auto resolved = base::url::parse(relative, &own_address);
    if (!resolved) {
        return base::fail(resolved.error());
    }
    return std::string(resolved->href());
}

std::string start_address_origin(const context::StartAddress& url) {
    if (const auto* external = std::get_if<context::ExternalAddress>(&url)) {
        return external->url.origin().serialize();
    }
    if (const auto* custom = std::get_if<context::CustomProtocolAddress>(&url)) {
        return custom->url.origin().serialize();
    }
    // The app origin's scheme is not one with a tuple origin; name it as a page on it sees it.
    std::string_view origin = app_origin_address;
    origin.remove_suffix(1);
    return std::string(origin);
}

}  // namespace kestrovia::shell
