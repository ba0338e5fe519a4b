#include "read/luggage_places.h"

#include <vector>

#include "base/path_helpers.h"
#include "package/file_container.h"
#include "platform/paths.h"

namespace qvbpack {

namespace {

void Resolve(TFileContainer& container, std::vector<InspectedLuggage>& records, bool folders, bool check) {
    for (InspectedLuggage& record : records) {
        std::string place;
        record.placeFound = container.FindLuggage(record.path.c_str(), folders, place);
        record.place = record.placeFound ? place : std::string();
        record.placeChecked = check && record.placeFound;
        record.placePresent = record.placeChecked && (folders ? IsFolder(place.c_str())
                                                            : PathExists(place.c_str()) && !IsFolder(place.c_str()));
    }
}

}  // namespace

bool ResolveLuggagePlaces(const std::string& systemPath, InspectedTitle& title, const std::string& placedAt) {
    TFileContainer container(false);
    return container.OpenPackage(systemPath) && ResolveLuggagePlaces(container, title, placedAt);
}

bool ResolveLuggagePlaces(TFileContainer& container, InspectedTitle& title, const std::string& placedAt) {
    if (!placedAt.empty()) {
        // Set as the opening sets it from the path the runtime will be handed.
        std::string folder;
        if (!GetDriveAndFolder(placedAt, folder)) return false;
        AddTrailingBackslash(folder);
        container.packageFolder = folder;
    }
    Resolve(container, title.luggageFiles, false, placedAt.empty());
    Resolve(container, title.luggageFolders, true, placedAt.empty());
    return true;
}

std::string DescribePlace(const InspectedLuggage& luggage) {
    if (!luggage.placeFound) return "(not reached by its path)";
    if (!luggage.placeChecked) return luggage.place;
    return platform::ToHostPath(luggage.place) + (luggage.placePresent ? " (present)" : " (missing)");
}

}  // namespace qvbpack
