#include "write/input_checks.h"

#include <algorithm>
#include <map>
#include <optional>
#include <system_error>
#include <unordered_map>

#include "base/code_pages.h"
#include "base/windows_names.h"
#include "names/stored_names.h"
#include "names/target_room.h"
#include "package/item_plan.h"
#include "package/launcher_identity.h"
#include "package/launcher_recognition.h"
#include "package/package_format.h"
#include "package/records.h"
#include "platform/files.h"
#include "platform/errors.h"
#include "platform/paths.h"
#include "platform/tree_walk.h"
#include "read/unpack_plan.h"
#include "text/dos_time.h"
#include "text/host_paths.h"
#include "write/file_copy.h"
#include "brand/branding.h"

namespace qvbpack {

namespace {

// Two names are one when a Windows file system takes them for one file: the letters of their
// code page without regard to case (base/windows_names.h). The same on both builds of the tool,
// so both refuse the same pairs.
bool SameName(const std::string& a, const std::string& b, unsigned codePage) { return SameWindowsName(a, b, codePage); }

// How to give an item another stored name where it was given: a manifest line takes as=, an
// option FILE=STORED.
std::string RenameHint(const std::string& origin) {
    if (origin.rfind("--", 0) == 0) return "give it another stored name as " + origin + " FILE=C:\\...";
    return "give it another stored name with as=C:\\...";
}

const char* KindWord(ItemKind kind) {
    switch (kind) {
        case ItemKind::Runtime: return "runtime";
        case ItemKind::Content: return "content file";
        case ItemKind::Raw: return "raw item";
        default: return "item";
    }
}

class InputChecker {
public:
    InputChecker(const TitlePlan& plan, const BuildOptions& options, std::vector<std::string>& errors,
                 std::vector<std::string>& warnings)
        : plan_(plan), options_(options), errors_(errors), warnings_(warnings) {}

    BuildStatus Run(ResolvedTitle& title) {
        if (!CheckRequired()) return kBuildFailed;
        codePage_ = plan_.codePage.value_or(kDefaultCodePage);
        if (!IsKnownCodePage(codePage_)) {
            std::string known;
            for (unsigned page : KnownCodePages()) known += (known.empty() ? "" : ", ") + std::to_string(page);
            errors_.push_back("code page " + std::to_string(codePage_) + " is not one qvbpack knows (" + known + ")");
            return kBuildFailed;
        }
        bool epochOk = true;
        epoch_ = SourceDateEpoch(epochOk);
        if (!epochOk) errors_.push_back("SOURCE_DATE_EPOCH: not a number of seconds");
        ResolveLauncher();
        ResolveBranding();
        items_.reserve(plan_.items.size());
        for (const ItemSpec& spec : plan_.items) ResolveItem(spec);
        for (const LuggageSpec& spec : plan_.luggage) ResolveLuggage(spec);
        CheckDuplicates();
        CheckCollisions();
        CheckOutput();
        if (!errors_.empty()) return kBuildFailed;
        title.launcher = launcher_;
        title.launcherShown = plan_.launcher;
        title.launcherSize = launcherSize_;
        title.branded = branded_;
        title.brandedImage = std::move(brandedImage_);
        if (branded_) title.launcherSize = title.brandedImage.size();
        title.output = output_;
        title.outputShown = plan_.output;
        title.packageFlags = plan_.packageFlags;
        title.codePage = codePage_;
        title.itemBytes = total_;
        title.items = std::move(items_);
        title.luggage = std::move(luggage_);
        return kBuildOk;
    }

private:
    bool CheckRequired() {
        const std::size_t before = errors_.size();
        if (plan_.launcher.empty()) errors_.push_back("no launcher given (--launcher or 'launcher' in the manifest)");
        if (plan_.output.empty()) errors_.push_back("no output given (-o or 'output' in the manifest)");
        for (ItemKind kind : {ItemKind::Runtime, ItemKind::Content}) {
            const ItemSpec* first = nullptr;
            for (const ItemSpec& spec : plan_.items) {
                if (spec.kind != kind) continue;
                if (first == nullptr) {
                    first = &spec;
                    continue;
                }
                // Named where the second one was given, beside the first: one of them is a slip.
                errors_.push_back(Where(spec.origin) + "a second " + KindWord(kind) + " (the first is " +
                                  first->source + (first->origin.empty() ? "" : " at " + first->origin) +
                                  "); a title has one");
            }
            if (first == nullptr && kind == ItemKind::Runtime)
                errors_.push_back("no runtime given (--runtime or 'runtime' in the manifest)");
        }
        if (errors_.size() != before) return false;
        // The runtime is started with the content file's name; without one it gets an empty
        // name, which only a runtime that expects that can use.
        const bool hasContent = std::any_of(plan_.items.begin(), plan_.items.end(),
                                            [](const ItemSpec& s) { return s.kind == ItemKind::Content; });
        if (!hasContent)
            Refuse("no content file given (--content or 'content' in the manifest); the runtime would be started "
                   "without one");
        return true;
    }

