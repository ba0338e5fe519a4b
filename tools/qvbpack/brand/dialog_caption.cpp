#include "brand/dialog_caption.h"

#include "brand/le_bytes.h"

namespace qvbpack::brand {

namespace {

constexpr std::uint32_t kSetFont = 0x40;  // DS_SETFONT: a font description follows the caption

// Where the parts of a template lie: the caption's text, the font description, the controls.
struct TemplateParts {
    std::size_t captionAt = 0;
    std::size_t captionEnd = 0;  // past its terminator
    std::size_t fontEnd = 0;     // past the font description (captionEnd when there is none)
    std::size_t itemsAt = 0;     // the first control, on a 4-byte boundary
    std::uint16_t controls = 0;
};

// A menu or class field: 0x0000 (none), 0xFFFF and a number, or a text.
bool SkipNameOrNumber(const std::string& b, std::size_t& at) {
    if (at + 2 > b.size()) return false;
    if (Get16(b, at) == 0xFFFF) {
        at += 4;
        return at <= b.size();
    }
    for (;;) {
        if (at + 2 > b.size()) return false;
        const std::uint16_t unit = Get16(b, at);
        at += 2;
        if (unit == 0) return true;
    }
}

bool SkipText(const std::string& b, std::size_t& at) {
    for (;;) {
        if (at + 2 > b.size()) return false;
        const std::uint16_t unit = Get16(b, at);
        at += 2;
        if (unit == 0) return true;
    }
}

bool FindParts(const std::string& b, TemplateParts& parts) {
    if (b.size() < 18) return false;
    const bool extended = Get16(b, 0) == 1 && Get16(b, 2) == 0xFFFF;
    std::size_t at = 0;
    std::uint32_t style = 0;
    if (extended) {
        if (b.size() < 26) return false;
        style = Get32(b, 12);
        at = 26;  // version, signature, help id, extended style, style, count, x, y, cx, cy
    } else {
        style = Get32(b, 0);
        at = 18;  // style, extended style, count, x, y, cx, cy
    }
    if (!SkipNameOrNumber(b, at) || !SkipNameOrNumber(b, at)) return false;
    parts.captionAt = at;
    if (!SkipText(b, at)) return false;
    parts.captionEnd = at;
    if ((style & kSetFont) != 0) {
        at += extended ? 6 : 2;  // size, and for the extended form weight, italic and character set
        if (at > b.size() || !SkipText(b, at)) return false;
    }
    parts.fontEnd = at;
    parts.itemsAt = (at + 3) / 4 * 4;
    parts.controls = Get16(b, extended ? 16 : 8);
    return parts.itemsAt <= b.size() || parts.controls == 0;
}

}  // namespace

bool ReadDialogCaption(const std::string& dialog, std::u16string& caption) {
    TemplateParts parts;
    if (!FindParts(dialog, parts)) return false;
    caption.clear();
    for (std::size_t at = parts.captionAt; at + 2 < parts.captionEnd; at += 2)
        caption.push_back(static_cast<char16_t>(Get16(dialog, at)));
    return true;
}

bool SetDialogCaption(const std::string& dialog, const std::u16string& caption, std::string& out, std::string& error) {
    TemplateParts parts;
    if (!FindParts(dialog, parts)) {
        error = "the progress box's dialog template is malformed";
        return false;
    }
    for (char16_t unit : caption)
        if (unit == 0) {
            error = "the box text holds a NUL character";
            return false;
        }
    out.assign(dialog, 0, parts.captionAt);
    AppendUtf16(out, caption);
    Append16(out, 0);
    out.append(dialog, parts.captionEnd, parts.fontEnd - parts.captionEnd);
    // The controls, when there are any: a template of none ends right after its font.
    if (parts.controls != 0) {
        PadTo(out, 4);
        out.append(dialog, parts.itemsAt, std::string::npos);
    }
    return true;
}

}  // namespace qvbpack::brand
