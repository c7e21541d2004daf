// The statuses' names, as messages and scripts show them.
#include "status/status_names.h"

#include <gtest/gtest.h>

namespace quillon::host::test {
namespace {

// Each expected text is the beginning of a description, tying a status number to its symbolic
// name, and in some rows to the explanation after the colon as well.
TEST(StatusNames, LibrarySenseAndTransport) {
    struct Case {
        std::int32_t status;
        const char* text;
    };
    const Case cases[] = {
        {-1003, "QUILLON_STATUS_NO_SCAN (-1003): no scan active, or no output buffer"},
        {-1004, "QUILLON_STATUS_TRANSPORT_FAILURE (-1004)"},
        {-1011, "QUILLON_STATUS_BAD_GEOMETRY (-1011)"},
        {-1, "SENSE_80 (-1): check condition, sense class 0x80"},
        {-6, "SENSE_UNKNOWN_CLASS (-6)"},
        {-203, "SENSE_82_B1_10 (-203): check condition, sense class 0x82, byte 1 bit 0x10"},
        {-207, "SENSE_82_B2_01 (-207)"},
        {-401, "SENSE_84_B1_04 (-401)"},
        {77, "TRANSPORT_RESULT (77)"},
        {-302, "SENSE_83_B1_04 (-302)"},
    };
    // rfind with position 0 can match at the start alone, so 0 means "begins with"; a description
    // that goes on after the expected text still passes.
    for (const Case& c : cases)
        EXPECT_EQ(describeStatus(c.status).rfind(c.text, 0), 0u) << describeStatus(c.status);
}

}  // namespace
}  // namespace quillon::host::test
