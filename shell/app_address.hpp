// The app's own address, against which app paths resolve and by which pages
// count as local.
#pragma once

#include <string>
#include <string_view>

#include "base/result.hpp"
#include "base/url.hpp"
#include "context/app_config.hpp"

namespace kestrovia::shell {

// Where the shell serves the embedded assets.
inline constexpr std::string_view app_origin_address = "kestrovia://localhost/";

// A frontend given as a URL is the app's own address; a folder, a list of
// files or no frontend at all leave it at the app origin.
base::url::Url app_own_address(const context::BuildSettings& build);

// An app path resolved against the app's own address. The path is relative
// even when it begins with "/": "/index.html" and "index.html" name the same
// page below the own address.
base::Result<std::string, base::url::ParseError> app_path_address(const base::url::Url& own_address,
                                                                  std::string_view path);

// The origin of a window's start address, as the app origin's answers name
// it in "Access-Control-Allow-Origin": an app path's is the app origin's own.
std::string start_address_origin(const context::StartAddress& url);

}  // namespace kestrovia::shell
