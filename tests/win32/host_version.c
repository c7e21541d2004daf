/* The version resource of each file of the kit named on the command line, as Explorer reads
 * it: the fixed file and product version and the version strings must be the build's version,
 * the company, copyright, original name and description must be there; and each program
 * carries an application manifest that runs it as the invoker on every supported system. */
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include "quillon.h"

/* Maps the program as data, so none of its code runs, and looks up resource 1 of type 24, the
   application manifest. Each step hands NULL on to the next, so the one test of text covers a
   failed load, find or lock. */
static int checkManifest(const char* program) {
    HMODULE module = LoadLibraryExA(program, NULL, LOAD_LIBRARY_AS_DATAFILE);
    HRSRC found = module ? FindResourceA(module, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24)) : NULL;
    HGLOBAL loaded = found ? LoadResource(module, found) : NULL;
    const char* text = loaded ? (const char*)LockResource(loaded) : NULL;
    static char copy[4096];
    const DWORD size = found ? SizeofResource(module, found) : 0;
    /* The resource need not end in a zero, so the copy adds one for strstr. That takes a byte:
       4095 bytes still fit, 4096 count as a failure. */
    int failed = text == NULL || size >= sizeof copy;
    if (!failed) {
        memcpy(copy, text, size);
        copy[size] = 0;
        static const char* const needed[] = {"level=\"asInvoker\"",
                                             "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}", /* Windows 10 */
                                             "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}", /* Windows 7 */
                                             "<activeCodePage"};
        /* The loop goes on after a miss, so one run names all the strings the manifest lacks. */
        for (size_t i = 0; i < sizeof needed / sizeof needed[0]; ++i)
            if (strstr(copy, needed[i]) == NULL) {
                printf("%s: the manifest lacks %s\n", program, needed[i]);
                failed = 1;
            }
    } else {
        printf("%s: no application manifest\n", program);
    }
    if (module) FreeLibrary(module);
    return failed;
}

/* Returns 0 when the file passes and 1 at the first mismatch. The pointers from VerQueryValueA
   point into data, which the next call overwrites. */
static int check(const char* dll) {
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeA(dll, &ignored);
    if (size == 0) {
        printf("%s: no version resource\n", dll);
        return 1;
    }
    static char data[8192];
    if (size > sizeof data || !GetFileVersionInfoA(dll, 0, size, data)) {
        printf("%s: version resource unreadable\n", dll);
        return 1;
    }
    VS_FIXEDFILEINFO* fixed = NULL;
    UINT length = 0;
    if (!VerQueryValueA(data, "\\", (void**)&fixed, &length) || fixed->dwSignature != 0xFEEF04BD) {
        printf("%s: no fixed version\n", dll);
        return 1;
    }
    /* MAKELONG takes the low word first: version 1.2.3 gives high 0x00010002 and low 0x00030000,
       with the fourth number 0. */
    const DWORD high = MAKELONG(QUILLON_VERSION_MINOR, QUILLON_VERSION_MAJOR);
    const DWORD low = MAKELONG(0, QUILLON_VERSION_PATCH);
    if (fixed->dwFileVersionMS != high || fixed->dwFileVersionLS != low ||
        fixed->dwProductVersionMS != high || fixed->dwProductVersionLS != low) {
        printf("%s: version %lx.%lx, expected %lx.%lx\n", dll, (unsigned long)fixed->dwFileVersionMS,
               (unsigned long)fixed->dwFileVersionLS, (unsigned long)high, (unsigned long)low);
        return 1;
    }
    const char* name = dll;
    /* Keeps what follows the last separator of either kind: "bin/QUILLON32.dll" leaves
       "QUILLON32.dll", which OriginalFilename must equal, case included. */
    for (const char* c = dll; *c != 0; ++c)
        if (*c == '\\' || *c == '/') name = c + 1;
    const char* const expected[][2] = {
        {"FileVersion", QUILLON_VERSION},
        {"ProductVersion", QUILLON_VERSION},
        {"ProductName", "Quillon"},
        {"CompanyName", "The Quillon developers"},
        {"LegalCopyright", "Copyright (c) The Quillon developers. MIT licence."},
        {"OriginalFilename", name}};
    for (size_t i = 0; i < sizeof expected / sizeof expected[0]; ++i) {
        char path[64];
        char* value = NULL;
        /* The longest key, OriginalFilename, makes 25 + 16 characters and a terminator, 42 of the
           64 bytes. */
        snprintf(path, sizeof path, "\\StringFileInfo\\040904B0\\%s", expected[i][0]);
        if (!VerQueryValueA(data, path, (void**)&value, &length) || strcmp(value, expected[i][1]) != 0) {
            printf("%s: %s is '%s', expected '%s'\n", dll, expected[i][0], value ? value : "",
                   expected[i][1]);
            return 1;
        }
    }
    char* description = NULL;
    /* The length counts the terminator, so a value below 2 means an empty description. */
    if (!VerQueryValueA(data, "\\StringFileInfo\\040904B0\\FileDescription", (void**)&description, &length) ||
        length < 2) {
        printf("%s: no description\n", dll);
        return 1;
    }
    const size_t nameLength = strlen(name);
    /* The manifest check opens the file again, so it needs the path as given, not the bare name. */
    if (nameLength > 4 && strcmp(name + nameLength - 4, ".exe") == 0 && checkManifest(dll) != 0) return 1;
    printf("%s: %s, version %s\n", dll, description, QUILLON_VERSION);
    return 0;
}

int main(int argc, char** argv) {
    int failed = argc < 2;
    /* Or-ing the results lets the remaining files be checked after one fails; naming no file is a
       failure too. */
    for (int i = 1; i < argc; ++i) failed |= check(argv[i]);
    return failed;
}
