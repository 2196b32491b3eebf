/*
 * Checks that the web engine's two helper programs are executable in a given folder and, when they
 * are, reports the engine version as "major.minor.micro" text. It also builds the Pango markup for
 * the dialog shown when the engine cannot run.
 */
#include "shell/runtime_check.hpp"

#include <unistd.h>

#include <array>

namespace kestrovia::shell {

std::optional<std::string> probe_web_engine(std::string_view helper_folder, unsigned major,
                                            unsigned minor, unsigned micro) {
    constexpr std::array<std::string_view, 2> helpers = {"WebKitWebProcess",
                                                         "WebKitNetworkProcess"};
    for (const std::string_view helper : helpers) {
        const std::string path = std::string(helper_folder) + "/" + std::string(helper);
        // access with X_OK tests execute permission for the real user; the first helper that is
        // missing or not executable ends the probe with nothing.
        if (access(path.c_str(), X_OK) != 0) {
            return std::nullopt;
        }
    }
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(micro);
}

std::string runtime_missing_markup() {
    const RuntimeMissingText text;
    // The texts hold no markup characters; the address is a constant.
    std::string markup;
    markup += text.missing;
    markup += "\n\n";
    markup += text.download;
    markup += "<a href=\"";
    markup += runtime_download_page;
    markup += "\">";
    markup += runtime_download_page;
    markup += "</a>\n\n";
    markup += text.other_account;
    markup += "\n";
    return markup;
}

}  // namespace kestrovia::shell
