// Terminals of every kind: the program under each terminal type and
// language, its keys sent as that terminal's terminfo entry defines them,
// a window shrunk below 80x23 and grown back on the way.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "e2e/pty_session.h"
#include "support/files.h"

namespace {

using testfiles::read_file;
using testfiles::write_file;

using e2e::PtySession;

// What the terminal type's terminfo entry gives for a key capability, as
// the terminal sends it; empty when the entry lacks it.
std::string key_sequence(const std::string& term, const char* cap) {
  const std::string cmd = "tput -T '" + term + "' " + cap + " 2>/dev/null";
  std::FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return "";
  std::string out;
  char buf[64];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  pclose(p);
  return out;
}

bool menu_shown(const PtySession& s) {
  return s.screen_row(1).rfind(" F1[Edit]  F2[Info]  F3[Status]", 0) == 0 &&
         s.screen_row(15).find("[Status]  To change opened port DTS/RTS status") !=
             std::string::npos &&
         s.cell(68, 17).text == "┘";
}

constexpr const char* kSmallNotice = "TALVTOOL needs a window of at least 80x23.";

// Terminal types that can place the cursor, and those that cannot show a
// screen (nullptr runs the program without TERM).
constexpr const char* kUsableTerms[] = {"xterm-256color", "xterm", "linux", "screen", "vt100"};
constexpr const char* kRefusedTerms[] = {"dumb", nullptr};
constexpr const char* kLangs[] = {"C", "C.UTF-8"};

class Terminals : public ::testing::TestWithParam<std::tuple<const char*, const char*>> {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/talv-terms-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    ini_ = read_file(TALV_FIXTURES "/talvorn_default.ini");
    std::ofstream(dir_ + "/TALVORN.INI", std::ios::binary) << ini_;
    std::ofstream(dir_ + "/driver.state", std::ios::binary)
        << read_file(TALV_FIXTURES "/../../examples/talvorn-driver.state");
  }
  void TearDown() override {
    if (std::system(("rm -rf '" + dir_ + "'").c_str()) != 0) ADD_FAILURE() << dir_;
  }
  e2e::Options options() const {
    const auto [term, lang] = GetParam();
    e2e::Options o;
    o.cwd = dir_;
    o.driver = "emulated:" + dir_ + "/driver.state";
    o.lang = lang;
    if (term == nullptr)
      o.env.push_back({"TERM", nullptr});
    else
      o.term = term;
    return o;
  }
  std::string dir_, ini_;
};

// Without a terminal type, or with one that cannot place the cursor, the
// program says so in one line and ends with 2, the terminal untouched.
class RefusedTerminals : public Terminals {};
TEST_P(RefusedTerminals, AreRefusedWithANotice) {
  const char* term = std::get<0>(GetParam());
  if (term != nullptr) {
    ASSERT_EQ(key_sequence(term, "cup"), "") << term << " places the cursor";
  }
  PtySession s(options());
  EXPECT_EQ(s.wait_exit(), 2) << s.screen_text();
  const std::string expected =
      std::string("talvtool: cannot use the terminal type '") + (term ? term : "") + "'";
  EXPECT_NE(s.output().find(expected), std::string::npos) << s.output();
  EXPECT_FALSE(s.alternate_screen());
  EXPECT_TRUE(s.cursor_visible());
  EXPECT_EQ(read_file(dir_ + "/TALVORN.INI"), ini_);
}

// Every screen through the function keys the terminal type knows, a
// shrink below 80x23 and back, and Esc out; the screens readable in both
// languages (line graphics included), the terminal given back at the end.
TEST_P(Terminals, ScreensAndFunctionKeysWork) {
  const char* term = std::get<0>(GetParam());
  const std::string f1 = key_sequence(term, "kf1"), f2 = key_sequence(term, "kf2"),
                    f3 = key_sequence(term, "kf3"), down = key_sequence(term, "kcud1");
  ASSERT_FALSE(f1.empty() || f2.empty() || f3.empty() || down.empty())
      << term << " lacks a key the screens need";

  PtySession s(options());
  ASSERT_TRUE(s.wait_until([&] { return menu_shown(s); })) << s.screen_text();
  EXPECT_EQ(s.cell(12, 7).text, "┌");
  EXPECT_EQ(s.cell(26, 8).text, "V");

  // The editor: F1, Port 1 with F1, Down twice to the lock, '+' changes it.
  s.send(f1);
  ASSERT_TRUE(s.wait_for_text(6, "    Lock:  TRUE")) << s.screen_text();
  s.send(f1);
  ASSERT_TRUE(s.wait_for_text(25, " Port 1 ")) << s.screen_text();
  s.send(down);
  s.send(down);
  s.send("+");
  ASSERT_TRUE(s.wait_until([&] { return s.cell(27, 6).text == "F"; })) << s.screen_text();
  s.send("\x1b");  // leaves unsaved
  ASSERT_TRUE(s.wait_until([&] { return menu_shown(s); })) << s.screen_text();

  // The port status screen.
  s.send(f3);
  ASSERT_TRUE(s.wait_for_text(15, " Port 3 does not opened")) << s.screen_text();
  ASSERT_TRUE(s.wait_for_text(19, "RTS : ON")) << s.screen_text();

  // A window too small for the screen, then large enough again.
  s.resize(20, 60);
  ASSERT_TRUE(s.wait_for_text(1, kSmallNotice)) << s.screen_text();
  s.resize(25, 80);
  ASSERT_TRUE(s.wait_for_text(19, "RTS : ON")) << s.screen_text();
  s.send("\x1b");
  ASSERT_TRUE(s.wait_until([&] { return menu_shown(s); })) << s.screen_text();

  // The information screen; Esc there ends the program.
  s.send(f2);
  ASSERT_TRUE(s.wait_for_text(3, "TALVORN emulated driver 1.00")) << s.screen_text();
  ASSERT_TRUE(s.wait_for_text(12, "BAud Rate : 57600")) << s.screen_text();
  s.send("\x1b");
  EXPECT_EQ(s.wait_exit(), 255) << s.screen_text();

  EXPECT_EQ(e2e::terminal_not_given_back(s), "");
  EXPECT_EQ(read_file(dir_ + "/TALVORN.INI"), ini_);
}

std::string case_name(const ::testing::TestParamInfo<std::tuple<const char*, const char*>>& info) {
  std::string n = std::string(std::get<0>(info.param) ? std::get<0>(info.param) : "unset") + "_" +
                  std::get<1>(info.param);
  for (char& c : n)
    if (c == '-' || c == '.') c = '_';
  return n;
}

INSTANTIATE_TEST_SUITE_P(EveryTypeAndLanguage, Terminals,
                         ::testing::Combine(::testing::ValuesIn(kUsableTerms),
                                            ::testing::ValuesIn(kLangs)),
                         case_name);
INSTANTIATE_TEST_SUITE_P(EveryTypeAndLanguage, RefusedTerminals,
                         ::testing::Combine(::testing::ValuesIn(kRefusedTerms),
                                            ::testing::ValuesIn(kLangs)),
                         case_name);

}  // namespace
