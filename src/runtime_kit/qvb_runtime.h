/* qvb_runtime.h: the runtime kit of the qvb launcher.
 *
 * What a title's runtime program needs from the launcher that started it: its request on the
 * command line, the message that lets the launcher clean up, and the items that stay in the
 * title's package, read in place. docs/runtime.md (installed as
 * /usr/share/doc/qvb/docs/runtime.md) describes the whole contract and every call.
 *
 * Link libqvb_runtime.a (CMake: find_package(qvb COMPONENTS runtime) and the target
 * qvb::runtime). A C interface, so that any Windows toolchain and language can call it; the
 * library itself is C++ and needs the C++ runtime when linked (qvb::runtime brings it).
 *
 * Rules of every call:
 *   - The result is a status: QVB_RUNTIME_OK (0) or one of the QVB_RUNTIME_E_ codes, which
 *     qvb_runtime_strerror() names. Nothing is thrown.
 *   - Text in and out is UTF-8. Inside a title names are text of the system's ANSI code page
 *     (the one the title was built for); the kit converts in both directions.
 *   - A qvb_runtime_title handle holds all the state there is; calls on one handle must not
 *     overlap, different handles may be used on different threads at once.
 *   - Output arguments are written only on success, unless a call says otherwise.
 */
#ifndef QVB_RUNTIME_H
#define QVB_RUNTIME_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QVB_RUNTIME_VERSION_MAJOR 0
#define QVB_RUNTIME_VERSION_MINOR 1

/* Room for one name of a title or of the command line in UTF-8, terminator included: a stored
 * name has at most 259 bytes of its code page, and UTF-8 needs at most 3 bytes for each. */
#define QVB_RUNTIME_NAME_SIZE 778
/* Room for a place beside the title (qvb_runtime_find_luggage): the title's folder and a stored
 * location, each up to 259 bytes of the code page. */
#define QVB_RUNTIME_PLACE_SIZE 1555

/* The one message the launcher knows: WM_USER + 1. */
#define QVB_RUNTIME_ARMING_MESSAGE 0x0401
/* After the last arming message the launcher waits this long, then removes the working folder
 * and ends. */
#define QVB_RUNTIME_CLEANUP_DELAY_MS 5000

enum {
    QVB_RUNTIME_OK = 0,
    QVB_RUNTIME_E_ARGUMENT = 1,      /* a null pointer, or a handle or value that cannot be */
    QVB_RUNTIME_E_COMMAND_LINE = 2,  /* the command line is not the launcher's request */
    QVB_RUNTIME_E_POST = 3,          /* the system refused to post the message (no such window) */
    QVB_RUNTIME_E_OPEN = 4,          /* the title's file cannot be opened */
    QVB_RUNTIME_E_NOT_A_TITLE = 5,   /* the file carries no package, or its directory is damaged */
    QVB_RUNTIME_E_NOT_FOUND = 6,     /* no stored item (or luggage) of that name */
    QVB_RUNTIME_E_LUGGAGE = 7,       /* the name is luggage: it lies beside the title, not in it */
    QVB_RUNTIME_E_DAMAGED = 8,       /* the item's record does not lie soundly within the title */
    QVB_RUNTIME_E_READ = 9,          /* reading the title failed or ended early */
    QVB_RUNTIME_E_NOT_LOCATED = 10,  /* qvb_runtime_read without a located item */
    QVB_RUNTIME_E_SHORT_BUFFER = 11, /* the buffer is too small; the size needed is given back */
    QVB_RUNTIME_E_NAME = 12,         /* a name that is no UTF-8, or that the system's code page cannot hold */
    QVB_RUNTIME_E_NO_MEMORY = 13,    /* memory ran out */
    QVB_RUNTIME_E_RANGE = 14         /* an index at or past the end of its list */
};

