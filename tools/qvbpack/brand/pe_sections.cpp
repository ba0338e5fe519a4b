#include "brand/pe_sections.h"

#include <algorithm>
#include <vector>

#include "brand/le_bytes.h"

namespace qvbpack::brand {

namespace {

constexpr std::uint16_t kMagic32 = 0x10B;
constexpr std::uint16_t kMagic64 = 0x20B;
constexpr std::size_t kSectionHeaderSize = 40;
constexpr std::uint32_t kResourceDirectory = 2;
constexpr std::uint32_t kSecurityDirectory = 4;
constexpr std::uint32_t kRelocationDirectory = 5;
constexpr std::uint32_t kInitializedData = 0x00000040;

struct Section {
    std::size_t headerAt = 0;
    std::uint32_t virtualSize = 0;
    std::uint32_t rva = 0;
    std::uint32_t rawSize = 0;
    std::uint32_t rawAt = 0;
    std::uint32_t characteristics = 0;
};

struct Layout {
    std::size_t optionalAt = 0;
    std::size_t sizeOfImageAt = 0;
    std::size_t initializedDataAt = 0;
    std::uint32_t sectionAlignment = 0;
    std::uint32_t fileAlignment = 0;
    std::uint32_t directoryCount = 0;
    std::size_t directoriesAt = 0;
    std::uint32_t symbolTableAt = 0;
    std::vector<Section> sections;

