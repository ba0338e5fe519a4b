// The C library's error numbers of the system's codes, as a failed folder removal reads them.
#include "platform/errors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>

namespace {

TEST(ErrorNumberOf, SystemCodesFallIntoTheAccessDeniedAndNotFoundClasses) {
    struct Case {
        std::uint32_t code;
        int expected;
    };
#ifdef _WIN32
    const Case cases[] = {
        {5, EACCES},   {12, EACCES},  {15, EACCES},  {16, EACCES},  {32, EACCES}, {33, EACCES}, {65, EACCES},
        {145, EACCES}, {158, EACCES}, {167, EACCES}, {2, ENOENT},   {3, ENOENT},  {18, ENOENT}, {53, ENOENT},
        {63, ENOENT},  {64, ENOENT},  {67, ENOENT},  {110, ENOENT}, {123, ENOENT}, {0, 0},      {1, EINVAL},
        {4, EINVAL},   {19, EINVAL},  {80, EINVAL},  {183, EINVAL}, {267, EINVAL},
    };
#else
    const Case cases[] = {
        {EACCES, EACCES}, {EPERM, EACCES},  {EBUSY, EACCES},        {ENOTEMPTY, EACCES}, {EEXIST, EACCES},
        {EROFS, EACCES},  {ENOENT, ENOENT}, {ENOTDIR, ENOENT},      {ENAMETOOLONG, ENOENT}, {ELOOP, ENOENT},
        {0, 0},           {EIO, EIO},       {EINVAL, EINVAL},
    };
#endif
    for (const Case& c : cases) EXPECT_EQ(platform::ErrorNumberOf(c.code), c.expected) << c.code;
}

// The system's words, one line each, for the tools' messages.
TEST(SystemErrorText, GivesTheSystemsOwnWordsOnOneLine) {
#ifdef _WIN32
    const std::uint32_t notFound = 2, denied = 5;
#else
    const std::uint32_t notFound = ENOENT, denied = EACCES;
    EXPECT_EQ(platform::SystemErrorText(notFound), "No such file or directory");
    EXPECT_EQ(platform::SystemErrorText(denied), "Permission denied");
#endif
    for (std::uint32_t code : {notFound, denied}) {
        const std::string text = platform::SystemErrorText(code);
        EXPECT_FALSE(text.empty()) << code;
        EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
        EXPECT_NE(text.back(), '.') << text;
    }
    EXPECT_NE(platform::SystemErrorText(notFound), platform::SystemErrorText(denied));
#ifdef _WIN32
    // A code no message table holds (the customer bit set, facility and code unused).
    EXPECT_EQ(platform::SystemErrorText(0x2FFF0000u), "system error 805240832");
#endif
}

}  // namespace
