// The editor's path prompt with a path longer than its field: typed in a
// real terminal, scrolled inside the field, and the file there edited.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "e2e/pty_session.h"
#include "support/files.h"

namespace {

// Columns from to to of a row, a character a cell.
std::string cells(const e2e::PtySession& s, int row, int from, int to) {
  std::string text;
  for (int col = from; col <= to; ++col) text += s.cell(col, row).text;
  return text;
}

using testfiles::read_file;
using testfiles::TempDir;
using testfiles::write_file;

TEST(PathPromptE2E, ASeventyCharacterDirectoryScrollsInTheFieldAndIsEdited) {
  TempDir dir;
  // Seven directories of nine letters: 70 characters with the slashes.
  std::string typed;
  for (char c = 'a'; c < 'a' + 7; ++c) {
    if (!typed.empty()) typed += '/';
    typed.append(9, c);
    ASSERT_EQ(mkdir((dir.path() + "/" + typed).c_str(), 0755), 0);
  }
  typed += "/";
  ASSERT_EQ(typed.size(), 70u);
  const std::string ini = dir.path() + "/" + typed + "TALVORN.INI";
  write_file(ini, "MAXPORT=1\r\nCOM1ADDR=123\r\n");

  e2e::Options opt;
  opt.cwd = dir.path();
  opt.args = {"/E"};
  e2e::PtySession s(opt);
  ASSERT_TRUE(s.wait_for_text(12, "TALVORN.INI path = ")) << s.screen_text();
  s.send(typed);
  // The field's 40 cells (columns 28 to 67) show the end of the text and
  // the cell after it, where the cursor stands.
  const std::string tail = typed.substr(typed.size() - 39);
  ASSERT_TRUE(s.wait_for_text(12, "TALVORN.INI path = " + tail)) << s.screen_text();
  EXPECT_EQ(cells(s, 12, 28, 67), tail + " ");
  EXPECT_EQ(s.cursor_col(), 67);
  EXPECT_EQ(s.cursor_row(), 12);
  EXPECT_EQ(cells(s, 12, 68, 74), "       ") << "nothing beyond the field";
  // Home brings the start of the text back into the field.
  s.send_key(e2e::Key::Home);
  ASSERT_TRUE(s.wait_for_text(12, "TALVORN.INI path = " + typed.substr(0, 40))) << s.screen_text();
  EXPECT_EQ(s.cursor_col(), 28);

  s.send_key(e2e::Key::Enter);
  ASSERT_TRUE(s.wait_for_text(4, " ComPort:  0123")) << s.screen_text();
  s.send_key(e2e::Key::F1);
  ASSERT_TRUE(s.wait_for_text(25, " Port 1 ")) << s.screen_text();
  s.send_key(e2e::Key::Down, 4);  // IRQ
  s.send("+");
  ASSERT_TRUE(s.wait_until([&] { return s.cell(27, 8).text == "5"; })) << s.screen_text();
  s.send_key(e2e::Key::F9);
  ASSERT_TRUE(s.wait_for_text(1, "F1[Edit]")) << s.screen_text();
  s.send_key(e2e::Key::Esc);
  EXPECT_EQ(s.wait_exit(), 255);
  EXPECT_EQ(read_file(ini), "MAXPORT=1\r\nCOM1ADDR=123\r\nCOM1IRQ=5\r\n");
  EXPECT_EQ(read_file(dir.path() + "/" + typed + "TALVORN.BAK"), "MAXPORT=1\r\nCOM1ADDR=123\r\n");
}

}  // namespace
