/* The example's system needs through the C library. */
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "example_platform.h"

void* exampleAlloc(size_t bytes) { return calloc(1, bytes); }

void exampleFree(void* memory) { free(memory); }

void exampleZero(void* memory, size_t bytes) { memset(memory, 0, bytes); }

int exampleWriteFile(const char* path, const char* header, const void* data, size_t bytes) {
    FILE* file = fopen(path, "wb");
    int ok;
    if (file == NULL) return -1;
    /* With bytes 0 this still succeeds, because fwrite then returns 0, which equals bytes. */
    ok = fputs(header, file) >= 0 && fwrite(data, 1, bytes, file) == bytes;
    /* fclose comes first in the test, so the file is closed even after a failed write, and
       buffered data that cannot be flushed counts as a failure too. */
    return fclose(file) == 0 && ok ? 0 : -1;
}

void examplePrint(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    vprintf(format, arguments);
    va_end(arguments);
}

void exampleFormat(char* out, size_t room, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    /* Text that does not fit is cut to room - 1 characters and a terminating null, provided room
       is not 0. */
    vsnprintf(out, room, format, arguments);
    va_end(arguments);
}
