// The notice box: a long text wraps inside the frame, at a blank or after
// a path separator, with a blank column on each side of every row.
#include "app/notice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "screen/general.h"
#include "screen/tmouse.h"
#include "screen/twindow.h"

namespace {

// Rows 11 to 13 of the screen while the notice stood, columns 5 to 75
// (the frame included).
std::string g_rows[3];

void capture(unsigned) {
  for (int i = 0; i < 3; ++i) {
    char row[81];
    headless::row_text(11 + i, row, 5, 75);
    g_rows[i] = row;
  }
}

std::string trimmed(const std::string& s) {
  const auto first = s.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

class Notice : public ::testing::Test {
 protected:
  void SetUp() override {
    headless::reset();
    determine_video_mode();
    clear(' ', 14, 1);
    headless::set_wait_hook(capture);
    for (std::string& r : g_rows) r.clear();
  }
  // The notice's rows as shown, without the frame and the blanks around.
  std::vector<std::string> shown(const char* text) {
    ShowNotice(window_, text);
    std::vector<std::string> rows;
    for (const std::string& r : g_rows) {
      EXPECT_EQ(r.size(), 71u);
      EXPECT_EQ(static_cast<uint8_t>(r[0]), 0xB3) << "the frame's left edge";
      EXPECT_EQ(static_cast<uint8_t>(r[70]), 0xB3) << "the frame's right edge";
      EXPECT_EQ(r[1], ' ') << "no blank column left of: " << r;
      EXPECT_EQ(r[69], ' ') << "no blank column right of: " << r;
      const std::string text = trimmed(r.substr(1, 69));
      if (!text.empty()) rows.push_back(text);
    }
    return rows;
  }
  Mcursor mouse_;
  Twindow window_{mouse_};
};

TEST_F(Notice, LongTextsWrapWithABlankColumnOnEachSide) {
  const std::string x67(67, 'x'), x68(68, 'x');
  const struct {
    std::string text;
    std::vector<std::string> rows;
  } cases[] = {
      {"FOSSIL driver does not exist", {"FOSSIL driver does not exist"}},
      {"Save failed: cannot copy the file to D:\\TALVORN.$$$: No space left on device",
       {"Save failed: cannot copy the file to D:\\TALVORN.$$$: No space left", "on device"}},
      {x67, {x67}},
      {x67 + " y", {x67, "y"}},
      {x68, {x67, "x"}},  // no blank and no separator: cut at the width
      // A path too long for a row breaks after its last separator there.
      {"/srv/machines/a-rather-long-machine-name/config/for/the/driver/TALVORN.INI: gone",
       {"/srv/machines/a-rather-long-machine-name/config/for/the/driver/", "TALVORN.INI: gone"}},
      {"C:\\MACHINES\\A-RATHER-LONG-MACHINE-NAME\\CONFIG\\FOR\\THE\\DRIVER\\TALVORN.INI",
       {"C:\\MACHINES\\A-RATHER-LONG-MACHINE-NAME\\CONFIG\\FOR\\THE\\DRIVER\\", "TALVORN.INI"}},
  };
  for (const auto& c : cases) {
    SetUp();
    EXPECT_EQ(shown(c.text.c_str()), c.rows) << c.text;
  }
}

TEST_F(Notice, ThreeRowsAtMostTheRestCut) {
  std::string text;
  for (int i = 0; i < 40; ++i) text += "word" + std::to_string(i) + " ";
  const std::vector<std::string> rows = shown(text.c_str());
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].substr(0, 11), "word0 word1");
  EXPECT_EQ(text.find(rows[0] + " " + rows[1] + " " + rows[2]), 0u);
}

}  // namespace
