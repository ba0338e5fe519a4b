#include "cli/commands.h"

#include <iostream>
#include <vector>

#include "base/name_index.h"
#include "base/path_helpers.h"
#include "write/build.h"
#include "read/code_page_choice.h"
#include "read/listing.h"
#include "read/luggage_places.h"
#include "package/file_container.h"
#include "package/item_plan.h"
#include "platform/interrupt.h"
#include "platform/console.h"
#include "platform/errors.h"
#include "platform/paths.h"
#include "platform/progress.h"
#include "cli/progress.h"
#include "platform/files.h"
#include "platform/find.h"
#include "read/title_inspect.h"
#include "read/unpack_plan.h"
#include "read/verify.h"

namespace qvbpack {

namespace {

// The extraction pass moves the same kind of bar as the launcher's dialog, through the same
// observer; on a terminal it is the build's progress line.
class TerminalBar : public platform::ProgressControl {
public:
    void SetRange(int low, int high) override {
        low_ = low;
        high_ = high;
    }
    void SetPosition(int position) override { position_ = position; }
    void Repaint() override {
        const int span = high_ > low_ ? high_ - low_ : 1;
        std::cerr << "\r" << RenderProgress(static_cast<std::uint64_t>(position_ - low_), static_cast<std::uint64_t>(span), "unpacking");
        std::cerr.flush();
        shown_ = true;
    }
    void Clear() {
        if (shown_) std::cerr << "\r" << std::string(RenderProgress(0, 1, "").size(), ' ') << "\r";
        shown_ = false;
    }

private:
    int low_ = 0;
    int high_ = 100;
    int position_ = 0;
    bool shown_ = false;
};

// The file an item becomes in the container's working folder, named as this process names
// files.
std::string FileOf(const TFileContainer& container, const TItemTarget& plan) {
    return PathInWorkFolder(container.workFolder, container.nameCodePage, plan.file);
}

constexpr const char* kNotATitle = "not a qvb title (no package behind the program)";

void ReportUnreadable(const std::string& hostPath, platform::FileHandle file, bool hasPackage,
                      const std::vector<std::string>& problems) {
    if (!hasPackage) {
        // A program whose image the file does not hold whole is a title cut short far more
        // often than some other program: a download that broke off.
        const std::string cut = CutShortProblem(file);
        std::cerr << "qvbpack: " << hostPath << ": " << (cut.empty() ? kNotATitle : "damaged title: " + cut) << "\n";
        return;
    }
    for (const std::string& problem : problems)
        std::cerr << "qvbpack: " << hostPath << ": damaged title: " << problem << "\n";
}

// Opens a title for reading, or says why not: a folder is named as one (a system's open of a
// folder fails with words that do not say so, or succeeds), any other failure with the
// system's reason.
bool OpenTitle(const std::string& hostPath, platform::File& file) {
    const std::string path = SystemPathOfHost(hostPath);
    if (IsFolder(path.c_str())) {
        std::cerr << "qvbpack: " << hostPath << ": is a folder, not a title\n";
        return false;
    }
    file.Reset(platform::OpenFile(path, platform::OpenMode::Read));
    if (file.IsOpen()) return true;
    std::cerr << "qvbpack: " << hostPath << ": cannot open it ("
              << platform::SystemErrorText(platform::LastSystemError()) << ")\n";
    return false;
}

}  // namespace

int RunList(const std::string& hostPath, bool json, const std::string& placedAt, unsigned codePage) {
    platform::File file;
    if (!OpenTitle(hostPath, file)) return 1;
    InspectedTitle title;
    std::vector<std::string> problems;
    DirectoryBlockBytes block;
    // The list shows no seals: neither this reading nor the launcher's reader below checks
    // them (a CRC of each of 10^5 entries); nothing the list shows depends on them.
    if (!InspectTitle(file.Get(), title, problems, &block, false)) {
        ReportUnreadable(hostPath, file.Get(), title.hasPackage, problems);
        return 1;
    }
    const CodePageChoice names = ChooseCodePage(title, codePage);
    codePage = names.codePage;
    // The independent reading found the title sound; the launcher's own reader and its
    // extraction's plan give what the start makes of the items, and the luggage's places. The
    // reader loads the directory from the bytes read above rather than read it again.
    // The reader goes before the report is written: its trees are as large as the directory.
    {
        TFileContainer reader(false);
        TStoredDirectory stored = block.Stored();  // used up by the load
        stored.checkSeals = false;
        const bool opened = reader.OpenPackage(SystemPathOfHost(hostPath), &stored);
        block = DirectoryBlockBytes();
        if (opened) ResolveUnpackList(reader, title, codePage);
        if (!(opened && ResolveLuggagePlaces(reader, title, placedAt)) && !placedAt.empty()) {
            std::cerr << "qvbpack: --placed-at: " << placedAt << ": not a Windows path with a drive\n";
            return 1;
        }
    }
    if (json)
        std::cout << FormatJson(title, names);
    else
        WriteTable(title, names, std::cout);
    return 0;
}

int RunVerify(const std::string& hostPath, bool quiet, unsigned codePage) {
    platform::File file;
    if (!OpenTitle(hostPath, file)) return 1;
    // The code page decides which names are one file; the reading of the directory here only
    // chooses it, the report reads it again on its own.
    CodePageChoice names;
    {
        InspectedTitle title;
        std::vector<std::string> ignored;
        InspectTitle(file.Get(), title, ignored, nullptr, false);  // the report checks the seals
        names = ChooseCodePage(title, codePage);
        const std::string stray = FirstNameNotIn(title, names.codePage);
        if (title.hasPackage && !stray.empty())
            std::cerr << "qvbpack: " << hostPath << ": warning: the name '"
                      << CodePageToUtf8(names.codePage, stray) << "' is not valid text in "
                      << DescribeCodePage(names) << "; was the title built for another code page?\n";
    }
    codePage = names.codePage;
    const VerifyReport report = VerifyTitleReport(SystemPathOfHost(hostPath), codePage);
    if (!report.opened) {
        std::cerr << "qvbpack: " << hostPath << ": cannot open it (" << report.openError << ")\n";
        return 1;
    }
    if (!report.hasPackage) {
        ReportUnreadable(hostPath, file.Get(), false, report.problems);
        return 1;
    }
    for (const std::string& problem : report.problems)
        std::cerr << "qvbpack: " << hostPath << ": damaged title: " << problem << "\n";
    if (!report.problems.empty()) return 1;
    if (quiet) return 0;
    std::cout << hostPath << ": sound\n";
    std::cout << "  names: " << DescribeCodePage(names) << "\n";
    for (const std::string& line : DescribeImage(SystemPathOfHost(hostPath))) std::cout << "  " << line << "\n";
    return 0;
}

}  // namespace qvbpack

