// The unified diff that --set --dry-run prints: hunks, context, line ends
// as the file has them, and texts the diff cannot hold.
#include "app/dry_run.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace {

// Receives the diff from UnifiedDiff piece by piece. The context is the std::string whose address
// the caller passed, and the explicit length means a piece needs no terminating NUL.
void Append(void* context, const char* bytes, unsigned length) {
  static_cast<std::string*>(context)->append(bytes, length);
}

// With a null result the return code is dropped, so a caller that cares about refusal has to pass
// one.
std::string Diff(const std::string& from, const std::string& to, int* result = nullptr) {
  std::string out;
  const int r = UnifiedDiff("T.INI", from.data(), static_cast<unsigned>(from.size()), to.data(),
                            static_cast<unsigned>(to.size()), Append, &out);
  if (result != nullptr) *result = r;
  return out;
}

// Both ends are included: Numbered(1, 3) gives "1\n2\n3\n". No two lines are alike, so an
// unchanged line has one possible match.
std::string Numbered(int from, int to) {
  std::string s;
  for (int i = from; i <= to; ++i) s += std::to_string(i) + "\n";
  return s;
}

TEST(UnifiedDiff, HunksAsPatchReadsThem) {
  const struct {
    const char* name;
    std::string from, to, diff;
  } cases[] = {
      {"equal texts: nothing", "a\r\nb\r\n", "a\r\nb\r\n", ""},
      {"a changed line, CR LF kept", "a\r\nb\r\nc\r\n", "a\r\nB\r\nc\r\n",
       "--- T.INI\n+++ T.INI\n@@ -1,3 +1,3 @@\n a\r\n-b\r\n+B\r\n c\r\n"},
      {"a changed line and one added after it", "A\nB\nC\n", "A\nB2\nX\nC\n",
       "--- T.INI\n+++ T.INI\n@@ -1,3 +1,4 @@\n A\n-B\n+B2\n+X\n C\n"},
      {"a line added between unchanged ones", "A\nB\n", "A\nX\nB\n",
       "--- T.INI\n+++ T.INI\n@@ -1,2 +1,3 @@\n A\n+X\n B\n"},
      {"a last line that gets its end", "A\nB", "A\nB\nX\n",
       "--- T.INI\n+++ T.INI\n@@ -1,2 +1,3 @@\n A\n-B\n\\ No newline at end of file\n+B\n+X\n"},
      {"context of three lines, a single line counted without ,1", Numbered(1, 9),
       Numbered(1, 4) + "five\n" + Numbered(6, 9),
       "--- T.INI\n+++ T.INI\n@@ -2,7 +2,7 @@\n 2\n 3\n 4\n-5\n+five\n 6\n 7\n 8\n"},
      {"a change at the first line", "1\n2\n3\n4\n5\n", "one\n2\n3\n4\n5\n",
       "--- T.INI\n+++ T.INI\n@@ -1,4 +1,4 @@\n-1\n+one\n 2\n 3\n 4\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Diff(c.from, c.to), c.diff);
  }
}

TEST(UnifiedDiff, NamesAsPatchReadsThem) {
  const struct {
    const char* name;
    const char* header;
  } cases[] = {
      {"conf/TALVORN.INI", "--- conf/TALVORN.INI\n"},
      {"my conf/TALVORN.INI", "--- my conf/TALVORN.INI\t\n"},  // a blank ends the name otherwise
      {"a\tb \"c\"\\/TALVORN.INI", "--- \"a\\tb \\\"c\\\"\\\\/TALVORN.INI\"\n"},
      {"\x01\n/TALVORN.INI", "--- \"\\001\\n/TALVORN.INI\"\n"},
  };
  for (const auto& c : cases) {
    std::string out;
    // Called directly because Diff always uses the name T.INI.
    EXPECT_EQ(UnifiedDiff(c.name, "a\n", 2, "b\n", 2, Append, &out), 0);
    // Keeps the first line with its newline. A newline inside the name is expected escaped, so it
    // cannot end the header early; with no newline at all, npos + 1 wraps to 0 and the comparison
    // fails.
    EXPECT_EQ(out.substr(0, out.find('\n') + 1), c.header) << c.name;
  }
}

TEST(UnifiedDiff, ChangesSixLinesApartShareAHunkSevenApartDoNot) {
  const std::string six = "a\n" + Numbered(1, 6) + "b\n";
  const std::string seven = "a\n" + Numbered(1, 7) + "b\n";
  const auto hunks = [](const std::string& d) {
    int n = 0;
    // The file header comes first, so even the first hunk's @@ follows a newline.
    for (std::size_t at = d.find("\n@@"); at != std::string::npos; at = d.find("\n@@", at + 1)) ++n;
    return n;
  };
  std::string d = Diff(six, "A\n" + Numbered(1, 6) + "B\n");
  EXPECT_EQ(hunks(d), 1) << d;
  EXPECT_NE(d.find("@@ -1,8 +1,8 @@\n"), std::string::npos) << d;
  d = Diff(seven, "A\n" + Numbered(1, 7) + "B\n");
  EXPECT_EQ(hunks(d), 2) << d;
  EXPECT_NE(d.find("@@ -1,4 +1,4 @@\n"), std::string::npos) << d;
  EXPECT_NE(d.find("@@ -6,4 +6,4 @@\n"), std::string::npos) << d;
}

TEST(UnifiedDiff, ATextWithTooManyLinesIsRefused) {
  int result = 0;
  // Each newline is an empty line, so this is 70000 lines in only 70000 bytes.
  const std::string many(70000, '\n');
  // The empty text shows that nothing was emitted before the refusal.
  EXPECT_EQ(Diff(many, many + "x\n", &result), "");
  EXPECT_EQ(result, EFBIG);
}

}  // namespace
