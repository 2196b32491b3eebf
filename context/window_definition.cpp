#include "context/window_definition.hpp"

#include "base/fatal.hpp"

namespace kestrovia::context {

WindowDefinition make_main_window_definition(std::string_view dashboard_address) {
    // Made in this order: the label, the parsed address, the title, then the
    // rest from constants.
    return WindowDefinition{
        .label = "main",
        .url = ExternalAddress{base::value_or_fatal(base::url::parse(dashboard_address))},
        .center = true,
        .width = 1360,
        .height = 860,
        .min_width = 960,
        .min_height = 640,
        .title = "Kestrovia \u2013 KI-Telefonzentrale",
    };
}

}  // namespace kestrovia::context