namespace qvbpack {

namespace {

// True when the folder (trailing backslash) is seen to hold no entry at all, hidden ones
// included; false also when it cannot be listed.
bool FolderIsEmpty(const std::string& folder) {
    platform::FolderFind find;
    constexpr std::uint32_t kEveryEntry = platform::kAttrHidden | platform::kAttrSystem | platform::kAttrDirectory;
    bool more = find.First(folder + "*", kEveryEntry);
    if (!more) return false;
    for (; more; more = find.Next()) {
        const std::string& name = find.Entry().name;
        if (name != "." && name != "..") return false;
    }
    return true;
}

}  // namespace

int RunExtract(const std::string& hostTitle, const std::string& hostFolder, bool all, bool quiet, unsigned codePage) {

    // The launcher's reader trusts what it reads; a title that the independent reading finds
    // broken is reported as such and not unpacked.
    CodePageChoice names;
    DirectoryBlockBytes block;  // what the planning reader below loads from
    {
        platform::File file;
        if (!OpenTitle(hostTitle, file)) return 1;
        InspectedTitle title;
        std::vector<std::string> problems;
        if (!InspectTitle(file.Get(), title, problems, &block)) {
            ReportUnreadable(hostTitle, file.Get(), title.hasPackage, problems);
            return 1;
        }
        names = ChooseCodePage(title, codePage);
        codePage = names.codePage;
    }

    // Made only for a title that can be read: a mistyped title name leaves no empty folder.
    std::string folder = SystemPathOfHost(hostFolder);
    AddTrailingBackslash(folder);
    // A folder made now, or one that is empty, holds no item's file yet: nothing to test for.
    const bool madeNow = !IsFolder(folder.c_str());
    if (madeNow && !CreateFoldersOfPath(folder.c_str())) {
        std::cerr << "qvbpack: " << hostFolder << ": cannot create the folder ("
                  << platform::SystemErrorText(platform::LastSystemError()) << ")\n";
        return 1;
    }

    // The items to come out, in the order the pass takes them, each with its target.
    struct Wanted {
        std::string name;
        std::string target;   // empty when the launcher would not unpack it
        std::string problem;  // why not
    };
    std::vector<Wanted> wanted;
    {
        TFileContainer reader(false);
        reader.workFolder = folder;
        // qvbpack's own file names are UTF-8 on every system.
        reader.nameCodePage = codePage;
        const TStoredDirectory stored = block.Stored();  // used up by the load
        const bool opened = reader.OpenPackage(SystemPathOfHost(hostTitle), &stored);
        block = DirectoryBlockBytes();
        if (!opened) {
            std::cerr << "qvbpack: " << hostTitle << ": cannot open it or read its package directory\n";
            return 1;
        }
        for (const ListedItem& item : PlanUnpackList(reader, codePage)) {
            // The folder given here, not the launcher's, decides whether a path is too long.
            const std::string problem = item.onlyTooLong ? std::string() : item.problem;
            wanted.push_back({item.name, problem.empty() ? FileOf(reader, item.plan) : "", problem});
        }
        if (all) {
            std::vector<std::string> listedNames;
            // As the pass that skips them takes them: trimmed, then without regard to case.
            for (const Wanted& w : wanted) listedNames.push_back(LookupKey(w.name));
            const NoCaseNameIndex listedIndex(std::move(listedNames));
            for (int rank = 0; rank < reader.entries.Count(); ++rank) {
                TFileContainerTreeEntry entry;
                if (!reader.entries.GetAt(rank, &entry)) continue;
                if (listedIndex.Contains(entry.path)) continue;
                const TItemTarget plan = PlanEntry(entry);
                wanted.push_back({entry.path, plan.Refused() ? "" : FileOf(reader, plan),
                                  plan.Refused() ? FaultWords(plan.refusal) : ""});
            }
        }
    }
    std::size_t kept = 0;
    const bool empty = madeNow || FolderIsEmpty(folder);
    for (const Wanted& w : wanted) {
        if (empty || w.target.empty() || !PathExists(w.target.c_str())) continue;
        ++kept;
        std::cerr << "qvbpack: warning: " << platform::ToHostPath(w.target) << ": exists already and is kept\n";
    }

    // The same pass as the launcher's start, its bar the progress line on a terminal.
    TFileContainer container(false);
    container.workFolder = folder;
    container.nameCodePage = codePage;
    TerminalBar bar;
    bar.SetRange(0, 100);
    TProgressBarObserver barObserver(bar);
    const bool showProgress = !quiet && platform::IsTerminal(platform::StandardStream::Error);
    TPassResult result;
    // Ctrl-C stops the pass at the next block of every item: what was being written goes again,
    // what came out whole stays, and nothing that was there before is touched. Then the process
    // ends as the interruption asked, as a build does.
    platform::CatchInterrupts();
    TPassCancel interrupt;
    interrupt.FollowInterrupts();
    if (!UnpackTitle(container, SystemPathOfHost(hostTitle), all, showProgress ? &barObserver : nullptr, result,
                     &interrupt)) {
        std::cerr << "qvbpack: " << hostTitle << ": cannot open it or read its package directory\n";
        return 1;
    }
    bar.Clear();
    if (interrupt.Raised()) {
        std::cerr << "qvbpack: " << hostTitle << ": interrupted; no partly written file is left in " << hostFolder
                  << "\n";
        platform::EndAsInterrupted();
    }

    // Each item that did not come out whole, by name and with its reason; the extraction left
    // no file under its name. The pass takes the items in the order planned above.
    int failed = 0;
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        const Wanted& w = wanted[i];
        // Taken by the pass and not among its failures: whole.
        const bool taken = i < static_cast<std::size_t>(result.count);
        const TItemResult* outcome = taken ? result.FailureAt(static_cast<int>(i)) : nullptr;
        const bool misplaced = outcome != nullptr && outcome->name != w.name;
        if (taken && outcome == nullptr && w.problem.empty()) continue;
        ++failed;
        std::cerr << "qvbpack: " << hostTitle << ": " << CodePageToUtf8(codePage, w.name) << ": ";
        if (!w.problem.empty())
            std::cerr << "not unpacked: " << CodePageToUtf8(codePage, w.problem) << "\n";
        else if (!taken || misplaced)
            std::cerr << "was not unpacked\n";
        else if (outcome->failure.what == TItemFault::PathTooLong)
            std::cerr << DescribeFailure(outcome->failure) << "\n";
        else
            std::cerr << "did not come out whole: " << DescribeFailure(outcome->failure) << "\n";
    }

