// The fallback page as the build stored it: one Brotli stream, made by
// tools/embed_page from dist/index.html with the dashboard host filled in.
#pragma once

#include <cstdint>
#include <span>

namespace kestrovia::context::detail {

// Constant data; the view stays valid for the whole process.
std::span<const std::uint8_t> fallback_page_stored_bytes() noexcept;

}  // namespace kestrovia::context::detail
