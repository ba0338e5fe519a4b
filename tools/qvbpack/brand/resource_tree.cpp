#include "brand/resource_tree.h"

#include <algorithm>
#include <map>

#include "brand/le_bytes.h"

namespace qvbpack::brand {

namespace {

constexpr std::uint32_t kSubdirectoryBit = 0x80000000u;
constexpr std::uint32_t kNameBit = 0x80000000u;
constexpr std::size_t kDirectorySize = 16;
constexpr std::size_t kEntrySize = 8;
constexpr std::size_t kDataEntrySize = 16;

struct Reader {
    const std::string& section;
    std::uint32_t sectionRva;
    ResourceTree& tree;
    std::string& error;
    std::size_t leafLimit;

    bool Fail(const std::string& message) {
        error = message;
        return false;
    }

    bool ReadName(std::uint32_t field, ResourceId& id) {
        if ((field & kNameBit) == 0) {
            if (field > 0xFFFF) return Fail("an entry's number " + std::to_string(field) + " does not fit 16 bits");
            id = ResourceId::Number(static_cast<std::uint16_t>(field));
            return true;
        }
        const std::uint32_t at = field & ~kNameBit;
        if (!Inside(section.size(), at, 2)) return Fail("a name at offset " + std::to_string(at) + " lies outside the section");
        const std::uint16_t length = Get16(section, at);
        if (!Inside(section.size(), at + 2ull, 2ull * length))
            return Fail("a name at offset " + std::to_string(at) + " runs past the section's end");
        std::u16string name;
        for (std::uint16_t i = 0; i < length; ++i) name.push_back(static_cast<char16_t>(Get16(section, at + 2 + 2 * i)));
        id = ResourceId::Name(std::move(name));
        return true;
    }

    // Reads the directory at offset on level 0 (types), 1 (names) or 2 (languages).
    bool ReadDirectory(std::uint32_t at, int level, ResourceLeaf& path) {
        if (!Inside(section.size(), at, kDirectorySize))
            return Fail("a directory at offset " + std::to_string(at) + " lies outside the section");
        const std::uint32_t count = static_cast<std::uint32_t>(Get16(section, at + 12)) + Get16(section, at + 14);
        if (!Inside(section.size(), at + kDirectorySize, static_cast<std::uint64_t>(count) * kEntrySize))
            return Fail("the entries of a directory at offset " + std::to_string(at) + " run past the section's end");
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::size_t entry = at + kDirectorySize + i * kEntrySize;
            const std::uint32_t nameField = Get32(section, entry);
            const std::uint32_t target = Get32(section, entry + 4);
            ResourceId id;
            if (!ReadName(nameField, id)) return false;
            const bool subdirectory = (target & kSubdirectoryBit) != 0;
            if (level < 2) {
                if (!subdirectory) return Fail("data where the tree's " + std::string(level == 0 ? "names" : "languages") + " belong");
                (level == 0 ? path.type : path.name) = id;
                if (!ReadDirectory(target & ~kSubdirectoryBit, level + 1, path)) return false;
                continue;
            }
            if (subdirectory) return Fail("a fourth level below the language " + id.Shown());
            if (id.named) return Fail("a language given by name (" + id.Shown() + ")");
            if (tree.leaves.size() >= leafLimit) return Fail("more resources than the section could hold");
            if (!Inside(section.size(), target, kDataEntrySize))
                return Fail("a data entry at offset " + std::to_string(target) + " lies outside the section");
            const std::uint32_t rva = Get32(section, target);
            const std::uint32_t size = Get32(section, target + 4);
            if (rva < sectionRva || !Inside(section.size(), rva - sectionRva, size))
                return Fail("the data of " + path.type.Shown() + "/" + path.name.Shown() + " (RVA " + std::to_string(rva) +
                            ", " + std::to_string(size) + " bytes) lies outside the section");
            ResourceLeaf leaf = path;
            leaf.language = id.number;
            leaf.codePage = Get32(section, target + 8);
            leaf.data = section.substr(rva - sectionRva, size);
            tree.leaves.push_back(std::move(leaf));
        }
        return true;
    }
};

bool LeafBefore(const ResourceLeaf& a, const ResourceLeaf& b) {
    if (!(a.type == b.type)) return ResourceIdBefore(a.type, b.type);
    if (!(a.name == b.name)) return ResourceIdBefore(a.name, b.name);
    return a.language < b.language;
}

}  // namespace

