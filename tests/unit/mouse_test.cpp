// The mouse pointer class over the headless mouse driver: double clicks,
// status reads, limits, conditional off, the hit test, and when the
// driver calls an event handler.
#include <gtest/gtest.h>

#include "app/talvtool.h"
#include "platform/headless/headless.h"
#include "platform/int33.h"
#include "screen/general.h"
#include "screen/kit/kit.h"
#include "screen/tmouse.h"
#include "screen/twindow.h"

namespace {

// Feeds pointer reports to a headless Int 33h driver and checks what the Mcursor class makes of
// them. mouse_report only queues a report; it takes effect, and calls an installed handler, when
// mouse_deliver runs or when the program reads a key or waits. arm shows the pointer and installs
// a handler that stamps left presses with the tick counter, from which doubleclicked and LBDCLK
// get their answer. Positions are pixels of a 640 by 200 screen, eight to a text cell.
constexpr int32_t kTicksPerDay = 0x1800B0;

class Mouse : public ::testing::Test {
 protected:
  void SetUp() override {
    headless::reset();
    determine_video_mode();
    headless::mouse_present(true);
    ASSERT_EQ(the_mouse.init(), -1);  // 0xFFFF: a driver is installed
  }
  void TearDown() override {
    // Unarm goes first, while the driver it takes the handler from is still set up.
    the_mouse.unarm();
    headless::reset();
  }
  Mcursor the_mouse;
  // One left click (press and release) with the tick counter at t.
  static void click_at(int32_t t) {
    // The ticks are set before delivery, as the handler stamps the press with the count it finds.
    headless::set_ticks(t);
    headless::mouse_report(96, 56, 1);
    headless::mouse_report(96, 56, 0);
    headless::mouse_deliver();
  }
};

TEST_F(Mouse, DoubleClickTiming) {
  // A gap of 9 ticks still counts, 10 does not. In the midnight case 2 - 1573037 is negative;
  // adding the day's 1573040 ticks gives a gap of 5.
  const struct {
    int32_t first, second;
    int16_t expected;
  } cases[] = {
      {1000, 1009, 1}, {1000, 1010, 0},
      {1000, 1000, 1}, {kTicksPerDay - 3, 2, 1},  // the counter restarted at midnight in between
      {5, 1000, 0},
  };
  for (const auto& c : cases) {
    headless::set_ticks(500);
    the_mouse.arm();
    click_at(c.first);
    // Reading the flag clears it, which matters for the first press at 5: less than ten ticks from
    // the zeroed previoustick, it counts as a double click itself.
    the_mouse.LBDCLK();
    click_at(c.second);
    EXPECT_EQ(the_mouse.doubleclicked, c.expected) << c.first << " " << c.second;
    EXPECT_EQ(the_mouse.previoustick, c.second);
    the_mouse.unarm();
  }
}

TEST_F(Mouse, FirstPressAfterArmIsNoDoubleClickUnlessTheCountIsBelowTen) {
  const struct {
    int32_t press;
    int16_t expected;
  } cases[] = {{505, 0}, {10, 0}, {9, 1}, {0, 1}};
  for (const auto& c : cases) {
    // Arming shortly before the press shows that the gap runs from 0 and not from the moment of
    // arming: 505 comes 3 ticks after it, yet is no double click.
    headless::set_ticks(c.press > 3 ? c.press - 3 : 0);
    the_mouse.arm();
    EXPECT_EQ(the_mouse.previoustick, 0);
    click_at(c.press);
    EXPECT_EQ(the_mouse.doubleclicked, c.expected) << c.press;
    the_mouse.LBDCLK();
    the_mouse.unarm();
  }
}

TEST_F(Mouse, LbdclkReportsEachDoubleClickOnce) {
  the_mouse.arm();
  click_at(2000);
  click_at(2004);
  EXPECT_EQ(the_mouse.LBDCLK(), 1);
  EXPECT_EQ(the_mouse.LBDCLK(), 0);
}

TEST_F(Mouse, OnlyLeftPressesReachTheArmedHandler) {
  the_mouse.arm();
  click_at(3000);
  // Had the right press got through, 3005 would be stamped and, 5 ticks after 3000, make a double
  // click.
  headless::set_ticks(3005);
  headless::mouse_report(200, 100, 0);  // a move
  headless::mouse_report(200, 100, 2);  // right press
  headless::mouse_report(200, 100, 0);  // right release
  headless::mouse_deliver();
  EXPECT_EQ(the_mouse.thistick, 3000);
  EXPECT_EQ(the_mouse.doubleclicked, 0);
}

TEST_F(Mouse, ArmEnablesShowsAndRegisters) {
  EXPECT_FALSE(headless::mouse_pointer_visible());
  EXPECT_FALSE(headless::mouse_in_use());
  the_mouse.arm();
  EXPECT_EQ(the_mouse.shown, 1);
  EXPECT_EQ(the_mouse.disabled, 0);
  EXPECT_EQ(the_mouse.handler_installed, 1);
  // Bit 1 of the Int 33h event mask stands for a press of the left button.
  EXPECT_EQ(the_mouse.eventMask, 2);
  EXPECT_TRUE(headless::mouse_pointer_visible());
  EXPECT_TRUE(headless::mouse_in_use());
  the_mouse.unarm();
  EXPECT_FALSE(headless::mouse_pointer_visible());
  EXPECT_EQ(the_mouse.handler_installed, 0);
}

TEST_F(Mouse, StatusGivesCellAlignedPositionAndButtons) {
  // Positions are held to the screen, then rounded down to a multiple of 8: 100 gives 96, and 500
  // becomes 199, then 192. LBP and RBP answer 1 only when their button is down alone, so buttons 3
  // gives 0 for both.
  const struct {
    int x, y;
    unsigned buttons;
    int16_t xpos, ypos, lbp, rbp;
  } cases[] = {{100, 57, 1, 96, 56, 1, 0},
               {0, 0, 2, 0, 0, 0, 1},
               {639, 199, 3, 632, 192, 0, 0},
               {-20, 500, 0, 0, 192, 0, 0}};
  for (const auto& c : cases) {
    headless::mouse_report(c.x, c.y, c.buttons);
    headless::mouse_deliver();
    the_mouse.get_status();
    EXPECT_EQ(the_mouse.xpos, c.xpos) << c.x;
    EXPECT_EQ(the_mouse.ypos, c.ypos) << c.y;
    EXPECT_EQ(the_mouse.button, static_cast<int16_t>(c.buttons));
    EXPECT_EQ(the_mouse.LBP(), c.lbp);
    EXPECT_EQ(the_mouse.RBP(), c.rbp);
    EXPECT_EQ(the_mouse.mousex(), c.xpos);
    EXPECT_EQ(the_mouse.mx(), c.xpos);
    EXPECT_EQ(the_mouse.mousey(), c.ypos);
    EXPECT_EQ(the_mouse.my(), c.ypos);
  }
}

TEST_F(Mouse, ResetCentresThePointer) {
  EXPECT_EQ(the_mouse.mousex(), 320);
  EXPECT_EQ(the_mouse.mousey(), 96);
}

TEST_F(Mouse, LimitsHoldThePointer) {
  the_mouse.set_hor_bounds(80, 160);
  the_mouse.set_ver_bounds(40, 16);    // given the wrong way round
  EXPECT_EQ(the_mouse.mousex(), 160);  // moved inside at once
  EXPECT_EQ(the_mouse.mousey(), 40);
  headless::mouse_report(0, 0, 0);
  headless::mouse_deliver();
  EXPECT_EQ(the_mouse.mousex(), 80);
  EXPECT_EQ(the_mouse.mousey(), 16);
  the_mouse.position(400, 24);
  EXPECT_EQ(the_mouse.mousex(), 160);
  EXPECT_EQ(the_mouse.mousey(), 24);
  the_mouse.position(100, 30);  // within the limits, to the cell
  EXPECT_EQ(the_mouse.mousex(), 96);
  EXPECT_EQ(the_mouse.mousey(), 24);
}

TEST_F(Mouse, ConditionalOffHidesInsideTheRegionUntilShownAgain) {
  the_mouse.arm();
  the_mouse.position(400, 160);
  the_mouse.conditional_off(80, 48, 160, 64);
  EXPECT_TRUE(headless::mouse_pointer_visible());  // not inside yet
  headless::mouse_report(96, 56, 0);
  headless::mouse_deliver();
  EXPECT_FALSE(headless::mouse_pointer_visible());
  EXPECT_EQ(the_mouse.shown, 1);  // the class does not know
  headless::mouse_report(400, 160, 0);
  headless::mouse_deliver();
  EXPECT_FALSE(headless::mouse_pointer_visible());  // stays hidden outside
  // shown is still 1 although the driver hid the pointer, so the class goes through hide before
  // show brings it back.
  the_mouse.hide();
  the_mouse.show();
  EXPECT_TRUE(headless::mouse_pointer_visible());
  headless::mouse_report(96, 56, 0);  // the region ended with the show
  headless::mouse_deliver();
  EXPECT_TRUE(headless::mouse_pointer_visible());
}

TEST_F(Mouse, HitCountsTheFrameButNotTheShadow) {
  Twindow w(the_mouse);
  w.init(12, 7, 68, 17, 14, 4, 1, 0, 1);
  // In pixels the frame spans x 88 to 543 and y 48 to 135: column 12 begins at 11 * 8 and column
  // 68 ends at 68 * 8 - 1. 544 and 136 already fall on the shadow. hit works from the init
  // coordinates, without a show.
  const struct {
    int x, y;
    int16_t inside;
  } cases[] = {{96, 56, 1},  {88, 48, 1},  {87, 56, 0}, {536, 128, 1},
               {544, 64, 0}, {96, 136, 0}, {96, 47, 0}};
  for (const auto& c : cases) {
    headless::mouse_report(c.x, c.y, 0);
    headless::mouse_deliver();
    EXPECT_EQ(w.hit(), c.inside) << c.x << "," << c.y;
  }
}

int g_calls;
// Keys still waiting when the handler ran; 1 proves that the read had not yet taken its key.
int g_pending_at_call;

void counting_handler() {
  ++g_calls;
  g_pending_at_call = headless::pending_keys();
}

TEST_F(Mouse, HandlerRunsBetweenTheProgramsStepsNeverInsideThem) {
  g_calls = 0;
  g_pending_at_call = -1;
  the_mouse.InstallHandler(0x02, counting_handler);
  EXPECT_EQ(the_mouse.handler_installed, 1);
  headless::mouse_report(96, 56, 1);

  // Kit routines and driver calls run to their end without the handler,
  // and the report is not yet seen.
  Twindow w(the_mouse);
  w.init(12, 7, 68, 17, 14, 4, 1, 0, 1);
  w.zoom();
  w.hide();
  the_mouse.get_status();
  EXPECT_EQ(the_mouse.button, 0);
  EXPECT_EQ(g_calls, 0);

  // A key read is such a moment: the handler runs before the key is taken.
  headless::push_key(KEY_F1);
  EXPECT_EQ(GetKey(), KEY_F1);
  EXPECT_EQ(g_calls, 1);
  EXPECT_EQ(g_pending_at_call, 1);
  EXPECT_EQ(the_mouse.LBP(), 1);

  // So is a wait.
  headless::mouse_report(96, 56, 0);
  headless::mouse_report(96, 56, 1);
  dlay(1);
  EXPECT_EQ(g_calls, 2);
}

TEST_F(Mouse, ExchangeGivesBackTheFormerHandlerAndMask) {
  // Function 14h swaps in the given mask and handler and returns the former pair; the second call
  // puts in none and gets 0x06 back.
  mouse::Regs r{0x14, 0, 0x06, 0, 0, 0, counting_handler};
  mouse::int33(r);
  EXPECT_EQ(r.cx, 0);
  EXPECT_EQ(r.handler, nullptr);
  mouse::Regs again{0x14, 0, 0, 0, 0, 0, nullptr};
  mouse::int33(again);
  EXPECT_EQ(again.cx, 0x06);
  EXPECT_EQ(again.handler, counting_handler);
}

TEST_F(Mouse, DisabledDriverIgnoresTheMouse) {
  mouse::Regs off{0x1F, 0, 0, 0, 0, 0, nullptr};
  mouse::int33(off);
  // The report meets a disabled driver, so position and button keep their values from init.
  headless::mouse_report(8, 8, 1);
  headless::mouse_deliver();
  EXPECT_EQ(the_mouse.mousex(), 320);
  EXPECT_EQ(the_mouse.button, 0);
  EXPECT_FALSE(headless::mouse_in_use());
  the_mouse.arm();  // function 20h enables it again
  headless::mouse_report(8, 8, 1);
  headless::mouse_deliver();
  EXPECT_EQ(the_mouse.mousex(), 8);
}

// A plain TEST, because the fixture's SetUp demands a driver; reset leaves none, so init returns
// 0.
TEST(MouseAbsent, EveryCallIsAcceptedAndDoesNothing) {
  headless::reset();
  Mcursor the_mouse;
  EXPECT_EQ(the_mouse.init(), 0);
  the_mouse.arm();
  headless::mouse_report(96, 56, 1);
  headless::mouse_deliver();
  the_mouse.position(96, 56);
  EXPECT_EQ(the_mouse.mousex(), 0);
  EXPECT_EQ(the_mouse.mousey(), 0);
  EXPECT_EQ(the_mouse.LBP(), 0);
  EXPECT_FALSE(headless::mouse_pointer_visible());
  EXPECT_FALSE(headless::mouse_in_use());
  the_mouse.unarm();
}

TEST(MouseProgram, TheProgramNeverPutsTheMouseToUse) {
  headless::reset();
  determine_video_mode();
  headless::mouse_present(true);
  // The keys are queued beforehand, as main runs to its end before the checks. A driver is
  // present, so the mouse stays unused by the program's own doing.
  headless::push_keys({KEY_F2, KEY_ESC, KEY_F3, KEY_ESC, KEY_ESC});
  char arg0[] = "talvtool";
  char* argv[] = {arg0, nullptr};
  talv::main(1, argv);
  EXPECT_FALSE(headless::mouse_in_use());
  EXPECT_FALSE(headless::mouse_pointer_visible());
  headless::reset();
}

}  // namespace
