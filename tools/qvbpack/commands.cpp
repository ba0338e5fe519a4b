#include "commands.h"

#include <iostream>
#include <vector>

#include "base/name_index.h"
#include "base/path_helpers.h"
#include "build.h"
#include "listing.h"
#include "luggage_places.h"
#include "package/extraction.h"
#include "package/file_container.h"
#include "platform/console.h"
#include "platform/errors.h"
#include "platform/paths.h"
#include "platform/progress.h"
#include "progress.h"
#include "platform/files.h"
#include "title_inspect.h"
#include "verify.h"

namespace qvbpack {

namespace {

// The extraction pass moves the same kind of bar as the launcher's dialog; on a terminal it
// is the build's progress line.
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

}  // namespace

int RunList(const std::string& hostPath, bool json, const std::string& placedAt) {
    platform::File file(SystemPathOfHost(hostPath), platform::OpenMode::Read);
    if (!file.IsOpen()) {
        std::cerr << "qvbpack: " << hostPath << ": cannot open the title ("
                  << platform::SystemErrorText(platform::LastSystemError()) << ")\n";
        return 1;
    }
    InspectedTitle title;
    std::vector<std::string> problems;
    if (!InspectTitle(file.Get(), title, problems)) {
        for (const std::string& problem : problems) std::cerr << "qvbpack: " << hostPath << ": " << problem << "\n";
        return 1;
    }
    // The independent reading found the title sound; the launcher's own reader gives the places.
    if (!ResolveLuggagePlaces(SystemPathOfHost(hostPath), title, placedAt) && !placedAt.empty()) {
        std::cerr << "qvbpack: --placed-at: " << placedAt << ": not a Windows path with a drive\n";
        return 1;
    }
    std::cout << (json ? FormatJson(title) : FormatTable(title));
    return 0;
}

int RunVerify(const std::string& hostPath, bool quiet) {
    const std::vector<std::string> problems = VerifyTitle(SystemPathOfHost(hostPath));
    for (const std::string& problem : problems) std::cerr << hostPath << ": " << problem << "\n";
    if (!problems.empty()) return 1;
    if (!quiet) std::cout << hostPath << ": sound\n";
    return 0;
}

}  // namespace qvbpack

namespace qvbpack {

int RunExtract(const std::string& hostTitle, const std::string& hostFolder, bool all, bool quiet) {
    std::string folder = SystemPathOfHost(hostFolder);
    AddTrailingBackslash(folder);
    if (!IsFolder(folder.c_str()) && !CreateFoldersOfPath(folder.c_str())) {
        std::cerr << "qvbpack: " << hostFolder << ": cannot create the folder ("
                  << platform::SystemErrorText(platform::LastSystemError()) << ")\n";
        return 1;
    }

    TFileContainer container(false);
    container.workFolder = folder;
    if (!container.UnpackAndLaunch(false, SystemPathOfHost(hostTitle), 0)) {
        std::cerr << "qvbpack: " << hostTitle << ": cannot open it or read its package directory\n";
        return 1;
    }

    // The items to come out, in the order the pass takes them, each with its target.
    struct Wanted {
        std::string name;
        std::string target;
    };
    std::vector<Wanted> wanted;
    for (int i = 0; i < container.unpackList.Count(); ++i)
        wanted.push_back({container.unpackList.At(i), container.TargetOfItem(container.unpackList.At(i))});
    if (all) {
        std::vector<std::string> listedNames;
        for (const Wanted& w : wanted) listedNames.push_back(w.name);
        const NoCaseNameIndex listedIndex(std::move(listedNames));
        for (int rank = 0; rank < container.entries.Count(); ++rank) {
            TFileContainerTreeEntry entry;
            if (!container.entries.GetAt(rank, &entry)) continue;
            // Listed ones are compared as the pass that skips them compares: without regard to case.
            if (listedIndex.Contains(entry.path)) continue;
            wanted.push_back({entry.path, container.TargetOfEntry(entry)});
        }
    }
    for (const Wanted& w : wanted)
        if (!w.target.empty() && PathExists(w.target.c_str()))
            std::cerr << "qvbpack: warning: " << platform::ToHostPath(w.target) << ": exists already and is kept\n";

    // The launcher's bar is registered once and never cleared; so is this one.
    static TerminalBar bar;
    if (!quiet && platform::IsTerminal(platform::StandardStream::Error)) {
        bar.SetRange(0, 100);
        registeredProgressBar = &bar;
    }
    container.RunExtractionPass();
    if (all) ExtractUnlistedItems(container);
    bar.Clear();

    // Each item that did not come out whole, by name and with the reason when one is plain;
    // the extraction left no file under its name.
    int failed = 0;
    for (const Wanted& w : wanted) {
        if (container.failedItems.IndexOf(w.name) == NotFound) continue;
        ++failed;
        std::cerr << "qvbpack: " << hostTitle << ": " << w.name << ": ";
        TFileContainerTreeEntry entry;
        if (!container.entries.FindKey(w.name.c_str(), 0, &entry))
            std::cerr << "no such entry\n";
        else if (w.target.empty())
            std::cerr << "its file name is refused (a device name or only dots)\n";
        else if (w.target.size() >= kMaxPath)
            std::cerr << "its target path would be " << w.target.size() << " characters, more than the "
                      << kMaxPath - 1 << " a Windows path holds\n";
        else
            std::cerr << "did not come out whole (a damaged record or archive, or a write that fell short)\n";
    }
    if (!quiet)
        std::cout << "unpacked " << wanted.size() - static_cast<std::size_t>(failed) << " of " << wanted.size()
                  << " items into " << hostFolder << "\n";
    return failed == 0 ? 0 : 1;
}

}  // namespace qvbpack
