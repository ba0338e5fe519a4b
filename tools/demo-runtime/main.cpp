// qvb-demo-runtime: a stand-in for a title's runtime program, and the runtime kit's
// (qvb_runtime.h) first user: the kit parses its request, reads the title in place and posts.
//
// The launcher starts it in the working folder with
//     -loadexternal_file=<launcher path>?<content file>?<window handle>
// It checks that the content file lies in its current folder, shows what it found for a few
// seconds, and then posts the arming message to the window handle, which lets the launcher
// clean up and end. It posts last, since the launcher removes the working folder, the
// runtime's own file included, soon after the message.
//
// Options, for runs by hand and by tests:
//   --no-wait (in front of the key) or QVB_DEMO_NO_WAIT=1 in the environment: no pause; the
//       window (Windows) is painted once and closed at once.
//   QVB_DEMO_REPORT=<file>: writes a plain report there before posting (format below); it
//       appears complete at once, so a test may wait for the file or for the message.
//
// Report, one "name: value" line each:
//   command line: <the whole command line>      parameters: <the part after the program name>
//   package: <path>   content: <file name>   window: <handle, decimal>   (after a good parse)
//   request: ok | malformed
//   current folder: <folder>   content present: yes | no
//   file: <size> <DOS date and time, 8 hex digits> <name>   (one per file, in listing order)
//   folder: <name>   (one per folder below the current one)
//   package open, stored, raw item, luggage, luggage folder: what it read of the launcher's
//       package in place, without unpacking (in_place_read.h gives the lines)
//
// Exit status: 0 when the request was good, the content file present and the message posted;
// 1 for a malformed command line, 2 for a missing content file, 3 when the post failed.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <qvb_runtime.h>

#include "base/windows_names.h"
#include "platform/command_line.h"
#include "platform/files.h"
#include "platform/find.h"
#include "notice.h"
#include "platform/system.h"
#include "in_place_read.h"

namespace {

constexpr unsigned kShowMilliseconds = 4000;
constexpr const char* kNoWaitOption = "--no-wait";

struct FoundFile {
    std::string name;
    std::uint64_t size = 0;
    std::uint32_t dosTime = 0;
    bool folder = false;
};

std::string WithBackslash(std::string folder) {
    if (folder.empty() || folder.back() != '\\') folder += '\\';
    return folder;
}

std::vector<FoundFile> ListFolder(const std::string& folder) {
    std::vector<FoundFile> found;
    platform::FolderFind find;
    // Hidden and system files count as well as folders: the runtime reports what is there.
    constexpr std::uint32_t everything = platform::kAttrReadOnly | platform::kAttrHidden | platform::kAttrSystem |
                                         platform::kAttrDirectory;
    for (bool more = find.First(WithBackslash(folder) + "*.*", everything); more; more = find.Next()) {
        const platform::FoundEntry& entry = find.Entry();
        if (entry.name == "." || entry.name == "..") continue;
        FoundFile file;
        file.name = entry.name;
        file.size = entry.size;
        file.folder = (entry.attributes & platform::kAttrDirectory) != 0;
        if (!file.folder) platform::GetLastWriteTimeDos(WithBackslash(folder) + entry.name, file.dosTime);
        found.push_back(file);
    }
    return found;
}

std::string Hex8(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(value));
    return text;
}

// Written under a temporary name and then renamed, so that whoever waits for the report never
// reads half of it. The name is a path of the system the runtime runs on, as the environment
// gave it.
bool WriteReport(const std::string& path, const std::string& text) {
    const std::string partial = path + ".part";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        if (!out) return false;
    }
    return std::rename(partial.c_str(), path.c_str()) == 0;
}

}  // namespace

