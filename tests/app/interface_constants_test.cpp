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
#include "platform/ui.h"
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
        {"status when the runtime's tree ended unarmed", kRuntimeGoneStatus, 2},
        {"status when the user cancelled the start", kCancelledStatus, 3},
        {"status when the launcher faulted", kFaultStatus, 4},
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
        {"caption of a cancelled start still stopping", kStoppingCaption, "Vorgang wird abgebrochen..."},
    };
    for (const Case& c : cases) EXPECT_EQ(c.value, c.expected) << c.what;
}

// What the box takes for the user's cancel, by the window system's own message numbers
// (WM_CLOSE 0x0010, WM_NCLBUTTONDOWN 0x00A1, WM_KEYDOWN 0x0100, WM_SYSKEYDOWN 0x0104,
// WM_COMMAND 0x0111, WM_SYSCOMMAND 0x0112; VK_ESCAPE 0x1B, IDCANCEL 2, SC_CLOSE 0xF060,
// HTCLOSE 20), and what it leaves alone.
TEST(InterfaceConstants, MessagesThatCancelTheStart) {
    struct Case {
        const char* what;
        platform::TMessage message;
        bool cancels;
    };
    const Case cases[] = {
        {"Escape pressed", {0x0100, 0x1B, 0x00010001}, true},
        {"Escape pressed with no focus in the active window", {0x0104, 0x1B, 0}, true},
        {"another key", {0x0100, 0x0D, 0}, false},
        {"Escape released", {0x0101, 0x1B, 0}, false},
        {"the dialog manager's cancel", {0x0111, 2, 0}, true},
        {"the dialog manager's cancel from a control", {0x0111, 0x00000002, 0x1234}, true},
        {"the OK command", {0x0111, 1, 0}, false},
        {"a command of control 0x10002", {0x0111, 0x00010003, 0}, false},
        {"the system menu's close", {0x0112, 0xF060, 0}, true},
        {"the system menu's close from the keyboard", {0x0112, 0xF063, 0}, true},
        {"minimise", {0x0112, 0xF020, 0}, false},
        {"a close", {0x0010, 0, 0}, true},
        {"a press on the close button", {0x00A1, 20, 0}, true},
        {"a press on the caption", {0x00A1, 2, 0}, false},
        {"the arming message", {platform::kArmingMessage, 0, 0}, false},
        {"a timer", {platform::kTimerMessage, 666, 0}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::IsCancelRequest(c.message), c.cancels) << c.what;
}

}  // namespace
