// A glob over text: "*" stands for any run of bytes, none included; every
// other byte stands for itself. There is no escape and no "?", so a URL's "?"
// and "#" are plain characters in a pattern.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kestrovia::base {

class GlobPattern {
  public:
    // An empty pattern matches only the empty text.
    GlobPattern() : parts_(1) {}
    static GlobPattern compile(std::string_view pattern);

    bool matches(std::string_view text) const;

    friend bool operator==(const GlobPattern&, const GlobPattern&) = default;

  private:
    // The literal runs between the stars; one more than there are stars.
    std::vector<std::string> parts_;
};

}  // namespace kestrovia::base
