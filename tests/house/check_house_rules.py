#!/usr/bin/env python3
"""The house rules of the source tree, checked rather than remembered.

1. No file outside src/platform includes an operating system's header (<windows.h>,
   <unistd.h>, <dirent.h>, <sys/...>, <pthread.h>, ...). Two programs' own backend files are
   the exceptions: the test support's, tests/support/win32 and tests/support/posix, which are
   the tests' platform layer, and the demo runtime's, tools/demo-runtime/win32 and
   tools/demo-runtime/posix, whose notice window is the sample runtime's own business, as it
   would be any title's runtime's.
2. A subsystem includes only the subsystems below it:
       platform <- base <- workdir, unzip <- package <- app, runtime_kit
   Nothing in src includes the tools, and outside src/platform nobody reaches into a backend
   (platform/win32/..., platform/posix/...).
3. The tools (tools/...) are clients of the subsystems like any other: they include platform,
   base, workdir, unzip and package, and their own headers, never the application shell (app).

    check_house_rules.py ROOT        checks the tree at ROOT; exit status 1 on a breach
    check_house_rules.py --self-test checks that a breach of each rule is caught

Every breach is printed as file:line: what.
"""
import os
import re
import shutil
import sys
import tempfile

# The resource script (.rc) is no C++ source: the resource compiler needs <windows.h> for its
# constants, and nothing of it is linked as code.
SOURCE_SUFFIXES = (".c", ".cc", ".cpp", ".cxx", ".h", ".hh", ".hpp", ".inl")
CHECKED_FOLDERS = ("src", "tools", "tests", "bench", "fuzz")
OS_HEADER_EXCEPTIONS = ("src/platform/", "tests/support/win32/", "tests/support/posix/",
                        "tools/demo-runtime/win32/", "tools/demo-runtime/posix/")

# Headers of Windows and of POSIX systems. Standard C and C++ headers are fine everywhere.
OS_HEADER_NAMES = {
    # Windows
    "windows.h", "winbase.h", "winuser.h", "wingdi.h", "winnt.h", "winerror.h", "winreg.h",
    "winsock.h", "winsock2.h", "ws2tcpip.h", "shellapi.h", "shlobj.h", "shlwapi.h", "shobjidl.h",
    "commctrl.h", "commdlg.h", "tlhelp32.h", "psapi.h", "objbase.h", "ole2.h", "io.h", "direct.h",
    "process.h", "conio.h", "dbghelp.h", "aclapi.h", "sddl.h", "userenv.h", "winioctl.h",
    "windowsx.h", "mmsystem.h", "ntdef.h", "ntstatus.h", "wincrypt.h", "wintrust.h", "imagehlp.h",
    # POSIX and Linux
    "unistd.h", "dirent.h", "pthread.h", "signal.h", "fcntl.h", "spawn.h", "termios.h", "poll.h",
    "dlfcn.h", "pwd.h", "grp.h", "utime.h", "libgen.h", "sched.h", "semaphore.h", "syslog.h",
    "glob.h", "fnmatch.h", "ftw.h", "wordexp.h", "execinfo.h", "malloc.h", "alloca.h", "strings.h",
    "netdb.h", "ifaddrs.h", "utmp.h", "langinfo.h", "iconv.h", "mntent.h",
}
OS_HEADER_FOLDERS = ("sys/", "arpa/", "netinet/", "net/", "linux/", "asm/", "bits/", "mach/")

# Which subsystems each subsystem may include.
LAYERS = {
    "platform": {"platform"},
    "base": {"platform", "base"},
    "workdir": {"platform", "base", "workdir"},
    "unzip": {"platform", "base", "unzip"},
    "package": {"platform", "base", "workdir", "unzip", "package"},
    "app": {"platform", "base", "workdir", "unzip", "package", "app"},
    # The runtime kit: a C face over the package reader for a title's runtime program.
    "runtime_kit": {"platform", "base", "workdir", "unzip", "package", "runtime_kit"},
}
# What the tools may include of the subsystems.
TOOLS_MAY_INCLUDE = {"platform", "base", "workdir", "unzip", "package"}

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def is_os_header(name):
    name = name.replace("\\", "/").lower()
    return name in OS_HEADER_NAMES or name.startswith(OS_HEADER_FOLDERS)


def source_files(root):
    for folder in CHECKED_FOLDERS:
        top = os.path.join(root, folder)
        for current, folders, files in os.walk(top):
            folders.sort()
            for name in sorted(files):
                if name.endswith(SOURCE_SUFFIXES):
                    path = os.path.join(current, name)
                    yield os.path.relpath(path, root).replace(os.sep, "/")


