// Collecting marked working folders of earlier runs: real folders below a scratch base, one file
// held open by another process.
#include "workdir/leftovers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/files.h"
#include "platform/folder_use.h"
#include "scratch_folder.h"
#include "workdir/naming.h"
#include "workdir/removal.h"
#include "workdir/run_lock.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kMarker = "fgk579434l.dat";

bool Eventually(const fs::path& path) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(path)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Another process holds one file open until the object goes: on Windows that stops its
// deletion; on the host it makes the folder one that a running program uses.
class HeldByAnotherProcess {
public:
    HeldByAnotherProcess(const qvbtest::ScratchFolder& scratch, const std::string& systemPath)
        : ready_(scratch.Host("holder.ready")), release_(scratch.Host("holder.release")) {
#ifdef _WIN32
        // cmd.exe strips the outermost pair of quotes, so the whole line gets one more pair.
        const std::string command = "\"\"" + std::string(QVB_FILE_HOLDER) + "\" \"" + systemPath + "\" \"" +
                                    scratch.System("holder.ready") + "\" \"" + scratch.System("holder.release") +
                                    "\"\"";
#else
        const std::string command = "'" + std::string(QVB_FILE_HOLDER) + "' '" + systemPath + "' '" +
                                    scratch.System("holder.ready") + "' '" + scratch.System("holder.release") + "'";
#endif
        holder_ = std::thread([command] { std::system(command.c_str()); });
        held_ = Eventually(ready_);
    }
    ~HeldByAnotherProcess() {
        qvbtest::WriteHostFile(release_, "");
        holder_.join();
    }
    bool Held() const { return held_; }

private:
    fs::path ready_;
    fs::path release_;
    std::thread holder_;
    bool held_ = false;
};

class Leftovers : public ::testing::Test {
protected:
    // A folder below the base with one data file, marked or not.
    void MakeFolder(const std::string& name, bool marked) {
        fs::create_directories(scratch.Host("base\\" + name + "\\sub"));
        qvbtest::WriteHostFile(scratch.Host("base\\" + name + "\\sub\\data.bin"), "left behind");
        if (marked) qvbtest::WriteHostFile(scratch.Host("base\\" + name + "\\" + kMarker), "");
    }
    bool Exists(const std::string& name) const { return fs::exists(scratch.Host("base\\" + name)); }
    std::string Base() const { return scratch.System("base\\"); }

    qvbtest::ScratchFolder scratch;
};

TEST_F(Leftovers, OnlyMarkedWorkingFoldersOfEarlierRunsGo) {
    MakeFolder("qvbrun_7", true);
    MakeFolder("QVBRUN_12", true);      // names compare without regard to case
    MakeFolder("qvbrun_8", false);      // may belong to a title running now
    MakeFolder("qvbrun_3", true);       // this run's own
    MakeFolder("qvbrun_x1", true);      // not a working folder's name
    MakeFolder("qvbrun_", true);
    MakeFolder("other", true);
    // The marker as a folder marks nothing.
    fs::create_directories(scratch.Host("base\\qvbrun_9\\" + std::string(kMarker)));
    // A plain file of a working folder's name is no folder.
    qvbtest::WriteHostFile(scratch.Host("base\\qvbrun_10"), "a file");

    EXPECT_EQ(CollectMarkedLeftovers(Base(), Base() + "qvbrun_3\\"), 2);
    EXPECT_FALSE(Exists("qvbrun_7"));
    EXPECT_FALSE(Exists("QVBRUN_12"));
    for (const char* kept : {"qvbrun_8", "qvbrun_3", "qvbrun_x1", "qvbrun_", "other", "qvbrun_9", "qvbrun_10"})
        EXPECT_TRUE(Exists(kept)) << kept;
    // Untouched, down to the data file.
    EXPECT_EQ(qvbtest::ReadHostFile(scratch.Host("base\\qvbrun_8\\sub\\data.bin")), "left behind");
    EXPECT_TRUE(fs::exists(scratch.Host("base\\qvbrun_3\\" + std::string(kMarker))));
}

