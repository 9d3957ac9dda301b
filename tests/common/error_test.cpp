/*
 * Checks how failures become error codes: an HRESULT thrown with a fallback code, the thread's
 * last error, and exceptions of several kinds caught by RunGuarded.
 */
#include "common/error.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "platform/last_error.h"

namespace mw {
namespace {

uint32_t CodeOf(HRESULT hr, uint32_t code) {
    try {
        ThrowHResultError(hr, code);
    } catch (const exception& e) {
        return e.code;
    }
    // Reached only if nothing was thrown; no case expects 0.
    return 0;
}

TEST(ErrorTest, HResultErrorsMapToCodes) {
    EXPECT_EQ(1u, CodeOf(STG_E_FILEALREADYEXISTS, 9));
    // Known HRESULTs override the passed code, while E_FAIL below keeps its 4.
    EXPECT_EQ(3u, CodeOf(STG_E_INSUFFICIENTMEMORY, 5));
    EXPECT_EQ(3u, CodeOf(E_OUTOFMEMORY, 4));
    EXPECT_EQ(4u, CodeOf(E_FAIL, 4));
}

TEST(ErrorTest, HResultFromLastError) {
    platform::SetLastError(ERROR_FILE_NOT_FOUND);
    // Error 2 is wrapped as 0x8007 followed by the code.
    EXPECT_EQ(static_cast<HRESULT>(0x80070002u), HResultFromLastError(E_FAIL));
    platform::SetLastError(0);
    EXPECT_EQ(E_INVALIDARG, HResultFromLastError(E_INVALIDARG));
    // An error that is already an HRESULT passes unchanged, and with no error set the fallback
    // applies.
    platform::SetLastError(0x80004005u);
    EXPECT_EQ(E_FAIL, HResultFromLastError(S_OK));
}

TEST(ErrorTest, GuardMapsEveryKindOfFailure) {
    struct Case {
        const char* name;
        void (*thrower)();
        uint16_t expected;
    } cases[] = {
        {"success", [] {}, 0},
        {"code 10", [] { ThrowError(kErrUnsupportedVersion); }, 10},
        {"structured", [] { TranslateStructuredException(0xC0000005u, nullptr); }, 9},
        {"bad_alloc", [] { throw std::bad_alloc(); }, 3},
        {"com out of memory", [] { throw ComError(E_OUTOFMEMORY); }, 3},
        {"com pointer", [] { throw ComError(E_POINTER); }, 9},
        {"other", [] { throw std::runtime_error("x"); }, 9},
        {"int", [] { throw 5; }, 9},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, RunGuarded(c.thrower)) << c.name;
    }
}

}  // namespace
}  // namespace mw
