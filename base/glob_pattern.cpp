/*
 * Compiles a pattern into the literal runs between its stars, then matches by pinning the first
 * run to the start, the last to the end, and finding each middle run in order between them.
 */
#include "base/glob_pattern.hpp"

namespace kestrovia::base {

GlobPattern GlobPattern::compile(std::string_view pattern) {
    GlobPattern glob;
    // The default constructor leaves one empty part; without clearing, every compiled pattern
    // would begin with an extra empty run.
    glob.parts_.clear();
    for (;;) {
        const std::size_t star = pattern.find('*');
        glob.parts_.emplace_back(pattern.substr(0, star));
        if (star == std::string_view::npos) {
            return glob;
        }
        pattern.remove_prefix(star + 1);
    }
}

bool GlobPattern::matches(std::string_view text) const {
    if (parts_.size() == 1) {
        return text == parts_.front();
    }
    const std::string& head = parts_.front();
    const std::string& tail = parts_.back();
    // The length test keeps head and tail from overlapping: "ab*ba" against "aba" starts with "ab"
    // and ends with "ba", but 3 bytes are fewer than 4, so it fails.
    if (text.size() < head.size() + tail.size() || !text.starts_with(head) ||
        !text.ends_with(tail)) {
        return false;
    }
    // With "*" the only wildcard, taking each middle run at its first place
    // leaves the most room for the rest.
    std::string_view middle = text.substr(head.size(), text.size() - head.size() - tail.size());
    for (std::size_t i = 1; i + 1 < parts_.size(); ++i) {
        const std::size_t at = middle.find(parts_[i]);
        if (at == std::string_view::npos) {
            return false;
        }
        middle.remove_prefix(at + parts_[i].size());
    }
    return true;
}

}  // namespace kestrovia::base
