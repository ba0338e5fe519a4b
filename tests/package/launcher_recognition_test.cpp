// How the build step tells the launcher from other files: hand-made program images (the PE
// format's offsets, program_image.h), the launcher's mark as its version resource stores the
// file name (UTF-16LE), packages appended by the package writer and certificate tables laid
// out as signing tools lay them out.
#include "package/launcher_recognition.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "package/package_writer.h"
#include "platform/files.h"
#include "program_image.h"
#include "scratch_folder.h"
#include "title_builder.h"

using namespace qvbtest::pe;

namespace {

// "qvb_installer.exe" in UTF-16LE, written out here rather than taken from the code.
const std::string kMark("q\0v\0b\0_\0i\0n\0s\0t\0a\0l\0l\0e\0r\0.\0e\0x\0e\0", 34);

std::string WithMarkAt(std::string image, std::size_t at) {
    if (image.size() < at + kMark.size()) image.resize(at + kMark.size(), '\x90');
    image.replace(at, kMark.size(), kMark);
    return image;
}

// A package behind image, as qvbpack would append one.
std::string WithPackage(const std::string& image) {
    TPackageContents contents;
    contents.programImage = image;
    contents.runtimePath = "C:\\t\\run.exe";
    contents.unpackNames = {"C:\\t\\run.exe"};
    contents.items = {qvbtest::RawItem("C:\\t\\run.exe", "MZ the runtime", qvbtest::DosTime(2020, 2, 2, 2, 2, 2))};
    contents.alignTitle = true;
    std::string bytes;
    EXPECT_TRUE(BuildPackage(contents, bytes));
    return bytes;
}

struct Case {
    const char* name;
    std::function<std::string()> make;
    bool program, launcherMark, packageEndKnown, carriesPackage;
};

TEST(LauncherRecognition, TellsTheLauncherFromOtherFiles) {
    const std::string launcher = WithMarkAt(ProgramImage(0x800), 0x500);
    const Case cases[] = {
        {"empty file", [] { return std::string(); }, false, false, true, false},
        {"shell script", [] { return std::string("#!/bin/sh\nexit 0\n"); }, false, false, true, false},
        {"MZ and the PE signature, no optional header",
         [] {
             std::string b(0x400, '\0');
             b[0] = 'M';
             b[1] = 'Z';
             Put32(b, 0x3C, 0x80);
             b.replace(0x80, 4, std::string("PE\0\0", 4));
             return WithMarkAt(b, 0x200);
         },
         false, false, true, false},
        {"another Windows program", [] { return ProgramImage(0x800); }, true, false, true, false},
        {"a program naming the launcher in 8-bit text",
         [] {
             std::string b = ProgramImage(0x800);
             b.replace(0x500, 17, "qvb_installer.exe");
             return b;
         },
         true, false, true, false},
        {"the launcher", [&] { return launcher; }, true, true, true, false},
        {"the launcher, its mark across a search block's end",
         [] { return WithMarkAt(ProgramImage(300 * 1024), 256 * 1024 - 5); }, true, true, true, false},
        {"the launcher, its mark in its last bytes",
         [] {
             const std::string b = ProgramImage(0x800);
             return WithMarkAt(b, b.size());
         },
         true, true, true, false},
        {"the launcher, signed", [&] { return Sign(launcher); }, true, true, true, false},
        {"a title", [&] { return WithPackage(launcher); }, true, true, true, true},
        {"a signed title", [&] { return Sign(WithPackage(launcher)); }, true, true, true, true},
        {"a title made from a signed launcher", [&] { return WithPackage(Sign(launcher)); }, true, true, true, true},
        {"a package behind a file that is no program", [] { return WithPackage(std::string(600, 'x')); }, false,
         false, true, true},
        {"a signed launcher whose table runs past the file's end",
         [&] {
             std::string b = Sign(launcher);
             Put32(b, kSecurityAt + 4, Get32(b, kSecurityAt + 4) + 8);
             return b;
         },
         true, true, false, false},
    };
    qvbtest::ScratchFolder scratch;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qvbtest::WriteHostFile(scratch.Host("file.exe"), c.make());
        platform::File file(scratch.System("file.exe"), platform::OpenMode::Read);
        ASSERT_TRUE(file.IsOpen());
        TLauncherImage image;
        ASSERT_TRUE(InspectLauncherImage(file.Get(), image));
        EXPECT_EQ(image.program, c.program);
        EXPECT_EQ(image.launcherMark, c.launcherMark);
        EXPECT_EQ(image.packageEndKnown, c.packageEndKnown);
        EXPECT_EQ(image.carriesPackage, c.carriesPackage);
        EXPECT_EQ(IsWindowsProgram(file.Get()), c.program);
    }
}

}  // namespace