    std::uint32_t DirectoryRva(std::uint32_t index, const std::string& image) const {
        return index < directoryCount ? Get32(image, directoriesAt + 8 * index) : 0;
    }
    std::uint32_t DirectorySize(std::uint32_t index, const std::string& image) const {
        return index < directoryCount ? Get32(image, directoriesAt + 8 * index + 4) : 0;
    }
};

bool ReadLayout(const std::string& image, Layout& layout, std::string& error) {
    error = "not a Windows program (no MZ/PE headers)";
    if (image.size() < 0x40 || image[0] != 'M' || image[1] != 'Z') return false;
    const std::uint32_t peAt = Get32(image, 0x3C);
    if (!Inside(image.size(), peAt, 24) || image.compare(peAt, 4, std::string("PE\0\0", 4)) != 0) return false;
    const std::uint16_t sectionCount = Get16(image, peAt + 6);
    layout.symbolTableAt = Get32(image, peAt + 12);
    const std::uint16_t optionalSize = Get16(image, peAt + 20);
    layout.optionalAt = peAt + 24;
    if (!Inside(image.size(), layout.optionalAt, optionalSize) || optionalSize < 2) return false;
    const std::uint16_t magic = Get16(image, layout.optionalAt);
    const std::size_t countAt = magic == kMagic64 ? 108 : magic == kMagic32 ? 92 : 0;
    if (countAt == 0 || optionalSize < countAt + 4) return false;
    layout.initializedDataAt = layout.optionalAt + 8;
    layout.sectionAlignment = Get32(image, layout.optionalAt + 32);
    layout.fileAlignment = Get32(image, layout.optionalAt + 36);
    layout.sizeOfImageAt = layout.optionalAt + 56;
    layout.directoryCount = Get32(image, layout.optionalAt + countAt);
    layout.directoriesAt = layout.optionalAt + countAt + 4;
    if (static_cast<std::uint64_t>(layout.directoryCount) * 8 > optionalSize - countAt - 4) {
        error = "its data directories run past the optional header";
        return false;
    }
    const std::size_t tableAt = layout.optionalAt + optionalSize;
    if (!Inside(image.size(), tableAt, static_cast<std::uint64_t>(sectionCount) * kSectionHeaderSize)) {
        error = "its section table runs past the file's end";
        return false;
    }
    for (std::uint16_t i = 0; i < sectionCount; ++i) {
        Section s;
        s.headerAt = tableAt + i * kSectionHeaderSize;
        s.virtualSize = Get32(image, s.headerAt + 8);
        s.rva = Get32(image, s.headerAt + 12);
        s.rawSize = Get32(image, s.headerAt + 16);
        s.rawAt = Get32(image, s.headerAt + 20);
        s.characteristics = Get32(image, s.headerAt + 36);
        layout.sections.push_back(s);
    }
    error.clear();
    return true;
}

// The section that the resource directory begins, or -1.
int ResourceSection(const std::string& image, const Layout& layout) {
    const std::uint32_t rva = layout.DirectoryRva(kResourceDirectory, image);
    if (rva == 0) return -1;
    for (std::size_t i = 0; i < layout.sections.size(); ++i)
        if (layout.sections[i].rva == rva) return static_cast<int>(i);
    return -1;
}

std::uint64_t AlignUp(std::uint64_t value, std::uint32_t alignment) {
    return alignment == 0 ? value : (value + alignment - 1) / alignment * alignment;
}

}  // namespace

bool ProgramImageEnd(const std::string& headers, std::uint64_t& end) {
    Layout layout;
    std::string error;
    if (!ReadLayout(headers, layout, error)) return false;
    end = 0;
    for (const Section& s : layout.sections)
        if (s.rawSize != 0) end = std::max<std::uint64_t>(end, static_cast<std::uint64_t>(s.rawAt) + s.rawSize);
    return true;
}

bool ReadImageResources(const std::string& image, ResourceTree& tree, std::string& error) {
    tree.leaves.clear();
    Layout layout;
    if (!ReadLayout(image, layout, error)) return false;
    if (layout.DirectoryRva(kResourceDirectory, image) == 0) return true;
    const int index = ResourceSection(image, layout);
    if (index < 0) {
        error = "resource tree: its directory does not begin a section";
        return false;
    }
    const Section& s = layout.sections[static_cast<std::size_t>(index)];
    if (!Inside(image.size(), s.rawAt, s.rawSize)) {
        error = "resource tree: its section runs past the file's end";
        return false;
    }
    // What the loader maps of the file: the smaller of the raw and the virtual size.
    const std::uint32_t mapped = s.virtualSize != 0 && s.virtualSize < s.rawSize ? s.virtualSize : s.rawSize;
    return ReadResourceTree(image.substr(s.rawAt, mapped), s.rva, tree, error);
}

bool ReplaceImageResources(const std::string& image, const ResourceTree& tree, std::string& out, std::string& error) {
    Layout layout;
    if (!ReadLayout(image, layout, error)) return false;
    const auto refuse = [&](const std::string& why) {
        error = "its layout cannot be rewritten safely: " + why;
        return false;
    };
    const int index = ResourceSection(image, layout);
    if (index < 0) return refuse("it has no resource section");
    if (layout.DirectorySize(kSecurityDirectory, image) != 0)
        return refuse("it is signed, and new resources would break the signature (sign the title instead)");
    if (layout.symbolTableAt != 0) return refuse("it carries a symbol table (strip it)");
    if (layout.sectionAlignment == 0 || layout.fileAlignment == 0) return refuse("a section alignment of 0");
    const std::size_t r = static_cast<std::size_t>(index);
    const Section& rsrc = layout.sections[r];
    // Behind the resources: nothing, or the base relocations alone.
    if (r + 2 < layout.sections.size()) return refuse("more than one section follows its resources");
    const bool relocationsBehind = r + 1 < layout.sections.size();
    if (relocationsBehind && layout.sections[r + 1].rva != layout.DirectoryRva(kRelocationDirectory, image))
        return refuse("the section behind its resources is not the base relocations");
    const Section& last = layout.sections.back();
    if (!Inside(image.size(), last.rawAt, last.rawSize) || last.rawAt + static_cast<std::uint64_t>(last.rawSize) != image.size())
        return refuse("bytes follow its last section, or it ends before it");
    for (std::size_t i = r; i < layout.sections.size(); ++i) {
        const Section& s = layout.sections[i];
        if (s.rawAt % layout.fileAlignment != 0 || s.rva % layout.sectionAlignment != 0)
            return refuse("a section that is not aligned");
        if (i > r) {
            const Section& before = layout.sections[i - 1];
            if (s.rva != AlignUp(static_cast<std::uint64_t>(before.rva) + before.virtualSize, layout.sectionAlignment) ||
                s.rawAt != before.rawAt + static_cast<std::uint64_t>(before.rawSize))
                return refuse("a gap between its resources and the relocations");
        }
    }
    for (std::size_t i = 0; i < r; ++i)
        if (layout.sections[i].rva >= rsrc.rva || layout.sections[i].rawAt >= rsrc.rawAt)
            return refuse("a section that lies behind its resources in the table's order");
    // Nothing else may address the part that moves.
    for (std::uint32_t d = 0; d < layout.directoryCount; ++d) {
        if (d == kResourceDirectory || d == kRelocationDirectory || d == kSecurityDirectory) continue;
        const std::uint32_t rva = layout.DirectoryRva(d, image);
        if (rva != 0 && rva >= rsrc.rva) return refuse("data directory " + std::to_string(d) + " points into its resources or behind them");
    }
    // The relocations must fix up nothing at or behind the resources: their targets stay where
    // they are only in front of it.
    if (relocationsBehind) {
        const Section& reloc = layout.sections[r + 1];
        const std::uint32_t size = layout.DirectorySize(kRelocationDirectory, image);
        if (size > reloc.virtualSize || size > reloc.rawSize) return refuse("its relocation directory is larger than its section");
        for (std::uint32_t at = 0; at + 8 <= size;) {
            const std::uint32_t page = Get32(image, reloc.rawAt + at);
            const std::uint32_t blockSize = Get32(image, reloc.rawAt + at + 4);
            if (blockSize < 8 || blockSize > size - at) return refuse("a relocation block that runs past its directory");
            if (page + 0x1000ull > rsrc.rva) return refuse("relocations that fix up its resources or what follows them");
            at += blockSize;
        }
    }

    const std::string section = WriteResourceTree(tree, rsrc.rva);
    const std::uint64_t newRaw = AlignUp(section.size(), layout.fileAlignment);
    const std::int64_t rvaShift = static_cast<std::int64_t>(AlignUp(section.size(), layout.sectionAlignment)) -
                                  static_cast<std::int64_t>(AlignUp(rsrc.virtualSize, layout.sectionAlignment));
    const std::int64_t rawShift = static_cast<std::int64_t>(newRaw) - static_cast<std::int64_t>(rsrc.rawSize);
    if (newRaw > 0x7FFFFFFF) return refuse("the resources would exceed 2 GiB");

    out.assign(image, 0, rsrc.rawAt);
    out += section;
    out.resize(rsrc.rawAt + newRaw, '\0');
    for (std::size_t i = r + 1; i < layout.sections.size(); ++i)
        out.append(image, layout.sections[i].rawAt, layout.sections[i].rawSize);

    Put32(out, rsrc.headerAt + 8, static_cast<std::uint32_t>(section.size()));
    Put32(out, rsrc.headerAt + 16, static_cast<std::uint32_t>(newRaw));
    for (std::size_t i = r + 1; i < layout.sections.size(); ++i) {
        const Section& s = layout.sections[i];
        Put32(out, s.headerAt + 12, static_cast<std::uint32_t>(s.rva + rvaShift));
        Put32(out, s.headerAt + 20, static_cast<std::uint32_t>(s.rawAt + rawShift));
    }
    Put32(out, layout.directoriesAt + 8 * kResourceDirectory + 4, static_cast<std::uint32_t>(section.size()));
    if (relocationsBehind)
        Put32(out, layout.directoriesAt + 8 * kRelocationDirectory,
              static_cast<std::uint32_t>(layout.DirectoryRva(kRelocationDirectory, image) + rvaShift));
    const Section& moved = layout.sections.back();
    const std::uint64_t lastEnd = static_cast<std::uint64_t>(moved.rva + (relocationsBehind ? rvaShift : 0)) +
                                  (relocationsBehind ? moved.virtualSize : section.size());
    Put32(out, layout.sizeOfImageAt, static_cast<std::uint32_t>(AlignUp(lastEnd, layout.sectionAlignment)));
    if ((rsrc.characteristics & kInitializedData) != 0)
        Put32(out, layout.initializedDataAt, static_cast<std::uint32_t>(Get32(image, layout.initializedDataAt) + rawShift));
    return true;
}

}  // namespace qvbpack::brand
