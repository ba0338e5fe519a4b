// An .ico file as the icon resources need it: its images, each with the directory fields that
// the icon group repeats, and the image's bytes (a device-independent bitmap, or a PNG file
// for the large sizes).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qvbpack::brand {

struct IconImage {
    std::uint8_t width = 0;   // 0 stands for 256
    std::uint8_t height = 0;  // 0 stands for 256
    std::uint8_t colourCount = 0;
    std::uint8_t reserved = 0;
    std::uint16_t planes = 0;
    std::uint16_t bitCount = 0;
    std::string data;
    bool png = false;

    // "16x16", "256x256 PNG": what the directory says of the image.
    std::string Shown() const;
};

// Reads an .ico file. False, with what is wrong in error, for a file that is no icon file (too
// short, another type such as a cursor), one with no images, one whose images do not lie
// inside it, or one with an image that is neither a bitmap nor a PNG file.
bool ReadIconFile(const std::string& bytes, std::vector<IconImage>& images, std::string& error);

// The icon group resource (RT_GROUP_ICON) for images whose icon resources get the numbers
// firstId, firstId + 1, ...: the .ico file's directory with each entry's offset replaced by
// its resource number.
std::string IconGroup(const std::vector<IconImage>& images, std::uint16_t firstId);

// The other way round: the images an icon group names, with their resource numbers. False
// when the group is malformed.
struct IconGroupEntry {
    IconImage image;  // data empty: it is in the icon resource of that number
    std::uint16_t id = 0;
};
bool ReadIconGroup(const std::string& group, std::vector<IconGroupEntry>& entries);

}  // namespace qvbpack::brand
