/* The version resource of each DLL named on the command line, as Explorer reads it: the
 * fixed file and product version and the version strings must be the build's version, and
 * the description must be there. */
#include <stdio.h>
#include <string.h>
#include <windows.h>

/* Stops at the first mismatch, prints it and returns 1, so one run shows at most one problem per
   DLL; 0 means that every check held. */
static int check(const char* dll) {
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeA(dll, &ignored);
    if (size == 0) {
        printf("%s: no version resource\n", dll);
        return 1;
    }
    /* Static, so the 8 KB stay off the stack and the next DLL reuses them: the pointers
       VerQueryValueA hands out point into this buffer and hold only within this call. */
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
    /* MAKELONG takes the low word first. Version 1.2.3 gives high 0x00010002 and low 0x00030000,
       the fourth part being 0. */
    const DWORD high = MAKELONG(QUILLON_VERSION_MINOR, QUILLON_VERSION_MAJOR);
    const DWORD low = MAKELONG(0, QUILLON_VERSION_PATCH);
    if (fixed->dwFileVersionMS != high || fixed->dwFileVersionLS != low ||
        fixed->dwProductVersionMS != high || fixed->dwProductVersionLS != low) {
        printf("%s: version %lx.%lx, expected %lx.%lx\n", dll, (unsigned long)fixed->dwFileVersionMS,
               (unsigned long)fixed->dwFileVersionLS, (unsigned long)high, (unsigned long)low);
        return 1;
    }
    static const char* const expected[][2] = {
        {"FileVersion", QUILLON_VERSION}, {"ProductVersion", QUILLON_VERSION}, {"ProductName", "Quillon"}};
    for (size_t i = 0; i < sizeof expected / sizeof expected[0]; ++i) {
        char path[64];
        char* value = NULL;
        /* 040904B0 is the string table for US English (0x0409) in Unicode (code page 0x04B0). */
        snprintf(path, sizeof path, "\\StringFileInfo\\040904B0\\%s", expected[i][0]);
        if (!VerQueryValueA(data, path, (void**)&value, &length) || strcmp(value, expected[i][1]) != 0) {
            printf("%s: %s is '%s', expected '%s'\n", dll, expected[i][0], value ? value : "",
                   expected[i][1]);
            return 1;
        }
    }
    /* The length counts the terminating null, so an empty description has length 1 and is refused
       too. */
    char* description = NULL;
    if (!VerQueryValueA(data, "\\StringFileInfo\\040904B0\\FileDescription", (void**)&description, &length) ||
        length < 2) {
        printf("%s: no description\n", dll);
        return 1;
    }
    printf("%s: %s, version %s\n", dll, description, QUILLON_VERSION);
    return 0;
}

int main(int argc, char** argv) {
    /* Naming no DLL counts as failure. The loop goes on after a bad DLL, so each one is reported. */
    int failed = argc < 2;
    for (int i = 1; i < argc; ++i) failed |= check(argv[i]);
    return failed;
}
