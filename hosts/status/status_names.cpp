/*
 * Turns a driver status into a symbolic name or a line of text. Both functions search in the same
 * order: the library's own statuses, then -6, then the sense table, and last a fallback for
 * whatever matches none. Keeping that order the same in both is what makes a status's name and its
 * meaning agree.
 */
#include "status/status_names.h"

#include <cstdio>
#include <iterator>

#include "quillon.h"

namespace quillon::host {

namespace {

struct Named {
    std::int32_t status;
    const char* name;
    const char* meaning;
};

// A status added here gets its name and its text from one entry; without one it ends up as a
// transport result.
constexpr Named kLibraryStatuses[] = {
    {QUILLON_STATUS_SUCCESS, "QUILLON_STATUS_SUCCESS", "success"},
    {QUILLON_STATUS_LINES_DELIVERED, "QUILLON_STATUS_LINES_DELIVERED", "lines delivered"},
    {QUILLON_STATUS_DATA_TIMEOUT, "QUILLON_STATUS_DATA_TIMEOUT",
     "the scanner did not get data ready in time"},
    {QUILLON_STATUS_NO_SCAN, "QUILLON_STATUS_NO_SCAN", "no scan active, or no output buffer"},
    {QUILLON_STATUS_TRANSPORT_FAILURE, "QUILLON_STATUS_TRANSPORT_FAILURE", "the transport failed a command"},
    {QUILLON_STATUS_MODEL_CHANGED, "QUILLON_STATUS_MODEL_CHANGED", "another model than the one identified"},
    {QUILLON_STATUS_NOT_SUPPORTED, "QUILLON_STATUS_NOT_SUPPORTED", "not a scanner of a supported model"},
    {QUILLON_STATUS_OUT_OF_MEMORY, "QUILLON_STATUS_OUT_OF_MEMORY", "a scan buffer could not be obtained"},
    {QUILLON_STATUS_NOT_IDENTIFIED, "QUILLON_STATUS_NOT_IDENTIFIED", "no scanner identified yet"},
    {QUILLON_STATUS_BUSY_TIMEOUT, "QUILLON_STATUS_BUSY_TIMEOUT", "the scanner stayed busy"},
    {QUILLON_STATUS_BAD_PATTERN, "QUILLON_STATUS_BAD_PATTERN", "halftone pattern out of range"},
    {QUILLON_STATUS_BAD_GEOMETRY, "QUILLON_STATUS_BAD_GEOMETRY", "the pass's lines cannot be delivered"},
    {QUILLON_STATUS_BAD_SAMPLE_WIDTH, "QUILLON_STATUS_BAD_SAMPLE_WIDTH",
     "two-byte samples the scanner cannot be asked for"},
    {QUILLON_STATUS_BAD_CHANNEL_VALUE, "QUILLON_STATUS_BAD_CHANNEL_VALUE",
     "a channel value the scanner cannot be sent as given"},
};

// The scanner's sense codes: a class 0x80-0x84 and, within a class, one detail bit.
struct SenseBit {
    std::int32_t status;
    std::uint8_t classByte;
    std::uint8_t detailByte;  // 0: the class alone
    std::uint8_t bit;
};

// The numbers cannot be worked out from the bits, since the bits have gaps: -202 is bit 0x04 but
// -203 is 0x10, and -401 is 0x04 where -400 is 0x01. Each status therefore needs its own row.
constexpr SenseBit kSense[] = {
    {-1, 0x80, 0, 0},      {-2, 0x81, 0, 0},      {-3, 0x82, 0, 0},      {-4, 0x83, 0, 0},
    {-5, 0x84, 0, 0},      {-100, 0x81, 1, 0x01}, {-101, 0x81, 1, 0x02}, {-200, 0x82, 1, 0x01},
    {-201, 0x82, 1, 0x02}, {-202, 0x82, 1, 0x04}, {-203, 0x82, 1, 0x10}, {-204, 0x82, 1, 0x20},
    {-205, 0x82, 1, 0x40}, {-206, 0x82, 1, 0x80}, {-207, 0x82, 2, 0x01}, {-300, 0x83, 1, 0x01},
    {-301, 0x83, 1, 0x02}, {-302, 0x83, 1, 0x04}, {-303, 0x83, 1, 0x08}, {-304, 0x83, 1, 0x10},
    {-305, 0x83, 1, 0x20}, {-306, 0x83, 1, 0x40}, {-307, 0x83, 1, 0x80}, {-308, 0x83, 2, 0x01},
    {-309, 0x83, 2, 0x02}, {-310, 0x83, 2, 0x04}, {-311, 0x83, 2, 0x08}, {-312, 0x83, 2, 0x10},
    {-400, 0x84, 1, 0x01}, {-401, 0x84, 1, 0x04},
};

}  // namespace

std::string statusName(std::int32_t status) {
    for (const Named& named : kLibraryStatuses)
        if (named.status == status) return named.name;
    // Has no class byte to print, so it is handled apart from the table.
    if (status == -6) return "SENSE_UNKNOWN_CLASS";
    for (const SenseBit& sense : kSense) {
        if (sense.status != status) continue;
        // Ample for the longest form, such as SENSE_82_B2_01 with its 14 characters.
        char name[32];
        // -3 gives SENSE_82, the class alone, while -207 gives SENSE_82_B2_01.
        if (sense.detailByte == 0)
            std::snprintf(name, sizeof name, "SENSE_%02X", sense.classByte);
        else
            std::snprintf(name, sizeof name, "SENSE_%02X_B%u_%02X", sense.classByte, sense.detailByte,
                          sense.bit);
        return name;
    }
    return "TRANSPORT_RESULT";
}

// Puts name and number in front of the meaning, so -207 reads "SENSE_82_B2_01 (-207): check
// condition, sense class 0x82, byte 2 bit 0x01".
std::string describeStatus(std::int32_t status) {
    std::string text = statusName(status) + " (" + std::to_string(status) + "): ";
    for (const Named& named : kLibraryStatuses)
        if (named.status == status) return text + named.meaning;
    if (status == -6) return text + "check condition with sense data of no known class";
    for (const SenseBit& sense : kSense) {
        if (sense.status != status) continue;
        // The longest text is about 50 characters; snprintf would cut a longer one short rather
        // than overrun.
        char detail[96];
        if (sense.detailByte == 0)
            std::snprintf(detail, sizeof detail, "check condition, sense class 0x%02X", sense.classByte);
        else
            std::snprintf(detail, sizeof detail, "check condition, sense class 0x%02X, byte %u bit 0x%02X",
                          sense.classByte, sense.detailByte, sense.bit);
        return text + detail;
    }
    // Reached by exactly the statuses that statusName calls TRANSPORT_RESULT, so an unknown number
    // still shows in the text.
    return text + "a result the transport passed on";
}

}  // namespace quillon::host
