#include "brand/icon_file.h"

#include "brand/le_bytes.h"

namespace qvbpack::brand {

namespace {

constexpr std::size_t kHeaderSize = 6;
constexpr std::size_t kFileEntrySize = 16;
constexpr std::size_t kGroupEntrySize = 14;
constexpr std::uint16_t kIconType = 1;
constexpr std::uint16_t kCursorType = 2;
const std::string kPngSignature("\x89PNG\r\n\x1A\n", 8);
constexpr std::uint32_t kBitmapInfoHeaderSize = 40;

unsigned Side(std::uint8_t stored) { return stored == 0 ? 256 : stored; }

}  // namespace

std::string IconImage::Shown() const {
    return std::to_string(Side(width)) + "x" + std::to_string(Side(height)) + (png ? " PNG" : "");
}

bool ReadIconFile(const std::string& bytes, std::vector<IconImage>& images, std::string& error) {
    images.clear();
    if (bytes.size() < kHeaderSize || Get16(bytes, 0) != 0) {
        error = "not an .ico file (it does not begin with an icon directory)";
        return false;
    }
    const std::uint16_t type = Get16(bytes, 2);
    if (type == kCursorType) {
        error = "a cursor file (.cur), not an icon file";
        return false;
    }
    if (type != kIconType) {
        error = "not an .ico file (its directory's type is " + std::to_string(type) + ", an icon's is 1)";
        return false;
    }
    const std::uint16_t count = Get16(bytes, 4);
    if (count == 0) {
        error = "an .ico file with no images";
        return false;
    }
    if (!Inside(bytes.size(), kHeaderSize, static_cast<std::uint64_t>(count) * kFileEntrySize)) {
        error = "its directory names " + std::to_string(count) + " images but the file ends before their entries";
        return false;
    }
    for (std::uint16_t i = 0; i < count; ++i) {
        const std::size_t at = kHeaderSize + i * kFileEntrySize;
        IconImage image;
        image.width = static_cast<std::uint8_t>(bytes[at]);
        image.height = static_cast<std::uint8_t>(bytes[at + 1]);
        image.colourCount = static_cast<std::uint8_t>(bytes[at + 2]);
        image.reserved = static_cast<std::uint8_t>(bytes[at + 3]);
        image.planes = Get16(bytes, at + 4);
        image.bitCount = Get16(bytes, at + 6);
        const std::uint32_t size = Get32(bytes, at + 8);
        const std::uint32_t offset = Get32(bytes, at + 12);
        const std::string which = "image " + std::to_string(i + 1) + " (" + image.Shown() + ")";
        if (size == 0 || !Inside(bytes.size(), offset, size) || offset < kHeaderSize + count * kFileEntrySize) {
            error = which + " does not lie inside the file (offset " + std::to_string(offset) + ", " +
                    std::to_string(size) + " bytes)";
            return false;
        }
        image.data = bytes.substr(offset, size);
        image.png = image.data.compare(0, kPngSignature.size(), kPngSignature) == 0;
        if (!image.png && (image.data.size() < kBitmapInfoHeaderSize || Get32(image.data, 0) != kBitmapInfoHeaderSize)) {
            error = which + " is neither a bitmap nor a PNG image";
            return false;
        }
        images.push_back(std::move(image));
    }
    return true;
}

std::string IconGroup(const std::vector<IconImage>& images, std::uint16_t firstId) {
    std::string group;
    Append16(group, 0);
    Append16(group, kIconType);
    Append16(group, static_cast<std::uint32_t>(images.size()));
    for (std::size_t i = 0; i < images.size(); ++i) {
        const IconImage& image = images[i];
        group.push_back(static_cast<char>(image.width));
        group.push_back(static_cast<char>(image.height));
        group.push_back(static_cast<char>(image.colourCount));
        group.push_back(static_cast<char>(image.reserved));
        Append16(group, image.planes);
        Append16(group, image.bitCount);
        Append32(group, static_cast<std::uint32_t>(image.data.size()));
        Append16(group, static_cast<std::uint32_t>(firstId + i));
    }
    return group;
}

bool ReadIconGroup(const std::string& group, std::vector<IconGroupEntry>& entries) {
    entries.clear();
    if (group.size() < kHeaderSize || Get16(group, 0) != 0 || Get16(group, 2) != kIconType) return false;
    const std::uint16_t count = Get16(group, 4);
    if (!Inside(group.size(), kHeaderSize, static_cast<std::uint64_t>(count) * kGroupEntrySize)) return false;
    for (std::uint16_t i = 0; i < count; ++i) {
        const std::size_t at = kHeaderSize + i * kGroupEntrySize;
        IconGroupEntry entry;
        entry.image.width = static_cast<std::uint8_t>(group[at]);
        entry.image.height = static_cast<std::uint8_t>(group[at + 1]);
        entry.image.colourCount = static_cast<std::uint8_t>(group[at + 2]);
        entry.image.reserved = static_cast<std::uint8_t>(group[at + 3]);
        entry.image.planes = Get16(group, at + 4);
        entry.image.bitCount = Get16(group, at + 6);
        entry.id = Get16(group, at + 12);
        entries.push_back(entry);
    }
    return true;
}

}  // namespace qvbpack::brand
