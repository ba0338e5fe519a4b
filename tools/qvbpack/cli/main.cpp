// qvbpack: writes titles (the launcher with a package behind it), and lists, verifies and
// extracts them.
//
// Exit status: 0 done, 1 the command failed (an input is wrong, a title is damaged), 2 the
// command line itself is wrong. Results go to standard output, messages to standard error,
// each naming the file it is about.

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "base/code_pages.h"
#include "brand/branding.h"
#include "write/build.h"
#include "cli/commands.h"
#include "cli/depfile.h"
#include "text/dos_time.h"
#include "write/folder_items.h"
#include "cli/launcher_lookup.h"
#include "write/manifest.h"
#include "platform/console.h"
#include "platform/interrupt.h"

namespace {

constexpr int kUsage = 2;

struct BuildArguments {
    std::string manifest;
    std::string output;
    std::string launcher;
    std::string runtime;
    std::string content;
    std::vector<std::string> items;
    std::vector<std::string> treeItems;
    std::vector<std::string> placedItems;
    std::vector<std::string> flatItems;
    std::vector<std::string> raws;
    std::vector<std::string> luggage;
    std::vector<std::string> luggageFolders;
    int flags = -1;
    std::string time;
    int codePage = -1;
    bool force = false;
    std::string depfile;
    bool quiet = false;
    std::string icon;
    std::map<std::string, std::string> versionStrings;  // by setting, e.g. "product-name"
    std::string language;
    std::string boxText;
};

// The branding given on the command line, over what the manifest set.
bool AddCommandLineBranding(const CLI::App& build, const BuildArguments& args, qvbpack::TitlePlan& plan) {
    qvbpack::brand::BrandSettings& settings = plan.brand;
    if (!args.icon.empty()) settings.icon = args.icon;
    for (const qvbpack::brand::VersionField& field : qvbpack::brand::kVersionFields) {
        const std::string option = std::string("--") + field.setting;
        if (build.get_option(option)->count() > 0) settings.SetString(field.setting, args.versionStrings.at(field.setting));
    }
    if (build.get_option("--box-text")->count() > 0) settings.boxText = args.boxText;
    if (!args.language.empty()) {
        settings.language = qvbpack::brand::ParseLanguage(args.language);
        if (!settings.language) {
            std::cerr << "qvbpack: --language: bad language '" << args.language
                      << "' (want a Windows language id such as 0x0409)\n";
            return false;
        }
    }
    return true;
}

void PrintLines(const std::vector<std::string>& lines, const char* prefix) {
    for (const std::string& line : lines) std::cerr << "qvbpack: " << prefix << line << "\n";
}

// Adds the command-line items to the plan in the order they were given, so that the unpack
// order follows the command line just as it follows a manifest's lines.
void AddCommandLineItems(const CLI::App& build, const BuildArguments& args, qvbpack::TitlePlan& plan) {
    std::map<std::string, std::size_t> used;
    for (const CLI::Option* option : build.parse_order()) {
        const std::string name = option->get_name();
        const std::size_t index = used[name]++;
        auto item = [&](qvbpack::ItemKind kind, const std::string& value, bool keepPath) {
            qvbpack::ItemSpec spec;
            spec.kind = kind;
            qvbpack::SplitAssignment(value, spec.source, spec.storedPath);
            spec.keepPath = keepPath;
            spec.origin = name;
            plan.items.push_back(spec);
        };
        auto luggage = [&](const std::string& value, bool folder) {
            qvbpack::LuggageSpec spec;
            spec.folder = folder;
            qvbpack::SplitAssignment(value, spec.source, spec.location);
            spec.origin = name;
            plan.luggage.push_back(spec);
        };
        if (name == "--runtime") item(qvbpack::ItemKind::Runtime, args.runtime, false);
        if (name == "--content") item(qvbpack::ItemKind::Content, args.content, false);
        if (name == "--item" && index < args.items.size()) item(qvbpack::ItemKind::Listed, args.items[index], false);
        if (name == "--tree-item" && index < args.treeItems.size())
            item(qvbpack::ItemKind::Listed, args.treeItems[index], true);
        if (name == "--item-at" && index < args.placedItems.size()) {
            qvbpack::ItemSpec spec;
            spec.kind = qvbpack::ItemKind::Listed;
            qvbpack::SplitAssignment(args.placedItems[index], spec.source, spec.place);
            spec.origin = name;
            plan.items.push_back(spec);
        }
        if (name == "--flat-item" && index < args.flatItems.size()) {
            item(qvbpack::ItemKind::Listed, args.flatItems[index], false);
            plan.items.back().flatFolder = true;
        }
        if (name == "--raw" && index < args.raws.size()) item(qvbpack::ItemKind::Raw, args.raws[index], false);
        if (name == "--luggage" && index < args.luggage.size()) luggage(args.luggage[index], false);
        if (name == "--luggage-folder" && index < args.luggageFolders.size())
            luggage(args.luggageFolders[index], true);
    }
}

int RunBuild(const CLI::App& build, const BuildArguments& args) {
    qvbpack::TitlePlan plan;
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
    qvbpack::BuildOptions options;
    if (!args.manifest.empty()) {
        if (!qvbpack::ReadManifest(args.manifest, plan, errors)) {
            PrintLines(errors, "");
            return 1;
        }
        options.otherInputs.push_back(args.manifest);
    }
    if (!args.launcher.empty()) plan.launcher = args.launcher;
    if (!args.output.empty()) plan.output = args.output;
    if (args.flags >= 0) plan.packageFlags = static_cast<std::uint8_t>(args.flags);
    if (args.codePage >= 0) plan.codePage = static_cast<unsigned>(args.codePage);
    options.force = args.force;
    if (!args.time.empty()) {
        plan.defaultTime = qvbpack::ParseDosTime(args.time);
        if (!plan.defaultTime) {
            std::cerr << "qvbpack: --time: bad time '" << args.time << "' (want YYYY-MM-DDTHH:MM:SS, 1980-2107)\n";
            return kUsage;
        }
    }
    AddCommandLineItems(build, args, plan);
    if (!AddCommandLineBranding(build, args, plan)) return kUsage;
    if (!qvbpack::ExpandFolderItems(plan, errors)) {
        PrintLines(errors, "");
        return 1;
    }
    if (plan.launcher.empty()) {
        std::vector<std::string> looked;
        plan.launcher = qvbpack::FindLauncherBesideProgram(looked);
        if (plan.launcher.empty()) {
            std::cerr << "qvbpack: no launcher given (--launcher or 'launcher' in the manifest), and none found";
            for (std::size_t i = 0; i < looked.size(); ++i) std::cerr << (i == 0 ? " at " : " or ") << looked[i];
            std::cerr << "\n";
            return kUsage;
        }
    }

    options.progress = !args.quiet && platform::IsTerminal(platform::StandardStream::Error);
    // Ctrl-C must not leave temporary archives or a half title behind: the build stops, its
    // files' owners remove them, and then the process ends as the interruption asked.
    platform::CatchInterrupts();
    const qvbpack::BuildStatus status = qvbpack::BuildTitle(plan, options, errors, warnings);
    PrintLines(warnings, "warning: ");
    PrintLines(errors, "");
    platform::EndAsInterrupted();
    if (status == qvbpack::kBuildOk && !args.quiet) {
        std::size_t raw = 0;
        for (const qvbpack::ItemSpec& item : plan.items) raw += item.kind == qvbpack::ItemKind::Raw ? 1 : 0;
        std::cout << "wrote " << plan.output << ": " << plan.items.size() - raw << " unpacked and " << raw
                  << " raw items, " << plan.luggage.size() << " luggage entries\n";
    }
    if (status == qvbpack::kBuildOk && !args.depfile.empty()) {
        std::string error;
        const std::string text = qvbpack::FormatDepfile(plan.output, qvbpack::TitleInputs(plan, args.manifest));
        if (!qvbpack::WriteDepfile(args.depfile, text, error)) {
            std::cerr << "qvbpack: " << error << "\n";
            return 1;
        }
    }
    return status;
}

int Main(int argc, char** argv) {
    CLI::App app{"qvbpack: writes titles (the launcher with a package of items behind it), and lists, "
                 "verifies and extracts them.",
                 "qvbpack"};
    app.set_version_flag("--version", std::string("qvbpack ") + QVBPACK_VERSION);
    app.require_subcommand(1);
    // One line that says what is wrong, not the whole help text, which would bury it.
    app.failure_message([](const CLI::App* failed, const CLI::Error& e) {
        std::string command = "qvbpack";
        if (failed != nullptr && failed->get_parent() != nullptr) command += " " + failed->get_name();
        return "qvbpack: " + std::string(e.what()) + "\nRun '" + command + " --help' for usage.\n";
    });

    BuildArguments args;
    CLI::App* build = app.add_subcommand("build", "Write a title: the launcher followed by a package of items.");
    build->footer(
        "Items keep their order: the runtime, the content file and the further listed items are unpacked in the\n"
        "order given, manifest lines first. FILE=STORED gives the Windows path to store (the text after the last '='\n"
        "counts); without it C:\\ followed by the path relative to the current folder (the manifest's folder for its\n"
        "lines) is stored. An item that is a folder stands for every file below it, stored below STORED, and keeps its\n"
        "tree below the working folder (--item levels unpacks levels\\map1.txt). SOURCE_DATE_EPOCH, when set, caps every\n"
        "time taken from a file.\n"
        "The manifest format is described in docs/title-manifest.md.");
    build->add_option("manifest", args.manifest, "Title manifest with the title's parts")->check(CLI::ExistingFile);
    build->add_option("-o,--output", args.output, "Title to write (replaced only when the build succeeds)");
    build->add_option("--launcher", args.launcher,
                      "Launcher executable whose image starts the title (default: ../share/qvb/qvb_installer.exe "
                      "beside this program, or the one of its build tree)");
    build->add_option("--runtime", args.runtime, "Runtime program (FILE or FILE=STORED), unpacked under its bare name");
    build->add_option("--content", args.content, "Content file (FILE or FILE=STORED), unpacked under its bare name");
    build->add_option("--item", args.items,
                      "Further listed item (FILE or FILE=STORED), unpacked under its bare name; a folder stands for "
                      "every file below it and keeps its tree below the working folder, under the folder's own name")
        ->allow_extra_args(false);
    build->add_option("--item-at", args.placedItems,
                      "SOURCE=PLACE: a listed file or folder unpacked at PLACE below the working folder "
                      "(data\\levels), a folder's files below it")
        ->allow_extra_args(false);
    build->add_option("--flat-item", args.flatItems,
                      "FOLDER or FOLDER=STORED: every file below the folder unpacked under its bare name")
        ->allow_extra_args(false);
    build->add_option("--tree-item", args.treeItems, "Listed item (a file or a folder) unpacked below its whole stored path")->allow_extra_args(false);
    build->add_option("--raw", args.raws, "Item stored byte for byte, not unpacked (read in place)")->allow_extra_args(false);
    build->add_option("--luggage", args.luggage, "FILE=LOCATION: a file shipped beside the title; C:\\ stands for "
                                                 "the title's folder")->allow_extra_args(false);
    build->add_option("--luggage-folder", args.luggageFolders, "FOLDER=LOCATION: a folder shipped beside the title")
        ->allow_extra_args(false);
    build->add_option("--flags", args.flags, "Package flag byte (0 to 255)")->check(CLI::Range(0, 255));
    build->add_option("--time", args.time, "Time for every item without its own (YYYY-MM-DDTHH:MM:SS, local)");
    build->add_option("--codepage", args.codePage,
                      "Windows ANSI code page of the names in the title (default 1252; 874, 1250-1258, 65001)")
        ->check(CLI::Range(0, 65535));
    build->add_flag("--force", args.force,
                    "Write a title that cannot work all the same (a launcher that is not the qvb launcher or is "
                    "already a title, a runtime that is no Windows program, no content file), with a warning");
    build->add_flag("-q,--quiet", args.quiet, "No progress line and no summary");
    build->add_option("--depfile", args.depfile,
                      "After a successful build, write the title's inputs to this file as a Make/Ninja dependency rule");

    build->add_option("--icon", args.icon,
                      "An .ico file whose images (16 to 256 pixels, PNG ones too) become the title's icon");
    for (const qvbpack::brand::VersionField& field : qvbpack::brand::kVersionFields) {
        const std::string setting = field.setting;
        const bool version = setting == "file-version" || setting == "product-version";
        build->add_option("--" + setting, args.versionStrings[setting],
                          std::string("The title's ") + field.key + " version string" +
                              (version ? " (its leading dotted numbers, e.g. 2.1.0.7, also set the fixed version)" : ""));
    }
    build->add_option("--language", args.language,
                      "Windows language id of the version strings (default 0x0409; the strings are Unicode)");
    build->add_option("--box-text", args.boxText,
                      "Caption of the progress box (default \"Daten werden geladen...\")");

    std::vector<std::string> titles;
    std::string title;
    int readCodePage = static_cast<int>(kDefaultCodePage);
    bool json = false;
    CLI::App* list = app.add_subcommand("list", "Show the items, unpack list and luggage of titles.");
    list->add_option("title", titles, "Titles to read")->required();
    list->add_option("--codepage", readCodePage, "Code page the title's names are written in (default 1252)")
        ->check(CLI::Range(0, 65535));
    list->add_flag("--json", json, "One JSON object instead of the table");
    std::string placedAt;
    list->add_option("--placed-at", placedAt,
                     "Windows path the title will have where it runs (D:\\Demo.exe): the luggage places for it");

    bool verifyQuiet = false;
    CLI::App* verify = app.add_subcommand("verify", "Check titles' packages; exit 1 with one line per problem.");
    verify->add_option("title", titles, "Titles to check")->required();
    verify->add_flag("-q,--quiet", verifyQuiet, "Print nothing when the title is sound");
    verify->add_option("--codepage", readCodePage,
                       "Code page the title's names are written in (default 1252), for telling files apart")
        ->check(CLI::Range(0, 65535));

    std::string folder;
    bool all = false;
    bool extractQuiet = false;
    CLI::App* extract = app.add_subcommand("extract", "Unpack a title's items into a folder, as the launcher would.");
    extract->add_option("title", title, "Title to unpack")->required();
    extract->add_option("-C,--directory", folder, "Folder to unpack into (created when missing)")->required();
    extract->add_flag("--all", all, "Also copy out the raw items, which the launcher leaves in the package");
    extract->add_flag("-q,--quiet", extractQuiet, "No progress line and no summary");
    extract->add_option("--codepage", readCodePage, "Code page the title's names are written in (default 1252)")
        ->check(CLI::Range(0, 65535));
    extract->footer("Files that exist in the folder already are kept, as the launcher keeps them.");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e);
        return code == 0 ? 0 : kUsage;
    }

    if (build->parsed()) return RunBuild(*build, args);
    const auto knownCodePage = [&] {
        if (IsKnownCodePage(static_cast<unsigned>(readCodePage))) return true;
        std::cerr << "qvbpack: --codepage: " << readCodePage << " is not a code page qvbpack knows\n";
        return false;
    };
    if (list->parsed()) {
        if (!knownCodePage()) return kUsage;
        int status = 0;
        for (std::size_t i = 0; i < titles.size(); ++i) {
            // Several tables one after another say whose they are; JSON objects carry no name.
            if (titles.size() > 1 && !json) std::cout << (i == 0 ? "" : "\n") << titles[i] << ":\n";
            std::cout.flush();
            status = std::max(status, qvbpack::RunList(titles[i], json, placedAt, static_cast<unsigned>(readCodePage)));
        }
        return status;
    }
    if (verify->parsed()) {
        if (!knownCodePage()) return kUsage;
        int status = 0;
        for (const std::string& one : titles)
            status = std::max(status, qvbpack::RunVerify(one, verifyQuiet, static_cast<unsigned>(readCodePage)));
        return status;
    }
    if (extract->parsed())
        return knownCodePage() ? qvbpack::RunExtract(title, folder, all, extractQuiet, static_cast<unsigned>(readCodePage))
                               : kUsage;
    return kUsage;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Main(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "qvbpack: " << e.what() << "\n";
    } catch (...) {
        std::cerr << "qvbpack: unexpected failure\n";
    }
    return 1;
}
