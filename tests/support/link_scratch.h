// A folder in which symbolic links can be made.
//
// Natively a scratch folder. Under Wine a folder of the host's temporary folder, reached
// through drive Z:, since links can only be made there by the host's own ln (a Windows program
// cannot make one under Wine); it is removed by the host's rm as well, because Windows' delete
// would follow the links.
#pragma once

#include <memory>
#include <string>

namespace qvbtest {

class LinkScratch {
public:
    LinkScratch();
    LinkScratch(const LinkScratch&) = delete;
    LinkScratch& operator=(const LinkScratch&) = delete;
    ~LinkScratch();

    // The system path of an entry below the folder; relative uses backslashes.
    std::string System(const std::string& relative) const;

    void Make(const std::string& relative, const std::string& bytes = "keep");
    void MakeFolder(const std::string& relative);

    // Makes the link relative pointing at target (both below the folder). False when this
    // system offers no way to make one.
    bool Link(const std::string& target, const std::string& relative);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace qvbtest