    void ResolveLauncher() {
        launcher_ = SystemPath(plan_.launcher);
        std::string error;
        if (!ProbeFile(launcher_, launcherSize_, error)) {
            errors_.push_back(Where(plan_.launcherOrigin) + plan_.launcher + ": launcher " + error);
            return;
        }
        platform::File file(launcher_, platform::OpenMode::Read);
        TLauncherImage image;
        if (!file.IsOpen() || !InspectLauncherImage(file.Get(), image)) {
            errors_.push_back(Where(plan_.launcherOrigin) + plan_.launcher + ": launcher cannot be read" + SystemReason());
            return;
        }
        if (!image.program) {
            Refuse(Where(plan_.launcherOrigin) + plan_.launcher + ": not a Windows program (no MZ/PE header), so the title could not start; give "
                   "the qvb launcher, " QVB_LAUNCHER_FILE_NAME " of the Windows build");
        } else if (!image.launcherMark) {
            Refuse(Where(plan_.launcherOrigin) + plan_.launcher + ": a Windows program, but not the qvb launcher (it carries no launcher mark "
                   "naming " QVB_LAUNCHER_FILE_NAME "); give " QVB_LAUNCHER_FILE_NAME " of the Windows build");
        }
        // Its package would end where the table says; a title made from it would be refused by
        // every reader.
        if (!image.packageEndKnown)
            Refuse(Where(plan_.launcherOrigin) + plan_.launcher + ": its security directory names no sound certificate table, so no reader could "
                   "find the package of a title made from it; give " QVB_LAUNCHER_FILE_NAME " of the Windows build");
        if (image.carriesPackage)
            Refuse(Where(plan_.launcherOrigin) + plan_.launcher + ": already a title (a package follows the program); the launcher would only "
                   "ever read the new package, the old one would be dead weight: give the bare launcher, " 
                   QVB_LAUNCHER_FILE_NAME " of the Windows build");
    }

    // The publisher's icon, version strings and box text, applied to the launcher's image in
    // memory now, so that an .ico file or a launcher it cannot rewrite stops the build before a
    // byte is written. Without any of them the launcher is copied as it is.
    void ResolveBranding() {
        const brand::BrandSettings& settings = plan_.brand;
        if (!settings.Any()) return;
        if (!brand::CheckBrandSettings(settings, errors_)) return;
        std::string iconBytes;
        if (!settings.icon.empty()) {
            icon_ = SystemPath(settings.icon);
            if (!ReadWholeFile(icon_, iconBytes, settings.icon + ": icon")) return;
        }
        std::string image;
        if (!ReadWholeFile(launcher_, image, plan_.launcher + ": launcher")) return;
        std::string error;
        bool iconProblem = false;
        if (!brand::BrandImage(image, settings, iconBytes, brandedImage_, error, iconProblem)) {
            errors_.push_back((iconProblem ? settings.icon + ": " : plan_.launcher + ": cannot brand the launcher: ") + error);
            return;
        }
        branded_ = true;
    }

    bool ReadWholeFile(const std::string& path, std::string& bytes, const std::string& what) {
        std::uint64_t size = 0;
        std::string error;
        if (!ProbeFile(path, size, error)) {
            errors_.push_back(what + " " + error);
            return false;
        }
        platform::File file(path, platform::OpenMode::Read);
        bytes.assign(static_cast<std::size_t>(size), '\0');
        if (!file.IsOpen() || !platform::ReadExactlyAt(file.Get(), 0, bytes.data(), bytes.size())) {
            errors_.push_back(what + " cannot be read" + SystemReason());
            return false;
        }
        return true;
    }

    // A title that cannot work stops the build, unless the user says they know (--force);
    // then it is a warning.
    void Refuse(const std::string& message) {
        if (options_.force)
            warnings_.push_back(message);
        else
            errors_.push_back(message + " (--force builds it all the same)");
    }

