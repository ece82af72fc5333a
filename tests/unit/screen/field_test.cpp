// A text field narrower than its text: it scrolls sideways, the cursor
// always inside it, and the text itself is never cut.
#include "screen/field.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/headless/headless.h"
#include "screen/general.h"

namespace {

std::string cells(int row, int from, int to) {
  char buf[90];
  headless::row_text(row, buf, from, to);
  return buf;
}

TEST(ScrollingField, ShowsTheCursorsPartOfTheText) {
  const std::string abc = "abcdefghijklmnopqrstuvwxy";  // 25 characters
  const struct {
    const char* name;
    std::string start;  // the text from before
    std::string typed;
    std::initializer_list<uint16_t> keys;  // then these, then Enter
    std::string text;
    std::string shown;  // the field's ten cells, columns 28 to 37
  } cases[] = {
      {"typed past the width: the end and the cursor's cell", "", abc, {}, abc, "qrstuvwxy "},
      {"a text from before is drawn by the field", abc, "", {}, abc, "qrstuvwxy "},
      {"Home shows the start", "", abc, {KEY_HOME}, abc, "abcdefghij"},
      {"Left within the cells shown does not scroll",
       abc,
       "",
       {KEY_LEFT, KEY_LEFT},
       abc,
       "qrstuvwxy "},
      {"Left beyond the first cell shown scrolls by one",
       abc,
       "",
       {KEY_LEFT, KEY_LEFT, KEY_LEFT, KEY_LEFT, KEY_LEFT, KEY_LEFT, KEY_LEFT, KEY_LEFT, KEY_LEFT,
        KEY_LEFT},
       abc,
       "pqrstuvwxy"},
      {"deleting at the end brings hidden text back",
       abc,
       "",
       {KEY_BACKSPACE, KEY_BACKSPACE, KEY_BACKSPACE, KEY_BACKSPACE, KEY_BACKSPACE},
       abc.substr(0, 20),
       "lmnopqrst "},
      {"typed at the end, then Home", abc, "12", {KEY_HOME}, abc + "12", "abcdefghij"},
      {"short text: no scrolling", "", "abc", {}, "abc", "abc       "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    headless::reset();
    determine_video_mode();
    clear(' ', 14, 1);
    char buf[64] = {};
    std::strcpy(buf, c.start.c_str());
    headless::push_text(c.typed.c_str());
    headless::push_keys(c.keys);
    headless::push_key(KEY_ENTER);
    EXPECT_EQ(GetStr(27, 11, 60, buf, 10), KEY_ENTER);
    EXPECT_EQ(std::string(buf), c.text);
    EXPECT_EQ(cells(12, 28, 37), c.shown);
    EXPECT_EQ(cells(12, 38, 40), "   ") << "nothing is drawn beyond the field";
  }
}

}  // namespace
