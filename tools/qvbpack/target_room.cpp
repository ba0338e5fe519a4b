#include "target_room.h"

#include "package/item_plan.h"

namespace qvbpack {

std::string TargetBelowWorkFolder(const std::string& storedName, bool flat) {
    TFileContainerTreeEntry entry;
    if (storedName.size() >= kRecordTextSize) return storedName;
    SetRecordText(entry.path, storedName.c_str());
    entry.placement = flat ? 1 : 0;
    entry.storage = 1;
    return PlanEntry(entry).target;
}

}  // namespace qvbpack
