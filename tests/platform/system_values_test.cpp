/*
 * Checks the settings that stand in for the system's own (code page, locale, DPI, colours) and the
 * window calls that are passed on to a host. SystemValues() gives access to shared state that the
 * tests change and the platform functions read, so the fixture resets it after each test. Window
 * calls go through the callbacks in MW_HOST_WINDOW, with a FakeWindow as their context.
 */
#include "platform/system_values.h"

#include <gtest/gtest.h>

#include "platform/window.h"

namespace {

using mw::platform::ResetSystemValues;
using mw::platform::SystemValues;

class SystemValuesTest : public ::testing::Test {
  protected:
    // Runs even when a test stops at a failed ASSERT, so changed values don't reach the next test.
    void TearDown() override { ResetSystemValues(); }
};

TEST_F(SystemValuesTest, DefaultsAndReset) {
    EXPECT_EQ(1252u, mw::platform::GetACP());
    EXPECT_EQ(1033u, mw::platform::GetUserDefaultLCID());
    EXPECT_EQ(96u, SystemValues().dpi);
    EXPECT_EQ(0x00FFFFFFu, mw::platform::GetSysColor(5));   // window
    EXPECT_EQ(0x00000000u, mw::platform::GetSysColor(8));   // window text
    EXPECT_EQ(0x00C8D0D4u, mw::platform::GetSysColor(15));  // button face
    // Written through the returned reference, and seen by the getters without any further call.
    SystemValues().ansiCodePage = 932;
    SystemValues().userLcid = 0x0411;
    SystemValues().systemColours[15] = 0x123456;
    EXPECT_EQ(932u, mw::platform::GetACP());
    EXPECT_EQ(0x0411u, mw::platform::GetUserDefaultLCID());
    EXPECT_EQ(0x123456u, mw::platform::GetSysColor(15));
    ResetSystemValues();
    EXPECT_EQ(1252u, mw::platform::GetACP());
    EXPECT_EQ(0x00C8D0D4u, mw::platform::GetSysColor(15));
}

TEST_F(SystemValuesTest, UnusedAndOutOfRangeIndicesHaveNoBrush) {
    // 0 and 30 are the outermost indices with a brush, 25 is a gap between them and 31 lies just
    // past the end. GetSysColor answers 0 for a gap, which is also the black of index 8, so its
    // result alone can't tell the two apart.
    EXPECT_TRUE(mw::platform::HasSysColorBrush(0));
    EXPECT_TRUE(mw::platform::HasSysColorBrush(30));
    EXPECT_FALSE(mw::platform::HasSysColorBrush(25));
    EXPECT_EQ(0u, mw::platform::GetSysColor(25));
    EXPECT_FALSE(mw::platform::HasSysColorBrush(31));
    EXPECT_EQ(0u, mw::platform::GetSysColor(31));
    EXPECT_EQ(0u, mw::platform::GetSysColor(0xFFFFFFFFu));
}

// State behind the callbacks, reached through the context pointer. A dpi of 0 means that the
// window gives no usable answer.
struct FakeWindow {
    UINT dpi = 0;
    int messages = 0;
    MW_RECT rect{1, 2, 3, 4};
};

// The result keeps the pointer, so the fake must outlive it. Without callbacks the members stay
// null from the value initialisation.
MW_HOST_WINDOW MakeWindow(FakeWindow* fake, bool withCallbacks) {
    MW_HOST_WINDOW w{};
    w.context = fake;
    if (!withCallbacks) return w;
    // Lambdas without captures convert to plain function pointers, which is why the fake has to
    // come in through c.
    w.getDpi = [](void* c) { return static_cast<FakeWindow*>(c)->dpi; };
    w.sendMessage = [](void* c, UINT message, uintptr_t wParam, intptr_t lParam) -> intptr_t {
        ++static_cast<FakeWindow*>(c)->messages;
        // Mixes all three arguments into the result, so one that got lost or swapped with the
        // message shows up in the sum.
        return static_cast<intptr_t>(message + wParam) + lParam;
    };
    w.getClientRect = [](void* c, MW_RECT* r) -> BOOL {
        *r = static_cast<FakeWindow*>(c)->rect;
        return 1;
    };
    w.getWindowRect = [](void*, MW_RECT*) -> BOOL { return 0; };
    return w;
}

uint64_t Dpi(uint32_t x, uint32_t y) {
    // Widened before the shift, since shifting a 32-bit value by 32 is undefined. Dpi(96, 96) is
    // 0x0000006000000060.
    return (static_cast<uint64_t>(y) << 32) | x;
}

// The minimum of 96 applies to the screen's value only: 72 from the window stays 72, while 48 from
// the screen becomes 96.
TEST_F(SystemValuesTest, WindowDpiComesFromTheWindowElseTheScreenAtLeast96) {
    EXPECT_EQ(Dpi(96, 96), mw::GetWindowDpi(nullptr));
    FakeWindow fake;
    MW_HOST_WINDOW window = MakeWindow(&fake, true);
    EXPECT_EQ(Dpi(96, 96), mw::GetWindowDpi(&window));  // the window answers 0
    fake.dpi = 144;
    EXPECT_EQ(Dpi(144, 144), mw::GetWindowDpi(&window));
    fake.dpi = 72;  // a positive answer is taken as it is
    EXPECT_EQ(Dpi(72, 72), mw::GetWindowDpi(&window));
    // A window without a getDpi callback is treated like no window at all, so both give the
    // screen's 120.
    MW_HOST_WINDOW bare = MakeWindow(&fake, false);
    SystemValues().dpi = 120;
    EXPECT_EQ(Dpi(120, 120), mw::GetWindowDpi(&bare));
    EXPECT_EQ(Dpi(120, 120), mw::GetWindowDpi(nullptr));
    SystemValues().dpi = 48;  // the screen's value is raised to 96
    EXPECT_EQ(Dpi(96, 96), mw::GetWindowDpi(nullptr));
}

TEST_F(SystemValuesTest, WindowCallbacksAndMissingOnes) {
    FakeWindow fake;
    MW_HOST_WINDOW window = MakeWindow(&fake, true);
    EXPECT_EQ(1300 + 2 + 5, mw::platform::SendMessage(&window, 1300, 2, 5));
    EXPECT_EQ(1, fake.messages);
    // Filled with 9 to tell a rectangle that was written from one left alone.
    MW_RECT r{9, 9, 9, 9};
    EXPECT_TRUE(mw::platform::GetClientRect(&window, &r));
    EXPECT_EQ(3, r.right);
    MW_RECT untouched{9, 9, 9, 9};
    EXPECT_FALSE(mw::platform::GetWindowRect(&window, &untouched));  // the host refuses
    EXPECT_EQ(9, untouched.left);
    EXPECT_FALSE(mw::platform::SetWindowPos(&window, 0, 0, 10, 10, 0));  // no callback
    EXPECT_EQ(0, mw::platform::SendMessage(nullptr, 1300, 0, 0));
    EXPECT_FALSE(mw::platform::GetClientRect(nullptr, &untouched));
}

}  // namespace
