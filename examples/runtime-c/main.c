/* A minimal runtime for a qvb title, in C: it reads the title's raw cover picture in place,
 * checks that it is a JPEG picture (it begins with FF D8) and then posts the message that lets
 * the launcher clean up. When something fails it says so on stderr and ends without posting:
 * the launcher sees its runtime end, cleans up all the same and exits with status 2 instead
 * of 0. docs/runtime.md describes the contract and every call. */
#include <stdio.h>
#include <windows.h>

#include <qvb_runtime.h>

#define COVER "C:\\Example\\pics\\cover.jpg" /* the picture's path on the build machine */

static int fail(const char* what, int status) {
    fprintf(stderr, "runtime-c: %s: %s\n", what, qvb_runtime_strerror(status));
    return 1;
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR ansiCommandLine, int show) {
    qvb_runtime_args args;
    qvb_runtime_title* title = NULL;
    qvb_runtime_entry cover;
    unsigned char piece[4096];
    size_t got = 0, total = 0;
    int jpeg = 0, status;
    (void)instance, (void)previous, (void)ansiCommandLine, (void)show;

    /* NULL: the kit takes this process's own command line, with blanks in the title's path. */
    if ((status = qvb_runtime_parse_args(NULL, &args)) != QVB_RUNTIME_OK) return fail("command line", status);
    if ((status = qvb_runtime_open(args.title, &title)) != QVB_RUNTIME_OK) return fail(args.title, status);
    if ((status = qvb_runtime_locate(title, COVER, &cover)) != QVB_RUNTIME_OK) {
        qvb_runtime_close(title);
        return fail(COVER, status);
    }
    /* In pieces, as a large picture would be read; the kit never reads past its end. */
    while ((status = qvb_runtime_read(title, piece, sizeof piece, &got)) == QVB_RUNTIME_OK && got > 0) {
        if (total == 0) jpeg = got >= 2 && piece[0] == 0xFF && piece[1] == 0xD8;
        total += got;
    }
    qvb_runtime_close(title);
    if (status != QVB_RUNTIME_OK) return fail(COVER, status);
    if (!jpeg || total != cover.length) {
        fprintf(stderr, "runtime-c: %s: %lu bytes, no JPEG picture\n", cover.path, (unsigned long)total);
        return 1;
    }
    printf("runtime-c: %s: %lu bytes read in place, a JPEG picture\n", cover.path, (unsigned long)total);

    /* Last: 5000 ms after this the launcher removes the working folder, this program with it. */
    if ((status = qvb_runtime_done(args.window)) != QVB_RUNTIME_OK) return fail("post", status);
    return 0;
}
