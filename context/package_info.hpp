// What the package says about itself.
#pragma once

#include <string>
#include <string_view>

#include "base/semver.hpp"

namespace kestrovia::context {

struct PackageInfo {
    std::string name;  // a copy of its own of the product name
    base::semver::Version version;
    // Constant data: the views stay valid for the whole process.
    std::string_view authors;
    std::string_view description;
    std::string_view package_name;  // the build package's name
};

// The package information from the program's constants. A version text
// that is not a semantic version is a fatal failure.
PackageInfo make_package_info();

}  // namespace kestrovia::context