TEST_F(Leftovers, AFolderWhoseFileAnotherProcessHoldsStaysMarked) {
    MakeFolder("qvbrun_7", true);
    MakeFolder("qvbrun_5", true);
    HeldByAnotherProcess holder(scratch, scratch.System("base\\qvbrun_5\\sub\\data.bin"));
    ASSERT_TRUE(holder.Held());

    EXPECT_EQ(CollectMarkedLeftovers(Base(), std::string()), 1);
    EXPECT_FALSE(Exists("qvbrun_7"));
    ASSERT_TRUE(Exists("qvbrun_5"));
    // The held file is still there for its holder, and the folder still carries its marker, so
    // a later start tries again.
    EXPECT_EQ(qvbtest::ReadHostFile(scratch.Host("base\\qvbrun_5\\sub\\data.bin")), "left behind");
    EXPECT_TRUE(fs::exists(scratch.Host("base\\qvbrun_5\\" + std::string(kMarker))));
}

// A folder whose lock is held belongs to a launcher that lives: it is not touched, not even
// in part, until the lock goes with its holder.
TEST_F(Leftovers, AFolderWhoseLockIsHeldIsNotTouchedUntilTheLockGoes) {
    MakeFolder("qvbrun_4", false);
    platform::FolderLock lock;
    ASSERT_TRUE(lock.Take(Base() + "qvbrun_4\\" + kMarker, true));

    EXPECT_EQ(CollectMarkedLeftovers(Base(), std::string()), 0);
    EXPECT_EQ(qvbtest::ReadHostFile(scratch.Host("base\\qvbrun_4\\sub\\data.bin")), "left behind");
    EXPECT_TRUE(fs::exists(scratch.Host("base\\qvbrun_4\\" + std::string(kMarker))));

    lock.Release();
    EXPECT_EQ(CollectMarkedLeftovers(Base(), std::string()), 1);
    EXPECT_FALSE(Exists("qvbrun_4"));
}

// One held file keeps the whole folder as it is: every other file stays too.
TEST_F(Leftovers, AHeldFileKeepsEveryOtherFileOfItsFolder) {
    MakeFolder("qvbrun_6", true);
    qvbtest::WriteHostFile(scratch.Host("base\\qvbrun_6\\other.bin"), "not held");
    HeldByAnotherProcess holder(scratch, scratch.System("base\\qvbrun_6\\sub\\data.bin"));
    ASSERT_TRUE(holder.Held());

    EXPECT_EQ(CollectMarkedLeftovers(Base(), std::string()), 0);
    EXPECT_EQ(qvbtest::ReadHostFile(scratch.Host("base\\qvbrun_6\\other.bin")), "not held");
    EXPECT_EQ(qvbtest::ReadHostFile(scratch.Host("base\\qvbrun_6\\sub\\data.bin")), "left behind");
}

// This run's own mark: made at once, held for the run, given up by the run's own removal.
TEST_F(Leftovers, ARunMarksAndLocksItsFolderAndItsRemovalLetsGo) {
    fs::create_directories(scratch.Host("base\\qvbrun_2"));
    const std::string folder = Base() + "qvbrun_2\\";
    ASSERT_TRUE(MarkAndLockWorkFolder(folder));
    EXPECT_TRUE(fs::is_regular_file(scratch.Host("base\\qvbrun_2\\" + std::string(kMarker))));
    EXPECT_EQ(fs::file_size(scratch.Host("base\\qvbrun_2\\" + std::string(kMarker))), 0u);
    EXPECT_FALSE(IsWorkFolderLockFree(folder));
    // Another start sees a live run's folder.
    EXPECT_EQ(CollectMarkedLeftovers(Base(), std::string()), 0);
    EXPECT_TRUE(Exists("qvbrun_2"));

    EXPECT_TRUE(RemoveWorkFolder(folder.c_str()));
    EXPECT_FALSE(Exists("qvbrun_2"));
}

TEST_F(Leftovers, AFolderAlreadyMarkedIsNotTakenForANewRunsOwn) {
    MakeFolder("qvbrun_3", true);
    EXPECT_FALSE(MarkAndLockWorkFolder(Base() + "qvbrun_3\\"));
    EXPECT_TRUE(IsWorkFolderLockFree(Base() + "qvbrun_3"));
    EXPECT_FALSE(MarkAndLockWorkFolder(std::string()));
}

TEST(WorkFolderName, IsThePrefixAndDecimalDigits) {
    for (const char* good : {"qvbrun_1", "qvbrun_1000", "QvbRun_42", "qvbrun_000000001"}) EXPECT_TRUE(IsWorkFolderName(good)) << good;
    for (const char* bad : {"qvbrun_", "qvbrun_1a", "qvbrun_-1", "qvbrun_ 1", "xqvbrun_1", "qvbrun_1234567890", "qvbrun1"})
        EXPECT_FALSE(IsWorkFolderName(bad)) << bad;
}

}  // namespace
