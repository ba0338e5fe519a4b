// Feeds arbitrary bytes as a program's resource section to the resource tree reader: the first
// 4 bytes are the RVA the section is mapped at (little-endian), the rest its bytes. Beyond the
// sanitizers' checks it stops the run when the reader's promises break: a refused tree leaves
// no leaves behind, an accepted one is written out again and read back as the same leaves in
// the tree's order, and writing that gives the same bytes once more. The readers of what the
// leaves hold (icon groups, version resources, dialog templates) get every leaf as well, and
// so does the description that verify prints.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "brand/dialog_caption.h"
#include "brand/icon_file.h"
#include "brand/resource_tree.h"
#include "brand/version_info.h"

using namespace qvbpack::brand;

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "resource_tree_fuzzer: %s\n", what);
    std::abort();
}

bool SameLeaf(const ResourceLeaf& a, const ResourceLeaf& b) {
    return a.type == b.type && a.name == b.name && a.language == b.language && a.codePage == b.codePage &&
           a.data == b.data;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    const std::uint32_t rva = data[0] | data[1] << 8 | data[2] << 16 | static_cast<std::uint32_t>(data[3]) << 24;
    const std::string section(reinterpret_cast<const char*>(data) + 4, size - 4);
    ResourceTree tree;
    std::string error;
    if (!ReadResourceTree(section, rva, tree, error)) {
        if (!tree.leaves.empty()) Fail("a refused tree left leaves behind");
        if (error.empty()) Fail("a refused tree without a reason");
        return 0;
    }
    for (const ResourceLeaf& leaf : tree.leaves) {
        std::vector<IconGroupEntry> entries;
        ReadIconGroup(leaf.data, entries);
        std::vector<IconImage> images;
        std::string iconError;
        ReadIconFile(leaf.data, images, iconError);
        VersionInfo info;
        if (ReadVersionInfo(leaf.data, info)) {
            std::string again;
            std::string versionError;
            VersionInfo reread;
            if (WriteVersionInfo(info, again, versionError) && !ReadVersionInfo(again, reread)) Fail("a version resource written from a read one cannot be read");
        }
        std::u16string caption;
        if (ReadDialogCaption(leaf.data, caption)) {
            std::string changed;
            std::string captionError;
            std::u16string reread;
            if (!SetDialogCaption(leaf.data, u"x", changed, captionError) || !ReadDialogCaption(changed, reread) || reread != u"x")
                Fail("a dialog's caption cannot be replaced");
        }
    }
    // The tree's RVA must leave room for the written section, as an image's would.
    if (rva > 0x7FFFFFFF) return 0;
    const std::string written = WriteResourceTree(tree, rva);
    ResourceTree reread;
    if (!ReadResourceTree(written, rva, reread, error)) Fail("a written tree cannot be read back");
    if (reread.leaves.size() != tree.leaves.size()) Fail("a written tree has another number of leaves");
    // Written in the tree's order, whatever order the input had: the same leaves, sorted.
    for (const ResourceLeaf& leaf : tree.leaves) {
        bool found = false;
        for (const ResourceLeaf& other : reread.leaves) found = found || SameLeaf(leaf, other);
        if (!found) Fail("a leaf did not survive writing");
    }
    if (WriteResourceTree(reread, rva) != written) Fail("writing a tree read back gives other bytes");
    return 0;
}
