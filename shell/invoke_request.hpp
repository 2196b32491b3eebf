// One command request from a page, as the bridge hands it to whatever runs
// the command, and what comes back.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.hpp"
#include "shell/http_message.hpp"

namespace kestrovia::shell {

using InvokeBody = std::variant<nlohmann::json, std::vector<std::uint8_t>>;

// Reads a request's body once: the body, or why it cannot be read.
using BodyReader = std::function<base::Result<InvokeBody, std::string>()>;

struct InvokeRequest {
    std::string command;  // exactly as the page sent it
    std::uint32_t callback_id = 0;
    std::uint32_t error_id = 0;
    std::string page_address;
    std::vector<HeaderField> headers;
    // Reads the body. Call it only for a command that needs the body: the
    // engine must never be asked for the body of a refused request.
    BodyReader read_body;
};

// A success (a JSON value or raw bytes) or a failure (a JSON value).
struct InvokeOutcome {
    bool success = false;
    InvokeBody value;

    static InvokeOutcome ok(InvokeBody value) { return {true, std::move(value)}; }
    static InvokeOutcome failure(std::string text) {
        return {false, nlohmann::json(std::move(text))};
    }
};

// Runs the application's own commands: an outcome when it handled the
// command, nothing when it does not know it.
using InvokeHandler = std::function<std::optional<InvokeOutcome>(InvokeRequest&&)>;

}  // namespace kestrovia::shell
