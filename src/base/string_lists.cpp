#include "base/string_lists.h"

#include <algorithm>
#include <climits>
#include <new>
#include <stdexcept>

#include "platform/text.h"

namespace {

// The room after one growth step: the missing slot rounded up to a multiple of the step.
// 0 when the room would no longer fit an int.
int GrownRoom(int room, int growBy) {
    const long long step = growBy > 0 ? growBy : 1;
    const long long grown = static_cast<long long>(room) + step;
    return grown > INT_MAX ? 0 : static_cast<int>(grown);
}

template <typename Vector>
bool TryReserve(Vector& items, std::size_t slots) {
    try {
        items.reserve(slots);
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    return true;
}

// Makes sure room slots are there so that the next append cannot fail; false when the memory
// is not there, in which case the storage stays as it was. The room a list reports grows by
// its small step, but the memory beneath grows by doubling: reallocating every ten adds would
// move every string again each time, quadratic work for a long list.
template <typename Vector>
bool ReserveRoom(Vector& items, int room) {
    if (room <= 0) return false;
    const std::size_t wanted = static_cast<std::size_t>(room);
    if (wanted <= items.capacity()) return true;
    return TryReserve(items, std::max(wanted, items.capacity() * 2)) || TryReserve(items, wanted);
}

int StartRoom(int room) { return room > 0 ? room : 0; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// TUSStrings

TUSStrings::TUSStrings(int room, int growBy, bool allowDuplicates)
    : room_(0), growBy_(growBy > 0 ? growBy : 1), allowDuplicates_(allowDuplicates), index_(NewIndex()) {
    // The first room is only a hint; a list that cannot get it starts empty and grows later.
    if (ReserveRoom(items_, StartRoom(room))) room_ = StartRoom(room);
}

// The index refers to its own list's strings: a copy or a moved list builds its own at its
// first lookup.
TUSStrings::TUSStrings(const TUSStrings& other)
    : items_(other.items_), room_(other.room_), growBy_(other.growBy_), allowDuplicates_(other.allowDuplicates_),
      index_(NewIndex()), indexStale_(true) {}

TUSStrings::TUSStrings(TUSStrings&& other) noexcept
    : items_(std::move(other.items_)), room_(other.room_), growBy_(other.growBy_),
      allowDuplicates_(other.allowDuplicates_), index_(NewIndex()), indexStale_(true) {
    other.Clear();
}

TUSStrings& TUSStrings::operator=(const TUSStrings& other) {
    if (this != &other) {
        items_ = other.items_;
        room_ = other.room_;
        growBy_ = other.growBy_;
        allowDuplicates_ = other.allowDuplicates_;
        index_.clear();
        handedOut_.clear();
        indexStale_ = true;
    }
    return *this;
}

TUSStrings& TUSStrings::operator=(TUSStrings&& other) noexcept {
    if (this != &other) {
        items_ = std::move(other.items_);
        room_ = other.room_;
        growBy_ = other.growBy_;
        allowDuplicates_ = other.allowDuplicates_;
        index_.clear();
        handedOut_.clear();
        indexStale_ = true;
        other.Clear();
    }
    return *this;
}

std::size_t TUSStrings::PositionHash::operator()(int at) const {
    return std::hash<std::string_view>{}((*items)[static_cast<std::size_t>(at)]);
}
std::size_t TUSStrings::PositionHash::operator()(std::string_view text) const {
    return std::hash<std::string_view>{}(text);
}
bool TUSStrings::PositionEqual::operator()(int a, int b) const noexcept {
    return (*items)[static_cast<std::size_t>(a)] == (*items)[static_cast<std::size_t>(b)];
}
bool TUSStrings::PositionEqual::operator()(std::string_view text, int at) const noexcept {
    return text == (*items)[static_cast<std::size_t>(at)];
}
bool TUSStrings::PositionEqual::operator()(int at, std::string_view text) const noexcept {
    return text == (*items)[static_cast<std::size_t>(at)];
}

bool TUSStrings::Grow() {
    const int grown = GrownRoom(room_, growBy_);
    if (!ReserveRoom(items_, grown)) return false;
    room_ = grown;
    return true;
}

bool TUSStrings::Reserve(int count) {
    if (count <= Count()) return true;
    try {
        items_.reserve(static_cast<std::size_t>(count));
        if (!indexStale_) index_.reserve(static_cast<std::size_t>(count));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

int TUSStrings::Add(const std::string& s) {
    if (!allowDuplicates_ && IndexOf(s) != NotFound) return -1;
    if (Count() >= room_ && !Grow()) return IndexOf(s);
    try {
        items_.push_back(s);  // the copy of s itself may still run out of memory
    } catch (const std::bad_alloc&) {
        return IndexOf(s);
    }
    if (!indexStale_) {
        try {
            index_.insert(Count() - 1);  // keeps an earlier equal string's index
        } catch (const std::bad_alloc&) {
            indexStale_ = true;
        }
    }
    // Refused duplicates: s was not there, so the new one is the first equal string.
    if (!allowDuplicates_) return Count() - 1;
    return IndexOf(s);
}

std::string& TUSStrings::At(int i) {
    static std::string empty;
    if (i < 0 || i >= Count()) return empty;
    std::string& item = items_[static_cast<std::size_t>(i)];
    if (!indexStale_) {
        try {
            handedOut_.emplace_back(i, item);
        } catch (const std::bad_alloc&) {
            indexStale_ = true;
        }
    }
    return item;
}

const std::string& TUSStrings::At(int i) const {
    static const std::string empty;
    if (i < 0 || i >= Count()) return empty;
    return items_[static_cast<std::size_t>(i)];
}

bool TUSStrings::RefreshIndex() const {
    for (const auto& [slot, before] : handedOut_)
        if (slot >= Count() || items_[static_cast<std::size_t>(slot)] != before) indexStale_ = true;
    handedOut_.clear();
    if (!indexStale_) return true;
    index_.clear();
    try {
        index_.reserve(items_.size());
        for (std::size_t i = 0; i < items_.size(); ++i) index_.insert(static_cast<int>(i));
    } catch (const std::bad_alloc&) {
        index_.clear();
        return false;
    }
    indexStale_ = false;
    return true;
}

int TUSStrings::SearchFromFront(const std::string& s) const {
    for (int i = 0; i < Count(); ++i)
        if (items_[static_cast<std::size_t>(i)] == s) return i;
    return NotFound;
}

int TUSStrings::IndexOf(const std::string& s) const {
    if (!RefreshIndex()) return SearchFromFront(s);
    const auto found = index_.find(std::string_view(s));
    return found == index_.end() ? NotFound : *found;
}

void TUSStrings::RemoveAt(int i) {
    if (i < 0 || i >= Count()) return;
    items_.erase(items_.begin() + i);
    // Every later index moved down; rebuilt once at the next lookup, so that a run of removals
    // costs no more than the removals themselves.
    indexStale_ = true;
    handedOut_.clear();
}

void TUSStrings::Clear() {
    items_.clear();
    index_.clear();
    handedOut_.clear();
    indexStale_ = false;
}

// ---------------------------------------------------------------------------------------------
// TCookieString

TCookieString::TCookieString(const char* text, int cookie, bool caseSensitive)
    : cookie(cookie), text(text ? text : ""), caseSensitive(caseSensitive) {}

int TCookieString::Compare(const char* other) const {
    return caseSensitive ? platform::CompareText(text.c_str(), other)
                         : platform::CompareTextNoCase(text.c_str(), other);
}

// ---------------------------------------------------------------------------------------------
// TStringContainer

TStringContainer::TStringContainer(int room, int growBy, bool sorted, bool caseSensitive,
                                   bool allowDuplicates, bool trimSpaces, bool lowerCase)
    : sorted_(sorted),
      caseSensitive_(caseSensitive),
      allowDuplicates_(allowDuplicates),
      trimSpaces_(trimSpaces),
      lowerCase_(lowerCase),
      room_(0),
      growBy_(growBy > 0 ? growBy : 1) {
    if (ReserveRoom(Storage(), StartRoom(room))) room_ = StartRoom(room);
}

bool TStringContainer::Grow() {
    const int grown = GrownRoom(room_, growBy_);
    if (!ReserveRoom(Storage(), grown)) return false;
    room_ = grown;
    return true;
}

const char* TStringContainer::At(int i) const {
    if (i < 0 || i >= Count()) return "";
    return Storage()[static_cast<std::size_t>(i)]->text.c_str();
}

int TStringContainer::CookieAt(int i) const {
    if (i < 0 || i >= Count()) return -1;
    return Storage()[static_cast<std::size_t>(i)]->cookie;
}

void TStringContainer::Clear() { Storage().clear(); }

int TStringContainer::IndexOf(const char* text) const {
    return sorted_ ? BinarySearch(text) : LinearSearch(text);
}

int TStringContainer::LinearSearch(const char* key) const {
    const Items& items = Storage();
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i]->Compare(key) == 0) return static_cast<int>(i);
    return NotFound;
}

// The narrowing keeps high = middle - 1 after a miss, so it can fall below low; the loop then
// ends without the final probe. Each probe uses the stored item's own comparison.
int TStringContainer::BinarySearch(const char* key) const {
    const Items& items = Storage();
    if (items.empty()) return NotFound;
    int low = 0;
    int high = static_cast<int>(items.size()) - 1;
    while (low < high) {
        const int middle = (low + high) / 2;
        const int order = items[static_cast<std::size_t>(middle)]->Compare(key);
        if (order == 0) return middle;
        if (order < 0)
            low = middle + 1;
        else
            high = middle - 1;
    }
    if (low == high && items[static_cast<std::size_t>(low)]->Compare(key) == 0) return low;
    return NotFound;
}

int TStringContainer::Add(const char* text, int cookie, bool wantPosition) {
    std::unique_ptr<TCookieString> item;
    try {
        item = std::make_unique<TCookieString>(text, cookie, caseSensitive_);
    } catch (const std::bad_alloc&) {
        // Nothing was made, so nothing can be placed; answer as the unsorted append would.
        return sorted_ ? NotFound : Count();
    }
    std::string& stored = item->text;

    if (lowerCase_ && !stored.empty()) platform::FoldToLower(stored.data(), stored.size());
    if (trimSpaces_) {
        const std::size_t first = stored.find_first_not_of(' ');
        if (first == std::string::npos) {
            stored.clear();
        } else {
            stored.erase(stored.find_last_not_of(' ') + 1);
            stored.erase(0, first);
        }
    }

    if (!allowDuplicates_ && IndexOf(stored.c_str()) != NotFound) return -1;

    Items& items = Storage();
    if (!sorted_) {
        const int index = Count();
        if (Count() >= room_ && !Grow()) return index;
        items.push_back(std::move(item));  // room was reserved, so this cannot throw
        return index;
    }

    if (Count() >= room_ && !Grow()) return wantPosition ? BinarySearch(stored.c_str()) : NotFound;
    // The new item goes after every item that does not order after it, so an equal item stays
    // in front and equal texts keep the order in which they came. The list is in order, so a
    // binary search finds that slot; only pointers move to open it.
    std::size_t low = 0;
    std::size_t high = items.size();
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (items[middle]->Compare(item->text.c_str()) > 0)
            high = middle;
        else
            low = middle + 1;
    }
    const std::size_t slot = low;
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(slot), std::move(item));  // room was reserved
    return wantPosition ? BinarySearch(items[slot]->text.c_str()) : static_cast<int>(slot);
}