    // The user's UTF-8 text in the title's code page; false, with an error naming it, when the
    // code page cannot hold it.
    bool ToTitleText(const std::string& text, const std::string& where, const char* what, std::string& out) {
        std::string missing;
        if (Utf8ToCodePage(codePage_, text, out, missing)) return true;
        if (missing.empty())
            errors_.push_back(where + what + " '" + text + "' is no UTF-8 text (manifests and command lines are UTF-8)");
        else
            errors_.push_back(where + what + " '" + text + "' holds '" + missing + "', which code page " +
                              std::to_string(codePage_) + " of the title cannot hold; give another name with as= or " +
                              "another code page with --codepage");
        return false;
    }

    void ResolveItem(const ItemSpec& spec) {
        ResolvedItem item;
        item.kind = spec.kind;
        item.origin = spec.origin;
        item.source = spec.systemSource.empty() ? SystemPath(spec.source) : spec.systemSource;
        item.flat = spec.kind != ItemKind::Raw && !spec.keepPath;
        const std::string where = Where(spec.origin) + spec.source + ": ";
        // One look at the file, taken when its folder was walked or now: its size, its time and
        // which file it is come from it, and its packing opens it once more, never by name again.
        item.found = spec.found ? *spec.found : platform::InspectInput(item.source);
        switch (item.found.kind) {
            case platform::InputKind::Missing:
                errors_.push_back(where + "no such file");
                return;
            case platform::InputKind::Folder:
                errors_.push_back(where + "is a folder, not a file");
                return;
            case platform::InputKind::FolderLink:
            case platform::InputKind::Unreadable:
                errors_.push_back(where + "cannot be read (" +
                                  platform::SystemErrorText(static_cast<std::uint32_t>(item.found.error)) + ")");
                return;
            case platform::InputKind::File:
                break;
        }
        item.size = item.found.size;
        if (item.kind == ItemKind::Runtime) {
            platform::File file(item.source, platform::OpenMode::Read);
            if (!file.IsOpen() || !IsWindowsProgram(file.Get()))
                Refuse(where + "the runtime is not a Windows program (no MZ/PE header); the launcher could not start "
                               "it as one");
        }
        item.shownPath = spec.storedPath.empty() ? item.source : spec.storedPath;
        if (!ToTitleText(item.shownPath, where, "stored path", item.storedPath)) return;
        if (!CheckStoredPath(item.storedPath, item.shownPath, where, spec.origin, false)) return;
        if (!IsSafeTargetName(item.storedPath)) {
            errors_.push_back(where + "stored path '" + item.shownPath + "': its part " +
                              CodePageToUtf8(codePage_, UnsafePartIn(item.storedPath)) +
                              ", so the launcher would not unpack it; " + RenameHint(spec.origin));
            return;
        }
        if (item.flat && (item.storedPath.back() == '\\' || item.storedPath.size() <= 3)) {
            errors_.push_back(where + "stored path '" + item.shownPath + "' has no file name");
            return;
        }
        if (!spec.place.empty() && !ResolvePlace(spec, where, item)) return;
        if (item.kind != ItemKind::Raw && item.altPath.empty() && !FitsBelowWorkFolder(item.storedPath, item.flat)) {
            errors_.push_back(where + "stored path '" + item.shownPath + "' becomes a file name of more than " +
                              std::to_string(kMaxTargetName) +
                              " characters below the working folder, too long for a path there");
            return;
        }

        const std::uint32_t own = item.found.timeKnown ? item.found.dosTime : 0;
        if (spec.fileTime) {
            item.fileTime = *spec.fileTime;
        } else if (plan_.defaultTime) {
            item.fileTime = *plan_.defaultTime;
        } else {
            if (own == 0) {
                errors_.push_back(where + "cannot read its last-write time");
                return;
            }
            // A later file time than the release's SOURCE_DATE_EPOCH is clamped to it; DOS
            // values grow with the time they name, so the smaller one is the earlier.
            item.fileTime = epoch_ ? std::min(own, *epoch_) : own;
        }
        item.fileTimeIsOwn = item.fileTime == own;
        total_ += item.size;
        items_.push_back(item);
    }

