// Reading a package in place: the lookups of TFileContainer that need no unpacking.
//
// The launcher's own start uses none of these. They serve a title's runtime program, which
// receives the launcher's path on its command line and reads the items that stay in the
// package straight from that file, and the tools that show a title as the runtime would see it.
// The members are declared in file_container.h and defined in lookups.cpp:
//
//   bool OpenPackage(const std::string& packagePath);
//       Opens the package read-only and loads its directory, as the launching start does, but
//       extracts and starts nothing. On success the file stays open (and is closed by the
//       destructor) and packageFolder is the drive and folder of packagePath with exactly one
//       trailing backslash ("" for a path without a drive). False, with no file left open,
//       when the file cannot be opened, carries no readable directory, or the container holds
//       an open file already.
//
//   bool FindLuggage(const char* name, bool isFolder, std::string& result);
//       Maps a build-machine path to where that file or folder lies beside the package. The
//       name is taken without leading and trailing blanks (character 32 only). With isFolder
//       the last component counts as a file name and is dropped, so "C:\a\b" looks up "C:\a\"
//       and "C:\a\b\" looks up itself. The key is found case-insensitively in luggageFolders
//       or luggageFiles; result becomes packageFolder followed by the record's location, whose
//       leading "X:\" (any first character, then a colon and a backslash) stands for the
//       package's folder and is dropped; any other location is appended whole. False, with
//       result unchanged, for a null, empty or blank name, a folder name without a drive, a key
//       of 260 characters or more (no record can hold one) and a name without a record.
//
//   bool LocateItem(const char* name, bool isFolder, TUSStrings* list, int filter,
//                   std::string* storedName);
//       A name that is luggage (FindLuggage) is not in the package: false, with *storedName set
//       to its place beside the package. Otherwise needs the open file of OpenPackage.
//       With isFolder and a list: lists the stored items whose folder (drive and folder part
//       of the stored path, compared in one letter case) contains the key, the name with
//       exactly one trailing backslash; which of them are appended to the list, which is not
//       emptied first, is chosen by filter (the kList... values below). True when the list then
//       holds anything.
//       Otherwise the exact lookup: finds the stored item by its name, case-insensitively;
//       *storedName becomes the item's name outside the package (altPath when set, else path),
//       currentEntry a copy of its entry and currentLength the length prefix of its record, and
//       the file is left at the first payload byte, from where the caller reads currentLength
//       bytes. False for a missing item, a blank name or one of 260 characters or more, no open
//       file, and a record that does not lie wholly within the file (then currentLength is 0
//       and nothing after the file's end has been read).
//       With storedName given it is first set to name itself, so that it names something
//       whatever the result.
#pragma once

#include <string>

// Listing filters of LocateItem.
inline constexpr int kListBelow = 0;                  // every item in the folder or any folder below it
inline constexpr int kListDirect = 10;                // only items directly in the folder
inline constexpr int kListDirectPictures = 11;        // pictures directly in the folder
inline constexpr int kListPicturesBelow = 13;         // pictures in the folder or below it

// True when the text from the last dot of path on is, in upper case, one of the picture
// extensions a title's runtime shows: .ICO .WMF .EMF .BMP .DIB .PCX .TGA .GIF .TIF .PCD .PNG.
// A path without a dot is no picture. JPEG files are not among them: a title stores its JPEG
// picture as a raw item and reads it by name.
bool IsPictureName(const char* path);
