// The fuzzers' oracle of whole files: what each file left in an output folder may hold, told
// by the archive's own headers (read here with minizip directly, not through the unpacker) or
// by the stored bytes of a raw item, and the check that every file there is one of those.
// A file that is there but matches nothing it may be (a short or damaged output kept as if it
// were whole) stops the run.
#pragma once

#include <minizip/unzip.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <system_error>
#include <vector>

// What a file may hold: so many bytes with that CRC-32.
struct TWholeFile {
    std::uint64_t size = 0;
    std::uint32_t crc = 0;
};

class TWholeFiles {
public:
    // A file at path (a host path) may hold what.
    void Allow(const std::filesystem::path& path, TWholeFile what) { allowed_[Key(path)].push_back(what); }
    // The members of the archive file: each may be the file at placeOf(stored name); a place
    // that is empty stands for a member that makes no file.
    template <typename PlaceOf>
    void AllowMembers(const std::filesystem::path& archive, PlaceOf placeOf) {
        unzFile file = unzOpen(archive.string().c_str());
        if (file == nullptr) return;
        unz_global_info global{};
        if (unzGetGlobalInfo(file, &global) == UNZ_OK && unzGoToFirstFile(file) == UNZ_OK) {
            for (uLong i = 0; i < global.number_entry && i < 4096; ++i) {
                char name[1024] = {};
                unz_file_info info{};
                if (unzGetCurrentFileInfo(file, &info, name, sizeof name - 1, nullptr, 0, nullptr, 0) != UNZ_OK) break;
                const std::filesystem::path place = placeOf(std::string(name));
                if (!place.empty()) Allow(place, {info.uncompressed_size, static_cast<std::uint32_t>(info.crc)});
                if (unzGoToNextFile(file) != UNZ_OK) break;
            }
        }
        unzClose(file);
    }

    // Every regular file below folder holds what some place allows it: its own place, or, when
    // no place has its name (a name the backend folded in a way this key does not), any.
    void CheckFolder(const std::filesystem::path& folder, const char* who) const {
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            if (!it->is_regular_file()) continue;
            const TWholeFile found = Measure(it->path());
            const auto place = allowed_.find(Key(it->path()));
            bool whole = false;
            if (place != allowed_.end()) {
                whole = Matches(place->second, found);
            } else {
                for (const auto& [key, whats] : allowed_) whole = whole || Matches(whats, found);
            }
            if (!whole) {
                std::fprintf(stderr, "%s: a file that is not whole was left: %s (%llu bytes, CRC 0x%08X)\n", who,
                             it->path().string().c_str(), static_cast<unsigned long long>(found.size),
                             static_cast<unsigned>(found.crc));
                std::abort();
            }
        }
    }

    static TWholeFile Measure(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return {bytes.size(), CrcOf(bytes.data(), bytes.size())};
    }

    static std::uint32_t CrcOf(const void* bytes, std::size_t size) {
        return static_cast<std::uint32_t>(crc32(0L, static_cast<const Bytef*>(bytes), static_cast<uInt>(size)));
    }

private:
    // Names are one file without regard to ASCII letter case, as the backend resolves them.
    static std::string Key(const std::filesystem::path& path) {
        std::string key = path.lexically_normal().string();
        for (char& c : key)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return key;
    }
    static bool Matches(const std::vector<TWholeFile>& whats, TWholeFile found) {
        for (const TWholeFile& what : whats)
            if (what.size == found.size && what.crc == found.crc) return true;
        return false;
    }

    std::map<std::string, std::vector<TWholeFile>> allowed_;
};
