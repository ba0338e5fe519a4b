// qvb-probe-runtime: a runtime program for the end-to-end tests. Packed into a title in place of
// a real runtime, it accepts the launcher's command line and then does what the test asks of
// it, step by step, reporting what it saw:
//
//   QVB_PROBE_PLAN    steps separated by commas:
//                       idle          wait until the launcher's window answers messages, that
//                                     is, until its start-up is over and its loop runs
//                       describe      look at the window it was handed, from outside
//                       arm           post the arming message to it
//                       timer:ID      post it a timer message with that id, as if a timer
//                                     of its own had fired (Windows only)
//                       sleep:MS      wait
//                       hold:NAME:MS  keep the file NAME of the current folder open for MS
//                       hold:NAME:await  keep it open until the file QVB_PROBE_RELEASE exists
//                                     (at most a minute): held for certain while the launcher
//                                     does what the test watches, however slow the machine
//                       await         wait until the file QVB_PROBE_RELEASE exists (at most a
//                                     minute): a runtime that lives as long as the test wants
//                       read:NAME     open the file NAME (a path relative to the current folder,
//                                     "levels\map1.txt") and report its bytes in hexadecimal,
//                                     as "read NAME: <hex>", or "read NAME: missing"
//                       exists:NAME   whether a file or folder NAME is there: "exists NAME: yes"
//                       child         start this program once more, with the same command line
//                                     and current folder, to follow the plan QVB_PROBE_CHILD_PLAN
//                                     and report to QVB_PROBE_CHILD_REPORT, and go on without
//                                     waiting for it: a helper that outlives the runtime
//   QVB_PROBE_STARTED a file created empty as soon as the program runs, before its plan, so that
//                     a test can tell that the runtime is up
//   QVB_PROBE_REPORT  the file the report goes to ("name: value" lines), written when the
//                     plan is done, under a temporary name first, so it appears complete. Its
//                     last line, "finished at", is the wall-clock time in ms just before the
//                     program ends.
//
// It keeps to the platform layer like any program of the project, and exits 0 when the command
// line was the launcher's and every step worked.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/command_line.h"
#include "platform/files.h"
#include "platform/launch.h"
#include "platform/messages.h"
#include "platform/system.h"
#include "window_probe.h"
#include "scoped_environment.h"

namespace {

constexpr int kProgressControlId = 101;
constexpr unsigned kIdleLimitMs = 60000;
constexpr const char* kKey = "-loadexternal_file=";

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator))
        if (!part.empty()) parts.push_back(part);
    return parts;
}

long long WallClockMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The window handle is the text after the last '?'.
bool ParseWindow(const std::string& parameters, std::uintptr_t& window, std::string& content,
                 std::string& packagePath) {
    if (parameters.compare(0, std::string(kKey).size(), kKey) != 0) return false;
    const std::size_t last = parameters.rfind('?');
    if (last == std::string::npos || last == 0) return false;
    const std::size_t before = parameters.rfind('?', last - 1);
    if (before == std::string::npos) return false;
    content = parameters.substr(before + 1, last - before - 1);
    packagePath = parameters.substr(std::string(kKey).size(), before - std::string(kKey).size());
    const std::string digits = parameters.substr(last + 1);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return false;
    window = static_cast<std::uintptr_t>(std::strtoull(digits.c_str(), nullptr, 10));
    return true;
}

std::string Hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(value));
    return text;
}

void Sleep(unsigned ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Waits until the file QVB_PROBE_RELEASE exists, at most kIdleLimitMs; false without it.
bool AwaitRelease() {
    const char* release = std::getenv("QVB_PROBE_RELEASE");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kIdleLimitMs);
    bool released = false;
    while (release != nullptr && !(released = std::ifstream(release).good()) &&
           std::chrono::steady_clock::now() < deadline)
        Sleep(20);
    return released;
}

}  // namespace

