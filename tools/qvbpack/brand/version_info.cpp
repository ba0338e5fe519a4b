#include "brand/version_info.h"

#include <cstdio>

#include "brand/le_bytes.h"

namespace qvbpack::brand {

namespace {

constexpr std::size_t kFixedSize = 52;
constexpr std::uint32_t kFixedSignature = 0xFEEF04BD;
constexpr std::uint32_t kMaxLength = 0xFFFF;

std::size_t Align4(std::size_t at) { return (at + 3) / 4 * 4; }

// One node of the resource: wLength, wValueLength, wType, a key, then the value and the
// children, each on a 4-byte boundary of the resource.
struct Node {
    std::size_t at = 0;
    std::size_t end = 0;
    std::uint16_t valueLength = 0;
    std::uint16_t type = 0;
    std::u16string key;
    std::size_t valueAt = 0;
};

bool ReadNode(const std::string& b, std::size_t at, std::size_t limit, Node& node) {
    if (at + 6 > limit) return false;
    node.at = at;
    const std::uint16_t length = Get16(b, at);
    if (length < 6 || at + length > limit) return false;
    node.end = at + length;
    node.valueLength = Get16(b, at + 2);
    node.type = Get16(b, at + 4);
    node.key.clear();
    std::size_t p = at + 6;
    for (;;) {
        if (p + 2 > node.end) return false;
        const char16_t unit = static_cast<char16_t>(Get16(b, p));
        p += 2;
        if (unit == 0) break;
        node.key.push_back(unit);
    }
    node.valueAt = Align4(p);
    return node.valueAt <= node.end;
}

std::size_t ValueBytes(const Node& node) { return node.type == 1 ? 2u * node.valueLength : node.valueLength; }

// Children of a node begin after its value.
std::size_t ChildrenAt(const Node& node) { return Align4(node.valueAt + ValueBytes(node)); }

std::u16string Key(const char* ascii) { return std::u16string(ascii, ascii + std::char_traits<char>::length(ascii)); }

bool Hex4(const std::u16string& text, std::size_t at, std::uint16_t& value) {
    value = 0;
    for (std::size_t i = at; i < at + 4; ++i) {
        const char16_t c = text[i];
        value = static_cast<std::uint16_t>(value << 4);
        if (c >= '0' && c <= '9') value = static_cast<std::uint16_t>(value | (c - '0'));
        else if (c >= 'a' && c <= 'f') value = static_cast<std::uint16_t>(value | (c - 'a' + 10));
        else if (c >= 'A' && c <= 'F') value = static_cast<std::uint16_t>(value | (c - 'A' + 10));
        else return false;
    }
    return true;
}

// Appends a node whose children are already written out in body; fills in wLength.
bool AppendNode(std::string& out, std::uint16_t type, const std::u16string& key, const std::string& value,
                std::uint16_t valueLength, const std::string& children, const std::string& what, std::string& error) {
    std::string node;
    Append16(node, 0);
    Append16(node, valueLength);
    Append16(node, type);
    AppendUtf16(node, key);
    Append16(node, 0);
    PadTo(node, 4);
    node += value;
    if (!children.empty()) {
        PadTo(node, 4);
        node += children;
    }
    if (node.size() > kMaxLength) {
        error = what + " is too long for the version resource (" + std::to_string(node.size()) + " bytes, at most " +
                std::to_string(kMaxLength) + ")";
        return false;
    }
    Put16(node, 0, static_cast<std::uint32_t>(node.size()));
    PadTo(out, 4);
    out += node;
    return true;
}

}  // namespace

const std::u16string* VersionInfo::Value(const std::u16string& key) const {
    for (const auto& [k, v] : strings)
        if (k == key) return &v;
    return nullptr;
}

void VersionInfo::Set(const std::u16string& key, const std::u16string& value) {
    for (auto& [k, v] : strings)
        if (k == key) {
            v = value;
            return;
        }
    strings.emplace_back(key, value);
}

void VersionInfo::SetFixedVersion(std::size_t at, const std::array<std::uint16_t, 4>& version) {
    Put32(fixed, at, static_cast<std::uint32_t>(version[0]) << 16 | version[1]);
    Put32(fixed, at + 4, static_cast<std::uint32_t>(version[2]) << 16 | version[3]);
}

std::array<std::uint16_t, 4> VersionInfo::FixedVersion(std::size_t at) const {
    const std::uint32_t ms = Get32(fixed, at);
    const std::uint32_t ls = Get32(fixed, at + 4);
    return {static_cast<std::uint16_t>(ms >> 16), static_cast<std::uint16_t>(ms & 0xFFFF),
            static_cast<std::uint16_t>(ls >> 16), static_cast<std::uint16_t>(ls & 0xFFFF)};
}

bool ReadVersionInfo(const std::string& resource, VersionInfo& info) {
    info = VersionInfo{};
    Node root;
    if (!ReadNode(resource, 0, resource.size(), root) || root.key != Key("VS_VERSION_INFO")) return false;
    if (root.valueLength != kFixedSize || root.valueAt + kFixedSize > root.end) return false;
    info.fixed = resource.substr(root.valueAt, kFixedSize);
    if (Get32(info.fixed, 0) != kFixedSignature) return false;
    bool tableSeen = false;
    for (std::size_t at = Align4(root.valueAt + kFixedSize); at + 6 <= root.end;) {
        Node child;
        if (!ReadNode(resource, at, root.end, child)) return false;
        if (child.key == Key("StringFileInfo") && !tableSeen) {
            Node table;
            const std::size_t tableAt = ChildrenAt(child);
            if (tableAt < child.end) {
                if (!ReadNode(resource, tableAt, child.end, table) || table.key.size() != 8) return false;
                if (!Hex4(table.key, 0, info.language) || !Hex4(table.key, 4, info.codePage)) return false;
                tableSeen = true;
                for (std::size_t s = ChildrenAt(table); s + 6 <= table.end;) {
                    Node string;
                    if (!ReadNode(resource, s, table.end, string)) return false;
                    std::u16string value;
                    for (std::size_t p = string.valueAt; p + 2 <= string.end && p < string.valueAt + ValueBytes(string); p += 2)
                        value.push_back(static_cast<char16_t>(Get16(resource, p)));
                    // The terminator, and the extra NULs that resource scripts often write.
                    while (!value.empty() && value.back() == 0) value.pop_back();
                    info.strings.emplace_back(string.key, value);
                    s = Align4(string.end);
                }
            }
        }
        at = Align4(child.end);
    }
    return true;
}

bool WriteVersionInfo(const VersionInfo& info, std::string& resource, std::string& error) {
    char tableKey[9];
    std::snprintf(tableKey, sizeof tableKey, "%04X%04X", info.language, info.codePage);
    std::string strings;
    for (const auto& [key, value] : info.strings) {
        std::string text;
        AppendUtf16(text, value);
        Append16(text, 0);
        const std::size_t units = value.size() + 1;
        if (units > kMaxLength) {
            error = "the version string " + Utf16ToUtf8(key) + " is too long for the version resource";
            return false;
        }
        if (!AppendNode(strings, 1, key, text, static_cast<std::uint16_t>(units), {}, "the version string " + Utf16ToUtf8(key), error))
            return false;
    }
    std::string table;
    if (!AppendNode(table, 1, Key(tableKey), {}, 0, strings, "the version strings together", error)) return false;
    std::string children;
    if (!AppendNode(children, 1, Key("StringFileInfo"), {}, 0, table, "the version strings together", error)) return false;
    std::string translation;
    Append16(translation, info.language);
    Append16(translation, info.codePage);
    std::string var;
    if (!AppendNode(var, 0, Key("Translation"), translation, 4, {}, "the translation", error)) return false;
    if (!AppendNode(children, 1, Key("VarFileInfo"), {}, 0, var, "the translation", error)) return false;
    resource.clear();
    return AppendNode(resource, 0, Key("VS_VERSION_INFO"), info.fixed, kFixedSize, children,
                      "the version resource", error);
}

std::optional<std::array<std::uint16_t, 4>> ParseDottedVersion(const std::string& text) {
    std::array<std::uint16_t, 4> version{};
    std::size_t at = 0;
    for (std::size_t field = 0; field < 4; ++field) {
        if (at >= text.size() || text[at] < '0' || text[at] > '9') {
            if (field == 0) return std::nullopt;
            break;
        }
        unsigned long value = 0;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            value = value * 10 + static_cast<unsigned long>(text[at] - '0');
            if (value > 0xFFFF) return std::nullopt;
            ++at;
        }
        version[field] = static_cast<std::uint16_t>(value);
        if (at + 1 < text.size() && text[at] == '.' && text[at + 1] >= '0' && text[at + 1] <= '9') {
            ++at;
        } else {
            break;
        }
    }
    return version;
}

}  // namespace qvbpack::brand