    // The item's place below the working folder (at=, or its path in a folder's tree), which
    // the entry carries as a relative altPath: the launcher refuses, item by item, what would
    // leave the working folder, so the build refuses it for the whole title first.
    bool ResolvePlace(const ItemSpec& spec, const std::string& where, ResolvedItem& item) {
        if (item.kind != ItemKind::Listed) {
            errors_.push_back(where + "only a further item can be placed with at=; the launcher starts the runtime and "
                                      "hands over the content file by their bare names in the working folder");
            return false;
        }
        item.shownAltPath = spec.place;
        const std::string label = where + "place '" + spec.place + "' ";
        if (!ToTitleText(spec.place, where, "place", item.altPath)) return false;
        // Manifests are written on every system; a slash separates folders as on Windows.
        std::replace(item.altPath.begin(), item.altPath.end(), '/', '\\');
        const std::string& place = item.altPath;
        std::string fault;
        const std::string forbidden = ForbiddenCharacterIn(place, 0);
        if (LookupKey(place) != place)
            fault = "has blanks at its start or end, which the launcher drops";
        else if (StartsWithDriveRoot(place) || StartsAtRoot(place))
            fault = "is not a path below the working folder: give it without a drive or a leading backslash, such as "
                    "data\\levels\\map1.txt";
        else if (!forbidden.empty())
            fault = "holds a character that Windows names cannot (" + forbidden + ")";
        else if (!IsSafeTargetName(place))
            fault = "would not be unpacked: a part of it is only dots and blanks (such as ..), or a device name such as "
                    "CON or NUL";
        else if (place.back() == '\\')
            fault = "has no file name";
        else if (place.size() >= kRecordTextSize)
            fault = "has " + std::to_string(place.size()) + " characters; at most 259 fit";
        else if (!FitsBelowWorkFolder(place, false))
            fault = "is longer than " + std::to_string(kMaxTargetName) +
                    " characters, too long for a path below the working folder";
        if (!fault.empty()) {
            errors_.push_back(label + fault);
            return false;
        }
        item.flat = false;
        return true;
    }

    void ResolveLuggage(const LuggageSpec& spec) {
        const std::string where = Where(spec.origin) + spec.source + ": ";
        const std::string source = SystemPath(spec.source);
        const std::uint32_t attributes = platform::GetAttributes(source);
        if (attributes == platform::kNoAttributes) {
            errors_.push_back(where + (spec.folder ? "no such folder" : "no such file"));
            return;
        }
        const bool isFolder = (attributes & platform::kAttrDirectory) != 0;
        if (isFolder != spec.folder) {
            errors_.push_back(where + (spec.folder ? "is a file; use luggage for files" : "is a folder; use luggage-folder"));
            return;
        }
        ResolvedLuggage luggage;
        luggage.folder = spec.folder;
        const std::string shownPath = spec.storedPath.empty() ? source : spec.storedPath;
        if (!ToTitleText(shownPath, where, "stored path", luggage.storedPath)) return;
        if (!ToTitleText(spec.location, where, "location", luggage.location)) return;
        // The reader looks folders up with a trailing backslash and hands the location back
        // as a folder; both texts end in exactly one.
        if (spec.folder) {
            while (!luggage.storedPath.empty() && luggage.storedPath.back() == '\\') luggage.storedPath.pop_back();
            luggage.storedPath += '\\';
            while (!luggage.location.empty() && luggage.location.back() == '\\') luggage.location.pop_back();
            luggage.location += '\\';
        }
        if (!CheckStoredPath(luggage.storedPath, shownPath, where, spec.origin, true)) return;
        if (spec.location.empty()) {
            errors_.push_back(where + "no location beside the title given (FILE=LOCATION on the command line, at= in a "
                                      "manifest)");
            return;
        }
        if (!StartsWithDriveRoot(luggage.location)) {
            errors_.push_back(where + "location '" + spec.location +
                              "' does not start with a drive root such as C:\\ (the root stands for the title's folder)");
            return;
        }
        if (luggage.location.size() >= kRecordTextSize) {
            errors_.push_back(where + "location has " + std::to_string(luggage.location.size()) +
                              " characters; at most 259 fit");
            return;
        }
        luggage_.push_back(luggage);
        luggageSources_.push_back(source);
    }