int main() {
    if (const char* started = std::getenv("QVB_PROBE_STARTED"); started != nullptr && started[0] != '\0') {
        std::ofstream mark(started, std::ios::binary | std::ios::trunc);
    }
    const std::string parameters = platform::GetParameterText();
    std::string report = "parameters: " + parameters + "\n";
    report += "current folder: " + platform::GetCurrentFolder() + "\n";
    std::uintptr_t window = 0;
    std::string content;
    std::string packagePath;
    bool good = ParseWindow(parameters, window, content, packagePath);
    report += std::string("request: ") + (good ? "ok" : "malformed") + "\n";
    report += "window: " + std::to_string(window) + "\ncontent: " + content + "\n";

    // Taken now: a helper's start changes the variables for the helper.
    const char* reportVariable = std::getenv("QVB_PROBE_REPORT");
    const std::string reportPath = reportVariable != nullptr ? reportVariable : "";
    const char* planVariable = std::getenv("QVB_PROBE_PLAN");
    const std::string planText = planVariable != nullptr ? planVariable : "";
    const char* plan = planVariable != nullptr ? planText.c_str() : nullptr;
    for (const std::string& step : Split(plan != nullptr && good ? plan : "", ',')) {
        const std::vector<std::string> words = Split(step, ':');
        if (words.empty()) continue;
        if (words[0] == "idle") {
            const bool idle = qvbtest::WaitForWindowIdle(window, kIdleLimitMs);
            report += std::string("idle: ") + (idle ? "yes" : "no") + "\n";
            good = good && idle;
        } else if (words[0] == "describe") {
            qvbtest::TWindowDescription seen;
            const bool exists = qvbtest::DescribeWindow(window, kProgressControlId, seen);
            report += std::string("window exists: ") + (exists ? "yes" : "no") + "\n";
            report += "window class: " + seen.className + "\nwindow caption: " + seen.caption + "\n";
            report += std::string("window visible: ") + (seen.visible ? "yes" : "no") + "\n";
            report += "window process: " + std::to_string(seen.processId) + "\n";
            report += "window style: " + Hex(seen.style) + "\nwindow extended style: " + Hex(seen.extendedStyle) + "\n";
            report += std::string("owner present: ") + (seen.hasOwner ? "yes" : "no") + "\n";
            report += "owner caption: " + seen.ownerCaption + "\n";
            report += std::string("owner visible: ") + (seen.ownerVisible ? "yes" : "no") + "\n";
            report += "control style: " + Hex(seen.controlStyle) + "\n";
            report += "control extended style: " + Hex(seen.controlExtendedStyle) + "\n";
            // The progress dialog's template, from the launcher's program file.
            qvbtest::TDialogTemplate dialog;
            if (qvbtest::DescribeDialogResource(packagePath, 2000, dialog)) {
                report += "template: " + Hex(dialog.style) + " " + Hex(dialog.extendedStyle) + " " +
                          std::to_string(dialog.x) + "," + std::to_string(dialog.y) + " " +
                          std::to_string(dialog.width) + "x" + std::to_string(dialog.height) + " \"" +
                          dialog.caption + "\" " + std::to_string(dialog.fontSize) + " \"" + dialog.fontName + "\"\n";
                for (const qvbtest::TDialogItemTemplate& item : dialog.items)
                    report += "template item: " + std::to_string(item.id) + " " + item.className + " \"" + item.text +
                              "\" " + Hex(item.style) + " " + Hex(item.extendedStyle) + " " + std::to_string(item.x) +
                              "," + std::to_string(item.y) + " " + std::to_string(item.width) + "x" +
                              std::to_string(item.height) + "\n";
            }
            // The launcher's icon, from its program file (the package path names it).
            std::vector<qvbtest::TIconImage> images;
            if (qvbtest::DescribeIconResource(packagePath, "QVB_LOGO", images)) {
                for (const qvbtest::TIconImage& image : images)
                    report += "logo image: " + std::to_string(image.width) + "x" + std::to_string(image.height) + " " +
                              std::to_string(image.colours) + " colours " + std::to_string(image.bitsPerPixel) +
                              " bits\n";
            }
            report += std::string("control present: ") + (seen.hasControl ? "yes" : "no") + "\n";
            report += "control class: " + seen.controlClass + "\n";
            report += "control position: " + std::to_string(seen.controlPosition) + "\n";
            report += "visible windows of the launcher: " + std::to_string(seen.visibleWindowsOfProcess) + "\n";
            good = good && exists;
        } else if (words[0] == "arm") {
            // The time is taken before the post, so that the launcher cannot have had the message
            // earlier than the report says.
            const long long now = WallClockMs();
            const bool posted = platform::PostArmingMessage(window);
            report += "armed at: " + std::to_string(now) + (posted ? "" : " (refused)") + "\n";
            good = good && posted;
        } else if (words[0] == "timer" && words.size() == 2) {
            const bool posted =
                qvbtest::PostTimerMessage(window, static_cast<unsigned>(std::strtoul(words[1].c_str(), nullptr, 10)));
            report += "timer " + words[1] + ": " + (posted ? "posted" : "not posted") + "\n";
        } else if (words[0] == "sleep" && words.size() == 2) {
            Sleep(static_cast<unsigned>(std::strtoul(words[1].c_str(), nullptr, 10)));
        } else if (words[0] == "hold" && words.size() == 3) {
            platform::File held(words[1], platform::OpenMode::Read);
            report += "held " + words[1] + ": " + (held.IsOpen() ? "yes" : "no") + "\n";
            good = good && held.IsOpen();
            if (words[2] == "await") {
                const bool released = AwaitRelease();
                report += std::string("released: ") + (released ? "yes" : "no") + "\n";
                good = good && released;
            } else
                Sleep(static_cast<unsigned>(std::strtoul(words[2].c_str(), nullptr, 10)));
        } else if (words[0] == "await") {
            const bool released = AwaitRelease();
            report += std::string("released: ") + (released ? "yes" : "no") + "\n";
            good = good && released;
        } else if (words[0] == "read" && words.size() == 2) {
            // As a runtime opens its own files: by a path relative to its current folder.
            platform::File file(words[1], platform::OpenMode::Read);
            std::string hex;
            unsigned char buffer[4096];
            std::int64_t got = 0;
            while (file.IsOpen() && (got = platform::ReadFile(file.Get(), buffer, sizeof buffer)) > 0)
                for (std::int64_t i = 0; i < got; ++i) {
                    char pair[3];
                    std::snprintf(pair, sizeof pair, "%02x", buffer[i]);
                    hex += pair;
                }
            report += "read " + words[1] + ": " + (file.IsOpen() && got == 0 ? hex : std::string("missing")) + "\n";
            good = good && file.IsOpen();
        } else if (words[0] == "exists" && words.size() == 2) {
            const bool there = platform::GetAttributes(words[1]) != platform::kNoAttributes;
            report += "exists " + words[1] + ": " + (there ? "yes" : "no") + "\n";
        } else if (words[0] == "child") {
            const char* childPlan = std::getenv("QVB_PROBE_CHILD_PLAN");
            const char* childReport = std::getenv("QVB_PROBE_CHILD_REPORT");
            qvbtest::SetEnvironment("QVB_PROBE_PLAN", std::string(childPlan != nullptr ? childPlan : ""));
            qvbtest::SetEnvironment("QVB_PROBE_REPORT", std::string(childReport != nullptr ? childReport : ""));
            const std::string folder = platform::GetCurrentFolder();
            const bool started = platform::ShellOpen(platform::GetProgramPath(), parameters,
                                                     folder.empty() || folder.back() == '\\' ? folder : folder + "\\");
            report += std::string("child: ") + (started ? "started" : "not started") + "\n";
            good = good && started;
        } else {
            report += "unknown step: " + step + "\n";
            good = false;
        }
    }
    report += std::string("finished: ") + (good ? "ok" : "failed") + "\n";
    report += "finished at: " + std::to_string(WallClockMs()) + "\n";

    if (!reportPath.empty()) {
        const char* path = reportPath.c_str();
        const std::string partial = std::string(path) + ".part";
        {
            std::ofstream out(partial, std::ios::binary | std::ios::trunc);
            out << report;
        }
        std::rename(partial.c_str(), path);
    }
    return good ? 0 : 1;
}
