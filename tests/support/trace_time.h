/* For the C hosts on the emulator: the simulated time of the last command in the emulator's
 * trace file, in seconds since power-on, or -1 when the file holds no command. The trace is
 * the emulator's own record of its clock, so a host can check where simulated time stood
 * without timing anything in real time. */
#ifndef QUILLON_TESTS_TRACE_TIME_H
#define QUILLON_TESTS_TRACE_TIME_H

#include <stdio.h>
#include <string.h>

static double lastTracedCommandSeconds(const char* path) {
    FILE* file = fopen(path, "r");
    if (file == NULL) return -1;
    char line[512];
    double last = -1;
    while (fgets(line, sizeof line, file) != NULL) {
        double seconds;
        char number[16];
        /* A command line: the time, then its number as #N. */
        if (sscanf(line, " %lf #%15s", &seconds, number) == 2) last = seconds;
    }
    fclose(file);
    return last;
}

#endif
