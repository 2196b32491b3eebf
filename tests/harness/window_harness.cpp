// The shipped context with the main window's settings changed, to show that
// each one reaches the window or stops set-up. Arguments are `field=value`
// changes of the main window's definition, applied in order:
//
//   maximizable=false minimizable=false alwaysOnTop=true skipTaskbar=true
//   visible=false incognito=true contentProtected=true transparent=true
//   theme=dark|light windowClassname=<text> dataDirectory=<path>
//   backgroundColor=<red>,<green>,<blue>,<alpha>
//   zoomHotkeysEnabled=true proxyUrl=<url> parent=<label> url=<url>
//   appPath=<path> frontend=<url>
//   owned=<label>   (adds a second window with that label, owned by "main")
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "base/fatal.hpp"
#include "context/app_context.hpp"
#include "shell/shell.hpp"

using namespace kestrovia;

namespace {

using Change = std::function<void(context::AppConfig&, const std::string&)>;

// Only the exact strings "true" and "false" pass; "TRUE", "1" or an empty value end the process.
bool flag(const std::string& value) {
    if (value != "true" && value != "false") {
        base::fatal("a flag is true or false, not " + value);
    }
    return value == "true";
}

// An unparsable address ends the process, unlike an unknown field, which gets the usage text.
base::url::Url parsed(const std::string& value) {
    return base::value_or_fatal(base::url::parse(value));
}

// The first window is treated as the main one; every change below requires the list to be
// non-empty.
context::WindowDefinition& main_window(context::AppConfig& config) {
    return config.app.windows.front();
}

// std::less<> lets find take the string_view key directly without building a string, and the
// static table is built once.
const std::map<std::string, Change, std::less<>>& changes() {
    static const std::map<std::string, Change, std::less<>> table = {
        {"maximizable", [](auto& c, auto& v) { main_window(c).maximizable = flag(v); }},
        {"minimizable", [](auto& c, auto& v) { main_window(c).minimizable = flag(v); }},
        {"alwaysOnTop", [](auto& c, auto& v) { main_window(c).always_on_top = flag(v); }},
        {"skipTaskbar", [](auto& c, auto& v) { main_window(c).skip_taskbar = flag(v); }},
        {"visible", [](auto& c, auto& v) { main_window(c).visible = flag(v); }},
        {"incognito", [](auto& c, auto& v) { main_window(c).incognito = flag(v); }},
        {"contentProtected", [](auto& c, auto& v) { main_window(c).content_protected = flag(v); }},
        {"transparent", [](auto& c, auto& v) { main_window(c).transparent = flag(v); }},
        {"theme",
         [](auto& c, auto& v) {
             // Any value other than "dark", such as "Dark" or "blue", silently becomes light.
             main_window(c).theme = v == "dark" ? context::Theme::dark : context::Theme::light;
         }},
        {"windowClassname", [](auto& c, auto& v) { main_window(c).window_classname = v; }},
        {"dataDirectory", [](auto& c, auto& v) { main_window(c).data_directory = v; }},
        {"proxyUrl", [](auto& c, auto& v) { main_window(c).proxy_url = parsed(v); }},
        {"parent", [](auto& c, auto& v) { main_window(c).parent = v; }},
        {"appPath", [](auto& c, auto& v) { main_window(c).url = context::AppPath{v}; }},
        {"url", [](auto& c, auto& v) { main_window(c).url = context::ExternalAddress{parsed(v)}; }},
        {"backgroundColor",
         [](auto& c, auto& v) {
             // A value above 255 is cut to its low byte by the casts, so "300,0,0,255" gives a red
             // of 44; text after the fourth number is ignored.
             unsigned red = 0, green = 0, blue = 0, alpha = 0;
             if (std::sscanf(v.c_str(), "%u,%u,%u,%u", &red, &green, &blue, &alpha) != 4) {
                 base::fatal("a colour is red,green,blue,alpha, not " + v);
             }
             main_window(c).background_color =
                 context::Color{static_cast<std::uint8_t>(red), static_cast<std::uint8_t>(green),
                                static_cast<std::uint8_t>(blue), static_cast<std::uint8_t>(alpha)};
         }},
        {"zoomHotkeysEnabled",
         [](auto& c, auto& v) { main_window(c).zoom_hotkeys_enabled = flag(v); }},
        {"frontend", [](auto& c, auto& v) { c.build.frontend_source = parsed(v); }},
        {"owned",
         [](auto& c, auto& v) {
             // Copies the main window as it stands at this point, so changes given earlier in the
             // arguments carry over to the second window and later ones do not; the parent is the
             // literal "main", whatever the first window's label is.
             context::WindowDefinition second = main_window(c);
             second.label = v;
             second.title = v;
             second.parent = "main";
             c.app.windows.push_back(std::move(second));
         }},
    };
    return table;
}

// Arguments are applied in order, so a field named twice keeps its last value.
[[noreturn]] void run(int argc, char** argv) {
    context::AppContext app_context = context::build_app_context(context::make_embedded_assets());
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        const std::size_t equals = argument.find('=');
        const auto change = changes().find(argument.substr(0, equals));
        if (equals == std::string_view::npos || change == changes().end()) {
            std::fprintf(stderr, "usage: kestrovia-window-harness [field=value]...\n");
            base::exit_process(2);
        }
        change->second(app_context.config, std::string(argument.substr(equals + 1)));
    }
    // Unlike the shell harness, a failed build prints the shell's diagnostic before ending.
    auto built = shell::build_shell(shell::default_shell_builder(), std::move(app_context));
    if (!built) {
        base::fatal("cannot build the shell: " + shell::diagnostic(built.error()));
    }
    auto app = std::make_shared<shell::ShellApp>(std::move(built).value());
    std::optional<shell::ShellRuntime> runtime = app->take_runtime();
    shell::run_shell(std::move(*runtime),
                     [app](shell::RunEvent& event) { app->handle_run_event(event); });
}

}  // namespace

// run never returns normally; the exit here covers guard coming back.
int main(int argc, char** argv) {
    (void)base::guard([&] { run(argc, argv); });
    base::exit_process(base::fatal_exit_status);
}
