/* A minimal runtime for a qvb title: reads the title's raw cover picture in place, checks that
 * it is a JPEG picture, and posts the message that lets the launcher clean up. Exit status 0
 * when all of that worked. See docs/runtime.md. */
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include <qvb_runtime.h>

#ifndef COVER
#define COVER "C:\\Example\\pics\\cover.jpg"
#endif

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR ansiLine, int show) {
    qvb_runtime_args args;
    qvb_runtime_title* title = NULL;
    qvb_runtime_entry cover;
    unsigned char start[2];
    size_t got = 0, total = 0;
    int status;
    (void)instance; (void)previous; (void)ansiLine; (void)show;

    /* Null: the kit reads this process's own command line. */
    status = qvb_runtime_parse_args(NULL, &args);
    if (status != QVB_RUNTIME_OK) {
        fprintf(stderr, "runtime-c: %s\n", qvb_runtime_strerror(status));
        return 1;
    }
    status = qvb_runtime_open(args.title, &title);
    if (status == QVB_RUNTIME_OK) status = qvb_runtime_locate(title, COVER, &cover);
    if (status == QVB_RUNTIME_OK) status = qvb_runtime_read(title, start, sizeof start, &got);
    if (status == QVB_RUNTIME_OK) {
        unsigned char rest[4096];
        size_t piece = 0;
        total = got;
        while ((status = qvb_runtime_read(title, rest, sizeof rest, &piece)) == QVB_RUNTIME_OK && piece > 0)
            total += piece;
    }
    if (status == QVB_RUNTIME_OK)
        printf("runtime-c: %s: %lu of %lu bytes read in place, %s\n", cover.path, (unsigned long)total,
               (unsigned long)cover.length, got == 2 && start[0] == 0xFF && start[1] == 0xD8 ? "JPEG" : "not JPEG");
    else
        fprintf(stderr, "runtime-c: %s: %s\n", COVER, qvb_runtime_strerror(status));
    qvb_runtime_close(title);

    /* Last: 5000 ms after this the launcher removes the working folder, this program with it. */
    if (qvb_runtime_done(args.window) != QVB_RUNTIME_OK) return 3;
    return status == QVB_RUNTIME_OK && total == cover.length && start[0] == 0xFF ? 0 : 2;
}
