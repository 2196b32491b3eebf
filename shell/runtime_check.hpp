// Whether the web-view engine can run here, asked once per run.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestrovia::shell {

// The version of the engine, or nothing when it cannot run: the library is
// linked in, so what can be missing are the helper programs it starts.
std::optional<std::string> probe_web_engine(std::string_view helper_folder, unsigned major,
                                            unsigned minor, unsigned micro);

inline constexpr std::string_view runtime_download_page = "https://webkitgtk.org/releases/";

// The dialog's text: three paragraphs, the middle one ending in the link.
struct RuntimeMissingText {
    std::string_view title = "Error";
    std::string_view missing = "Could not find the WebKitGTK Runtime.";
    std::string_view download = "Make sure it is installed or download it from ";
    std::string_view other_account =
        "You may have it installed on another user account, but it is not available for this "
        "one.";
};

// The text as Pango markup for a dialog label, the link live.
std::string runtime_missing_markup();

}  // namespace kestrovia::shell
