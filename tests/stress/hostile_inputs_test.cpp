// The hostile suite at its small scale, so that it runs in the unit label and
// under the sanitizer build: every input converts or is refused with a
// result code, and the cases the host can hold in part convert.
#include <gtest/gtest.h>

#include <set>

#include "support/hostile_inputs.h"

namespace {

// 1 not a package or damaged, 2 contradicting records, 4 read failure or
// unreadable input, 9 general failure, 10 host version not supported.
const std::set<uint16_t> kRefusals = {1, 2, 4, 9, 10};

TEST(HostileInputs, EveryInputConvertsOrIsRefused) {
    for (const mwtest::HostileCase& c : mwtest::HostileCases()) {
        const std::vector<std::string> inputs = c.make(1);
        ASSERT_FALSE(inputs.empty()) << c.name;
        for (size_t i = 0; i < inputs.size(); ++i) {
            SCOPED_TRACE(std::string(c.name) + " #" + std::to_string(i));
            const uint16_t rc = mwtest::RunHostileInput(c.target, inputs[i]);
            if (c.mustConvert) {
                EXPECT_EQ(rc, 0);
            } else {
                EXPECT_TRUE(rc == 0 || kRefusals.count(rc)) << "result " << rc;
            }
        }
    }
}

}  // namespace
