// The numbers and names that stored titles, runtime programs and users' scripts rely on, in one
// table, each against the number or text itself. A change to any of them breaks every title
// already shipped or every runtime already written, so it must never pass unnoticed.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "app/application.h"
#include "package/package_format.h"
#include "package/records.h"
#include "platform/messages.h"
#include "unzip/zip_unpacker.h"
#include "workdir/naming.h"

namespace {

TEST(InterfaceConstants, NumbersThatTitlesAndRuntimesRelyOn) {
    struct Case {
        const char* what;
        long long value;
        long long expected;
    };
    const Case cases[] = {
        {"package magic, first field of the directory block", kPackageMagic, 666999},
        {"stored size of an entry", static_cast<long long>(kEntryStoredSize), 549},
        {"stored size of an entry, as its record type has it", static_cast<long long>(TFileContainerTreeEntry::kStoredSize), 549},
        {"stored size of a luggage record", static_cast<long long>(kLuggageStoredSize), 520},
        {"stored size of a luggage record, as its record type has it", static_cast<long long>(TLuggageInfo::kStoredSize), 520},
        {"text field of a record", static_cast<long long>(kRecordTextSize), 260},
        {"storage bit of a zipped payload", kStorageZipped, 1},
        {"placement bit of an item unpacked by its bare name", kPlacementBareName, 1},
        {"arming message the runtime posts (WM_USER + 1)", platform::kArmingMessage, 0x0401},
        {"clean-up timer id", kCleanupTimerId, 666},
        {"clean-up delay in ms", kCleanupDelayMs, 5000},
        {"unpacker: unsupported compression method", EXTRACT_UNSUPPORTED_METHOD, -107},
        {"unpacker: failure of its own", EXTRACT_FAILED, -200},
        {"unpacker: cancelled", EXTRACT_CANCELLED, -201},
        {"working folder numbers tried", kWorkFolderCandidates, 1000},
        {"progress dialog template", kProgressDialogTemplate, 2000},
        {"progress bar control", kProgressControlId, 101},
        {"status when no runtime started", kNoRuntimeStatus, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(c.value, c.expected) << c.what;
}

TEST(InterfaceConstants, NamesThatTitlesAndRuntimesRelyOn) {
    struct Case {
        const char* what;
        std::string value;
        const char* expected;
    };
    const Case cases[] = {
        {"working folder prefix", kWorkFolderPrefix, "qvbrun_"},
        {"marker of a failed removal", kMarkerFileName, "fgk579434l.dat"},
        {"application name", kApplicationName, "qvb_installer"},
        {"icon resource", kLogoIconName, "QVB_LOGO"},
        {"progress caption", QVB_PROGRESS_CAPTION, "Daten werden geladen..."},
    };
    for (const Case& c : cases) EXPECT_EQ(c.value, c.expected) << c.what;
}

}  // namespace
