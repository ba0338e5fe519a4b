// The resource tree of a Windows program (the .rsrc section): types, names and languages, each
// leaf a block of data. Read from and written to the bytes of the section, whose first byte
// lies at the section's RVA, since the tree's data entries name their data by RVA.
//
// The tree comes from a file, so it is outside input: every offset is checked against the
// section, the tree must have the three levels every resource compiler writes, and the number
// of leaves is bounded, so that a directory that several entries share cannot multiply into
// more leaves than the section could hold.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qvbpack::brand {

// A type, name or language: a 16-bit number or a UTF-16 name.
struct ResourceId {
    bool named = false;
    std::uint16_t number = 0;
    std::u16string name;

    static ResourceId Number(std::uint16_t n) { return ResourceId{false, n, {}}; }
    static ResourceId Name(std::u16string text) { return ResourceId{true, 0, std::move(text)}; }
    bool operator==(const ResourceId& other) const {
        return named == other.named && (named ? name == other.name : number == other.number);
    }
    // A name such as QVB_LOGO, or "#14" for a number, for messages.
    std::string Shown() const;
};

// The tree's order, which the system's lookups rely on (they search each level by halves):
// names first, by their UTF-16 units, then numbers, ascending.
bool ResourceIdBefore(const ResourceId& a, const ResourceId& b);

inline constexpr std::uint16_t kTypeIcon = 3;
inline constexpr std::uint16_t kTypeDialog = 5;
inline constexpr std::uint16_t kTypeRcData = 10;
inline constexpr std::uint16_t kTypeGroupIcon = 14;
inline constexpr std::uint16_t kTypeVersion = 16;

struct ResourceLeaf {
    ResourceId type;
    ResourceId name;
    std::uint16_t language = 0;
    std::uint32_t codePage = 0;  // the data entry's code page field, kept as it was
    std::string data;
};

struct ResourceTree {
    std::vector<ResourceLeaf> leaves;  // in the tree's order once read or written

    // The leaves of one type and name (every language), or of one type (any name).
    std::vector<const ResourceLeaf*> Find(const ResourceId& type, const ResourceId& name) const;
    std::vector<const ResourceLeaf*> Find(const ResourceId& type) const;
    // Takes out every leaf of that type and name; how many went.
    std::size_t Remove(const ResourceId& type, const ResourceId& name);
};

// Reads the tree that begins at the first byte of section, which the image maps at
// sectionRva. False, with what is wrong in error, for a tree whose directories, names, data
// entries or data do not lie inside section, that does not have three levels, or that holds
// more leaves than it could.
bool ReadResourceTree(const std::string& section, std::uint32_t sectionRva, ResourceTree& tree, std::string& error);

// The section's bytes for tree, mapped at sectionRva: the directories (in the tree's order,
// whatever the order of tree.leaves), their names, the data entries, then the data, each block
// of data on an 8-byte boundary.
std::string WriteResourceTree(const ResourceTree& tree, std::uint32_t sectionRva);

}  // namespace qvbpack::brand
