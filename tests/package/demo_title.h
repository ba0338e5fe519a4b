// The fixture of the tests that start the demo runtime from a real title: the runtime's bytes,
// an open title in a scratch folder of its own, the runtime's report in that folder, and the
// runtime's program file released and removed again at the end.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "demo_report.h"
#include "package/package_writer.h"
#include "title_builder.h"

namespace qvbtest {

class DemoRuntimeTitleTest : public ::testing::Test {
protected:
    // A test built without the demo runtime is skipped; a derived SetUp calls this one first and
    // returns when IsSkipped() or HasFatalFailure() says so.
    void SetUp() override {
        if (DemoRuntimePath().empty()) GTEST_SKIP() << "built without the demo runtime";
        runtime_ = ReadHostFile(DemoRuntimePath());
        ASSERT_FALSE(runtime_.empty());
        reportPath_ = title_.scratch.Host("report.txt");
        title_.environment.Set("QVB_DEMO_REPORT", reportPath_.string());
        title_.environment.Set("QVB_DEMO_NO_WAIT", std::string("1"));
    }

    void TearDown() override {
        if (!DemoRuntimePath().empty()) RemoveOnceReleased(title_.container.workFolder + DemoRuntimeFileName());
    }

    std::string runtime_;
    OpenTitle title_;
    TPackageContents contents_;
    std::filesystem::path reportPath_;
};

}  // namespace qvbtest
