// The launcher's application shell in this very test program, which carries no package: the
// start-up finds nothing to unpack and no runtime to start, so nothing would ever arm the
// clean-up. It must tidy up and end by itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/application.h"
#include "package/extraction_pass.h"
#include "platform/paths.h"
#include "scoped_environment.h"
#include "scratch_folder.h"

namespace fs = std::filesystem;

namespace {

TEST(Application, WithoutPackageRemovesItsWorkFolderAndEndsWithStatusOne) {
    qvbtest::ScratchFolder scratch;
    qvbtest::ScopedEnvironment environment;
    environment.SetTempFolder(scratch.Host().string());

    int status = -1;
    {
        Tqvb_installerApp application;
        EXPECT_EQ(application.Name(), "qvb_installer");
        status = application.Run();
    }
    EXPECT_EQ(status, kNoRuntimeStatus);
    // The start-up had chosen a working folder of its own below the temporary folder...
    ASSERT_FALSE(cleanupFolder.empty());
    EXPECT_EQ(cleanupFolder.back(), '\\');
    const fs::path chosen = platform::ToHostPath(cleanupFolder.substr(0, cleanupFolder.size() - 1));
    EXPECT_EQ(chosen.filename().string(), "qvbrun_1");
    // ...and leaves nothing behind.
    EXPECT_FALSE(fs::exists(chosen));
    EXPECT_TRUE(fs::is_empty(scratch.Host()));
}

// The start-up's extraction pass reports to the dialog's observer, which moves the dialog's
// own bar and nothing else.
TEST(Application, TheExtractionMovesTheDialogsOwnBar) {
    Tqvb_installerDlgClient dialog;
    auto* observer = dynamic_cast<TProgressBarObserver*>(&dialog.PassProgress());
    ASSERT_NE(observer, nullptr);
    EXPECT_EQ(&observer->Bar(), &dialog.ProgressBar());
}

}  // namespace
