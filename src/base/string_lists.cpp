#include "base/string_lists.h"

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

// Reserves exactly room slots so that the next append cannot fail; false when the memory is
// not there, in which case the storage stays as it was.
template <typename Vector>
bool ReserveRoom(Vector& items, int room) {
    if (room <= 0) return false;
    try {
        items.reserve(static_cast<std::size_t>(room));
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    return true;
}

int StartRoom(int room) { return room > 0 ? room : 0; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// TUSStrings

TUSStrings::TUSStrings(int room, int growBy, bool allowDuplicates)
    : room_(0), growBy_(growBy > 0 ? growBy : 1), allowDuplicates_(allowDuplicates) {
    // The first room is only a hint; a list that cannot get it starts empty and grows later.
    if (ReserveRoom(items_, StartRoom(room))) room_ = StartRoom(room);
}

bool TUSStrings::Grow() {
    const int grown = GrownRoom(room_, growBy_);
    if (!ReserveRoom(items_, grown)) return false;
    room_ = grown;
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
    return IndexOf(s);
}

std::string& TUSStrings::At(int i) {
    static std::string empty;
    if (i < 0 || i >= Count()) return empty;
    return items_[static_cast<std::size_t>(i)];
}

const std::string& TUSStrings::At(int i) const {
    static const std::string empty;
    if (i < 0 || i >= Count()) return empty;
    return items_[static_cast<std::size_t>(i)];
}

int TUSStrings::IndexOf(const std::string& s) const {
    for (int i = 0; i < Count(); ++i)
        if (items_[static_cast<std::size_t>(i)] == s) return i;
    return NotFound;
}

void TUSStrings::RemoveAt(int i) {
    if (i < 0 || i >= Count()) return;
    items_.erase(items_.begin() + i);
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
    // Insertion from the back: every item that orders after the new one moves up a slot, so an
    // equal item stays in front and equal texts keep the order in which they came.
    items.push_back(nullptr);
    std::size_t slot = items.size() - 1;
    while (slot > 0 && items[slot - 1]->Compare(item->text.c_str()) > 0) {
        items[slot] = std::move(items[slot - 1]);
        --slot;
    }
    items[slot] = std::move(item);
    return wantPosition ? BinarySearch(items[slot]->text.c_str()) : static_cast<int>(slot);
}
