// The type of a resource told from its first bytes: the WHATWG MIME Sniffing
// Standard's rules for identifying an unknown MIME type, with the
// sniff-scriptable flag set (the bytes are our own assets).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace kestrovia::shell {

// Only the first 1445 bytes (the standard's resource header) are read. The
// result is constant text, valid for the whole process.
std::string_view sniff_content_type(std::span<const std::uint8_t> bytes) noexcept;

}  // namespace kestrovia::shell
