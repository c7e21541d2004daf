/* The little the example needs from the system: memory, files and text. platform_posix.c
 * gives it through the C library; platform_windows.c through KERNEL32 alone, so that the
 * example also builds with no C runtime at all (define EXAMPLE_NO_CRT and link with the entry
 * point exampleStart). */
#ifndef EXAMPLE_PLATFORM_H
#define EXAMPLE_PLATFORM_H

#include <stddef.h>

void* exampleAlloc(size_t bytes); /* zeroed; null when there is no memory */
void exampleFree(void* memory);
void exampleZero(void* memory, size_t bytes); /* sets every byte to 0 */
/* Writes header (a text) and then bytes of data to a new file at path; 0 on success. */
int exampleWriteFile(const char* path, const char* header, const void* data, size_t bytes);
/* printf to standard output, knowing only %s, %d, %u, %ld and %lu. */
void examplePrint(const char* format, ...);
/* snprintf with the same few conversions. */
void exampleFormat(char* out, size_t room, const char* format, ...);

int main(void);

#endif
