// The page scripts of shell/scripts/, embedded at build time, one view per
// file named after it. Each points into constant data.
#pragma once

#include <string_view>

namespace kestrovia::shell::scripts {

// The page's world.
extern const std::string_view page_bridge;  // the internals object; placeholders
extern const std::string_view payload_encoder;
extern const std::string_view drag_region;
extern const std::string_view freeze_prototypes;
// The bridge's own script world.
extern const std::string_view invoke_sender;  // placeholders, the key among them

}  // namespace kestrovia::shell::scripts
