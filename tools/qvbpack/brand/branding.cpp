#include "brand/branding.h"

#include <algorithm>
#include <cstdio>

#include "brand/dialog_caption.h"
#include "brand/icon_file.h"
#include "brand/le_bytes.h"
#include "brand/pe_sections.h"
#include "brand/resource_tree.h"
#include "brand/version_info.h"

namespace qvbpack::brand {

namespace {

std::u16string Ascii16(const char* text) {
    return std::u16string(text, text + std::char_traits<char>::length(text));
}

const ResourceId kGroupIconType = ResourceId::Number(kTypeGroupIcon);
const ResourceId kIconType = ResourceId::Number(kTypeIcon);
const ResourceId kVersionType = ResourceId::Number(kTypeVersion);
const ResourceId kDialogType = ResourceId::Number(kTypeDialog);

ResourceId LogoName() { return ResourceId::Name(Ascii16(kLogoGroup)); }

const char* KeyOf(const std::string& setting) {
    for (const VersionField& field : kVersionFields)
        if (setting == field.setting) return field.key;
    return nullptr;
}

// A new default version resource's fixed part, for a launcher that has none: signature,
// structure version 1.0, the usual flag mask, a Windows NT application.
std::string DefaultFixedPart() {
    std::string fixed(52, '\0');
    Put32(fixed, 0, 0xFEEF04BD);
    Put32(fixed, 4, 0x00010000);
    Put32(fixed, 24, 0x3F);
    Put32(fixed, 32, 0x00040004);
    Put32(fixed, 36, 1);
    return fixed;
}

std::string Quoted(const std::u16string& text) { return "\"" + Utf16ToUtf8(text) + "\""; }

bool ReplaceIcon(ResourceTree& tree, const std::vector<IconImage>& images, std::string& error) {
    const std::vector<const ResourceLeaf*> groups = tree.Find(kGroupIconType, LogoName());
    if (groups.empty()) {
        error = "the launcher has no icon group " + std::string(kLogoGroup) + " to replace";
        return false;
    }
    const std::uint16_t language = groups.front()->language;
    // The old group's images go with it, unless another group shares them.
    std::vector<std::uint16_t> oldIds;
    for (const ResourceLeaf* group : groups) {
        std::vector<IconGroupEntry> entries;
        if (ReadIconGroup(group->data, entries))
            for (const IconGroupEntry& entry : entries) oldIds.push_back(entry.id);
    }
    tree.Remove(kGroupIconType, LogoName());
    std::vector<std::uint16_t> shared;
    for (const ResourceLeaf* group : tree.Find(kGroupIconType)) {
        std::vector<IconGroupEntry> entries;
        if (ReadIconGroup(group->data, entries))
            for (const IconGroupEntry& entry : entries) shared.push_back(entry.id);
    }
    for (std::uint16_t id : oldIds)
        if (std::find(shared.begin(), shared.end(), id) == shared.end()) tree.Remove(kIconType, ResourceId::Number(id));
    // The new images take the numbers after the highest one left.
    std::uint32_t firstId = 1;
    for (const ResourceLeaf* icon : tree.Find(kIconType))
        if (!icon->name.named) firstId = std::max<std::uint32_t>(firstId, icon->name.number + 1u);
    if (firstId + images.size() - 1 > 0xFFFF) {
        error = "the launcher's icon numbers leave no room for " + std::to_string(images.size()) + " images";
        return false;
    }
    for (std::size_t i = 0; i < images.size(); ++i)
        tree.leaves.push_back({kIconType, ResourceId::Number(static_cast<std::uint16_t>(firstId + i)), language, 0,
                               images[i].data});
    tree.leaves.push_back({kGroupIconType, LogoName(), language, 0, IconGroup(images, static_cast<std::uint16_t>(firstId))});
    return true;
}

bool ReplaceVersion(ResourceTree& tree, const BrandSettings& settings, std::string& error) {
    VersionInfo info;
    const std::vector<const ResourceLeaf*> old = tree.Find(kVersionType);
    if (old.empty() || !ReadVersionInfo(old.front()->data, info)) {
        info = VersionInfo{};
        info.fixed = DefaultFixedPart();
    }
    info.language = settings.language.value_or(kDefaultLanguage);
    info.codePage = kUnicodeCodePage;
    for (const auto& [setting, value] : settings.strings) {
        std::u16string text;
        const char* key = KeyOf(setting);
        const bool isVersion = setting == "file-version" || setting == "product-version";
        const auto version = ParseDottedVersion(value);
        // CheckBrandSettings has said so to the user already; this only keeps a caller that skipped
        // it from writing half a resource.
        if (key == nullptr || !Utf8ToUtf16(value, text) || (isVersion && !version)) {
            error = setting + ": not a value for the version resource";
            return false;
        }
        info.Set(Ascii16(key), text);
        if (setting == "file-version") info.SetFixedVersion(kFixedFileVersionAt, *version);
        if (setting == "product-version") info.SetFixedVersion(kFixedProductVersionAt, *version);
    }
    std::string resource;
    if (!WriteVersionInfo(info, resource, error)) return false;
    const ResourceId name = old.empty() ? ResourceId::Number(1) : old.front()->name;
    tree.leaves.erase(std::remove_if(tree.leaves.begin(), tree.leaves.end(),
                                     [](const ResourceLeaf& leaf) { return leaf.type == kVersionType; }),
                      tree.leaves.end());
    tree.leaves.push_back({kVersionType, name, info.language, 0, resource});
    return true;
}

bool ReplaceBoxText(ResourceTree& tree, const std::string& boxText, std::string& error) {
    std::u16string caption;
    if (!Utf8ToUtf16(boxText, caption)) {
        error = "box-text: the text is not UTF-8";
        return false;
    }
    bool found = false;
    for (ResourceLeaf& leaf : tree.leaves) {
        if (!(leaf.type == kDialogType && leaf.name == ResourceId::Number(kProgressDialog))) continue;
        std::string changed;
        if (!SetDialogCaption(leaf.data, caption, changed, error)) return false;
        leaf.data = changed;
        found = true;
    }
    if (!found) error = "the launcher has no progress box (dialog " + std::to_string(kProgressDialog) + ") to give a text";
    return found;
}

}  // namespace

void BrandSettings::SetString(const std::string& setting, const std::string& value) {
    for (auto& [s, v] : strings)
        if (s == setting) {
            v = value;
            return;
        }
    strings.emplace_back(setting, value);
}

bool IsVersionSetting(const std::string& setting) { return KeyOf(setting) != nullptr; }

std::optional<std::uint16_t> ParseLanguage(const std::string& text) {
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits = hex ? text.substr(2) : text;
    if (digits.empty() || digits.size() > 5) return std::nullopt;
    unsigned long value = 0;
    for (char c : digits) {
        int d = -1;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        if (d < 0) return std::nullopt;
        value = value * (hex ? 16 : 10) + static_cast<unsigned long>(d);
    }
    if (value == 0 || value > 0xFFFF) return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

bool CheckBrandSettings(const BrandSettings& settings, std::vector<std::string>& errors) {
    const std::size_t before = errors.size();
    const auto checkText = [&](const std::string& setting, const std::string& value) {
        std::u16string text;
        if (!Utf8ToUtf16(value, text)) {
            errors.push_back(setting + ": the text is not UTF-8");
            return false;
        }
        if (std::find(text.begin(), text.end(), u'\0') != text.end()) {
            errors.push_back(setting + ": the text holds a NUL character");
            return false;
        }
        return true;
    };
    for (const auto& [setting, value] : settings.strings) {
        if (!checkText(setting, value)) continue;
        if ((setting == "file-version" || setting == "product-version") && !ParseDottedVersion(value))
            errors.push_back(setting + ": '" + value +
                             "' does not begin with a version number (want up to four numbers of at most 65535 "
                             "with dots between them, such as 2.1.0.7)");
    }
    if (settings.boxText) checkText("box-text", *settings.boxText);
    return errors.size() == before;
}

bool BrandImage(const std::string& image, const BrandSettings& settings, const std::string& iconFile, std::string& out,
                std::string& error, bool& errorIsIcon) {
    errorIsIcon = false;
    ResourceTree tree;
    if (!ReadImageResources(image, tree, error)) return false;
    if (!settings.icon.empty()) {
        std::vector<IconImage> images;
        if (!ReadIconFile(iconFile, images, error)) {
            errorIsIcon = true;
            return false;
        }
        if (!ReplaceIcon(tree, images, error)) return false;
    }
    if ((!settings.strings.empty() || settings.language) && !ReplaceVersion(tree, settings, error)) return false;
    if (settings.boxText && !ReplaceBoxText(tree, *settings.boxText, error)) return false;
    return ReplaceImageResources(image, tree, out, error);
}

std::vector<std::string> DescribeBranding(const std::string& image, std::string& problem) {
    std::vector<std::string> lines;
    ResourceTree tree;
    problem.clear();
    if (!ReadImageResources(image, tree, problem)) return lines;
    for (const ResourceLeaf* group : tree.Find(kGroupIconType, LogoName())) {
        std::vector<IconGroupEntry> entries;
        if (!ReadIconGroup(group->data, entries)) {
            lines.push_back("icon: " + std::string(kLogoGroup) + " cannot be read");
            continue;
        }
        std::string sizes;
        for (const IconGroupEntry& entry : entries) {
            IconImage shown = entry.image;
            for (const ResourceLeaf* icon : tree.Find(kIconType, ResourceId::Number(entry.id)))
                shown.png = icon->data.compare(0, 4, "\x89PNG") == 0;
            sizes += (sizes.empty() ? "" : ", ") + shown.Shown() + " " + std::to_string(entry.image.bitCount) + "-bit";
            if (tree.Find(kIconType, ResourceId::Number(entry.id)).empty()) sizes += " (its image is missing)";
        }
        lines.push_back("icon: " + std::to_string(entries.size()) + (entries.size() == 1 ? " image" : " images") +
                        (sizes.empty() ? "" : ", " + sizes));
        break;
    }
    for (const ResourceLeaf* leaf : tree.Find(kVersionType)) {
        VersionInfo info;
        if (!ReadVersionInfo(leaf->data, info)) {
            lines.push_back("version: cannot be read");
            break;
        }
        char head[160];
        const auto file = info.FixedVersion(kFixedFileVersionAt);
        const auto product = info.FixedVersion(kFixedProductVersionAt);
        std::snprintf(head, sizeof head, "version: file %u.%u.%u.%u, product %u.%u.%u.%u, language 0x%04X, code page %u",
                      file[0], file[1], file[2], file[3], product[0], product[1], product[2], product[3],
                      info.language, info.codePage);
        lines.push_back(head);
        for (const auto& [key, value] : info.strings) lines.push_back("  " + Utf16ToUtf8(key) + ": " + Quoted(value));
        break;
    }
    for (const ResourceLeaf* leaf : tree.Find(kDialogType, ResourceId::Number(kProgressDialog))) {
        std::u16string caption;
        if (ReadDialogCaption(leaf->data, caption)) lines.push_back("box text: " + Quoted(caption));
        break;
    }
    return lines;
}

}  // namespace qvbpack::brand
