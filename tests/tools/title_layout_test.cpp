// The stored layout of every title the build writes, checked by a reader written here from
// the layout alone, not by the package layer's: the trailer's u32 names the directory block's
// offset; there the magic 666999, the u8 flags, the runtime and content paths (u16 length and
// bytes), the u32 count of unpack names (each u16 length and bytes), then three lists of a u32
// count and fixed records: 549-byte entries, 520-byte luggage files, 520-byte luggage folders.
// The block must end exactly where the trailer begins, and the title's length must be a
// multiple of 8, which signing tools pad to; the zero bytes that get it there lie between the
// last item record and the block.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "title_fixture.h"
#include "write/build.h"
#include "zip_layout.h"

namespace {

using qvbtest::Le32;

struct Layout {
    std::string problem;            // empty when the walk reached the block's end
    std::uint64_t directory = 0;    // the trailer's offset
    std::uint64_t blockEnd = 0;     // one past the last luggage folder record
    std::uint64_t firstRecord = 0;  // lowest item record offset
    std::uint64_t recordsEnd = 0;   // one past the highest item record
    std::uint32_t entries = 0, luggageFiles = 0, luggageFolders = 0;
};

Layout Walk(const std::string& b) {
    Layout layout;
    if (b.size() < 8) return {"shorter than a trailer and a magic"};
    const std::uint64_t trailer = b.size() - 4;
    layout.directory = Le32(b, trailer);
    if (layout.directory + 4 > trailer) return {"the trailer points past the file"};
    if (Le32(b, layout.directory) != 666999u) return {"no magic 666999 where the trailer points"};
    std::uint64_t at = layout.directory + 4;
    const auto take = [&](std::uint64_t count) {
        if (at + count > trailer) return false;
        at += count;
        return true;
    };
    const auto u16 = [&](std::uint64_t& value) {
        if (!take(2)) return false;
        value = static_cast<unsigned char>(b[at - 2]) | (static_cast<unsigned char>(b[at - 1]) << 8);
        return true;
    };
    const auto u32 = [&](std::uint32_t& value) {
        if (!take(4)) return false;
        value = Le32(b, at - 4);
        return true;
    };
    std::uint64_t length = 0;
    if (!take(1)) return {"no flags"};
    for (int i = 0; i < 2; ++i)
        if (!u16(length) || !take(length)) return {"runtime or content path runs into the trailer"};
    std::uint32_t names = 0;
    if (!u32(names)) return {"no unpack count"};
    for (std::uint32_t i = 0; i < names; ++i)
        if (!u16(length) || !take(length)) return {"an unpack name runs into the trailer"};
    if (!u32(layout.entries)) return {"no entry count"};
    layout.firstRecord = layout.directory;
    for (std::uint32_t i = 0; i < layout.entries; ++i) {
        const std::uint64_t entry = at;
        if (!take(549)) return {"an entry runs into the trailer"};
        const std::uint64_t offset = Le32(b, entry + 520);
        const std::uint64_t size = Le32(b, entry + 524);
        layout.firstRecord = std::min(layout.firstRecord, offset);
        layout.recordsEnd = std::max(layout.recordsEnd, offset + 4 + size);
        if (offset + 4 + size > layout.directory) return {"an item record runs into the directory"};
        if (Le32(b, offset) != size) return {"an item record's length is not its entry's"};
    }
    if (!u32(layout.luggageFiles) || !take(std::uint64_t{520} * layout.luggageFiles)) return {"luggage files"};
    if (!u32(layout.luggageFolders) || !take(std::uint64_t{520} * layout.luggageFolders)) return {"luggage folders"};
    layout.blockEnd = at;
    return layout;
}

struct Case {
    const char* name;
    std::size_t launcherSize;
    std::size_t runtimeExtra;         // bytes behind the runtime's program headers
    std::size_t contentSize;
    std::size_t rawSize;
    std::size_t nameExtra;            // characters added to every stored name
    int moreItems;                    // further listed items of 1, 2, 3... bytes
    bool luggage;
};

TEST(TitleLayout, DirectoryEndsWhereTheTrailerBeginsAndTheLengthIsAMultipleOf8) {
    // The launcher's size runs through every remainder modulo 8, so that every padding from
    // none to seven bytes is written; items, names and luggage vary beside it.
    const Case cases[] = {
        {"plain title", 4096, 19, 100012, 22, 0, 0, true},
        {"launcher one byte longer, no luggage", 4097, 19, 100012, 22, 0, 0, false},
        {"odd item sizes", 4098, 1, 1, 1, 1, 0, true},
        {"odd names", 4099, 7, 333, 5, 3, 0, false},
        {"many small items", 4100, 2, 9, 13, 5, 7, true},
        {"long names", 4101, 3, 77, 777, 165, 1, true},
        {"empty content file", 4102, 0, 0, 3, 2, 2, false},
        {"launcher seven past a multiple of 8", 4103, 11, 4095, 4097, 7, 3, true},
        {"larger launcher", 9 * 1024 + 5, 5, 65537, 1, 9, 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qvbtest::TitleInputs in;
        qvbtest::WriteHostFile(in.folder.Host("launcher.exe"), qvbtest::FakeLauncher(c.launcherSize));
        qvbtest::WriteHostFile(in.folder.Host("player.exe"),
                               qvbtest::FakeWindowsProgram(2048) + std::string(c.runtimeExtra, 'r'));
        qvbtest::WriteHostFile(in.folder.Host("content.dat"), std::string(c.contentSize, 'c'));
        qvbtest::WriteHostFile(in.folder.Host("cover.jpg"), std::string(c.rawSize, 'j'));
        qvbpack::TitlePlan plan = in.ExplicitPlan();
        const std::string extra(c.nameExtra, 'n');
        for (qvbpack::ItemSpec& item : plan.items) item.storedPath.insert(item.storedPath.rfind('\\') + 1, extra);
        for (int i = 1; i <= c.moreItems; ++i) {
            const std::string file = "more" + std::to_string(i) + ".bin";
            qvbtest::WriteHostFile(in.folder.Host(file), std::string(static_cast<std::size_t>(i), 'm'));
            qvbpack::ItemSpec spec;
            spec.source = in.HostPath(file);
            spec.storedPath = "C:\\Title\\" + extra + file;
            spec.fileTime = qvbtest::kTimeA;
            plan.items.push_back(spec);
        }
        if (!c.luggage) plan.luggage.clear();

        std::vector<std::string> errors, warnings;
        ASSERT_EQ(qvbpack::BuildTitle(plan, {}, errors, warnings), qvbpack::kBuildOk)
            << (errors.empty() ? "" : errors.front());
        const std::string bytes = qvbtest::ReadBytes(in.OutputHost());

        const Layout layout = Walk(bytes);
        ASSERT_EQ(layout.problem, "");
        EXPECT_EQ(layout.blockEnd, bytes.size() - 4);
        EXPECT_EQ(bytes.size() % 8, 0u) << bytes.size();
        EXPECT_EQ(layout.entries, 4u + static_cast<std::uint32_t>(c.moreItems));
        EXPECT_EQ(layout.luggageFiles, c.luggage ? 1u : 0u);
        EXPECT_EQ(layout.luggageFolders, c.luggage ? 1u : 0u);
        // The records start right behind the launcher; between the last one and the block
        // only the zero bytes of the alignment, fewer than 8.
        EXPECT_EQ(layout.firstRecord, c.launcherSize);
        ASSERT_LE(layout.recordsEnd, layout.directory);
        const std::uint64_t gap = layout.directory - layout.recordsEnd;
        EXPECT_LT(gap, 8u);
        EXPECT_EQ(bytes.substr(layout.recordsEnd, gap), std::string(gap, '\0'));
    }
}

}  // namespace
