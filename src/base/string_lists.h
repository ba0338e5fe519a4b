// The two list types that carry every collection of names in the launcher.
//
// TUSStrings is a plain ordered list of strings that can refuse duplicates (names to unpack,
// files and folders to remove). TStringContainer is a list of TCookieString items that can be
// kept sorted and can fold case and trim spaces on entry (patterns and results of the folder
// lister).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

// The index of an absent string: the largest signed 32-bit value, deliberately not -1, so that
// callers can tell "not there" apart from Add's "refused duplicate".
inline constexpr int NotFound = 2147483647;

class TUSStrings {
public:
    // room: strings the list holds before it first grows. growBy: the growth step; a growth
    // request is rounded up to a multiple of it, so a new list grows from 11 to 21.
    explicit TUSStrings(int room = 11, int growBy = 10, bool allowDuplicates = false);
    // A copy holds the same strings, room and rules; its index is its own.
    TUSStrings(const TUSStrings& other);
    TUSStrings(TUSStrings&& other) noexcept;
    TUSStrings& operator=(const TUSStrings& other);
    TUSStrings& operator=(TUSStrings&& other) noexcept;

    // Appends a copy of s and returns IndexOf(s): the index of the first equal string, which
    // is the new one when duplicates are refused. Returns -1 and adds nothing when duplicates
    // are refused and s is present. When the storage cannot grow nothing is added and the
    // result is IndexOf(s) (NotFound unless s was already present).
    int Add(const std::string& s);

    // The string at i for 0 <= i < Count(); for any other index a reference to one shared
    // empty string, which callers must not change. A string changed through the reference
    // counts from the next call on the list; change it before that call, not later.
    std::string& At(int i);
    const std::string& At(int i) const;

    int Count() const { return static_cast<int>(items_.size()); }
    // First string equal to s byte by byte, from the front; NotFound when there is none.
    int IndexOf(const std::string& s) const;
    // Removes the string at i, later ones move down in order; other indexes change nothing.
    void RemoveAt(int i);
    // Removes every string; the room stays.
    void Clear();
    // Strings the storage holds before it has to grow again.
    int Capacity() const { return room_; }
    // Makes room in the storage and the index for count strings in all, for a caller that
    // knows how many will come: a directory's 10^5 names then take no growth step of the
    // vector and no rehash of the index. Capacity() and its steps stay as they are. False
    // when the memory is not there; the list is unchanged either way.
    bool Reserve(int count);
    bool AllowDuplicates() const { return allowDuplicates_; }

private:
    bool Grow();
    // Makes index_ answer for items_ again: takes in strings changed through At and rebuilds
    // after a removal. False when the memory for it is not there; lookups then search.
    bool RefreshIndex() const;
    int SearchFromFront(const std::string& s) const;

    std::vector<std::string> items_;
    int room_;
    int growBy_;
    bool allowDuplicates_;

    // Beside the ordered list, the first index of every distinct string, so that a lookup
    // (and every Add, which answers with one) takes constant time instead of a walk over the
    // list: a directory of 10^5 names loads in linear time, not quadratic. The index holds
    // positions and hashes the strings where they stand in items_, so that each name is held
    // once; a text is looked up without a copy of it.
    // Deliberately not noexcept: the standard library keeps each element's hash beside it only
    // for a hasher that may throw, and without that it hashes the strings again on every step
    // through a bucket, which made an Add of 10^5 names three times slower.
    struct PositionHash {
        using is_transparent = void;
        const std::vector<std::string>* items;
        std::size_t operator()(int at) const;
        std::size_t operator()(std::string_view text) const;
    };
    struct PositionEqual {
        using is_transparent = void;
        const std::vector<std::string>* items;
        bool operator()(int a, int b) const noexcept;
        bool operator()(std::string_view text, int at) const noexcept;
        bool operator()(int at, std::string_view text) const noexcept;
    };
    using Index = std::unordered_set<int, PositionHash, PositionEqual>;
    Index NewIndex() const { return Index(0, PositionHash{&items_}, PositionEqual{&items_}); }
    mutable Index index_;
    mutable bool indexStale_ = false;
    // Slots handed out by the changing At with the text they held, checked at the next call.
    mutable std::vector<std::pair<int, std::string>> handedOut_;
};

// One item of a TStringContainer: a text with a caller's value beside it.
class TCookieString {
public:
    // A null text gives an empty text.
    TCookieString(const char* text, int cookie, bool caseSensitive);

    int cookie;
    std::string text;
    // Copied from the container when the item is made; decides how this item compares.
    bool caseSensitive;

    // <0, 0 or >0 for this item's text against other, with the platform's locale-aware ANSI
    // comparison, case-sensitive or not as the item says. Null counts as the empty text.
    int Compare(const char* other) const;
};

class TStringContainer {
public:
    // room and growBy apply to whichever storage the container uses (see TUSStrings).
    TStringContainer(int room, int growBy, bool sorted, bool caseSensitive, bool allowDuplicates,
                     bool trimSpaces, bool lowerCase);
    TStringContainer(const TStringContainer&) = delete;
    TStringContainer& operator=(const TStringContainer&) = delete;

    // Adds a copy of text (null: empty), lower-cased when lowerCase is set and stripped of
    // leading and trailing spaces when trimSpaces is set. Returns -1 when duplicates are
    // refused and an equal item is present. Otherwise: unsorted, the index of the new item;
    // sorted with wantPosition, the index the binary search finds for the stored text (or
    // NotFound); sorted without it, the slot the item was placed in. When the storage cannot
    // grow the item is dropped and the result is what it would have been.
    int Add(const char* text, int cookie = -1, bool wantPosition = false);

    int Count() const { return static_cast<int>(Storage().size()); }
    // Text of item i, or "" for an index out of range.
    const char* At(int i) const;
    // Cookie of item i, or -1 for an index out of range.
    int CookieAt(int i) const;
    // Sorted: binary search; unsorted: linear search from the front. Index or NotFound. The
    // key is compared as given (not folded or trimmed), each item with its own comparison.
    int IndexOf(const char* text) const;
    // Removes every item; the room stays.
    void Clear();
    int Capacity() const { return room_; }
    bool Sorted() const { return sorted_; }

private:
    using Items = std::vector<std::unique_ptr<TCookieString>>;

    Items& Storage() { return sorted_ ? sortedItems_ : unsortedItems_; }
    const Items& Storage() const { return sorted_ ? sortedItems_ : unsortedItems_; }
    int BinarySearch(const char* key) const;
    int LinearSearch(const char* key) const;
    bool Grow();

    // Only the storage chosen by sorted_ is ever filled.
    Items unsortedItems_;
    Items sortedItems_;
    bool sorted_;
    bool caseSensitive_;
    bool allowDuplicates_;
    bool trimSpaces_;
    bool lowerCase_;
    int room_;
    int growBy_;
};
