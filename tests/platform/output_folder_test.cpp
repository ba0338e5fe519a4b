// The folder an extraction fills: new files made in one step, what was there before and what
// was made since both counted, whatever the case of the letters.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/output_folder.h"
#include "scratch_folder.h"

namespace fs = std::filesystem;
using platform::NewFileResult;

namespace {

// The names in a folder as the file system spells them.
std::set<std::string> NamesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

NewFileResult Create(platform::OutputFolder& folder, const std::string& path, const std::string& bytes = "new") {
    platform::FileHandle file = platform::kNoFile;
    const NewFileResult result = folder.CreateNewFile(path, file);
    if (result == NewFileResult::Created) {
        EXPECT_NE(file, platform::kNoFile);
        EXPECT_TRUE(platform::WriteAll(file, bytes.data(), bytes.size()));
        EXPECT_TRUE(platform::CloseFile(file));
    } else {
        EXPECT_EQ(file, platform::kNoFile) << "a handle for a file that was not made";
    }
    return result;
}

TEST(OutputFolder, MakesNewFilesAndTheirFoldersAndFindsWhatItMadeInAnyCase) {
    qvbtest::ScratchFolder scratch;
    fs::create_directory(scratch.Host("out"));
    const std::string root = scratch.System("out\\");
    platform::OutputFolder folder(root);

    EXPECT_EQ(Create(folder, root + "a.txt", "first"), NewFileResult::Created);
    EXPECT_EQ(Create(folder, root + "Data\\Sub\\f.bin", "deep"), NewFileResult::Created);
    // The same names in other letters: the files made above, kept as they are.
    EXPECT_EQ(Create(folder, root + "A.TXT", "second"), NewFileResult::Exists);
    EXPECT_EQ(Create(folder, root + "DATA\\sub\\F.BIN", "second"), NewFileResult::Exists);
    // A folder made in one spelling takes the files of another.
    EXPECT_EQ(Create(folder, root + "data\\SUB\\g.bin", "beside"), NewFileResult::Created);
    // A folder is an entry of that name as well.
    EXPECT_EQ(Create(folder, root + "data"), NewFileResult::Exists);

    EXPECT_EQ(NamesIn(scratch.Host("out")), (std::set<std::string>{"a.txt", "Data"}));
    EXPECT_EQ(NamesIn(scratch.Host("out") / "Data"), (std::set<std::string>{"Sub"}));
    EXPECT_EQ(NamesIn(scratch.Host("out") / "Data" / "Sub"), (std::set<std::string>{"f.bin", "g.bin"}));
    EXPECT_EQ(qvbtest::ReadHostFile(scratch.Host("out") / "a.txt"), "first");
    EXPECT_EQ(qvbtest::ReadHostFile(scratch.Host("out") / "Data" / "Sub" / "f.bin"), "deep");
    EXPECT_EQ(qvbtest::ReadHostFile(scratch.Host("out") / "Data" / "Sub" / "g.bin"), "beside");
}

TEST(OutputFolder, WhatWasThereBeforeCountsInAnyCaseAndStaysUntouched) {
    qvbtest::ScratchFolder scratch;
    fs::create_directories(scratch.Host("out") / "Old" / "Deeper");
    qvbtest::WriteHostFile(scratch.Host("out") / "Kept.txt", "was there");
    qvbtest::WriteHostFile(scratch.Host("out") / "Old" / "Deeper" / "file.dat", "was there too");
    const std::string root = scratch.System("out\\");
    platform::OutputFolder folder(root);

    EXPECT_EQ(Create(folder, root + "kept.TXT"), NewFileResult::Exists);
    EXPECT_EQ(Create(folder, root + "OLD\\deeper\\FILE.DAT"), NewFileResult::Exists);
    EXPECT_EQ(Create(folder, root + "old\\DEEPER\\new.dat", "new beside"), NewFileResult::Created);
    EXPECT_EQ(Create(folder, root + "old\\deeper"), NewFileResult::Exists);

    EXPECT_EQ(NamesIn(scratch.Host("out")), (std::set<std::string>{"Kept.txt", "Old"}));
    EXPECT_EQ(NamesIn(scratch.Host("out") / "Old" / "Deeper"), (std::set<std::string>{"file.dat", "new.dat"}));
    EXPECT_EQ(qvbtest::ReadHostFile(scratch.Host("out") / "Kept.txt"), "was there");
    EXPECT_EQ(qvbtest::ReadHostFile(scratch.Host("out") / "Old" / "Deeper" / "file.dat"), "was there too");
    EXPECT_EQ(qvbtest::ReadHostFile(scratch.Host("out") / "Old" / "Deeper" / "new.dat"), "new beside");
}

TEST(OutputFolder, WhatItCannotMakeIsMadeNeitherAsFileNorAsFolder) {
    qvbtest::ScratchFolder scratch;
    fs::create_directory(scratch.Host("out"));
    const std::string root = scratch.System("out\\");
    platform::OutputFolder folder(root);

    // A file where a folder is wanted: the file below it cannot be made. Which of the two
    // failures it is depends on the system (the host asks its usual lookup); never a file.
    EXPECT_EQ(Create(folder, root + "x", "a file"), NewFileResult::Created);
    const NewFileResult below = Create(folder, root + "x\\y.dat");
    EXPECT_NE(below, NewFileResult::Created);
    EXPECT_NE(below, NewFileResult::Exists);

    // A folder name longer than any file system takes.
    EXPECT_EQ(Create(folder, root + std::string(300, 'n') + "\\f.txt"), NewFileResult::NoFolder);
    EXPECT_NE(platform::LastSystemError(), 0u);

    // Outside the root: the object knows nothing there and makes nothing.
    EXPECT_EQ(Create(folder, scratch.System("elsewhere.txt")), NewFileResult::Unknown);
    EXPECT_EQ(Create(folder, root), NewFileResult::Unknown);

    EXPECT_EQ(NamesIn(scratch.Host("out")), (std::set<std::string>{"x"}));
    EXPECT_FALSE(fs::exists(scratch.Host("elsewhere.txt")));
}

}  // namespace
