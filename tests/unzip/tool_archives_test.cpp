// Archives made by real tools (Python's zipfile, Info-ZIP zip, 7-Zip, bsdtar) unpack to what
// each tool's own extraction gave, byte for byte, with each entry's date.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "unzip_test_support.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> ToolArchives() {
    std::vector<std::string> names;
    std::ifstream list(unziptest::Archive("tools.txt"));
    for (std::string line; std::getline(list, line);)
        if (!line.empty()) names.push_back(line);
    return names;
}

// The file entries of an archive with their DOS date and time, as the tool wrote them.
std::vector<std::pair<std::string, std::uint32_t>> EntryTimes(const std::string& archive) {
    std::vector<std::pair<std::string, std::uint32_t>> times;
    std::ifstream list(unziptest::Archive(archive.substr(0, archive.size() - 4) + ".times"));
    for (std::string line; std::getline(list, line);) {
        const auto tab = line.find('\t');
        times.emplace_back(line.substr(0, tab), static_cast<std::uint32_t>(std::stoul(line.substr(tab + 1), nullptr, 16)));
    }
    return times;
}

std::string BareName(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

class ToolArchive : public ::testing::TestWithParam<std::string> {
protected:
    fs::path Expected() const {
        const std::string& name = GetParam();
        return unziptest::Archive(name.substr(0, name.size() - 4) + ".expected");
    }
    qvbtest::ScratchFolder target_;
};

TEST_P(ToolArchive, KeepingStoredPathsGivesTheToolsOwnExtraction) {
    ASSERT_EQ(ExtractZipFile(unziptest::SystemArchive(GetParam()).c_str(), target_.System().c_str(), true, true), 0);
    const auto expected = unziptest::FilesBelow(Expected());
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(unziptest::FilesBelow(target_.Host()), expected);
    // Folders come only with the files in them: folder entries make nothing, so the tool's
    // empty folders are not there.
    const auto expectedFolders = unziptest::FoldersBelow(Expected());
    for (const std::string& folder : unziptest::FoldersBelow(target_.Host()))
        EXPECT_TRUE(expectedFolders.count(folder)) << folder;
    EXPECT_FALSE(fs::exists(target_.Host("emptydir")));

    const auto times = EntryTimes(GetParam());
    ASSERT_FALSE(times.empty());
    for (const auto& [entry, dos] : times) {
        SCOPED_TRACE(entry);
        std::string relative = entry;
        for (char& c : relative)
            if (c == '/') c = '\\';
        EXPECT_EQ(unziptest::LastWriteDos(target_.System(relative)), dos);
    }
}

TEST_P(ToolArchive, FlatGivesTheFilesUnderTheirBareNames) {
    ASSERT_EQ(ExtractZipFile(unziptest::SystemArchive(GetParam()).c_str(), target_.System().c_str(), false, true), 0);
    std::map<std::string, std::string> expected;
    for (const auto& [path, bytes] : unziptest::FilesBelow(Expected())) expected[BareName(path)] = bytes;
    EXPECT_EQ(unziptest::FilesBelow(target_.Host()), expected);
    EXPECT_TRUE(unziptest::FoldersBelow(target_.Host()).empty());
    for (const auto& [entry, dos] : EntryTimes(GetParam())) {
        SCOPED_TRACE(entry);
        EXPECT_EQ(unziptest::LastWriteDos(target_.System(BareName(entry))), dos);
    }
}

INSTANTIATE_TEST_SUITE_P(MadeAtBuildTime, ToolArchive, ::testing::ValuesIn(ToolArchives()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name = info.param.substr(0, info.param.size() - 4);
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(ToolArchive);

TEST(ToolArchives, AllWereMade) {
    // The list holds every tool's archives; an empty one would silently test nothing.
    const auto names = ToolArchives();
    for (const char* tool : {"python_", "infozip_", "sevenzip_", "bsdtar"}) {
        bool found = false;
        for (const auto& name : names) found = found || name.rfind(tool, 0) == 0;
        EXPECT_TRUE(found) << tool;
    }
}

}  // namespace
