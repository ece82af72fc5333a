// Faults at every step of a save of a file that spans several blocks, with
// long lines and mixed line ends, and of the replacement of a file without
// MAXPORT before the editor reads it: TALVORN.INI stays byte-identical, an older backup stays,
// no copy under a generated name is left behind. The editor tells the user.
#include <cerrno>
#include <cstring>

#include "app/talvtool.h"
#include "platform/headless/headless.h"
#include "screen/general.h"
#include "support/config_support.h"

namespace {

using dosfile::Op;
using testfiles::read_file;

const char kOlderBak[] = "an older backup\r\n";

// Settings, then blocks of comments: short lines, lines longer than the
// line buffer, LF-only and CR-only ends, about 20 KB in all.
std::string MultiBlockText() {
  std::string text = cfgtest::DefaultText();
  const char* const ends[] = {"\r\n", "\n", "\r", "\r\n"};
  char line[64];
  for (int i = 0; text.size() < 20000; ++i) {
    std::snprintf(line, sizeof line, "; note %d", i);
    text += line;
    if (i % 9 == 0) text += std::string(600, '#');
    text += ends[i % 4];
  }
  return text + "COM4IRQ=5";  // a last line without an end
}

class Faults : public cfgtest::ConfigDir {
 protected:
  // Places text with an older backup beside it and opens it.
  int Place(const std::string& text) {
    for (int h : handles_) dosfile::close(h);
    handles_.clear();
    for (const std::string& n : testfiles::names(dir_)) ::unlink(Path(n).c_str());
    testfiles::write_file(Path("TALVORN.BAK"), kOlderBak);
    return Open(text);
  }

  void ExpectUntouched(const std::string& text, const std::string& what) {
    EXPECT_TRUE(Ini() == text) << what;
    EXPECT_TRUE(read_file(Path("TALVORN.BAK")) == kOlderBak) << what;
    EXPECT_EQ(testfiles::names(dir_), (std::vector<std::string>{"TALVORN.BAK", "TALVORN.INI"}))
        << what;
  }

