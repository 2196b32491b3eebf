// Percent-decoding (URL Standard) and lossy UTF-8 decoding (Encoding
// Standard), for text that arrives percent-encoded: request paths, command
// names.
#pragma once

#include <string>
#include <string_view>

namespace kestrovia::base::url {

// Every "%" followed by two hex digits becomes the byte they name; all other
// bytes, a "%" without two hex digits after it included, stay as they are.
// The result is bytes, not necessarily UTF-8.
std::string percent_decode(std::string_view input);

// `bytes` as valid UTF-8: a leading byte-order mark is kept as text, and every
// maximal subpart of an ill-formed sequence becomes one U+FFFD.
std::string utf8_decode_lossy(std::string_view bytes);

}  // namespace kestrovia::base::url
