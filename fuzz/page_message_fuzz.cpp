// A page message: the main frame's committed address on the first line, the
// message after it.
// A first line of "@deep" or "@large" makes the message instead: a valid
// envelope whose payload nests as deep, or is as large, as the next bytes say.
#include <cstdint>
#include <string>

#include "fuzz/bridge_fixture.hpp"
#include "fuzz/fuzz_check.hpp"
#include "shell/bridge_script.hpp"

namespace {

constexpr std::size_t deepest = 200000;
constexpr std::size_t largest = std::size_t{8} << 20;

std::size_t number_from(std::string_view bytes, std::size_t limit) {
    std::size_t value = 0;
    for (const char c : bytes.substr(0, 4)) {
        value = value << 8 | static_cast<unsigned char>(c);
    }
    return value % (limit + 1);
}

std::string envelope(std::string_view payload) {
    return R"({"cmd":"plugin:window|close","callback":1,"error":2,"__kestroviaInvokeKey":")" +
           kestrovia::fuzz::bridge_key.text +
           R"(","__kestroviaPageAddress":"https://app.kestrovia.de/dashboard","payload":)" +
           std::string(payload) + "}";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static kestrovia::fuzz::BridgeFixture fixture;
    const auto [first_line, rest] =
        kestrovia::fuzz::split_once(kestrovia::fuzz::as_text(data, size), '\n');
    std::string main_frame(first_line);
    std::string message(rest);
    if (first_line == "@deep" || first_line == "@large") {
        main_frame = "https://app.kestrovia.de/dashboard";
        if (first_line == "@deep") {
            const std::size_t depth = number_from(rest, deepest);
            const char open = rest.size() > 4 && rest[4] == '{' ? '{' : '[';
            std::string payload;
            for (std::size_t i = 0; i < depth; ++i) {
                payload += open == '[' ? "[" : R"({"a":)";
            }
            payload += "0";
            payload.append(depth, open == '[' ? ']' : '}');
            message = envelope(payload);
        } else {
            message = envelope("\"" + std::string(number_from(rest, largest), 'x') + "\"");
        }
    }

    // Reading is bounded in size and nesting; past either bound it is an
    // error like any malformed message, never a crash.
    const auto json = kestrovia::shell::read_json_text(message);
    if (message.size() > kestrovia::shell::max_page_message_bytes) {
        FUZZ_REQUIRE(!json);
    }
    if (first_line == "@deep" && message.size() <= kestrovia::shell::max_page_message_bytes) {
        // The envelope adds a level; one level either way is left to the reader.
        const std::size_t depth = number_from(rest, deepest) + 2;
        const std::size_t bound = kestrovia::shell::max_json_depth;
        if (depth + 1 < bound || depth > bound + 1) {
            FUZZ_REQUIRE(json.has_value() == (depth < bound));
        }
    }
    auto call = kestrovia::shell::read_page_message(message, main_frame);
    if (!call) {
        // A reading error is for the calling frame's console: it names the
        // fault, never the key.
        FUZZ_REQUIRE(!call.error().empty());
        FUZZ_REQUIRE(call.error().find(kestrovia::fuzz::bridge_key.text) == std::string::npos);
        return 0;
    }
    FUZZ_REQUIRE(message.size() <= kestrovia::shell::max_page_message_bytes);
    fixture.check(std::move(call).value());
    return 0;
}
