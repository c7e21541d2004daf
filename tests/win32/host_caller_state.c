/* A host as other Windows compilers build it, against the shipped QUILLON32.dll and the
 * emulator's TALVEX32.dll. Every export is called through a thunk that puts esp at 0, 4, 8 or
 * 12 modulo 16 at the call, with the direction flag clear and the callee-saved registers
 * holding marks, in the process's own floating-point state and in an unusual one. Each scan's
 * whole transcript (every block the library filled in, every delivered line) must equal the
 * one made by a plain aligned call, and each call must leave the stack, the registers, the
 * x87 control word and MXCSR as the host had them.
 *
 * The kernels pick plain, SSE2 or SSSE3 code once per process from the processor, and the
 * library reads no configuration, so the host steers the shipped DLL itself: after each load it
 * finds the chosen path's function-local static in the DLL's symbol table and sets it (guard and
 * value) before the first call, for every path this processor runs. The enum's order (plain,
 * SSE2, SSSE3) is the library's; the value is read back after the scans, so a DLL that chose
 * again would be noticed.
 *
 *   host_caller_state alignment   every case, path, alignment and floating-point state
 *   host_caller_state threads     the calls of a scan spread over threads
 *   host_caller_state reload      FreeLibrary and a new load; a load at another base
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include "quillon.h"
#include "talvex_emulator.h"

typedef void(__stdcall* Export)(void*);

/* What the callee left behind, written by the thunk. */
struct ThunkSeen {
    unsigned long espAtCall, espAfter, ebx, esi, edi, ebp, flags;
};
volatile struct ThunkSeen thunkSeen;
volatile unsigned long thunkFrame;
int callWithStackAt(Export fn, void* block, unsigned offset); /* fn's eax */

#define MARK_EBX 0x5EB05EB0ul
#define MARK_ESI 0x51515151ul
#define MARK_EDI 0xD1D1D1D1ul
#define MARK_EBP 0xEBEBEBEBul

/* callWithStackAt(fn, block, offset): the argument pushed, esp is `offset` modulo 16 at the
 * call; the frame pointer waits in thunkFrame while ebp carries its mark (one call at a time). */
__asm__(
    ".text\n"
    ".globl _callWithStackAt\n"
    "_callWithStackAt:\n"
    "    pushl %ebp\n"
    "    movl %esp, %ebp\n"
    "    pushl %ebx\n"
    "    pushl %esi\n"
    "    pushl %edi\n"
    "    movl 8(%ebp), %eax\n"
    "    movl 12(%ebp), %ecx\n"
    "    movl 16(%ebp), %edx\n"
    "    andl $-16, %esp\n"
    "    subl $64, %esp\n"
    "    leal 4(%esp,%edx), %esp\n"
    "    pushl %ecx\n"
    "    movl %esp, _thunkSeen\n"
    "    movl %ebp, _thunkFrame\n"
    "    movl $0x5EB05EB0, %ebx\n"
    "    movl $0x51515151, %esi\n"
    "    movl $0xD1D1D1D1, %edi\n"
    "    movl $0xEBEBEBEB, %ebp\n"
    "    cld\n"
    "    call *%eax\n"
    "    movl %esp, _thunkSeen+4\n"
    "    movl %ebx, _thunkSeen+8\n"
    "    movl %esi, _thunkSeen+12\n"
    "    movl %edi, _thunkSeen+16\n"
    "    movl %ebp, _thunkSeen+20\n"
    "    pushfl\n"
    "    popl _thunkSeen+24\n"
    "    movl _thunkFrame, %ebp\n"
    "    leal -12(%ebp), %esp\n"
    "    popl %edi\n"
    "    popl %esi\n"
    "    popl %ebx\n"
    "    popl %ebp\n"
    "    ret\n");

/* ---- Floating-point state ------------------------------------------------------------ */

/* The unusual state: x87 at 24-bit precision, MXCSR flushing to zero and taking denormals as
 * zero, every exception unmasked in both, even precision, which nearly any floating-point
 * operation raises: the driver does no floating-point arithmetic, and the emulator runs its
 * own in the defaults, so no call may trap. */