std::string ResourceId::Shown() const {
    if (!named) return "#" + std::to_string(number);
    return Utf16ToUtf8(name);
}

bool ResourceIdBefore(const ResourceId& a, const ResourceId& b) {
    if (a.named != b.named) return a.named;
    if (a.named) return a.name < b.name;
    return a.number < b.number;
}

std::vector<const ResourceLeaf*> ResourceTree::Find(const ResourceId& type, const ResourceId& name) const {
    std::vector<const ResourceLeaf*> found;
    for (const ResourceLeaf& leaf : leaves)
        if (leaf.type == type && leaf.name == name) found.push_back(&leaf);
    return found;
}

std::vector<const ResourceLeaf*> ResourceTree::Find(const ResourceId& type) const {
    std::vector<const ResourceLeaf*> found;
    for (const ResourceLeaf& leaf : leaves)
        if (leaf.type == type) found.push_back(&leaf);
    return found;
}

std::size_t ResourceTree::Remove(const ResourceId& type, const ResourceId& name) {
    const std::size_t before = leaves.size();
    leaves.erase(std::remove_if(leaves.begin(), leaves.end(),
                                [&](const ResourceLeaf& leaf) { return leaf.type == type && leaf.name == name; }),
                 leaves.end());
    return before - leaves.size();
}

bool ReadResourceTree(const std::string& section, std::uint32_t sectionRva, ResourceTree& tree, std::string& error) {
    tree.leaves.clear();
    error.clear();
    // Every leaf needs a data entry of its own in the section, which bounds how many there can
    // be honestly, however the directories are shared.
    Reader reader{section, sectionRva, tree, error, section.size() / kDataEntrySize + 1};
    ResourceLeaf path;
    if (!reader.ReadDirectory(0, 0, path)) {
        tree.leaves.clear();
        error = "resource tree: " + error;
        return false;
    }
    return true;
}