def breaches_of(root, relative):
    parts = relative.split("/")
    layer = parts[1] if parts[0] == "src" and len(parts) > 2 else None
    with open(os.path.join(root, relative), encoding="utf-8", errors="replace") as source:
        for number, line in enumerate(source, 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            bracket, name = match.groups()
            where = f"{relative}:{number}: "
            if is_os_header(name) and not relative.startswith(OS_HEADER_EXCEPTIONS):
                yield where + f"includes the system header <{name}>; only src/platform may"
            if bracket != '"' or "/" not in name:
                continue
            first = name.split("/")[0]
            # The other programs' backend files use the system directly, never ours.
            if first == "platform" and name.split("/")[1] in ("win32", "posix") and not relative.startswith(
                    "src/platform/"):
                yield where + f'reaches into a platform backend ("{name}"); use the platform headers'
            if parts[0] == "tools" and first in LAYERS and first not in TOOLS_MAY_INCLUDE:
                yield where + f'a tool includes {first} ("{name}"); tools use platform, base, workdir, unzip and package'
            if layer is None:
                continue
            if first == "tools":
                yield where + f'includes the tools ("{name}"); the subsystems know nothing of them'
            elif first in LAYERS and layer in LAYERS and first not in LAYERS[layer]:
                yield where + f'{layer} includes {first} ("{name}"), which is not below it'


def check(root):
    breaches = []
    for relative in source_files(root):
        breaches.extend(breaches_of(root, relative))
    return breaches


def self_test():
    """Each rule is shown a tree that breaks it, and a tree that keeps it."""
    cases = [
        ("src/package/format.cpp", "#include <windows.h>\n", True),
        ("src/package/format.cpp", "#  include <sys/stat.h>\n", True),
        ("tools/qvbpack/x.cpp", "#include <unistd.h>\n", True),
        ("tests/package/x_test.cpp", "#include <dirent.h>\n", True),
        ("src/base/x.cpp", '#include "package/records.h"\n', True),
        ("src/workdir/x.cpp", '#include "unzip/zip_unpacker.h"\n', True),
        ("src/platform/x.cpp", '#include "base/path_helpers.h"\n', True),
        ("src/package/x.cpp", '#include "app/application.h"\n', True),
        ("src/app/x.cpp", '#include "tools/qvbpack/build.h"\n', True),
        ("src/runtime_kit/x.cpp", '#include "app/application.h"\n', True),
        ("src/runtime_kit/x.cpp", '#include <windows.h>\n', True),
        ("src/runtime_kit/x.cpp", '#include "package/package_reader.h"\n#include "platform/text.h"\n', False),
        ("tools/qvbpack/x.cpp", '#include "platform/posix/host_entries.h"\n', True),
        ("tests/package/x_test.cpp", '#include "platform/win32/handles.h"\n', True),
        ("tools/demo-runtime/posix/x.cpp", '#include "platform/posix/host_entries.h"\n', True),
        ("tests/support/win32/x.cpp", '#include "platform/win32/handles.h"\n', True),
        ("src/platform/posix/x.cpp", '#include "platform/posix/host_entries.h"\n', False),
        ("tools/qvbpack/write/x.cpp", '#include "app/resource.h"\n', True),
        ("tools/demo-runtime/x.cpp", '#include "app/application.h"\n', True),
        ("src/platform/win32/x.cpp", "#include <windows.h>\n", False),
        ("src/platform/posix/x.cpp", "#include <unistd.h>\n#include <sys/stat.h>\n", False),
        ("tests/support/win32/x.cpp", "#include <process.h>\n", False),
        ("tools/demo-runtime/win32/notice.cpp", "#include <windows.h>\n", False),
        ("tools/demo-runtime/main.cpp", "#include <windows.h>\n", True),
        ("tools/qvbpack/win32/x.cpp", "#include <windows.h>\n", True),
        ("src/package/x.cpp", '#include <cstdint>\n#include "unzip/zip_unpacker.h"\n#include "base/x.h"\n', False),
        ("src/app/x.cpp", '#include "package/file_container.h"\n#include "workdir/removal.h"\n', False),
        ("tools/qvbpack/x.cpp", '#include "package/records.h"\n#include "platform/files.h"\n', False),
        ("tools/qvbpack/write/x.cpp", '#include "package/launcher_identity.h"\n#include "base/code_pages.h"\n'
         '#include "unzip/zip_unpacker.h"\n#include "workdir/removal.h"\n#include "read/verify.h"\n', False),
        ("tests/app/x_test.cpp", '#include "app/resource.h"\n', False),
        ("src/package/x.cpp", "// #include <windows.h> is what this file must never do\n", False),
    ]
    failures = 0
    for relative, text, breaks in cases:
        root = tempfile.mkdtemp(prefix="house-rules.")
        try:
            path = os.path.join(root, relative)
            os.makedirs(os.path.dirname(path))
            with open(path, "w", encoding="utf-8") as out:
                out.write(text)
            found = check(root)
        finally:
            shutil.rmtree(root)
        if bool(found) != breaks:
            failures += 1
            print(f"self-test: {relative} with {text.strip()!r}: "
                  f"{'no breach found' if breaks else 'reported ' + '; '.join(found)}")
    print(f"self-test: {len(cases) - failures} of {len(cases)} cases as expected")
    return 1 if failures else 0


def main(arguments):
    if arguments == ["--self-test"]:
        return self_test()
    if len(arguments) != 1:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    breaches = check(arguments[0])
    for breach in breaches:
        print(breach)
    if breaches:
        print(f"{len(breaches)} breaches of the house rules")
        return 1
    print("the house rules hold")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
