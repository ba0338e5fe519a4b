#include "title_fixture.h"

#include <filesystem>

#include "text/host_paths.h"
#include "platform/files.h"

namespace qvbtest {

std::string FakeWindowsProgram(std::size_t size) {
    std::string bytes(size, '\0');
    bytes[0] = 'M';
    bytes[1] = 'Z';
    bytes[0x3C] = static_cast<char>(0x80);
    bytes.replace(0x80, 4, std::string("PE\0\0", 4));
    for (std::size_t i = 0x100; i < size; ++i) bytes[i] = static_cast<char>(i * 31 % 251);
    return bytes;
}

std::string FakeLauncher(std::size_t size) {
    std::string bytes = FakeWindowsProgram(size);
    // "qvb_installer.exe" in UTF-16LE, as the launcher's version resource holds its file name.
    std::string mark;
    for (char c : std::string("qvb_installer.exe")) mark += std::string{c, '\0'};
    bytes.replace(0x200, mark.size(), mark);
    return bytes;
}

TitleInputs::TitleInputs() {
    launcher = FakeLauncher();
    runtime = FakeWindowsProgram(2048) + "the runtime program";
    content = std::string(100000, 'c') + "content tail";
    engine = "engine library";
    readme = "read me";
    cover = std::string("\xFF\xD8\xFF\xE0 not really a JPEG", 22);
    std::filesystem::create_directories(folder.Host("lib"));
    std::filesystem::create_directories(folder.Host("videos"));
    std::filesystem::create_directories(folder.Host("out"));
    WriteHostFile(folder.Host("launcher.exe"), launcher);
    WriteHostFile(folder.Host("player.exe"), runtime);
    WriteHostFile(folder.Host("content.dat"), content);
    WriteHostFile(folder.Host("lib/engine.dll"), engine);
    WriteHostFile(folder.Host("readme.txt"), readme);
    WriteHostFile(folder.Host("cover.jpg"), cover);
    for (const char* name : {"player.exe", "content.dat", "lib\\engine.dll", "cover.jpg"})
        platform::SetLastWriteTimeDos(folder.System(name), kTimeA);
}

qvbpack::TitlePlan TitleInputs::Plan() const {
    qvbpack::TitlePlan plan;
    plan.launcher = HostPath("launcher.exe");
    plan.output = OutputHost();
    auto item = [&](qvbpack::ItemKind kind, const char* file, bool keepPath) {
        qvbpack::ItemSpec spec;
        spec.kind = kind;
        spec.source = HostPath(file);
        spec.keepPath = keepPath;
        plan.items.push_back(spec);
    };
    item(qvbpack::ItemKind::Runtime, "player.exe", false);
    item(qvbpack::ItemKind::Content, "content.dat", false);
    item(qvbpack::ItemKind::Listed, "lib/engine.dll", true);
    item(qvbpack::ItemKind::Raw, "cover.jpg", false);
    plan.luggage.push_back({false, HostPath("readme.txt"), "", "C:\\docs\\readme.txt", "", ""});
    plan.luggage.push_back({true, HostPath("videos"), "", "C:\\videos", "", ""});
    return plan;
}

qvbpack::TitlePlan TitleInputs::ExplicitPlan() const {
    qvbpack::TitlePlan plan = Plan();
    const char* stored[] = {"C:\\Title\\player.exe", "C:\\Title\\content.dat", "C:\\Title\\lib\\engine.dll",
                            "C:\\Title\\art\\cover.jpg"};
    for (std::size_t i = 0; i < plan.items.size(); ++i) {
        plan.items[i].storedPath = stored[i];
        plan.items[i].fileTime = i % 2 == 0 ? kTimeA : kTimeB;
    }
    plan.luggage[0].storedPath = "C:\\Title\\readme.txt";
    plan.luggage[1].storedPath = "C:\\Title\\videos\\";
    return plan;
}

std::string TitleInputs::HostPath(const std::string& relative) const {
    std::string portable = relative;
    for (char& c : portable)
        if (c == '\\') c = '/';
    return qvbpack::FsText(folder.Host() / qvbpack::FsPath(portable));
}

std::string ReadBytes(const std::string& hostPath) {
    return Exists(hostPath) ? ReadHostFile(qvbpack::FsPath(hostPath)) : std::string();
}

bool Exists(const std::string& hostPath) {
    std::error_code ec;
    return std::filesystem::exists(qvbpack::FsPath(hostPath), ec);
}

}  // namespace qvbtest
