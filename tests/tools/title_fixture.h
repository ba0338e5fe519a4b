// Real input files for titles, in a scratch folder of their own, and a plan that uses every
// kind of input: runtime, content, a flat and a tree item, a raw item, luggage.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scratch_folder.h"
#include "write/title_plan.h"

namespace qvbtest {

// 2024-05-01 12:30:14 and 2023-11-30 08:00:00 as DOS values.
inline constexpr std::uint32_t kTimeA = (44u << 25) | (5u << 21) | (1u << 16) | (12u << 11) | (30u << 5) | 7u;
inline constexpr std::uint32_t kTimeB = (43u << 25) | (11u << 21) | (30u << 16) | (8u << 11);

// A file that starts like a Windows program (MZ, e_lfanew, PE signature); the rest is filler.
std::string FakeWindowsProgram(std::size_t size = 4096);
// The same carrying the launcher's mark, its file name in UTF-16 as its version resource has
// it, so that the build takes it as the launcher.
std::string FakeLauncher(std::size_t size = 4096);

class TitleInputs {
public:
    TitleInputs();

    ScratchFolder folder;
    std::string launcher;  // bytes of the launcher file
    std::string runtime, content, engine, readme, cover;  // bytes of the item files

    // Host paths as the user would give them, UTF-8 as qvbpack takes them; relative may use
    // backslashes.
    std::string HostPath(const std::string& relative) const;

    // All inputs with their own paths and file times; output in "out\title.exe".
    qvbpack::TitlePlan Plan() const;
    // The same with explicit stored paths and times, which make the title independent of
    // where the inputs lie and of their file times.
    qvbpack::TitlePlan ExplicitPlan() const;
    std::string OutputHost() const { return HostPath("out/title.exe"); }
};

// Whole file as bytes; "" when missing. Host paths are UTF-8.
std::string ReadBytes(const std::string& hostPath);
bool Exists(const std::string& hostPath);

}  // namespace qvbtest