    bool CheckStoredPath(const std::string& stored, const std::string& shown, const std::string& where,
                         const std::string& origin, bool folder) {
        // Every lookup drops them, so the launcher would never find the item under its own name.
        if (LookupKey(stored) != stored) {
            errors_.push_back(where + "stored path '" + shown +
                              "' has blanks at its start or end, which the launcher drops when it looks names up; "
                              "give it without them");
            return false;
        }
        // Windows cannot create such a name, so the launcher could never unpack the item.
        const std::string forbidden = ForbiddenCharacterIn(stored);
        if (!forbidden.empty()) {
            errors_.push_back(where + "stored path '" + shown + "' holds a character that Windows names cannot (" +
                              forbidden + "); " + RenameHint(origin));
            return false;
        }
        if (stored.size() >= kRecordTextSize) {
            errors_.push_back(where + "stored path has " + std::to_string(stored.size()) +
                              " characters; at most 259 fit");
            return false;
        }
        if (!StartsWithDriveRoot(stored) || stored.find('/') != std::string::npos) {
            errors_.push_back(where + "stored path '" + shown + "' is not an absolute Windows path such as C:\\dir\\" +
                              (folder ? "" : "file"));
            return false;
        }
        return true;
    }

    // One error for every pair of equal names, reported at the later one and naming the
    // earlier; the names seen so far are kept by key (WindowsNameKey), so this takes linear
    // time however many items a title has. Raw items are names in the same directory and
    // count like every other.
    void CheckDuplicates() {
        std::unordered_map<std::string, std::vector<const ResolvedItem*>> itemsSeen;
        for (const ResolvedItem& item : items_) {
            std::vector<const ResolvedItem*>& same = itemsSeen[WindowsNameKey(item.storedPath, codePage_)];
            for (const ResolvedItem* earlier : same)
                errors_.push_back(Where(item.origin) + "stored path '" + item.shownPath + "' and " +
                                  Where(earlier->origin) + "'" + earlier->shownPath +
                                  "' are one name, given twice (names are compared as Windows compares them, "
                                  "without regard to case)");
            same.push_back(&item);
        }
        std::unordered_map<std::string, std::vector<const ResolvedLuggage*>> luggageSeen;
        for (const ResolvedLuggage& luggage : luggage_) {
            std::vector<const ResolvedLuggage*>& same =
                luggageSeen[(luggage.folder ? "d" : "f") + WindowsNameKey(luggage.storedPath, codePage_)];
            for (const ResolvedLuggage* earlier : same)
                errors_.push_back("luggage '" + ShownLuggagePath(*earlier) + "' and '" + ShownLuggagePath(luggage) +
                                  "' are one name, given twice");
            same.push_back(&luggage);
        }
    }

    // A luggage path as the user wrote it: the stored bytes, shown from the title's code page.
    std::string ShownLuggagePath(const ResolvedLuggage& luggage) const {
        return CodePageToUtf8(codePage_, luggage.storedPath);
    }

    // Two listed items that become one file in the working folder (equal bare names of flat
    // items from two folders, equal kept paths or places): the launcher would keep only the
    // first. Nor can a file be a folder of another item's path (WORK\x and WORK\x\y): the
    // later one could not be made. The target is the extraction's own plan; names are compared
    // as Windows compares them, whole paths as Windows opens them.
    void CheckCollisions() {
        struct Made {
            const ResolvedItem* item;
            std::string file;
        };
        std::unordered_map<std::string, Made> byFile;
        std::unordered_map<std::string, Made> byFolder;  // the first item below each folder
        // "stored path 'C:\a\x.ini'" at the start of a message, "'C:\a\x.ini'" later in it; a
        // placed item with its place.
        auto shown = [](const ResolvedItem& item, bool first = false) {
            return std::string(first && item.shownAltPath.empty() ? "stored path " : "") + "'" + item.shownPath + "'" +
                   (item.shownAltPath.empty() ? std::string() : " at '" + item.shownAltPath + "'");
        };
        for (const ResolvedItem& item : items_) {
            if (item.kind == ItemKind::Raw || item.storedPath.size() >= kRecordTextSize) continue;
            TFileContainerTreeEntry entry;
            SetRecordText(entry.path, item.storedPath.c_str());
            SetRecordText(entry.altPath, item.altPath.c_str());
            entry.placement = item.flat ? kPlacementBareName : 0;
            entry.storage = kStorageZipped;
            const TItemTarget plan = PlanEntry(entry);
            if (plan.Refused()) continue;
            const std::string key = WindowsPathKey(plan.file, codePage_);
            const std::string fileShown = CodePageToUtf8(codePage_, plan.file);
            const auto [first, isNew] = byFile.emplace(key, Made{&item, plan.file});
            const ResolvedItem& earlier = *first->second.item;
            if (!isNew && !SameName(earlier.storedPath, item.storedPath, codePage_)) {
                errors_.push_back(Where(item.origin) + shown(item, true) + " and " + Where(earlier.origin) + shown(earlier) +
                                  " both become the file '" + CodePageToUtf8(codePage_, first->second.file) +
                                  "' in the working folder (names are compared as Windows compares them, without "
                                  "regard to case); the launcher would keep only the first: give one another name "
                                  "with as= or another place with at=");
                continue;
            }
            // The file's name is a folder of an earlier item's path.
            const auto below = byFolder.find(key);
            if (below != byFolder.end()) {
                errors_.push_back(Where(item.origin) + shown(item, true) + " becomes the file '" + fileShown +
                                  "' in the working folder, where " + Where(below->second.item->origin) +
                                  shown(*below->second.item) + " needs a folder of that name for '" +
                                  CodePageToUtf8(codePage_, below->second.file) + "'; give one another place with at=");
                continue;
            }
            // A folder of this file's path is an earlier item's file.
            for (std::size_t at = key.find('\\'); at != std::string::npos; at = key.find('\\', at + 1)) {
                const std::string folder = key.substr(0, at);
                const auto file = byFile.find(folder);
                if (file != byFile.end()) {
                    errors_.push_back(Where(item.origin) + shown(item, true) + " needs the folder '" +
                                      CodePageToUtf8(codePage_, plan.file.substr(0, at)) + "' for the file '" +
                                      fileShown + "' in the working folder, where " + Where(file->second.item->origin) +
                                      shown(*file->second.item) + " becomes a file of that name; give one another "
                                      "place with at=");
                    break;
                }
                byFolder.emplace(folder, Made{&item, plan.file});
            }
        }
    }

