// What a publisher sets of a title's look: the icon, the version strings, the progress box's
// caption. Applied to the launcher's image before the package is appended, so that a signature
// made afterwards covers both.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qvbpack::brand {

// The settings that change the version resource, by the name the manifest and the command
// line give them, with the string each one sets.
struct VersionField {
    const char* setting;  // "product-name"; the option is --product-name
    const char* key;      // "ProductName"
};
inline constexpr VersionField kVersionFields[] = {
    {"product-name", "ProductName"},         {"company-name", "CompanyName"},
    {"file-description", "FileDescription"}, {"legal-copyright", "LegalCopyright"},
    {"product-version", "ProductVersion"},   {"file-version", "FileVersion"},
    {"original-filename", "OriginalFilename"},
};

// The icon group that the launcher's frame and Explorer show.
inline constexpr const char* kLogoGroup = "QVB_LOGO";
// The progress box's dialog template.
inline constexpr std::uint16_t kProgressDialog = 2000;
// The version resource's language when a publisher gives none: U.S. English with Unicode
// strings, which any letters fit.
inline constexpr std::uint16_t kDefaultLanguage = 0x0409;
inline constexpr std::uint16_t kUnicodeCodePage = 1200;

struct BrandSettings {
    std::string icon;  // host path of an .ico file; empty: the launcher's icon stays
    std::vector<std::pair<std::string, std::string>> strings;  // setting, UTF-8 value; in order given
    std::optional<std::uint16_t> language;
    std::optional<std::string> boxText;  // UTF-8

    bool Any() const { return !icon.empty() || !strings.empty() || language || boxText; }
    // Sets one value; a later one replaces an earlier one of the same setting.
    void SetString(const std::string& setting, const std::string& value);
};

// True when setting is one of kVersionFields.
bool IsVersionSetting(const std::string& setting);

// "0x0409", "1031": a Windows language id. Empty for anything else, and for 0.
std::optional<std::uint16_t> ParseLanguage(const std::string& text);

// Checks the values of settings that need no file (the texts are UTF-8 without NULs, the versions
// begin with a dotted number). false with "setting: problem" lines in errors.
bool CheckBrandSettings(const BrandSettings& settings, std::vector<std::string>& errors);

// The launcher's image with settings applied. iconFile holds the .ico file's bytes when settings names
// one. False with the reason in error (the .ico file, the launcher, a text too long).
// errorIsIcon tells which of the inputs the reason is about.
bool BrandImage(const std::string& image, const BrandSettings& settings, const std::string& iconFile, std::string& out,
                std::string& error, bool& errorIsIcon);

// What a program image shows of its branding, one line each: the logo's images, the version
// strings, the box text. Nothing for what the image lacks. problem receives a resource tree
// that is not sound (then nothing is described).
std::vector<std::string> DescribeBranding(const std::string& image, std::string& problem);

}  // namespace qvbpack::brand
