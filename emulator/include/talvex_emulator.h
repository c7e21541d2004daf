/* TALVEX32, the emulated scanner: configuration interface for hosts and tools.
 *
 * The emulator stands in for the device transport. Hosts that can call it give a settings
 * text with talvexConfigure; others set the TALVEX_SETTINGS environment variable, which is
 * read at the first transportAttach when talvexConfigure was never called. docs/emulator.md
 * lists the settings. */
#ifndef TALVEX_EMULATOR_H
#define TALVEX_EMULATOR_H

#if defined(_WIN32)
#define TALVEX_CALL __stdcall
#elif defined(__i386__)
#define TALVEX_CALL __attribute__((stdcall))
#else
#define TALVEX_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Applies `key=value` items separated by ';' or newlines ('#' starts a comment). A key given
 * again replaces its earlier value; `fault` items add up (`fault=none` clears them). Takes
 * effect at the next transportAttach. Returns 0, or non-zero when a setting is unknown or
 * malformed; nothing of that text is applied then, and talvexLastError says which setting. */
int TALVEX_CALL talvexConfigure(const char* settings);

/* The message of the last refused configuration ("" when there was none). */
const char* TALVEX_CALL talvexLastError(void);

/* Why a write of the trace file failed ("" when none has): the reason of the first failure,
 * such as "No space left on device". The trace drops its later lines then. */
const char* TALVEX_CALL talvexTraceError(void);

/* 1 when the device the settings so far describe (the one the next transportAttach powers on)
 * takes 10- and 12-bit samples, announcing EXTENDED SETTINGS in its inquiry data; else 0. For
 * a tool that offers only what the emulated scanner can do, without reading the settings. */
int TALVEX_CALL talvexTakesWideSamples(void);

/* The model code (inquiry byte 62) of that same device, 0 to 255. */
int TALVEX_CALL talvexModelCode(void);

/* One line per setting: its key, its values and its default, for a tool's --help. */
const char* TALVEX_CALL talvexSettingsHelp(void);

#ifdef __cplusplus
}
#endif

#endif