    // The output must be none of the inputs, by name or as the file a name leads to (a link,
    // another spelling, a path through another folder). The items' identities come from the
    // look the checks took at them; only the few other inputs are looked at here, and nothing
    // at all when the output does not exist yet.
    void CheckOutput() {
        output_ = SystemPath(plan_.output);
        const platform::FileIdentity outputFile = platform::IdentityOf(output_);
        // System paths are UTF-8 here, whatever the title's code page.
        const auto isOutput = [&](const std::string& input, const platform::FileIdentity* identity) {
            if (SameName(input, output_, kUtf8CodePage)) return true;
            if (!outputFile.known) return false;
            return (identity != nullptr && identity->known ? *identity : platform::IdentityOf(input)).SameFileAs(outputFile);
        };
        bool same = isOutput(launcher_, nullptr) || (!icon_.empty() && isOutput(icon_, nullptr));
        for (std::size_t i = 0; !same && i < items_.size(); ++i) same = isOutput(items_[i].source, &items_[i].found.identity);
        for (std::size_t i = 0; !same && i < luggageSources_.size(); ++i) same = isOutput(luggageSources_[i], nullptr);
        for (std::size_t i = 0; !same && i < options_.otherInputs.size(); ++i)
            same = isOutput(SystemPath(options_.otherInputs[i]), nullptr);
        if (same) {
            errors_.push_back(Where(plan_.outputOrigin) + plan_.output + ": the output is also an input of the build");
            return;
        }
        const std::uint32_t attributes = platform::GetAttributes(output_);
        if (attributes != platform::kNoAttributes && (attributes & platform::kAttrDirectory) != 0)
            errors_.push_back(Where(plan_.outputOrigin) + plan_.output + ": the output is a folder");
    }

    std::string SystemPath(const std::string& host) const { return SystemPathOfHost(host); }

    const TitlePlan& plan_;
    const BuildOptions& options_;
    std::vector<std::string>& errors_;
    std::vector<std::string>& warnings_;
    std::optional<std::uint32_t> epoch_;
    unsigned codePage_ = kDefaultCodePage;
    std::string launcher_;
    std::uint64_t launcherSize_ = 0;
    std::string icon_;
    bool branded_ = false;
    std::string brandedImage_;
    std::string output_;
    std::uint64_t total_ = 0;
    std::vector<ResolvedItem> items_;
    std::vector<ResolvedLuggage> luggage_;
    std::vector<std::string> luggageSources_;
};


}  // namespace

std::string Where(const std::string& origin) { return origin.empty() ? std::string() : origin + ": "; }

BuildStatus ResolveInputs(const TitlePlan& plan, const BuildOptions& options, ResolvedTitle& title,
                          std::vector<std::string>& errors, std::vector<std::string>& warnings) {
    return InputChecker(plan, options, errors, warnings).Run(title);
}

}  // namespace qvbpack
