#include "names/target_room.h"

#include "package/item_plan.h"
#include "package/package_format.h"

namespace qvbpack {

std::string TargetBelowWorkFolder(const std::string& storedName, bool flat) {
    TFileContainerTreeEntry entry;
    if (storedName.size() >= kRecordTextSize) return storedName;
    SetRecordText(entry.path, storedName.c_str());
    entry.placement = flat ? kPlacementBareName : 0;
    entry.storage = kStorageZipped;
    return PlanEntry(entry).target;
}

}  // namespace qvbpack
