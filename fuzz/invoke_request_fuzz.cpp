// A command request over the invoke scheme, all of it from the fuzz bytes:
//   METHOD PATH\n
//   Name: value\n   (any number; the page address is the Origin header)
//   \n
//   body
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "fuzz/bridge_fixture.hpp"
#include "fuzz/fuzz_check.hpp"

namespace {

using kestrovia::fuzz::split_once;
using kestrovia::shell::HeaderField;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static kestrovia::fuzz::BridgeFixture fixture;
    auto [request_line, rest] = split_once(kestrovia::fuzz::as_text(data, size), '\n');
    const auto [method, path] = split_once(request_line, ' ');
    std::vector<HeaderField> headers;
    while (!rest.empty()) {
        auto [line, after] = split_once(rest, '\n');
        rest = after;
        if (line.empty()) {
            break;  // the body follows; the shell never reads it for a refused call
        }
        const auto [name, value] = split_once(line, ':');
        headers.push_back(
            {std::string(name), std::string(value.starts_with(' ') ? value.substr(1) : value)});
    }

    auto read = kestrovia::shell::read_scheme_request(method, path, headers);
    if (auto* answer = std::get_if<kestrovia::shell::HttpResponse>(&read)) {
        // Answered at once: OPTIONS, another method, or a malformed POST.
        FUZZ_REQUIRE(answer->status == 200 || answer->status == 405 || answer->status == 500);
        FUZZ_REQUIRE((answer->status == 200) == (method == "OPTIONS"));
        FUZZ_REQUIRE(!kestrovia::shell::find_header(answer->headers, "Kestrovia-Response"));
        return 0;
    }
    FUZZ_REQUIRE(method == "POST");
    fixture.check(std::get<kestrovia::shell::CommandCall>(std::move(read)));
    return 0;
}