#define UNUSUAL_X87 0x0040u
#define UNUSUAL_MXCSR 0x8040u
#define X87_CONTROL_BITS 0x0F3Fu   /* masks, precision and rounding; not the reserved bits */
#define MXCSR_CONTROL_BITS 0xFFC0u /* not the sticky exception flags */

static unsigned short hostX87;
static unsigned hostMxcsr;

static void setFpState(unsigned short x87, unsigned mxcsr) {
    __asm__ volatile("fnclex\n\tfldcw %0\n\tldmxcsr %1" ::"m"(x87), "m"(mxcsr));
}

static void getFpState(unsigned short* x87, unsigned* mxcsr) {
    __asm__ volatile("fnstcw %0\n\tstmxcsr %1" : "=m"(*x87), "=m"(*mxcsr));
}

/* ---- The driver, loaded by hand ------------------------------------------------------- */

enum { INIT, CAPABILITY, DEFAULTS, START, GET_IMAGE, ABORT, EXPORTS };
static const char* const exportNames[EXPORTS] = {"vInitializeScanner", "vScannerCapability",
                                                 "vDefaultAttribute",  "vScannerStartScan",
                                                 "vScannerGetImage",   "vScannerAbortScan"};
static const char* const pathNames[] = {"plain", "SSE2", "SSSE3"};

typedef struct Driver {
    HMODULE module;
    Export fn[EXPORTS];
    volatile int* path;            /* the kernels' chosen path */
    volatile unsigned char* guard; /* its initialisation guard */
} Driver;

/* Where the current call is, for a message if it fails or faults. */
static struct {
    const char* scan;
    const char* path;
    const char* call;
    unsigned offset;
    int unusualFp;
} where;
static int failures;

static void report(const char* what) {
    ++failures;
    if (failures <= 20)
        printf("FAIL %s: %s (scan '%s', %s path, esp %u mod 16, %s floating-point state)\n", what,
               where.call ? where.call : "-", where.scan ? where.scan : "-", where.path ? where.path : "-",
               where.offset, where.unusualFp ? "unusual" : "the host's");
}

static LONG WINAPI onFault(EXCEPTION_POINTERS* e) {
    printf("exception 0x%08lX at %p\n", (unsigned long)e->ExceptionRecord->ExceptionCode,
           e->ExceptionRecord->ExceptionAddress);
    report("fault inside the call");
    fflush(stdout);
    ExitProcess(3);
    return EXCEPTION_EXECUTE_HANDLER;
}

/* The symbols of `module`, or with none, of QUILLON32.dll beside this program: the shipped
 * DLL is stripped, and its debug file beside it has the same sections and the symbol table. */
static unsigned char* moduleFile(HMODULE module, DWORD* size) {
    char path[MAX_PATH + 8];
    GetModuleFileNameA(module, path, MAX_PATH);
    if (module == NULL) strcpy(strrchr(path, '\\') + 1, "QUILLON32.dll");
    strcat(path, ".debug");
    FILE* f = fopen(path, "rb");
    if (f == NULL) return NULL;
    fseek(f, 0, SEEK_END);
    *size = (DWORD)ftell(f);
    fseek(f, 0, SEEK_SET);
    unsigned char* data = malloc(*size);
    if (fread(data, 1, *size, f) != *size) {
        free(data);
        data = NULL;
    }
    fclose(f);
    return data;
}

