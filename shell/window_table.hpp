// The shell's table of open windows, by label. Only windows whose creation
// succeeded are in it; when it becomes empty the run should end.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kestrovia::shell {

class WindowTable {
  public:
    bool contains(std::string_view label) const;
    // False when the label is taken.
    bool insert(std::string label);
    // True when this removal emptied the table: the caller raises the exit
    // request. Removing an unknown label changes nothing and returns false.
    bool remove(std::string_view label);
    std::size_t size() const { return labels_.size(); }

  private:
    std::vector<std::string> labels_;
};

}  // namespace kestrovia::shell
