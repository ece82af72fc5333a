// Terminals without colours and locales without the PC's characters: the
// screens keep apart what their colours set apart, cost no more than on a
// colour terminal, and never show a character that means something else.
#include <gtest/gtest.h>

#include <string>

#include "e2e/pty_session.h"
#include "support/files.h"

namespace {

using e2e::Key;
using e2e::PtySession;
using testfiles::read_file;
using testfiles::TempDir;
using testfiles::write_file;

bool menu_complete(const PtySession& s) {
  return s.screen_row(15).find("[Status]") != std::string::npos && s.cell(68, 17).text == "┘";
}

bool editor_on_a_field(const PtySession& s) {
  return s.screen_row(25).find("to select") != std::string::npos;
}

class TerminalKinds : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(dir_.path() + "/TALVORN.INI", read_file(TALV_FIXTURES "/talvorn_default.ini"));
  }
  e2e::Options options(const std::string& term, const std::string& lang = "C.UTF-8") const {
    e2e::Options o;
    o.cwd = dir_.path();
    o.term = term;
    o.lang = lang;
    return o;
  }
  TempDir dir_;
};

// The bytes of the first frame, the main menu complete and the output quiet.
std::size_t first_frame_bytes(const e2e::Options& o) {
  PtySession s(o);
  EXPECT_TRUE(s.settle([&] { return menu_complete(s); }, 200)) << o.term << "\n" << s.screen_text();
  const std::size_t bytes = s.output().size();
  s.send_key(Key::Esc);
  EXPECT_EQ(s.wait_exit(), 255);
  return bytes;
}

// No colours: the backdrop is the terminal's own background, the legend
// row and the selected field are reverse, the windows bold; the first
// frame costs no more than on a 256-colour xterm.
TEST_F(TerminalKinds, ColourlessTerminalsKeepApartWhatColoursSetApart) {
  const std::size_t colour_bytes = first_frame_bytes(options("xterm-256color"));
  for (const char* term : {"vt100", "vt220", "xterm-mono"}) {
    SCOPED_TRACE(term);
    PtySession s(options(term));
    ASSERT_TRUE(s.settle([&] { return menu_complete(s); }, 200)) << s.screen_text();
    EXPECT_LE(s.output().size(), colour_bytes);
    for (const auto& [c, r] : {std::pair{1, 2}, {40, 22}, {80, 25}, {70, 18}}) {
      const e2e::Cell backdrop = s.cell(c, r);
      EXPECT_EQ(backdrop.bg, e2e::kDefaultColour) << c << "," << r;
      EXPECT_FALSE(backdrop.reverse || backdrop.bold) << c << "," << r;
    }
    EXPECT_TRUE(s.cell(2, 1).reverse);
    EXPECT_EQ(s.cell(2, 1).text, "F");
    const e2e::Cell title = s.cell(26, 8), frame = s.cell(12, 7);
    EXPECT_EQ(title.text, "V");
    EXPECT_TRUE(title.bold && !title.reverse);
    EXPECT_EQ(frame.text, "┌");
    EXPECT_TRUE(frame.bold);

    // The editor with Port 1's ComPort selected: it alone is reverse.
    s.send_key(Key::F1);
    s.send_key(Key::F1);
    ASSERT_TRUE(s.settle([&] { return editor_on_a_field(s); }, 200)) << s.screen_text();
    EXPECT_EQ(s.screen_row(4).substr(16, 16), " ComPort:  03F8 ");
    EXPECT_TRUE(s.cell(29, 4).reverse) << "the selected field";
    EXPECT_FALSE(s.cell(29, 5).reverse) << "the next field";
    EXPECT_FALSE(s.cell(69, 4).reverse) << "Port 2's ComPort";
    EXPECT_TRUE(s.cell(10, 25).reverse) << "the prompt row";
    s.send("\x1b\x1b");
    EXPECT_EQ(s.wait_exit(), 255);
  }
}

// The C locale on an xterm, whose line-drawing set has no arrows: the
// prompt says ^ and v, the frames still come from the line-drawing set.
TEST_F(TerminalKinds, CLocaleShowsArrowsAsLookAlikes) {
  for (const char* term : {"xterm", "vt100"}) {
    SCOPED_TRACE(term);
    PtySession s(options(term, "C"));
    ASSERT_TRUE(s.settle([&] { return menu_complete(s); }, 200)) << s.screen_text();
    EXPECT_EQ(s.cell(12, 7).text, "┌");
    s.send_key(Key::F1);
    s.send_key(Key::F1);
    ASSERT_TRUE(s.settle([&] { return editor_on_a_field(s); }, 200)) << s.screen_text();
    EXPECT_EQ(s.screen_row(25).rfind(" Port 1 │   Press ^ or v to select, <Enter> to accept", 0),
              0u)
        << s.screen_row(25);
    s.send("\x1b\x1b");
    EXPECT_EQ(s.wait_exit(), 255);
  }
}

// In UTF-8 the arrows are themselves; frames come from the line-drawing
// set where curses trusts it (xterm), as Unicode where it does not (the
// Linux console).
TEST_F(TerminalKinds, Utf8UsesTheLineDrawingSetOnlyWhereCursesTrustsIt) {
  struct Case {
    const char* term;
    bool line_drawing_set;
  };
  for (const Case& c : {Case{"xterm-256color", true}, Case{"linux", false}}) {
    SCOPED_TRACE(c.term);
    PtySession s(options(c.term));
    ASSERT_TRUE(s.settle([&] { return menu_complete(s); }, 200)) << s.screen_text();
    const bool unicode_frame = s.output().find("\u2500") != std::string::npos;
    EXPECT_EQ(unicode_frame, !c.line_drawing_set);
    s.send_key(Key::F1);
    s.send_key(Key::F1);
    ASSERT_TRUE(s.settle([&] { return editor_on_a_field(s); }, 200)) << s.screen_text();
    EXPECT_NE(s.screen_row(25).find("Press ↑ or ↓ to select"), std::string::npos)
        << s.screen_row(25);
    s.send("\x1b\x1b");
    EXPECT_EQ(s.wait_exit(), 255);
  }
}

}  // namespace