/* The chosen path's static and its guard, from the DLL file's COFF symbol table. */
static int findPathStatic(Driver* d) {
    DWORD size = 0;
    unsigned char* file = moduleFile(d->module, &size);
    if (file == NULL) return 0;
    const IMAGE_NT_HEADERS* nt = (const IMAGE_NT_HEADERS*)(file + ((const IMAGE_DOS_HEADER*)file)->e_lfanew);
    const IMAGE_SECTION_HEADER* sections = IMAGE_FIRST_SECTION(nt);
    const DWORD symbolCount = nt->FileHeader.NumberOfSymbols;
    const unsigned char* symbols = file + nt->FileHeader.PointerToSymbolTable;
    const char* strings = (const char*)symbols + symbolCount * IMAGE_SIZEOF_SYMBOL;
    const char suffix[] = "10chosenPathEvE4path";
    d->path = NULL;
    d->guard = NULL;
    for (DWORD i = 0; nt->FileHeader.PointerToSymbolTable != 0 && i < symbolCount; ++i) {
        const IMAGE_SYMBOL* s = (const IMAGE_SYMBOL*)(symbols + i * IMAGE_SIZEOF_SYMBOL);
        i += s->NumberOfAuxSymbols;
        if (s->N.Name.Short != 0 || s->SectionNumber <= 0) continue;
        const char* name = strings + s->N.Name.Long;
        const size_t length = strlen(name);
        if (length < sizeof suffix - 1 || strcmp(name + length - (sizeof suffix - 1), suffix) != 0) continue;
        void* address = (char*)d->module + sections[s->SectionNumber - 1].VirtualAddress + s->Value;
        if (strncmp(name, "__ZZN", 5) == 0) d->path = address;
        if (strncmp(name, "__ZGVZN", 7) == 0) d->guard = address;
    }
    free(file);
    return d->path != NULL && d->guard != NULL;
}

static int loadDriver(Driver* d) {
    memset(d, 0, sizeof *d);
    d->module = LoadLibraryA("QUILLON32.dll");
    if (d->module == NULL) {
        printf("FAIL LoadLibrary: error %lu\n", (unsigned long)GetLastError());
        return 0;
    }
    for (int i = 0; i < EXPORTS; ++i) {
        d->fn[i] = (Export)(void*)GetProcAddress(d->module, exportNames[i]);
        if (d->fn[i] == NULL) {
            printf("FAIL no export %s\n", exportNames[i]);
            return 0;
        }
    }
    return 1;
}

static void forcePath(Driver* d, int path) {
    *d->path = path;
    *d->guard = 1;
}

/* ---- Calls through the thunk ----------------------------------------------------------- */

static unsigned callOffset;
static int callUnusualFp;

/* Calls fn(argument) as set by callOffset and callUnusualFp, and checks what it left. */
static int callThrough(Export fn, const char* name, void* argument) {
    where.call = name;
    where.offset = callOffset;
    where.unusualFp = callUnusualFp;
    const unsigned short x87 = callUnusualFp ? UNUSUAL_X87 : hostX87;
    const unsigned mxcsr = callUnusualFp ? UNUSUAL_MXCSR : hostMxcsr;
    setFpState(x87, mxcsr);
    const int result = callWithStackAt(fn, argument, callOffset);
    unsigned short x87After;
    unsigned mxcsrAfter;
    getFpState(&x87After, &mxcsrAfter);
    setFpState(hostX87, hostMxcsr);

    if ((thunkSeen.espAtCall & 15) != callOffset) report("the thunk missed its alignment");
    if (thunkSeen.espAfter != thunkSeen.espAtCall + 4) report("esp not restored past the argument");
    if (thunkSeen.ebx != MARK_EBX || thunkSeen.esi != MARK_ESI || thunkSeen.edi != MARK_EDI ||
        thunkSeen.ebp != MARK_EBP)
        report("a callee-saved register changed");
    if (thunkSeen.flags & 0x400) report("direction flag left set");
    if ((x87After & X87_CONTROL_BITS) != (x87 & X87_CONTROL_BITS)) report("x87 control word changed");
    if ((mxcsrAfter & MXCSR_CONTROL_BITS) != (mxcsr & MXCSR_CONTROL_BITS)) report("MXCSR changed");
    where.call = NULL;
    return result;
}

static void call(const Driver* d, int which, void* block) {
    callThrough(d->fn[which], exportNames[which], block);
}

/* ---- Scans and their transcripts ------------------------------------------------------ */

typedef struct Bytes {
    unsigned char* data;
    size_t size, capacity;
} Bytes;

static void append(Bytes* b, const void* data, size_t size) {
    if (b->size + size > b->capacity) {
        b->capacity = (b->size + size) * 2;
        b->data = realloc(b->data, b->capacity);
    }
    memcpy(b->data + b->size, data, size);
    b->size += size;
}

