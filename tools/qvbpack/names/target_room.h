// Whether an item's file can be written where the launcher puts it: its working folder
// (%TEMP%\qvbrun_<n>\) followed by the item's name, in a path of at most 259 characters.
#pragma once

#include <cstddef>
#include <string>

namespace qvbpack {

// What the working folder may take of a path: a temporary folder such as
// C:\Users\<user name>\AppData\Local\Temp\ and "qvbrun_1000\" fit in it with room to spare.
inline constexpr std::size_t kWorkFolderRoom = 64;
inline constexpr std::size_t kMaxTargetName = 259 - kWorkFolderRoom;

// The name the launcher gives an item of that stored name below its working folder, as the
// extraction's own plan has it (package/item_plan.h): the bare file name of a flat item, the
// whole stored path of one kept below its path, blanks around it removed and the drive's colon
// turned into an underscore.
std::string TargetBelowWorkFolder(const std::string& storedName, bool flat);

inline bool FitsBelowWorkFolder(const std::string& storedName, bool flat) {
    return TargetBelowWorkFolder(storedName, flat).size() <= kMaxTargetName;
}

}  // namespace qvbpack