std::string WriteResourceTree(const ResourceTree& tree, std::uint32_t sectionRva) {
    std::vector<const ResourceLeaf*> leaves;
    for (const ResourceLeaf& leaf : tree.leaves) leaves.push_back(&leaf);
    std::stable_sort(leaves.begin(), leaves.end(), [](const ResourceLeaf* a, const ResourceLeaf* b) { return LeafBefore(*a, *b); });

    // The shape: types, the names of each type, the languages of each name.
    struct NameNode {
        ResourceId id;
        std::vector<std::size_t> leaves;  // indexes into leaves
    };
    struct TypeNode {
        ResourceId id;
        std::vector<NameNode> names;
    };
    std::vector<TypeNode> types;
    for (std::size_t i = 0; i < leaves.size(); ++i) {
        const ResourceLeaf& leaf = *leaves[i];
        if (types.empty() || !(types.back().id == leaf.type)) types.push_back({leaf.type, {}});
        std::vector<NameNode>& names = types.back().names;
        if (names.empty() || !(names.back().id == leaf.name)) names.push_back({leaf.name, {}});
        names.back().leaves.push_back(i);
    }

    // Offsets: the directories breadth-first (root, the types' directories, the names'
    // directories), then the names' texts, the data entries and the data.
    const auto directoryBytes = [](std::size_t entries) { return kDirectorySize + entries * kEntrySize; };
    std::size_t at = directoryBytes(types.size());
    std::vector<std::size_t> typeAt(types.size());
    for (std::size_t t = 0; t < types.size(); ++t) {
        typeAt[t] = at;
        at += directoryBytes(types[t].names.size());
    }
    std::vector<std::vector<std::size_t>> nameAt(types.size());
    for (std::size_t t = 0; t < types.size(); ++t)
        for (const NameNode& name : types[t].names) {
            nameAt[t].push_back(at);
            at += directoryBytes(name.leaves.size());
        }
    // Each distinct name text once.
    std::map<std::u16string, std::size_t> textAt;
    std::string texts;
    const std::size_t textsAt = at;
    const auto noteText = [&](const ResourceId& id) {
        if (!id.named || textAt.count(id.name) != 0) return;
        textAt[id.name] = textsAt + texts.size();
        Append16(texts, static_cast<std::uint32_t>(id.name.size()));
        AppendUtf16(texts, id.name);
    };
    for (const TypeNode& type : types) {
        noteText(type.id);
        for (const NameNode& name : type.names) noteText(name.id);
    }
    PadTo(texts, 8);
    const std::size_t dataEntriesAt = textsAt + texts.size();
    std::size_t dataAt = dataEntriesAt + leaves.size() * kDataEntrySize;
    std::vector<std::size_t> leafDataAt(leaves.size());
    for (std::size_t i = 0; i < leaves.size(); ++i) {
        leafDataAt[i] = dataAt;
        dataAt += leaves[i]->data.size();
        dataAt = (dataAt + 7) / 8 * 8;
    }

    std::string out;
    const auto nameField = [&](const ResourceId& id) -> std::uint32_t {
        return id.named ? kNameBit | static_cast<std::uint32_t>(textAt[id.name]) : id.number;
    };
    const auto appendDirectory = [&](const std::vector<std::pair<ResourceId, std::uint32_t>>& entries) {
        std::size_t named = 0;
        for (const auto& entry : entries) named += entry.first.named ? 1 : 0;
        Append32(out, 0);  // characteristics
        Append32(out, 0);  // time stamp: none, so the same inputs give the same bytes
        Append16(out, 0);  // major version
        Append16(out, 0);  // minor version
        Append16(out, static_cast<std::uint32_t>(named));
        Append16(out, static_cast<std::uint32_t>(entries.size() - named));
        for (const auto& entry : entries) {
            Append32(out, nameField(entry.first));
            Append32(out, entry.second);
        }
    };
    std::vector<std::pair<ResourceId, std::uint32_t>> entries;
    for (std::size_t t = 0; t < types.size(); ++t)
        entries.emplace_back(types[t].id, kSubdirectoryBit | static_cast<std::uint32_t>(typeAt[t]));
    appendDirectory(entries);
    for (std::size_t t = 0; t < types.size(); ++t) {
        entries.clear();
        for (std::size_t n = 0; n < types[t].names.size(); ++n)
            entries.emplace_back(types[t].names[n].id, kSubdirectoryBit | static_cast<std::uint32_t>(nameAt[t][n]));
        appendDirectory(entries);
    }
    for (const TypeNode& type : types)
        for (const NameNode& name : type.names) {
            entries.clear();
            for (std::size_t i : name.leaves)
                entries.emplace_back(ResourceId::Number(leaves[i]->language),
                                     static_cast<std::uint32_t>(dataEntriesAt + i * kDataEntrySize));
            appendDirectory(entries);
        }
    out += texts;
    for (std::size_t i = 0; i < leaves.size(); ++i) {
        Append32(out, sectionRva + static_cast<std::uint32_t>(leafDataAt[i]));
        Append32(out, static_cast<std::uint32_t>(leaves[i]->data.size()));
        Append32(out, leaves[i]->codePage);
        Append32(out, 0);
    }
    for (std::size_t i = 0; i < leaves.size(); ++i) {
        out += leaves[i]->data;
        PadTo(out, 8);
    }
    return out;
}

}  // namespace qvbpack::brand