/* A block in the transcript, its pointers left out: they differ from load to load. */
static void appendBlock(Bytes* b, const void* block, size_t size, const size_t* pointers, int pointerCount) {
    unsigned char copy[128];
    memcpy(copy, block, size);
    for (int i = 0; i < pointerCount; ++i) memset(copy + pointers[i], 0, 4);
    append(b, copy, size);
}

typedef struct ScanCase {
    const char* name;
    unsigned short mode, resolution, bitsPerSample, halftoneKind, halftoneIndex;
    int customPattern;
    int chunk;
    int abortEarly; /* stop after the first delivery: the abort of a live scan */
} ScanCase;

/* On the 300-dpi class (scans up to 600 dpi): at 300 the lines come straight from the
 * scanner, at 450 and 600 the library widens them, above 600 it also blends lines, in groups
 * of 2 (1200), 3 (1800: divided sums) and 4 (2400). */
static const ScanCase cases[] = {
    {"direct grey", QUILLON_MODE_MONO, 300, 8, 1, 0, 0, 37, 0},
    {"widening 8-bit", QUILLON_MODE_MONO, 600, 8, 1, 0, 0, 13, 0},
    {"widening 16-bit", QUILLON_MODE_MONO, 450, 12, 1, 0, 0, 40, 0},
    {"blending 8-bit", QUILLON_MODE_MONO, 1800, 8, 1, 0, 0, 7, 0},
    {"blending 16-bit", QUILLON_MODE_MONO, 1800, 12, 1, 0, 0, 6, 0},
    {"library threshold", QUILLON_MODE_MONO, 600, 1, QUILLON_HALFTONE_THRESHOLD, 0, 0, 17, 0},
    {"library dithering", QUILLON_MODE_MONO, 2400, 1, QUILLON_HALFTONE_BUILT_IN, 10, 0, 31, 0},
    {"custom pattern", QUILLON_MODE_MONO, 600, 1, QUILLON_HALFTONE_CUSTOM, 0, 1, 19, 0},
    {"colour aborted in its first pass", QUILLON_MODE_COLOUR_THREE_PASS, 1200, 8, 1, 0, 0, 41, 1},
    {"three-pass colour", QUILLON_MODE_COLOUR_THREE_PASS, 1200, 8, 1, 0, 0, 41, 0},
};
#define CASES ((int)(sizeof cases / sizeof cases[0]))

static const unsigned char customPattern4[16] = {16, 144, 48, 176, 208, 80,  240, 112,
                                                 64, 192, 32, 160, 255, 128, 224, 96};

/* One scan, as steps that the thread test may run on different threads. */
typedef struct Run {
    const Driver* driver;
    const ScanCase* scan;
    Bytes transcript;
    QuillonScanAttributeBlock attributes;
    int ok;
    int step; /* the one a new thread runs */
} Run;

static void stepFailed(Run* r, const char* what, long status);

static void stepIdentify(Run* r) {
    /* The transport's own export, called by hosts too. */
    static char settings[] = "model=300; time=simulated; warmup-ms=0";
    if (callThrough((Export)(void*)talvexConfigure, "talvexConfigure", settings) != 0) {
        printf("FAIL emulator configuration: %s\n", talvexLastError());
        r->ok = 0;
        return;
    }
    QuillonDeviceInfoBlock info;
    memset(&info, 0, sizeof info);
    call(r->driver, INIT, &info);
    append(&r->transcript, &info, sizeof info);
    if (info.header.status != QUILLON_STATUS_SUCCESS) {
        stepFailed(r, "identification", info.header.status);
        return;
    }

    QuillonCapabilityBlock capability;
    memset(&capability, 0, sizeof capability);
    static const size_t pointers[] = {14, 18, 22, 26, 40};
    int32_t* listA = calloc(info.listACount + 1u, sizeof *listA);
    int32_t* listB = calloc(info.listBCount + 1u, sizeof *listB);
    int32_t* listC = calloc(info.listCCount + 1u, sizeof *listC);
    uint16_t* resolutions = calloc(info.resolutionListCount + 1u, sizeof *resolutions);
    uint8_t halftones[24];
    capability.listA = listA;
    capability.listB = listB;
    capability.listC = listC;
    capability.resolutionList = resolutions;
    capability.halftoneList = halftones;
    call(r->driver, CAPABILITY, &capability);
    appendBlock(&r->transcript, &capability, sizeof capability, pointers, 5);
    append(&r->transcript, listA, info.listACount * sizeof *listA);
    append(&r->transcript, listB, info.listBCount * sizeof *listB);
    append(&r->transcript, listC, info.listCCount * sizeof *listC);
    append(&r->transcript, resolutions, info.resolutionListCount * sizeof *resolutions);
    append(&r->transcript, halftones, sizeof halftones);
    free(listA);
    free(listB);
    free(listC);
    free(resolutions);
}

