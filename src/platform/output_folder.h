// The folder that an extraction fills, and what the extraction knows about it.
//
// An extraction makes every file of its items as a new file, in a folder that it made itself
// (the launcher's working folder) or that the user handed it (qvbpack extract -C), and nothing
// else writes there while it runs. So what the folder holds is known: what was there when the
// extraction first looked, and what it made since. Asking the file system again for every item
// (does the name exist in some case of its letters, does each folder of the path exist) is what
// made unpacking many small items cost dozens of system calls apiece; with what it knows, a new
// file costs one call to create it, and a folder one call the first time an item needs it.
//
// Names compare as Windows compares them: on Windows the system does so itself; the host port
// folds ASCII letters, as its path lookup does (paths.h), and a name it has met in some case is
// looked up on the file system again, so that the spelling on disk decides.
//
// One object is used from one thread at a time. It never removes anything: a file that an
// extraction deletes again (it did not come out whole) may stay known, which costs only a
// lookup of the file system when a later item asks for the same name.
#pragma once

#include <memory>
#include <string>

#include "platform/files.h"

namespace platform {

enum class NewFileResult {
    Created,   // the file was made and is open for reading and writing
    Exists,    // an entry of that name (a folder too) is there already: nothing was opened
    NoFolder,  // a folder of the path could not be made; LastSystemError says why
    Failed,    // the file could not be made; LastSystemError says why
    Unknown,   // the path does not lie below the root: ask the file system in the usual way
};

class OutputFolder {
public:
    // root: the folder's path, ending in a backslash. Nothing is asked of the system yet.
    explicit OutputFolder(const std::string& root);
    OutputFolder(OutputFolder&&) noexcept;
    OutputFolder(const OutputFolder&) = delete;
    OutputFolder& operator=(const OutputFolder&) = delete;
    ~OutputFolder();

    // Makes path, a file below the root, as a new file (OpenMode::CreateNew): first each missing
    // folder of the path, shortest first, as CreateFoldersOfPath does, then the file itself,
    // which is only made when no entry of that name exists. On Created, file is its handle;
    // otherwise file is kNoFile.
    NewFileResult CreateNewFile(const std::string& path, FileHandle& file);

    // CreateNewFile in two steps, so that the creation, the costly part in a folder of many
    // files, can run on a worker while this object goes on with the next items: PlacePath
    // makes the missing folders and chooses where the file goes (Created: place is that path,
    // in the spelling the file is to have; NoFolder, Unknown as above), and from then on the
    // folder counts the name as taken. MakeAt then makes the file there, on any thread, and
    // answers Created, Exists or Failed as CreateNewFile would.
    NewFileResult PlacePath(const std::string& path, std::string& place);
    static NewFileResult MakeAt(const std::string& place, FileHandle& file);
    // Something else makes path and its folders, now or later (a write that does not go
    // through CreateNewFile): from now on a name of it is looked up on the file system, as
    // one met before is.
    void NoteMadeElsewhere(const std::string& path);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace platform