  // The nth call of op fails, for n = 1, 2, ... until run(handle) meets no
  // fault; each failing run must leave the file untouched. Returns the
  // number of faults survived.
  int EachCallInTurn(const std::string& text, Op op, int err, bool (*run)(int handle, int err)) {
    for (int n = 1; n < 2000; ++n) {
      const int h = Place(text);
      dosfile::clear_faults();
      dosfile::inject_fault(op, n, err);
      const bool reported = run(h, err);
      const bool hit = dosfile::faults_hit() > 0;
      dosfile::clear_faults();
      if (!hit) return n - 1;
      const std::string what =
          "op " + std::to_string(static_cast<int>(op)) + " call " + std::to_string(n);
      EXPECT_TRUE(reported) << what;
      ExpectUntouched(text, what);
    }
    ADD_FAILURE() << "the fault never stopped firing";
    return 0;
  }
};

bool SaveWithNewIrqs(int h, int err) {
  TalvIni ini;
  ReadTalvIni(h, &ini);
  for (int i = 0; i < 4; ++i) ini.Irq[i] = 10;
  return WriteTalvIni(h, "", &ini) == err;
}

TEST_F(Faults, TheCopyReachesTheDiskBeforeTheFileIsTouched) {
  const std::string text = MultiBlockText();
  const int h = Place(text);
  TalvIni ini;
  ReadTalvIni(h, &ini);
  ini.Irq[0] = 10;
  dosfile::clear_faults();
  dosfile::inject_fault(Op::sync, 1, EIO, -1);
  EXPECT_EQ(WriteTalvIni(h, "", &ini), EIO);
  // Only the copy's blocks were written: the failed flush of the copy
  // stopped the save before the rewrite's first line.
  EXPECT_EQ(dosfile::calls(Op::write), static_cast<int>((text.size() + 4095) / 4096));
  EXPECT_EQ(dosfile::calls(Op::sync), 1);
  ExpectUntouched(text, "sync");
}

TEST_F(Faults, DiskFullAtEveryWriteOfASaveOfSeveralBlocks) {
  const std::string text = MultiBlockText();
  const int survived = EachCallInTurn(text, Op::write, ENOSPC, SaveWithNewIrqs);
  // Five blocks of copy, then the rewrite's five blocks.
  EXPECT_GE(survived, 10);
  std::printf("disk full injected at %d writes of a save in turn\n", survived);
}

TEST_F(Faults, ReadErrorAtEveryReadOfASaveOfSeveralBlocks) {
  // The save's own reads, each failing in turn (the reader's are tested
  // with the reader).
  const std::string text = MultiBlockText();
  int survived = 0;
  for (int n = 1; n < 100; ++n) {
    const int h = Place(text);
    TalvIni ini;
    ReadTalvIni(h, &ini);
    ini.Irq[0] = 10;
    dosfile::clear_faults();
    dosfile::inject_fault(Op::read, n, EIO);
    const int got = WriteTalvIni(h, "", &ini);
    if (dosfile::faults_hit() == 0) break;
    ++survived;
    EXPECT_EQ(got, EIO) << n;
    ExpectUntouched(text, "read " + std::to_string(n));
  }
  std::printf("read error injected at %d reads of a save in turn\n", survived);
  // The copy reads five blocks, the rewrite reads the copy's five.
  EXPECT_GE(survived, 10);
}

TEST_F(Faults, FaultsWhileAFileWithoutMaxportIsReplaced) {
  // The editor's steps: the former contents are kept in TALVORN.001, then
  // the default text takes their place, then the file is read. A fault on
  // the way leaves the file as it was and gives the record the built-in
  // defaults; a fault after it (the read of the new file) finds the
  // replacement complete.
  const std::string text = "; notes without the main key\r\n" + std::string(9000, 'z') + "\r\n";
  for (Op op :
       {Op::write, Op::read, Op::rewind, Op::sync, Op::truncate, Op::rename, Op::create_new}) {
    int untouched = 0, faults = 0;
    for (int n = 1; n < 500; ++n) {
      const int h = Place(text);
      dosfile::clear_faults();
      dosfile::inject_fault(op, n, op == Op::read ? EIO : ENOSPC);
      TalvIni ini;
      SaveReport report;
      if (!HasValidMaxPort(h)) ReplaceTalvIni(h, "", &report);
      ReadTalvIni(h, &ini);
      const bool hit = dosfile::faults_hit() > 0;
      dosfile::clear_faults();
      if (!hit) break;
      ++faults;
      const std::string what =
          "op " + std::to_string(static_cast<int>(op)) + " call " + std::to_string(n);
      if (Ini() == text) {
        ++untouched;
        ExpectUntouched(text, what);
        EXPECT_EQ(ini.MaxPort, 4) << what;
        EXPECT_EQ(ini.ComPort[0], kBuiltInPortPara[0].ComPort) << what;
        EXPECT_EQ(ini.Speed[0], kBuiltInPortPara[0].Speed) << what;
      } else {
        EXPECT_TRUE(Ini() == cfgtest::DefaultText()) << what;
        EXPECT_TRUE(read_file(Path("TALVORN.001")) == text) << what;
        EXPECT_TRUE(read_file(Path("TALVORN.BAK")) == kOlderBak) << what;
        EXPECT_EQ(testfiles::names(dir_),
                  (std::vector<std::string>{"TALVORN.001", "TALVORN.BAK", "TALVORN.INI"}))
            << what;
        ::unlink(Path("TALVORN.001").c_str());
      }
    }
    EXPECT_GE(untouched, 1) << static_cast<int>(op);
    std::printf(
        "replacing a file without MAXPORT: op %d failed at %d calls in turn, %d before the "
        "replacement was complete\n",
        static_cast<int>(op), faults, untouched);
  }
}

// ---- what the user sees ----

char g_notice[81];
void record_wait(unsigned) {
  headless::row_text(12, g_notice);
}

TEST_F(Faults, TheEditorReportsAFailedSaveAndKeepsTheFile) {
  const std::string text = MultiBlockText();
  struct Case {
    Op op;
    int nth, err;
    const char* notice;
  } cases[] = {
      {Op::create_new, 1, EACCES, "Save failed: cannot create a file in the current directory:"},
      {Op::write, 1, ENOSPC, "Save failed: cannot copy the file to TALVORN.$$$:"},
      {Op::write, 6, ENOSPC, "Save failed: cannot write TALVORN.INI: No space left on device"},
      {Op::write, 9, ENOSPC, "Save failed: cannot write TALVORN.INI: No space left on device"},
      {Op::rename, 1, EXDEV, "Save failed: cannot copy the file to TALVORN.$$$:"},
      {Op::rename, 2, EXDEV, "Save failed: cannot rename the copy to TALVORN.BAK: Invalid"},
  };
  const uint16_t plus = headless::key_for('+');
  for (const Case& c : cases) {
    Place(text);
    headless::reset();
    determine_video_mode();
    headless::set_wait_hook(record_wait);
    g_notice[0] = '\0';
    // The failed save brings the editor back: Esc leaves it, Esc the menu.
    headless::push_keys({KEY_F1, KEY_DOWN, KEY_DOWN, plus, KEY_F9, KEY_ESC, KEY_ESC});
    dosfile::clear_faults();
    dosfile::inject_fault(c.op, c.nth, c.err);
    Session run;
    EXPECT_EQ(Edit_INI(run), -1);
    EXPECT_EQ(dosfile::faults_hit(), 1) << c.notice;
    dosfile::clear_faults();
    EXPECT_NE(std::strstr(g_notice, c.notice), nullptr) << g_notice;
    ExpectUntouched(text, c.notice);
  }
}

}  // namespace
