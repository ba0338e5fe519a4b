// Holds a file open, without letting anyone delete it, until told to let go.
//
//   file_holder <file> <ready> <release>
//
// Opens <file> for reading (others may read it too, nobody may delete it), creates <ready> once
// the file is held, and closes the file and ends as soon as <release> exists. It gives up after
// ten minutes, so that a test that died meanwhile never leaves it running for good.
#include <chrono>
#include <string>
#include <thread>

#include "platform/files.h"

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    platform::File held(argv[1], platform::OpenMode::Read);
    if (!held.IsOpen()) return 3;
    {
        platform::File ready(argv[2], platform::OpenMode::CreateAlways);
        if (!ready.IsOpen()) return 4;
    }
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(10);
    while (platform::GetAttributes(argv[3]) == platform::kNoAttributes) {
        if (std::chrono::steady_clock::now() > giveUp) return 5;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return 0;
}
