// Program entry and the main menu on the headless console.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/talvtool.h"
#include "platform/headless/headless.h"
#include "screen/general.h"

namespace {

// Runs the program entry and the main menu against the headless console and checks return values,
// printed text and screen contents. A key hook copies the screen just before the first key is
// read, because the program clears the screen on its way out and the menu would be gone by the
// time a test could look. The fixture's helpers read that copy, while the check for the final
// clear reads the live console. The hook also counts reads, which shows whether a screen waited
// for input.
uint8_t g_first_screen[4000];
int g_snapshots;

void snapshot(int reads) {
  if (reads == 0) std::memcpy(g_first_screen, headless::cells(), sizeof g_first_screen);
  ++g_snapshots;
}

class App : public ::testing::Test {
 protected:
  void SetUp() override {
    headless::reset();
    determine_video_mode();
    std::memset(g_first_screen, 0, sizeof g_first_screen);
    g_snapshots = 0;
    headless::set_key_hook(snapshot);
  }
  // Arguments are copied because main takes writable strings. Copying at most 31 characters leaves
  // the last byte of each static slot zero, so even a cut argument stays terminated. At most seven
  // arguments fit, since argv needs its closing null.
  static int run(std::initializer_list<const char*> args) {
    char* argv[8];
    int argc = 0;
    static char storage[8][32];
    for (const char* a : args) {
      std::strncpy(storage[argc], a, 31);
      argv[argc] = storage[argc];
      ++argc;
    }
    argv[argc] = nullptr;
    return talv::main(argc, argv);
  }
  // Rows and columns count from 1, and a cell is two bytes, character then attribute: row 8,
  // column 26 starts at byte (7 * 80 + 25) * 2 = 1170.
  static std::string first_row(int row, int from, int to) {
    std::string s;
    for (int c = from; c <= to; ++c)
      s += static_cast<char>(g_first_screen[((row - 1) * 80 + c - 1) * 2]);
    return s;
  }
  static uint8_t first_attr(int col, int row) {
    return g_first_screen[((row - 1) * 80 + col - 1) * 2 + 1];
  }
  // A failed ASSERT here leaves only this helper, so the calling test carries on.
  static void expect_final_clear() {
    for (int r = 1; r <= 25; ++r)
      for (int c = 1; c <= 80; ++c) {
        ASSERT_EQ(headless::char_at(c, r), ' ');
        ASSERT_EQ(headless::attr_at(c, r), 0x07);
      }
  }
};

TEST_F(App, MainMenuAsDrawnAndKeysThatChangeNothing) {
  headless::push_keys({KEY_F4, KEY_ENTER, headless::key_for('a'), KEY_UP, KEY_ESC});
  EXPECT_EQ(run({"talvtool"}), -1);
  EXPECT_EQ(first_row(1, 1, 80),
            " F1[Edit]  F2[Info]  F3[Status]                                       ESC[Exit] ");
  EXPECT_EQ(first_attr(1, 1), 0x7E);
  EXPECT_EQ(first_attr(80, 1), 0x7E);
  EXPECT_EQ(first_attr(1, 2), 0x1E);
  EXPECT_EQ(first_row(8, 26, 53), "Vorrex Fossil Tool Ver 1.00b");
  EXPECT_EQ(first_attr(26, 8), 0x4F);
  EXPECT_EQ(first_row(9, 14, 59), "[Edit]    To edit talvorn.ini file for talvorn");
  EXPECT_EQ(first_row(10, 24, 36), "configuration");
  EXPECT_EQ(first_row(12, 14, 66), "[Info]    To view fossil input/output buffer size and");
  EXPECT_EQ(first_row(13, 24, 32), "baud rate");
  EXPECT_EQ(first_row(15, 14, 59), "[Status]  To change opened port DTS/RTS status");
  EXPECT_EQ(first_attr(14, 15), 0x4E);
  EXPECT_EQ(g_first_screen[((7 - 1) * 80 + 11) * 2], 0xDA);
  EXPECT_EQ(first_attr(70, 18), 0x00);
  EXPECT_EQ(g_snapshots, 5);  // every other key was read and passed over
  expect_final_clear();
  EXPECT_STREQ(headless::stdout_text(), "");
}

TEST_F(App, MenuKeysGiveScreenNumbers) {
  const struct {
    uint16_t key;
    int16_t screen;
  } cases[] = {{KEY_ESC, -1}, {KEY_F1, 1}, {KEY_F2, 2}, {KEY_F3, 3}};
  Session run;
  for (const auto& c : cases) {
    // F5 comes first to show that the menu passes over it and reads on.
    headless::push_keys({KEY_F5, c.key});
    EXPECT_EQ(Menu(run), c.screen);
  }
}

TEST_F(App, SwitchesAndArguments) {
  const struct {
    const char* arg;
    const char* out;
    int reads;  // keys read: 0 when no screen was shown
  } cases[] = {
      {"/x", "use /? for help\n", 0},
      {"/", "use /? for help\n", 0},
      {"x", "use /? for help\n", 1},  // the menu follows and reads Esc
  };
  for (const auto& c : cases) {
    // The fixture sets up once per test, so each case repeats it to restart the read count at
    // zero.
    SetUp();
    headless::push_key(KEY_ESC);
    EXPECT_EQ(run({"talvtool", c.arg}), -1);
    EXPECT_STREQ(headless::stdout_text(), c.out) << c.arg;
    EXPECT_EQ(g_snapshots, c.reads) << c.arg;
    expect_final_clear();
  }
}

TEST_F(App, HelpSwitchPrintsUsageWithoutShowingAScreen) {
  EXPECT_EQ(run({"talvtool", "/?", "ignored"}), -1);
  const std::string out = headless::stdout_text();
  EXPECT_NE(out.find("/E"), std::string::npos);
  EXPECT_NE(out.find("/S"), std::string::npos);
  EXPECT_NE(out.find("/V"), std::string::npos);
  EXPECT_NE(out.find("--driver"), std::string::npos);
  EXPECT_EQ(g_snapshots, 0);
  expect_final_clear();
}

}  // namespace
