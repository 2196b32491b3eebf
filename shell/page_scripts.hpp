// The scripts the shell adds to every page, in the order they run.
#pragma once

#include <string_view>
#include <vector>

#include "context/app_config.hpp"

namespace kestrovia::shell {

// Freezes the prototypes of the standard constructors, so that no page
// script can change what every object inherits.
inline constexpr std::string_view freeze_prototypes_script = R"js((function () {
  'use strict';
  const constructors = [Object, Function, Array, String, Number, Boolean, Symbol, BigInt,
    Error, RegExp, Date, Promise, Map, Set, WeakMap, WeakSet];
  for (let i = 0; i < constructors.length; i++) Object.freeze(constructors[i].prototype);
})();
)js";

// The page internals, the bridge script, then the prototype freezing when
// the settings ask for it. The views into `bridge_script` stay valid as long
// as its text; the others point into constant data.
std::vector<std::string_view> page_scripts(const context::SecuritySettings& security,
                                           std::string_view bridge_script);

}  // namespace kestrovia::shell