/* Listing filters of qvb_runtime_list. Any other value acts as QVB_RUNTIME_LIST_BELOW. */
#define QVB_RUNTIME_LIST_BELOW 0            /* every item in the folder and in every folder below it */
#define QVB_RUNTIME_LIST_DIRECT 10          /* only items directly in the folder */
#define QVB_RUNTIME_LIST_DIRECT_PICTURES 11 /* pictures directly in the folder */
#define QVB_RUNTIME_LIST_PICTURES_BELOW 13  /* pictures in the folder or below it */
/* Pictures: .ICO .WMF .EMF .BMP .DIB .PCX .TGA .GIF .TIF .PCD .PNG (JPEG is not among them). */

/* A short English text for status, never null; "unknown status" for a value that is none. */
const char* qvb_runtime_strerror(int status);

/* Converts UTF-8 to the system's text (its ANSI code page), for the system's ANSI calls such as
 * fopen() or CreateFileA() on a place qvb_runtime_find_luggage gave; and back, for text that
 * came from them (WinMain's lpCmdLine). *needed receives the bytes the result takes with its
 * terminator; when that is more than size the result is QVB_RUNTIME_E_SHORT_BUFFER and out is
 * not written (a null out with size 0 asks for the size). QVB_RUNTIME_E_NAME for text that is
 * no UTF-8 or has a character the code page lacks; system text converts always (a byte the
 * code page leaves undefined becomes U+FFFD). */
int qvb_runtime_to_system_text(const char* utf8, char* out, size_t size, size_t* needed);
int qvb_runtime_from_system_text(const char* text, char* out, size_t size, size_t* needed);

/* ---- The request on the command line ---------------------------------------------------- */

/* What the launcher hands over:
 *     -loadexternal_file=<title>?<content>?<window>
 * unquoted (the title's path may hold blanks); Windows names cannot hold '?', so the last two
 * question marks are the separators. */
typedef struct qvb_runtime_args {
    char title[QVB_RUNTIME_NAME_SIZE];   /* the title's own file, to read further items from */
    char content[QVB_RUNTIME_NAME_SIZE]; /* bare file name in the current folder; may be "" */
    uintptr_t window;                    /* where to post the arming message */
} qvb_runtime_args;

/* Parses parameters, the command line after the program's name, as UTF-8; null takes this
 * process's own command line from the system (use that: WinMain's lpCmdLine is ANSI text, and
 * main's argv splits a title path at its blanks). QVB_RUNTIME_E_COMMAND_LINE for any other
 * form: no key in front, fewer than two question marks, a window that is not an unsigned
 * decimal number (no sign, no blank) or larger than a handle, a name too long for its field. */
int qvb_runtime_parse_args(const char* parameters, qvb_runtime_args* args);

/* ---- The message back ------------------------------------------------------------------- */

/* Posts the arming message (0x0401, both parameters 0) to window and returns at once. The
 * first post tells the launcher that it may clean up; each post (re)starts the 5000 ms after
 * which the launcher removes the working folder, with every file in it, and ends. Post again
 * within 5000 ms to keep the folder longer. QVB_RUNTIME_E_POST when the system refuses (a
 * handle that names no window, a launcher that has ended). */
int qvb_runtime_keep_alive(uintptr_t window);
/* The same message, posted when the runtime is done with the working folder: post it last
 * and end within the 5000 ms. */
int qvb_runtime_done(uintptr_t window);

/* ---- The title's package, read in place ------------------------------------------------- */

typedef struct qvb_runtime_title qvb_runtime_title;

/* One stored item. */
typedef struct qvb_runtime_entry {
    char path[QVB_RUNTIME_NAME_SIZE];     /* its name: the path it had on the build machine */
    char alt_path[QVB_RUNTIME_NAME_SIZE]; /* its name outside the package when not "" */
    uint32_t length;                      /* payload bytes */
    uint32_t dos_time;                    /* last-write time, local MS-DOS date (high) and time (low) */
    int zipped;   /* 1: the payload is a ZIP archive with one deflated member; 0: the file itself */
    int picture;  /* 1: a picture by its extension (see the listing filters) */
    int sealed;   /* 1: the title carries the payload's CRC-32 in crc (qvbpack seals every entry) */
    uint32_t crc; /* the payload's CRC-32 (zlib's crc32) when sealed, for a reader in pieces */
} qvb_runtime_entry;

