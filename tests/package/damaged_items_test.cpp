// Titles with one damaged item, unpacked and launched for real: the damaged item leaves no file
// under its name, the other items come out whole, and the runtime is started only when its own
// program and its content file came out whole.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "demo_report.h"
#include "package/file_container.h"
#include "platform/messages.h"
#include "scratch_folder.h"
#include "title_builder.h"
#include "unzip/zip_unpacker.h"

namespace fs = std::filesystem;
using qvbtest::DemoRuntimePath;
using qvbtest::DosTime;
using qvbtest::kPatienceMs;

namespace {

const std::uint32_t kTime = DosTime(2005, 6, 7, 8, 9, 10);

std::uint32_t GetU32(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

enum class Damage { CrcFlip, BrokenStream, Cancel, ShortWrite };

const char* DamageName(Damage damage) {
    switch (damage) {
        case Damage::CrcFlip: return "CrcFlip";
        case Damage::BrokenStream: return "BrokenStream";
        case Damage::Cancel: return "Cancel";
        case Damage::ShortWrite: return "ShortWrite";
    }
    return "?";
}

// The same bit of the CRC in the local header (offset 14) and in the central directory's
// record (offset 16): the archive stays coherent, and only the unpacked bytes disagree.
void FlipCrc(std::string& archive) {
    archive[14] = static_cast<char>(archive[14] ^ 0x01);
    const std::size_t central = archive.rfind(std::string("PK\x01\x02", 4));
    ASSERT_NE(central, std::string::npos);
    archive[central + 16] = static_cast<char>(archive[central + 16] ^ 0x01);
}

// The first byte of the deflate data becomes a final block of the reserved type 3, which no
// inflater takes.
void BreakStream(std::string& archive) {
    const std::size_t dataAt = 30 + (GetU32(archive, 26) & 0xFFFF) + (GetU32(archive, 26) >> 16);
    ASSERT_LT(dataAt, archive.size());
    archive[dataAt] = static_cast<char>(0xFF);
}

enum class Victim { Runtime, Content, Data };

const char* VictimName(Victim victim) {
    switch (victim) {
        case Victim::Runtime: return "Runtime";
        case Victim::Content: return "Content";
        case Victim::Data: return "Data";
    }
    return "?";
}

struct DamageCase {
    Damage damage;
    Victim victim;
};

// The file name whose unpacking the hook stops at its first block, as a user's Escape would;
// every other unpacking goes on.
std::string cancelledName;

bool StopTheCancelledOne(const char* name, int total, int) {
    if (total == -1 || total == -2 || cancelledName.empty()) return true;
    const std::string path = name;
    return path.size() < cancelledName.size() ||
           path.compare(path.size() - cancelledName.size(), cancelledName.size(), cancelledName) != 0;
}

class DamagedItem : public ::testing::TestWithParam<DamageCase> {
protected:
    void SetUp() override {
        if (DemoRuntimePath().empty()) GTEST_SKIP() << "built without the demo runtime";
        limit_ = std::getenv("QVB_TEST_FILE_SIZE_LIMIT");
        // A short write needs the file size limit that CMake sets for one run of these tests;
        // the other damages need none, and run without it.
        if ((GetParam().damage == Damage::ShortWrite) != (limit_ != nullptr))
            GTEST_SKIP() << (limit_ != nullptr ? "runs without the file size limit"
                                               : "runs under the file size limit that CMake sets for it");
        runtimeName_ = qvbtest::DemoRuntimeFileName();
    }

    void TearDown() override {
        if (!runtimeName_.empty() && title_.container.lastLaunch.runtimeStarted)
            qvbtest::RemoveOnceReleased(title_.container.workFolder + runtimeName_);
    }

    // The bytes of each item, and the archive the package stores for it, damaged for the victim.
    std::string Content(Victim victim) const {
        switch (victim) {
            case Victim::Runtime: return qvbtest::ReadHostFile(DemoRuntimePath());
            case Victim::Content: return "the content of the title\r\n";
            case Victim::Data:
                // Above the file size limit when there is one: the unpacked file hits it.
                return limit_ != nullptr ? std::string(std::stoull(limit_) + 65536, '\0')
                                         : std::string(100000, 'd');
        }
        return std::string();
    }

    static std::string StoredPath(Victim victim, const std::string& runtimeName) {
        switch (victim) {
            case Victim::Runtime: return "C:\\build\\" + runtimeName;
            case Victim::Content: return "C:\\title\\start.crt";
            case Victim::Data: return "C:\\title\\data.bin";
        }
        return std::string();
    }

    TPackageItem Item(Victim victim) const {
        TPackageItem item;
        item.path = StoredPath(victim, runtimeName_);
        item.placement = 1;
        item.storage = 1;
        item.fileTime = kTime;
        item.payload = qvbtest::DeflatedArchive(item.path, Content(victim), kTime);
        if (victim == GetParam().victim) {
            if (GetParam().damage == Damage::CrcFlip) FlipCrc(item.payload);
            if (GetParam().damage == Damage::BrokenStream) BreakStream(item.payload);
        }
        return item;
    }

    qvbtest::OpenTitle title_;
    const char* limit_ = nullptr;
    std::string runtimeName_;
};

TEST_P(DamagedItem, LeavesNoFileUnderItsNameAndStartsTheRuntimeOnlyOnWholeFiles) {
    const DamageCase damageCase = GetParam();
    TPackageContents contents;
    contents.runtimePath = "D:\\elsewhere\\" + runtimeName_;
    contents.contentPath = "C:\\title\\start.crt";
    for (Victim victim : {Victim::Runtime, Victim::Content, Victim::Data}) {
        contents.items.push_back(Item(victim));
        contents.unpackNames.push_back(StoredPath(victim, runtimeName_));
    }
    ASSERT_TRUE(title_.Write(contents));

    platform::ArmingListener listener;
    ASSERT_NE(listener.Window(), 0u);
    const std::string victimName = damageCase.victim == Victim::Runtime   ? runtimeName_
                                   : damageCase.victim == Victim::Content ? std::string("start.crt")
                                                                          : std::string("data.bin");
    cancelledName = damageCase.damage == Damage::Cancel ? "\\" + victimName : std::string();
    const TExtractProgressHook previous = SetExtractProgressHook(&StopTheCancelledOne);
    EXPECT_TRUE(title_.container.UnpackAndLaunch(title_.PackagePath(), listener.Window()));
    SetExtractProgressHook(previous);
    cancelledName.clear();

    const std::string victimTarget = title_.container.workFolder + victimName;
    EXPECT_FALSE(fs::exists(platform::ToHostPath(victimTarget))) << "a damaged item left " << victimTarget;
    const TPassResult& pass = title_.container.lastLaunch.pass;
    ASSERT_EQ(pass.count, 3);
    ASSERT_EQ(pass.Failed(), 1);
    EXPECT_EQ(qvbtest::FailedNames(pass), std::vector<std::string>{StoredPath(damageCase.victim, runtimeName_)});
    for (Victim victim : {Victim::Runtime, Victim::Content, Victim::Data}) {
        if (victim == damageCase.victim) continue;
        const fs::path whole = title_.Work(victim == Victim::Runtime   ? runtimeName_
                                           : victim == Victim::Content ? std::string("start.crt")
                                                                        : std::string("data.bin"));
        EXPECT_EQ(qvbtest::ReadHostFile(whole), Content(victim)) << whole;
    }
    // The temporary archives went in every case.
    EXPECT_TRUE(title_.TempFolderEmpty());

    const bool essential = damageCase.victim != Victim::Data;
    EXPECT_EQ(title_.container.lastLaunch.essentialItemFailed, essential);
    EXPECT_EQ(title_.container.lastLaunch.runtimeStarted, !essential);
    if (!essential) {
        // It ran without the data file, and said so by arming the launcher.
        EXPECT_TRUE(listener.Wait(kPatienceMs));
    }
}

std::vector<DamageCase> AllCases() {
    std::vector<DamageCase> cases;
    for (Damage damage : {Damage::CrcFlip, Damage::BrokenStream, Damage::Cancel, Damage::ShortWrite})
        for (Victim victim : {Victim::Runtime, Victim::Content, Victim::Data}) {
            // Under the limit only the big data item can hit it.
            if (damage == Damage::ShortWrite && victim != Victim::Data) continue;
            cases.push_back({damage, victim});
        }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryDamage, DamagedItem, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<DamageCase>& info) {
                             return std::string(DamageName(info.param.damage)) + VictimName(info.param.victim);
                         });

}  // namespace
