// The secret that every command request from a page must carry.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kestrovia::shell {

// 16 random bytes as 20 characters of Z85; fresh at every start, never logged.
struct InvokeKey {
    std::string text;
};

InvokeKey make_invoke_key();
InvokeKey invoke_key_from_bytes(const std::array<std::uint8_t, 16>& bytes);

// Compares in time independent of where the texts differ.
bool invoke_key_matches(const InvokeKey& key, std::string_view candidate);

}  // namespace kestrovia::shell
