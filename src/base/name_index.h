// Finding names in a list without regard to case, in logarithmic time.
//
// Several checks ask, for every item of one list, which names of another list equal it by the
// platform's case-insensitive comparison. Walking the other list each time is quadratic; with
// 10^5 names that is minutes. This index sorts the positions once by that comparison, so
// equal names stand together and one binary search finds them all.
#pragma once

#include <span>
#include <string>
#include <vector>

class NoCaseNameIndex {
public:
    explicit NoCaseNameIndex(std::vector<std::string> names);

    // Positions (ascending) of the names that equal name by platform::CompareTextNoCase.
    std::span<const int> EqualTo(const std::string& name) const;
    // The first of them, or -1 when no name equals it.
    int FirstEqual(const std::string& name) const;
    bool Contains(const std::string& name) const { return FirstEqual(name) >= 0; }

private:
    std::vector<std::string> names_;
    std::vector<int> order_;  // positions, sorted by their names and then by position
};
