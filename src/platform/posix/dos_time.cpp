#include "platform/dos_time.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

#include "platform/paths.h"

namespace platform {

namespace {

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The fields of a DOS value as a local calendar time; false for a value that Windows' own
// conversion refuses, so that both ports leave such a file's time alone.
bool DosToLocalTime(std::uint32_t dosDateTime, std::tm& out) {
    static const int kDaysInMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const unsigned date = dosDateTime >> 16;
    const unsigned time = dosDateTime & 0xFFFFu;
    const int year = 1980 + static_cast<int>(date >> 9);
    const int month = static_cast<int>((date >> 5) & 0x0F);
    const int day = static_cast<int>(date & 0x1F);
    const int hour = static_cast<int>(time >> 11);
    const int minute = static_cast<int>((time >> 5) & 0x3F);
    const int second = static_cast<int>(time & 0x1F) * 2;
    if (month < 1 || month > 12 || day < 1) return false;
    const int monthLength = kDaysInMonth[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
    if (day > monthLength || hour > 23 || minute > 59 || second > 59) return false;
    out = std::tm{};
    out.tm_year = year - 1900;
    out.tm_mon = month - 1;
    out.tm_mday = day;
    out.tm_hour = hour;
    out.tm_min = minute;
    out.tm_sec = second;
    out.tm_isdst = -1;  // whatever daylight saving time the zone has on that day
    return true;
}

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) close(fd_);
    }
    int Get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

bool SetFileTimesFromDos(const std::string& path, std::uint32_t dosDateTime) {
    std::tm local{};
    if (!DosToLocalTime(dosDateTime, local)) return false;
    const std::time_t utc = std::mktime(&local);
    if (utc == static_cast<std::time_t>(-1)) return false;
    // Opened for writing, as Windows opens it: a file the user may not write keeps its times,
    // and a folder (which cannot be opened so) too.
    Descriptor file(open(ToHostPath(path).c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY));
    if (file.Get() < 0) return false;
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;  // last access stays
    times[1].tv_sec = utc;
    times[1].tv_nsec = 0;
    return futimens(file.Get(), times) == 0;
}

bool GetCreationTimeDos(const std::string&, std::uint32_t&) { return false; }

}  // namespace platform
