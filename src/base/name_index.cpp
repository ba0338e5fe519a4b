#include "base/name_index.h"

#include <algorithm>
#include <numeric>

#include "platform/text.h"

NoCaseNameIndex::NoCaseNameIndex(std::vector<std::string> names) : names_(std::move(names)) {
    order_.resize(names_.size());
    std::iota(order_.begin(), order_.end(), 0);
    // Stable, so that equal names keep their positions in ascending order.
    std::stable_sort(order_.begin(), order_.end(), [this](int a, int b) {
        return platform::CompareTextNoCase(names_[static_cast<std::size_t>(a)].c_str(),
                                           names_[static_cast<std::size_t>(b)].c_str()) < 0;
    });
}

std::span<const int> NoCaseNameIndex::EqualTo(const std::string& name) const {
    const auto first = std::partition_point(order_.begin(), order_.end(), [&](int at) {
        return platform::CompareTextNoCase(names_[static_cast<std::size_t>(at)].c_str(), name.c_str()) < 0;
    });
    // Runs of equal names are short (usually one or none): walking them is cheaper than a
    // second binary search.
    auto last = first;
    while (last != order_.end() &&
           platform::CompareTextNoCase(names_[static_cast<std::size_t>(*last)].c_str(), name.c_str()) == 0)
        ++last;
    return {order_.data() + (first - order_.begin()), static_cast<std::size_t>(last - first)};
}

int NoCaseNameIndex::FirstEqual(const std::string& name) const {
    const auto first = std::partition_point(order_.begin(), order_.end(), [&](int at) {
        return platform::CompareTextNoCase(names_[static_cast<std::size_t>(at)].c_str(), name.c_str()) < 0;
    });
    if (first == order_.end() ||
        platform::CompareTextNoCase(names_[static_cast<std::size_t>(*first)].c_str(), name.c_str()) != 0)
        return -1;
    return *first;
}
