// `qvbpack list` shows where the launcher's lookup finds each luggage record for a title: where
// the title lies, checked for presence, or where it is to lie when it runs.
#include "read/luggage_places.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "read/listing.h"
#include "package/package_writer.h"
#include "package/records.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "scratch_folder.h"
#include "read/title_inspect.h"

namespace {

TLuggageInfo Luggage(const std::string& path, const std::string& location) {
    TLuggageInfo record;
    SetRecordText(record.path, path.c_str());
    SetRecordText(record.location, location.c_str());
    return record;
}

class LuggagePlacesTest : public ::testing::Test {
protected:
    void SetUp() override {
        TPackageContents contents;
        contents.programImage = "MZ" + std::string(300, '\0');
        contents.runtimePath = "C:\\b\\run.exe";
        TPackageItem item;
        item.path = "C:\\b\\cover.jpg";
        item.payload = "\xFF\xD8";
        contents.items = {item};
        contents.luggageFiles = {Luggage("C:\\b\\readme.txt", "C:\\docs\\readme.txt"),
                                 Luggage("C:\\b\\gone.txt", "C:\\gone.txt"),
                                 Luggage("  C:\\b\\padded.txt", "C:\\padded.txt")};
        contents.luggageFolders = {Luggage("C:\\b\\media\\", "C:\\media\\")};
        ASSERT_TRUE(WritePackageFile(TitlePath(), contents));
        std::filesystem::create_directories(scratch_.Host("docs"));
        std::filesystem::create_directories(scratch_.Host("media"));
        qvbtest::WriteHostFile(scratch_.Host("docs\\readme.txt"), "read me");
        qvbtest::WriteHostFile(scratch_.Host("padded.txt"), "padded");

        platform::File file(TitlePath(), platform::OpenMode::Read);
        std::vector<std::string> problems;
        ASSERT_TRUE(qvbpack::InspectTitle(file.Get(), title_, problems));
        ASSERT_EQ(title_.luggageFiles.size(), 3u);
    }

    std::string TitlePath() const { return scratch_.System("title.exe"); }
    const qvbpack::InspectedLuggage& File(const std::string& path) const {
        for (const qvbpack::InspectedLuggage& l : title_.luggageFiles)
            if (l.path == path) return l;
        static const qvbpack::InspectedLuggage none;
        return none;
    }

    qvbtest::ScratchFolder scratch_;
    qvbpack::InspectedTitle title_;
};

TEST_F(LuggagePlacesTest, PlacesBesideTheTitleAreCheckedWhereItLies) {
    ASSERT_TRUE(qvbpack::ResolveLuggagePlaces(TitlePath(), title_));
    struct Case {
        const char* path;
        std::string described;
    };
    const std::vector<Case> cases = {
        {"C:\\b\\readme.txt", platform::ToHostPath(scratch_.System("docs\\readme.txt")) + " (present)"},
        {"C:\\b\\gone.txt", platform::ToHostPath(scratch_.System("gone.txt")) + " (missing)"},
        // The lookup trims the name it is asked for, so a record stored with blanks is never found.
        {"  C:\\b\\padded.txt", "(not reached by its path)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(qvbpack::DescribePlace(File(c.path)), c.described);
    }
    ASSERT_EQ(title_.luggageFolders.size(), 1u);
    EXPECT_EQ(qvbpack::DescribePlace(title_.luggageFolders[0]),
              platform::ToHostPath(scratch_.System("media\\")) + " (present)");

    const std::string table = qvbpack::FormatTable(title_);
    EXPECT_NE(table.find("C:\\b\\readme.txt  ->  C:\\docs\\readme.txt\n          = " +
                         platform::ToHostPath(scratch_.System("docs\\readme.txt")) + " (present)\n"),
              std::string::npos)
        << table;
    const std::string json = qvbpack::FormatJson(title_);
    EXPECT_NE(json.find("\"location\": \"C:\\\\gone.txt\", \"place\": \""), std::string::npos) << json;
    EXPECT_NE(json.find("\"place\": null, \"present\": null"), std::string::npos) << "the padded record";
    EXPECT_NE(json.find("\"present\": false"), std::string::npos);
}

TEST_F(LuggagePlacesTest, PlacesForTheFolderTheTitleIsToRunFromAreNotChecked) {
    ASSERT_TRUE(qvbpack::ResolveLuggagePlaces(TitlePath(), title_, "D:\\CD\\Demo.exe"));
    EXPECT_EQ(qvbpack::DescribePlace(File("C:\\b\\readme.txt")), "D:\\CD\\docs\\readme.txt");
    EXPECT_EQ(qvbpack::DescribePlace(File("C:\\b\\gone.txt")), "D:\\CD\\gone.txt");
    EXPECT_EQ(qvbpack::DescribePlace(title_.luggageFolders[0]), "D:\\CD\\media\\");
    EXPECT_NE(qvbpack::FormatJson(title_).find("\"place\": \"D:\\\\CD\\\\gone.txt\", \"present\": null"),
              std::string::npos);
}

TEST_F(LuggagePlacesTest, NothingIsResolvedWithoutAReadablePackageOrADrive) {
    EXPECT_FALSE(qvbpack::ResolveLuggagePlaces(TitlePath(), title_, "Demo.exe"));
    EXPECT_FALSE(qvbpack::ResolveLuggagePlaces(scratch_.System("missing.exe"), title_));
    for (const qvbpack::InspectedLuggage& l : title_.luggageFiles) EXPECT_FALSE(l.placeFound) << l.path;
}

}  // namespace
