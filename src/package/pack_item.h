// The build step's side of a compressed item: the one-member ZIP archive that the package
// stores for it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/files.h"

// Packs the file sourcePath into a new temporary file (prefix "qvb") as a ZIP archive with one
// member named sourcePath exactly as given (drive, colon, backslashes), deflated at level 9,
// whose DOS date and time are the file's last-write time; that time also comes back in
// fileTime. archivePath receives the archive's path; the caller deletes it. False when the
// source cannot be read or the archive cannot be written (no archive is left then), and when
// the process was interrupted (platform/interrupt.h) while it packed.
//
// The archive has the shape the package format fixes: method 8, flags 0x0002, version needed
// 20, made by 0, no extra field, no comment, the end record as its last 22 bytes.
//
// progress, when given, hears the number of source bytes after each block that went into the
// archive, so that a tool can show how a large item advances.
using PackProgress = std::function<void(std::uint64_t bytes)>;
bool PackItem(const std::string& sourcePath, std::string& archivePath, std::uint32_t& fileTime,
              const PackProgress& progress = {});

// The same with the member's name and time given, for builds that state stored paths and times
// explicitly (reproducible titles); the source is read from sourcePath.
bool PackItemAs(const std::string& sourcePath, const std::string& memberName, std::uint32_t fileTime,
                std::string& archivePath, const PackProgress& progress = {});

// The same archive written to archivePath, which is created or replaced, so that a caller puts
// it where it wants (a build beside its output rather than in the temporary folder). False
// like PackItemAs; no archive is left at archivePath then.
bool PackItemTo(const std::string& sourcePath, const std::string& memberName, std::uint32_t fileTime,
                const std::string& archivePath, const PackProgress& progress = {});

// The same archive, byte for byte, made in memory: archive receives the whole file that
// PackItemAs would have written. No temporary file is made, so a build that packs many small
// items on several threads pays for no file creation and deletion. False when the source
// cannot be read or the memory is not there (archive is then empty).
bool PackItemInMemory(const std::string& sourcePath, const std::string& memberName, std::uint32_t fileTime,
                      std::vector<unsigned char>& archive, const PackProgress& progress = {});

// The same three, packing a file the caller has opened for reading (and still owns), from its
// current position: a build that looked at its inputs once opens each once more, here.
bool PackOpenedAs(platform::FileHandle source, const std::string& memberName, std::uint32_t fileTime,
                  std::string& archivePath, const PackProgress& progress = {});
bool PackOpenedTo(platform::FileHandle source, const std::string& memberName, std::uint32_t fileTime,
                  const std::string& archivePath, const PackProgress& progress = {});
bool PackOpenedInMemory(platform::FileHandle source, const std::string& memberName, std::uint32_t fileTime,
                        std::vector<unsigned char>& archive, const PackProgress& progress = {});
