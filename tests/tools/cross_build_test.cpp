// The Linux and the Windows qvbpack write the same title from the same inputs when stored
// paths and times are stated. Runs in the native build; the Windows program is taken from a
// MinGW build tree (QVB_WINDOWS_QVBPACK) and run under Wine. Its own executable serves as the
// launcher: it is a real Windows program of this build.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "title_fixture.h"

namespace {

std::string Quoted(const std::string& arg) {
    std::string quoted = "'";
    for (char c : arg) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

int Shell(const std::string& command) {
    const int status = std::system(command.c_str());
    return status == -1 ? -1 : (status >> 8) & 0xFF;
}

// The host path as Wine's drive Z: names it.
std::string OnDriveZ(const std::string& hostPath) {
    std::string path = "Z:" + hostPath;
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

TEST(NativeAndWindowsBuilds, WriteIdenticalTitles) {
    const std::string windowsProgram = QVB_WINDOWS_QVBPACK;
    if (windowsProgram.empty() || !std::filesystem::exists(windowsProgram))
        GTEST_SKIP() << "no Windows qvbpack at '" << windowsProgram
                     << "' (build the mingw preset, or configure with -DQVB_WINDOWS_QVBPACK=...)";

    qvbtest::TitleInputs in;
    std::filesystem::copy_file(windowsProgram, in.folder.Host("launcher.exe"),
                               std::filesystem::copy_options::overwrite_existing);
    qvbtest::WriteHostFile(in.folder.Host("title.qvb"),
                           "launcher launcher.exe\n"
                           "time     2024-05-01T12:30:14\n"
                           "runtime  player.exe  as=C:\\Title\\player.exe\n"
                           "content  content.dat as=\"C:\\Title\\Demo Data\\content.dat\" time=2023-11-30T08:00:00\n"
                           "item     lib/engine.dll keep-path as=C:\\Title\\lib\\engine.dll\n"
                           "raw      cover.jpg as=C:\\Title\\cover.jpg\n"
                           "luggage  readme.txt at=C:\\readme.txt as=C:\\Title\\readme.txt\n"
                           "luggage-folder videos at=C:\\videos as=C:\\Title\\videos\n");
    const std::string manifest = in.HostPath("title.qvb");
    const std::string native = in.HostPath("out/native.exe");
    const std::string windows = in.HostPath("out/windows.exe");

    ASSERT_EQ(Shell(Quoted(QVBPACK_PROGRAM) + " build -q " + Quoted(manifest) + " -o " + Quoted(native)), 0);
    ASSERT_EQ(Shell(Quoted(QVB_WINE_RUN) + " " + Quoted(windowsProgram) + " build -q " + Quoted(OnDriveZ(manifest)) +
                    " -o " + Quoted(OnDriveZ(windows)) + " >/dev/null 2>&1"),
              0);
    const std::string a = qvbtest::ReadBytes(native);
    const std::string b = qvbtest::ReadBytes(windows);
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a.size(), b.size());
    EXPECT_TRUE(a == b) << "the titles differ";
}

}  // namespace