/* One luggage file or folder: shipped beside the title, recorded under its build path. */
typedef struct qvb_runtime_luggage {
    char path[QVB_RUNTIME_NAME_SIZE];   /* as the build machine knew it; a folder ends in '\' */
    char place[QVB_RUNTIME_PLACE_SIZE]; /* where it lies beside the title (it may be missing) */
} qvb_runtime_luggage;

/* Opens the title's package read-only and loads its directory; nothing is unpacked. path is
 * qvb_runtime_args' title. QVB_RUNTIME_E_OPEN when the file cannot be opened,
 * QVB_RUNTIME_E_NOT_A_TITLE when it carries no readable package. *title is set to null on
 * every failure. */
int qvb_runtime_open(const char* path, qvb_runtime_title** title);
/* Closes the file and frees the handle; null is allowed. */
void qvb_runtime_close(qvb_runtime_title* title);

/* The stored entries, in the directory's order (by path, without regard to case). */
int qvb_runtime_entry_count(qvb_runtime_title* title, size_t* count);
int qvb_runtime_entry_at(qvb_runtime_title* title, size_t index, qvb_runtime_entry* entry);

/* Lists the stored paths below a build-machine folder (a trailing backslash is optional), as
 * filter chooses. The names stay in the handle until the next list or the close:
 * qvb_runtime_listed gives them. A folder without any gives QVB_RUNTIME_OK with *count 0. */
int qvb_runtime_list(qvb_runtime_title* title, const char* folder, int filter, size_t* count);
int qvb_runtime_listed(qvb_runtime_title* title, size_t index, char path[QVB_RUNTIME_NAME_SIZE]);

/* Finds the stored item by its path (without regard to case; blanks around it are ignored)
 * and readies its payload for qvb_runtime_read. entry may be null. A failure forgets the item
 * located before. */
int qvb_runtime_locate(qvb_runtime_title* title, const char* name, qvb_runtime_entry* entry);
/* Reads up to size bytes of the located payload into buffer; never past the payload's end.
 * *got is the count, 0 at the end of the payload. The bytes are handed over as they are: a
 * reader that wants them checked compares their CRC-32 with the entry's crc when sealed. */
int qvb_runtime_read(qvb_runtime_title* title, void* buffer, size_t size, size_t* got);
/* The whole payload of the item in one go (a zipped item's ZIP archive as it is stored).
 * *length receives the payload's size; when it is larger than size the result is
 * QVB_RUNTIME_E_SHORT_BUFFER and nothing is read (a null buffer with size 0 asks for the
 * size). QVB_RUNTIME_E_DAMAGED, too, when the entry is sealed and the bytes read do not have
 * its CRC (the buffer then holds them all the same). */
int qvb_runtime_read_all(qvb_runtime_title* title, const char* name, void* buffer, size_t size, size_t* length);

/* Where the luggage file (is_folder 0) or folder (is_folder nonzero) that the build machine knew
 * as name lies beside the title: the title's folder followed by its recorded location. For a
 * folder the name's last component counts as a file name unless it ends in a backslash. */
int qvb_runtime_find_luggage(qvb_runtime_title* title, const char* name, int is_folder,
                             char place[QVB_RUNTIME_PLACE_SIZE]);
/* The luggage records, files or folders, in the directory's order, each with its place. */
int qvb_runtime_luggage_count(qvb_runtime_title* title, int folders, size_t* count);
int qvb_runtime_luggage_at(qvb_runtime_title* title, int folders, size_t index, qvb_runtime_luggage* luggage);

#ifdef __cplusplus
}
#endif

#endif /* QVB_RUNTIME_H */
