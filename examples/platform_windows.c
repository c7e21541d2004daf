/* The example's system needs through KERNEL32 alone: it links with or without a C runtime
 * (MinGW, MSVC, or clang in MSVC mode with /nodefaultlib). */
#include <stdarg.h>

#include "example_platform.h"

#ifdef __cplusplus
#define IMPORT extern "C" __declspec(dllimport)
#else
#define IMPORT __declspec(dllimport)
#endif
/* Declared by hand with plain C types: a handle is a void pointer, and a DWORD is an unsigned
   long, which is 32 bits on Windows in 64-bit builds too. */
IMPORT void* __stdcall GetProcessHeap(void);
IMPORT void* __stdcall HeapAlloc(void* heap, unsigned long flags, size_t bytes);
IMPORT int __stdcall HeapFree(void* heap, unsigned long flags, void* memory);
IMPORT void* __stdcall GetStdHandle(unsigned long which);
IMPORT void* __stdcall CreateFileA(const char* path, unsigned long access, unsigned long share,
                                   void* security, unsigned long disposition, unsigned long attributes,
                                   void* templateFile);
IMPORT int __stdcall WriteFile(void* file, const void* data, unsigned long bytes, unsigned long* written,
                               void* overlapped);
IMPORT int __stdcall CloseHandle(void* handle);
IMPORT void __stdcall ExitProcess(unsigned int code);

#define HEAP_ZERO_MEMORY 0x08ul
/* GetStdHandle takes an unsigned number, so -11 wraps to 0xFFFFFFF5. */
#define STD_OUTPUT_HANDLE ((unsigned long)-11)
#define GENERIC_WRITE 0x40000000ul
#define CREATE_ALWAYS 2ul
#define FILE_ATTRIBUTE_NORMAL 0x80ul
/* CreateFileA reports failure with this all-ones pointer, not null. Going through a signed long
   sign-extends -1 to the full pointer width. */
#define INVALID_HANDLE ((void*)(long)-1)

/* The memory comes back zeroed, or null when the heap has no room. It must go back through
   exampleFree, which uses the same process heap. */
void* exampleAlloc(size_t bytes) { return HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, bytes); }

void exampleFree(void* memory) {
    if (memory != 0) HeapFree(GetProcessHeap(), 0, memory);
}

void exampleZero(void* memory, size_t bytes) {
    unsigned char* p = (unsigned char*)memory;
    while (bytes-- > 0) *p++ = 0;
}

/* Takes the place of strlen, which would need a C runtime. */
static size_t textLength(const char* text) {
    size_t length = 0;
    while (text[length] != 0) ++length;
    return length;
}

/* Returns 0 once every byte is out and -1 at the first failure; zero bytes succeed without a call. */
static int writeAll(void* file, const void* data, size_t bytes) {
    const char* at = (const char*)data;
    while (bytes > 0) {
        /* WriteFile takes a 32-bit count while size_t may be wider, so each call gets at most 1
           MiB: 2,500,000 bytes go out as 1,048,576, 1,048,576 and 402,848. */
        unsigned long chunk = bytes > 0x100000 ? 0x100000 : (unsigned long)bytes, written = 0;
        /* A success that wrote nothing counts as a failure, or the loop would never end. */
        if (!WriteFile(file, at, chunk, &written, 0) || written == 0) return -1;
        at += written;
        bytes -= written;
    }
    return 0;
}

int exampleWriteFile(const char* path, const char* header, const void* data, size_t bytes) {
    void* file = CreateFileA(path, GENERIC_WRITE, 0, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, 0);
    int failed;
    if (file == INVALID_HANDLE) return -1;
    failed = writeAll(file, header, textLength(header)) != 0 || writeAll(file, data, bytes) != 0;
    /* CloseHandle stands first so that the handle is closed even after a failed write; a failed
       close fails the whole call too. */
    return CloseHandle(file) && !failed ? 0 : -1;
}

/* The few conversions the example prints: %s, %d, %u, %ld, %lu. */
static void formatList(char* out, size_t room, const char* format, va_list arguments) {
    size_t used = 0;
#define PUT(c)                                  \
    do {                                        \
        if (used + 1 < room) out[used++] = (c); \
    } while (0)
    while (*format != 0) {
        char c = *format++, kind, digits[12];
        int isLong, negative = 0, count = 0;
        unsigned long magnitude;
        if (c != '%') {
            PUT(c);
            continue;
        }
        isLong = *format == 'l';
        if (isLong) ++format;
        kind = *format++;
        if (kind == 's') {
            const char* text = va_arg(arguments, const char*);
            while (*text != 0) PUT(*text++);
            continue;
        }
        if (kind == 'd') {
            /* va_arg must name the type the caller passed, so an int is read as an int and only
               then widened. */
            long value = isLong ? va_arg(arguments, long) : va_arg(arguments, int);
            negative = value < 0;
            /* Subtracting in unsigned arithmetic avoids the signed overflow of negating the lowest
               long: -2147483648 gives 2147483648. */
            magnitude = negative ? 0ul - (unsigned long)value : (unsigned long)value;
        } else {
            magnitude = isLong ? va_arg(arguments, unsigned long) : va_arg(arguments, unsigned int);
        }
        /* Digits come out lowest first, so 407 is stored as 7, 0, 4 and read back from the end.
           Testing after the first pass makes 0 print as one digit. */
        do {
            digits[count++] = (char)('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        if (negative) PUT('-');
        while (count > 0) PUT(digits[--count]);
    }
#undef PUT
    /* used never passes room - 1, so the terminator stays inside the buffer; with no room at all
       nothing is written. */
    if (room > 0) out[used] = 0;
}

void exampleFormat(char* out, size_t room, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    formatList(out, room, format, arguments);
    va_end(arguments);
}

void examplePrint(const char* format, ...) {
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    formatList(text, sizeof text, format, arguments);
    va_end(arguments);
    writeAll(GetStdHandle(STD_OUTPUT_HANDLE), text, textLength(text));
}

#ifdef EXAMPLE_NO_CRT
/* With no C runtime: the entry point, and the two routines a compiler may call for struct
 * copies and clears. */
void* memset(void* to, int value, size_t bytes) {
    unsigned char* p = (unsigned char*)to;
    while (bytes-- > 0) *p++ = (unsigned char)value;
    return to;
}

void* memcpy(void* to, const void* from, size_t bytes) {
    unsigned char* p = (unsigned char*)to;
    const unsigned char* q = (const unsigned char*)from;
    while (bytes-- > 0) *p++ = *q++;
    return to;
}

/* No runtime is there to return to, so main's result is handed to ExitProcess as the exit code. */
void __cdecl exampleStart(void) { ExitProcess((unsigned int)main()); }
#endif