static const size_t attributePointers[] = {62, 90, 96};

static void stepStart(Run* r) {
    QuillonScanAttributeBlock* a = &r->attributes;
    memset(a, 0, sizeof *a);
    call(r->driver, DEFAULTS, a);
    appendBlock(&r->transcript, a, sizeof *a, attributePointers, 3);
    a->mode = r->scan->mode;
    a->resolution = r->scan->resolution;
    a->bitsPerSample = r->scan->bitsPerSample;
    a->halftoneKind = r->scan->halftoneKind;
    a->halftoneIndex = r->scan->halftoneIndex;
    if (r->scan->customPattern) {
        a->customPatternSize = 4;
        a->customPattern = customPattern4;
    }
    /* Odd sizes, so that every kernel ends its lines with a partial vector. */
    a->windowLeft = 500;
    a->windowTop = 700;
    a->windowWidth = 1003;
    a->windowHeight = 251;
    call(r->driver, START, a);
    appendBlock(&r->transcript, a, sizeof *a, attributePointers, 3);
    if (a->header.status != QUILLON_STATUS_SUCCESS) stepFailed(r, "scan start", a->header.status);
}

static void stepDeliver(Run* r) {
    const QuillonScanAttributeBlock* a = &r->attributes;
    const size_t lineBytes =
        a->bitsPerSample < 4 ? a->lineWidth : (size_t)a->lineWidth * (a->bitsPerSample > 8 ? 2 : 1);
    const int passes = a->mode == QUILLON_MODE_COLOUR_THREE_PASS ? 3 : 1;
    unsigned char* buffer = malloc(lineBytes * r->scan->chunk + 1);
    static const size_t pointers[] = {10};
    QuillonImageRequestBlock request;
    memset(&request, 0, sizeof request);
    for (int pass = 0; pass < passes && r->ok; ++pass) {
        for (int calls = 0; calls < 100000; ++calls) {
            request.outputBuffer = buffer;
            request.linesRequested = r->scan->chunk;
            call(r->driver, GET_IMAGE, &request);
            appendBlock(&r->transcript, &request, sizeof request, pointers, 1);
            if (request.header.status != QUILLON_STATUS_LINES_DELIVERED) {
                stepFailed(r, "delivery", request.header.status);
                break;
            }
            append(&r->transcript, buffer, lineBytes * (size_t)request.linesDelivered);
            if (request.linesLeft == 0 || r->scan->abortEarly) break;
        }
        if (r->scan->abortEarly) break;
    }
    /* The call after the last pass finds no scan; after an abort, stepAbort makes it. */
    if (r->scan->abortEarly) {
        free(buffer);
        return;
    }
    request.outputBuffer = buffer;
    call(r->driver, GET_IMAGE, &request);
    appendBlock(&r->transcript, &request, sizeof request, pointers, 1);
    free(buffer);
}

static void stepAbort(Run* r) {
    QuillonBlockHeader header;
    memset(&header, 0, sizeof header);
    call(r->driver, ABORT, &header);
    append(&r->transcript, &header, sizeof header);
    if (!r->scan->abortEarly) return;
    /* The abort gave up the passes still pending: no scan is left. */
    unsigned char line[16];
    QuillonImageRequestBlock request;
    memset(&request, 0, sizeof request);
    request.outputBuffer = line;
    request.linesRequested = 1;
    call(r->driver, GET_IMAGE, &request);
    append(&r->transcript, &request.header, sizeof request.header);
    if (request.header.status != QUILLON_STATUS_NO_SCAN)
        stepFailed(r, "a get after the abort", request.header.status);
}