    // The launcher's own test before the start, on the listed items only: --all may have
    // unpacked an entry the list does not name, which the launcher never would.
    TStartFileFault runtimeFile = TStartFileFault::None;
    TStartFileFault contentFile = TStartFileFault::None;
    const bool startable = CheckStartFiles(container.unpackList, result, container.entries, container.workFolder, container.nameCodePage,
                                           container.runtimePath, container.contentPath, runtimeFile, contentFile);
    auto reportStartFile = [&](TStartFileFault fault, const char* what, const std::string& path) {
        if (fault == TStartFileFault::None) return;
        std::string fileName;
        GetFileName(path, fileName);
        std::cerr << "qvbpack: " << hostTitle << ": " << what << " '" << CodePageToUtf8(codePage, path) << "': ";
        if (fault == TStartFileFault::ItemFailed)
            std::cerr << "its item did not come out whole";
        else if (fileName.empty())
            std::cerr << "the path names no file";
        else
            std::cerr << "no listed item becomes the file '" << CodePageToUtf8(codePage, fileName) << "'";
        std::cerr << "; the launcher would start no runtime\n";
    };
    reportStartFile(runtimeFile, "runtime", container.runtimePath);
    reportStartFile(contentFile, "content file", container.contentPath);

    if (!quiet) {
        // A file that was there already was kept, not unpacked: it counts as whole for the
        // start, as it does for the launcher, but nothing came out for it.
        const std::size_t whole = wanted.size() - static_cast<std::size_t>(failed);
        const std::size_t unpacked = whole >= kept ? whole - kept : 0;
        std::cout << "unpacked " << unpacked << " of " << wanted.size() << (wanted.size() == 1 ? " item" : " items")
                  << " into " << hostFolder;
        if (kept > 0) std::cout << ", kept " << kept << (kept == 1 ? " existing file" : " existing files");
        std::cout << ", names in " << DescribeCodePage(names) << "\n";
    }
    return failed == 0 && startable ? 0 : 1;
}

}  // namespace qvbpack
