// The ZIP library links into our programs on both backends and reads and writes real archives.
#include <gtest/gtest.h>
#include <minizip/unzip.h>
#include <minizip/zip.h>

#include <string>

#include "scratch_folder.h"

namespace {

TEST(MinizipSmoke, WritesAndReadsBackADeflatedMember) {
    qvbtest::ScratchFolder scratch;
    const std::string archive = scratch.Host("smoke.zip").string();
    const std::string payload(10000, 'q');

    zipFile writer = zipOpen(archive.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(writer, nullptr);
    zip_fileinfo info{};
    ASSERT_EQ(zipOpenNewFileInZip(writer, "C:\\dir\\member.txt", &info, nullptr, 0, nullptr, 0, nullptr,
                                  Z_DEFLATED, 9),
              ZIP_OK);
    ASSERT_EQ(zipWriteInFileInZip(writer, payload.data(), static_cast<unsigned>(payload.size())), ZIP_OK);
    ASSERT_EQ(zipCloseFileInZip(writer), ZIP_OK);
    ASSERT_EQ(zipClose(writer, nullptr), ZIP_OK);

    unzFile reader = unzOpen(archive.c_str());
    ASSERT_NE(reader, nullptr);
    unz_global_info global{};
    ASSERT_EQ(unzGetGlobalInfo(reader, &global), UNZ_OK);
    EXPECT_EQ(global.number_entry, 1u);
    ASSERT_EQ(unzGoToFirstFile(reader), UNZ_OK);
    char name[260] = {};
    unz_file_info file{};
    ASSERT_EQ(unzGetCurrentFileInfo(reader, &file, name, sizeof name, nullptr, 0, nullptr, 0), UNZ_OK);
    EXPECT_STREQ(name, "C:\\dir\\member.txt");
    EXPECT_EQ(file.compression_method, static_cast<uLong>(Z_DEFLATED));
    EXPECT_LT(file.compressed_size, payload.size());
    ASSERT_EQ(unzOpenCurrentFile(reader), UNZ_OK);
    std::string out(payload.size() + 10, '\0');
    EXPECT_EQ(unzReadCurrentFile(reader, out.data(), static_cast<unsigned>(out.size())),
              static_cast<int>(payload.size()));
    out.resize(payload.size());
    EXPECT_EQ(unzCloseCurrentFile(reader), UNZ_OK);
    EXPECT_EQ(out, payload);
    EXPECT_EQ(unzClose(reader), UNZ_OK);
}

TEST(MinizipSmoke, OpensAnArchiveMadeByAnotherTool) {
    const auto corpus = qvbtest::SharedDataFolder("zip-corpus");
    if (corpus.empty()) GTEST_SKIP() << "the shared zip corpus is not beside this checkout";
    unzFile reader = unzOpen((corpus / "zip.zip").string().c_str());
    ASSERT_NE(reader, nullptr);
    unz_global_info global{};
    ASSERT_EQ(unzGetGlobalInfo(reader, &global), UNZ_OK);
    EXPECT_EQ(global.number_entry, 3u);  // dir/, file1, file2
    EXPECT_EQ(unzClose(reader), UNZ_OK);
}

}  // namespace