static void stepFailed(Run* r, const char* what, long status) {
    char text[96];
    snprintf(text, sizeof text, "%s: status %ld", what, status);
    report(text);
    r->ok = 0;
}

typedef void (*Step)(Run*);
static const Step steps[] = {stepIdentify, stepStart, stepDeliver, stepAbort};
#define STEPS 4

static DWORD WINAPI runStepOnThread(void* context) {
    Run* r = context;
    steps[r->step](r);
    return 0;
}

/* Runs a scan; with `threads`, every step on a new thread, one after the other. */
static Bytes runScan(const Driver* d, const ScanCase* scan, int threads) {
    Run r;
    memset(&r, 0, sizeof r);
    r.driver = d;
    r.scan = scan;
    r.ok = 1;
    where.scan = scan->name;
    for (int s = 0; s < STEPS && r.ok; ++s) {
        if (!threads) {
            steps[s](&r);
            continue;
        }
        r.step = s;
        HANDLE thread = CreateThread(NULL, 0, runStepOnThread, &r, 0, NULL);
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
    return r.transcript;
}

static void compare(const Bytes* got, const Bytes* expected) {
    if (got->size == expected->size && memcmp(got->data, expected->data, got->size) == 0) return;
    size_t at = 0;
    while (at < got->size && at < expected->size && got->data[at] == expected->data[at]) ++at;
    char what[160];
    snprintf(what, sizeof what,
             "transcript differs from the aligned call's at byte %lu of %lu (expected %lu)",
             (unsigned long)at, (unsigned long)got->size, (unsigned long)expected->size);
    report(what);
}

/* Every case once, aligned, in the host's state, on the path this processor picks. */
static int baselines(Bytes expected[CASES]) {
    Driver d;
    if (!loadDriver(&d)) return 0;
    where.path = "native";
    callOffset = 0;
    callUnusualFp = 0;
    for (int c = 0; c < CASES; ++c) expected[c] = runScan(&d, &cases[c], 0);
    FreeLibrary(d.module);
    return failures == 0;
}

static int cpuRuns(int path) {
    __builtin_cpu_init();
    if (path == 1) return __builtin_cpu_supports("sse2");
    if (path == 2) return __builtin_cpu_supports("sse2") && __builtin_cpu_supports("ssse3");
    return 1;
}

static int testAlignment(Bytes expected[CASES]) {
    for (int path = 0; path < 3; ++path) {
        if (!cpuRuns(path)) {
            printf("the %s path is not run: this processor lacks it\n", pathNames[path]);
            continue;
        }
        Driver d;
        if (!loadDriver(&d)) return 1;
        if (!findPathStatic(&d)) {
            printf("FAIL the kernels' path is not in QUILLON32.dll's symbol table\n");
            return 1;
        }
        forcePath(&d, path);
        where.path = pathNames[path];
        for (int c = 0; c < CASES; ++c) {
            for (callUnusualFp = 0; callUnusualFp < 2; ++callUnusualFp) {
                for (callOffset = 0; callOffset < 16; callOffset += 4) {
                    Bytes got = runScan(&d, &cases[c], 0);
                    compare(&got, &expected[c]);
                    free(got.data);
                }
            }
        }
        callUnusualFp = 0;
        callOffset = 0;
        if (*d.path != path || *d.guard == 0) report("the DLL chose its path again");
        FreeLibrary(d.module);
        printf("%s path: %d scans at esp 0, 4, 8 and 12 mod 16, in both floating-point states\n",
               pathNames[path], CASES);
    }
    return failures != 0;
}

static int testThreads(Bytes expected[CASES]) {
    Driver d;
    if (!loadDriver(&d)) return 1;
    where.path = "native";
    for (int c = 0; c < CASES; ++c) {
        callOffset = (unsigned)(c % 4) * 4;
        Bytes got = runScan(&d, &cases[c], 1);
        compare(&got, &expected[c]);
        free(got.data);
    }
    FreeLibrary(d.module);
    printf("%d scans with each step on a thread of its own\n", CASES);
    return failures != 0;
}

/* ---- Memory handles, counted at QUILLON32's import table ---------------------------------- */

static HGLOBAL liveHandles[256];
static int liveCount, strangeFrees;

static HGLOBAL WINAPI countingAlloc(UINT flags, SIZE_T bytes) {
    HGLOBAL h = GlobalAlloc(flags, bytes);
    if (h != NULL && liveCount < 256) liveHandles[liveCount++] = h;
    return h;
}

static HGLOBAL WINAPI countingFree(HGLOBAL h) {
    for (int i = 0; i < liveCount; ++i) {
        if (liveHandles[i] == h) {
            liveHandles[i] = liveHandles[--liveCount];
            return GlobalFree(h);
        }
    }
    ++strangeFrees;
    return GlobalFree(h);
}

static HGLOBAL WINAPI countingReAlloc(HGLOBAL h, SIZE_T bytes, UINT flags) {
    HGLOBAL moved = GlobalReAlloc(h, bytes, flags);
    for (int i = 0; i < liveCount && moved != NULL; ++i)
        if (liveHandles[i] == h) liveHandles[i] = moved;
    return moved;
}

/* Points the module's KERNEL32 GlobalAlloc, GlobalFree and GlobalReAlloc slots at the counters. */
static int hookGlobalMemory(HMODULE module) {
    unsigned char* base = (unsigned char*)module;
    const IMAGE_NT_HEADERS* nt = (const IMAGE_NT_HEADERS*)(base + ((const IMAGE_DOS_HEADER*)base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY* imports = &nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    int hooked = 0;
    for (IMAGE_IMPORT_DESCRIPTOR* i = (IMAGE_IMPORT_DESCRIPTOR*)(base + imports->VirtualAddress);
         i->Name != 0; ++i) {
        if (_stricmp((const char*)base + i->Name, "KERNEL32.dll") != 0 || i->OriginalFirstThunk == 0)
            continue;
        IMAGE_THUNK_DATA* slot = (IMAGE_THUNK_DATA*)(base + i->FirstThunk);
        const IMAGE_THUNK_DATA* names = (const IMAGE_THUNK_DATA*)(base + i->OriginalFirstThunk);
        for (; slot->u1.Function != 0; ++slot, ++names) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const char* name = (const char*)((IMAGE_IMPORT_BY_NAME*)(base + names->u1.AddressOfData))->Name;
            ULONG_PTR hook = 0;
            if (strcmp(name, "GlobalAlloc") == 0) hook = (ULONG_PTR)countingAlloc;
            if (strcmp(name, "GlobalFree") == 0) hook = (ULONG_PTR)countingFree;
            if (strcmp(name, "GlobalReAlloc") == 0) hook = (ULONG_PTR)countingReAlloc;
            if (hook == 0) continue;
            DWORD old;
            VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, PAGE_READWRITE, &old);
            slot->u1.Function = hook;
            VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, old, &old);
            ++hooked;
        }
    }
    return hooked;
}

