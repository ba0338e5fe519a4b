// Writes packages: a program image followed by item records, the directory block and the
// trailer, laid out exactly as TFileContainer::ReadDirectory reads them.
//
// Items are written in the order given; each record list of the directory is written in the
// fixed key order of CompareDirectoryKeys (package/directory_block.h; equal keys keep their
// given order), the same order qvbpack writes on every build. Payloads are taken
// as bytes: whether they hold a one-member ZIP archive is the caller's business, told to the
// reader by the storage bit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "package/records.h"

struct TPackageItem {
    std::string path;      // the item's name; at most 259 characters
    std::string altPath;   // empty unless the item is to carry another name outside the package
    std::string payload;   // the bytes of the item record
    std::uint32_t placement = 0;
    std::uint8_t storage = 0;
    std::uint32_t fileTime = 0;
    std::uint32_t auxValue = kDefaultAuxValue;
};

struct TPackageContents {
    std::string programImage;  // written first, from offset 0
    std::uint8_t packageFlags = 0;
    std::string runtimePath;
    std::string contentPath;
    std::vector<std::string> unpackNames;  // in unpack order
    std::vector<TPackageItem> items;
    std::vector<TLuggageInfo> luggageFiles;
    std::vector<TLuggageInfo> luggageFolders;
    // Zero bytes after the last item record, so that the file's length is a multiple of
    // kTitleAlignment, as qvbpack writes titles for signing tools.
    bool alignTitle = false;
    // Every entry carries the seal of its payload (package_format.h), as qvbpack writes titles.
    bool sealEntries = false;
};

// Sets bytes to the whole file: image, items, directory, trailer. False, and bytes untouched,
// when something cannot be stored: a text longer than 259 characters or a string longer than
// 65535 bytes, a text or string with a NUL inside, or a file so large that the directory or an
// item would start beyond the reach of a 32-bit offset.
bool BuildPackage(const TPackageContents& contents, std::string& bytes);

// Builds the package and writes it to a new file at path (created or truncated). False when
// BuildPackage fails or the file cannot be written in full; a partly written file is deleted.
bool WritePackageFile(const std::string& path, const TPackageContents& contents);