int main() {
    const std::string commandLine = platform::GetCommandLineText();
    const std::string parameters = platform::GetParameterText();

    // The launcher hands its command line over unquoted; a shell or Wine that passes it on as
    // one argument with a blank inside wraps it in quotes, which a run by hand may thus carry.
    std::string requestText = parameters;
    if (requestText.size() >= 2 && requestText.front() == '"' && requestText.back() == '"')
        requestText = requestText.substr(1, requestText.size() - 2);

    const char* noWaitVariable = std::getenv("QVB_DEMO_NO_WAIT");
    bool noWait = noWaitVariable != nullptr && std::string(noWaitVariable) == "1";
    const std::string option = std::string(kNoWaitOption) + " ";
    if (requestText.compare(0, option.size(), option) == 0) {
        noWait = true;
        requestText.erase(0, option.size());
    }

    // The kit takes UTF-8; the system's command line is its own text.
    size_t needed = 0;
    std::string requestUtf8(requestText.size() * 3 + 1, '\0');
    qvb_runtime_from_system_text(requestText.c_str(), requestUtf8.data(), requestUtf8.size(), &needed);
    requestUtf8.resize(needed > 0 ? needed - 1 : 0);
    qvb_runtime_args args;
    const bool parsed = qvb_runtime_parse_args(requestUtf8.c_str(), &args) == QVB_RUNTIME_OK;
    struct {
        std::string packagePath, contentFile;
        std::uintptr_t window = 0;
    } request;
    if (parsed) request = {args.title, args.content, args.window};
    // The folder's names are the system's text.
    std::string contentName(sizeof args.content, '\0');
    if (!parsed || qvb_runtime_to_system_text(args.content, contentName.data(), contentName.size(), &needed) != QVB_RUNTIME_OK)
        needed = 1;
    contentName.resize(needed - 1);
    const std::string folder = platform::GetCurrentFolder();
    const std::vector<FoundFile> files = ListFolder(folder);

    bool contentPresent = false;
    for (const FoundFile& file : files)
        if (parsed && !file.folder && !request.contentFile.empty() && EqualsIgnoringAsciiCase(file.name, contentName))
            contentPresent = true;

    std::string report = "command line: " + commandLine + "\nparameters: " + parameters + "\n";
    report += std::string("request: ") + (parsed ? "ok" : "malformed") + "\n";
    if (parsed) {
        report += "package: " + request.packagePath + "\ncontent: " + request.contentFile +
                  "\nwindow: " + std::to_string(request.window) + "\n";
    }
    report += "current folder: " + folder + "\n";
    report += std::string("content present: ") + (contentPresent ? "yes" : "no") + "\n";
    for (const FoundFile& file : files) {
        if (file.folder)
            report += "folder: " + file.name + "\n";
        else
            report += "file: " + std::to_string(file.size) + " " + Hex8(file.dosTime) + " " + file.name + "\n";
    }
    // The items that stay in the package are read from the launcher's file, which it keeps.
    const TInPlaceRead inPlace = ReadTitleInPlace(parsed ? request.packagePath : std::string());
    if (parsed) report += inPlace.report;
    if (const char* reportPath = std::getenv("QVB_DEMO_REPORT"); reportPath != nullptr && *reportPath != '\0')
        WriteReport(reportPath, report);

    std::string title = parsed && !request.contentFile.empty() ? request.contentFile : std::string("(no title)");
    const std::size_t dot = title.rfind('.');
    if (dot != std::string::npos && dot > 0) title.erase(dot);
    std::string shown = "Title: " + title + "\n";
    if (!parsed) {
        shown += "The command line is not a launcher's request:\n" + parameters + "\n";
    } else {
        const std::string content = request.contentFile.empty() ? std::string("(none named)") : request.contentFile;
        shown += "Content file " + content + (contentPresent ? " found" : " NOT found") + " in\n" + folder + "\n";
        shown += std::to_string(files.size()) + " entries in the folder\nLauncher: " + request.packagePath + "\n";
        shown += inPlace.shown;
    }
    demo::ShowNotice("qvb demo runtime - " + title, shown, noWait ? 0 : kShowMilliseconds);

    if (!parsed) return 1;
    const bool posted = qvb_runtime_done(request.window) == QVB_RUNTIME_OK;
    if (!contentPresent) return 2;
    return posted ? 0 : 3;
}