static void checkNoHandles(const char* when) {
    if (liveCount == 0 && strangeFrees == 0) return;
    char what[120];
    snprintf(what, sizeof what, "%s: %d memory handles live, %d freed that it never allocated", when,
             liveCount, strangeFrees);
    report(what);
    liveCount = strangeFrees = 0;
}

static DWORD preferredBase(DWORD* imageSize) {
    DWORD size = 0;
    unsigned char* file = moduleFile(NULL, &size);
    if (file == NULL) return 0;
    const IMAGE_NT_HEADERS* nt = (const IMAGE_NT_HEADERS*)(file + ((const IMAGE_DOS_HEADER*)file)->e_lfanew);
    const DWORD base = nt->OptionalHeader.ImageBase;
    *imageSize = nt->OptionalHeader.SizeOfImage;
    free(file);
    return base;
}

static int testReload(Bytes expected[CASES]) {
    where.path = "native";
    DWORD imageSize = 0;
    const DWORD preferred = preferredBase(&imageSize);
    if (preferred == 0) {
        printf("FAIL cannot read QUILLON32.dll's headers\n");
        return 1;
    }

    /* A first load, and a colour scan left in its first pass when the DLL goes. */
    Driver d;
    if (!loadDriver(&d) || hookGlobalMemory(d.module) != 2) {
        printf("FAIL QUILLON32.dll does not import GlobalAlloc and GlobalFree as expected\n");
        return 1;
    }
    Bytes got = runScan(&d, &cases[5], 0);
    compare(&got, &expected[5]);
    free(got.data);
    checkNoHandles("after a whole scan");
    {
        Run r;
        memset(&r, 0, sizeof r);
        r.driver = &d;
        r.scan = &cases[CASES - 1];
        r.ok = 1;
        where.scan = "colour scan left mid-pass at FreeLibrary";
        stepIdentify(&r);
        stepStart(&r);
        QuillonImageRequestBlock request;
        memset(&request, 0, sizeof request);
        request.outputBuffer = malloc((size_t)r.attributes.lineWidth * 5);
        request.linesRequested = 5;
        call(&d, GET_IMAGE, &request);
        if (request.header.status != QUILLON_STATUS_LINES_DELIVERED || liveCount == 0)
            report("the scan held no memory handle mid-pass");
        free(request.outputBuffer);
        free(r.transcript.data);
    }
    FreeLibrary(d.module);
    if (GetModuleHandleA("QUILLON32.dll") != NULL) report("QUILLON32.dll still loaded after FreeLibrary");
    checkNoHandles("after FreeLibrary mid-scan");

    /* The second load knows nothing of the first: no scanner identified, no scan, no kernel
     * path chosen yet. */
    if (!loadDriver(&d)) return 1;
    hookGlobalMemory(d.module);
    if (!findPathStatic(&d) || *d.guard != 0) report("the second load found the kernels' path chosen");
    where.scan = "second load";
    QuillonScanAttributeBlock attributes;
    memset(&attributes, 0, sizeof attributes);
    call(&d, DEFAULTS, &attributes);
    call(&d, START, &attributes);
    if (attributes.header.status != QUILLON_STATUS_NOT_IDENTIFIED)
        report("a start before identification ran");
    QuillonImageRequestBlock request;
    unsigned char line[16];
    memset(&request, 0, sizeof request);
    request.outputBuffer = line;
    request.linesRequested = 1;
    call(&d, GET_IMAGE, &request);
    if (request.header.status != QUILLON_STATUS_NO_SCAN) report("the second load found a scan");
    for (int c = 0; c < CASES; ++c) {
        got = runScan(&d, &cases[c], 0);
        compare(&got, &expected[c]);
        free(got.data);
    }
    FreeLibrary(d.module);
    checkNoHandles("after the second load");

    /* A load with the preferred range taken: the loader relocates the DLL. */
    void* taken = VirtualAlloc((void*)(ULONG_PTR)preferred, imageSize, MEM_RESERVE, PAGE_NOACCESS);
    if (taken == NULL) {
        printf("FAIL cannot reserve 0x%08lX\n", (unsigned long)preferred);
        return 1;
    }
    if (!loadDriver(&d)) return 1;
    hookGlobalMemory(d.module);
    if ((DWORD)(ULONG_PTR)d.module == preferred) report("the DLL was loaded over a reserved range");
    for (int c = 0; c < CASES; ++c) {
        got = runScan(&d, &cases[c], 0);
        compare(&got, &expected[c]);
        free(got.data);
    }
    FreeLibrary(d.module);
    checkNoHandles("after the relocated load");
    VirtualFree(taken, 0, MEM_RELEASE);
    printf("preferred base 0x%08lX; reloaded, and relocated to %p: %d scans each\n", (unsigned long)preferred,
           (void*)d.module, CASES);
    return failures != 0;
}

int main(int argc, char** argv) {
    SetUnhandledExceptionFilter(onFault);
    setvbuf(stdout, NULL, _IONBF, 0);
    getFpState(&hostX87, &hostMxcsr);
    const char* test = argc > 1 ? argv[1] : "alignment";
    Bytes expected[CASES];
    if (!baselines(expected)) return 1;
    int result = 2;
    if (strcmp(test, "alignment") == 0) result = testAlignment(expected);
    if (strcmp(test, "threads") == 0) result = testThreads(expected);
    if (strcmp(test, "reload") == 0) result = testReload(expected);
    if (result == 2) printf("unknown test '%s'\n", test);
    for (int c = 0; c < CASES; ++c) free(expected[c].data);
    return result;
}
