/*
 * Keeps labels in insertion order in a vector searched linearly, so insert refuses a duplicate and
 * remove can say when the last label has gone.
 */
#include "shell/window_table.hpp"

#include <algorithm>

namespace kestrovia::shell {

bool WindowTable::contains(std::string_view label) const {
    return std::find(labels_.begin(), labels_.end(), label) != labels_.end();
}

bool WindowTable::insert(std::string label) {
    if (contains(label)) {
        return false;
    }
    labels_.push_back(std::move(label));
    return true;
}

bool WindowTable::remove(std::string_view label) {
    const auto found = std::find(labels_.begin(), labels_.end(), label);
    if (found == labels_.end()) {
        return false;
    }
    labels_.erase(found);
    // Only the removal that takes out the final label returns true.
    return labels_.empty();
}

}  // namespace kestrovia::shell
