// The editor against a TALVORN.INI that is not what it should be: not a
// regular file, not readable or writable, or full of odd contents. It must
// give a clear answer, never hang or crash, and write nothing beyond what a
// save writes.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "app/talvtool.h"
#include "platform/headless/headless.h"
#include "screen/general.h"
#include "support/config_support.h"
#include "support/reliability_lines.h"

namespace {

using testfiles::read_file;

// The screen while the last notice stood.
char g_notice[81];
unsigned g_waited;
void record_wait(unsigned ms) {
  headless::row_text(12, g_notice);
  g_waited += ms;
}
// A notice that waits for a key stands while the key is read: the box's
// lower edge then says how it goes.
void record_key(int) {
  char edge[81];
  headless::row_text(14, edge);
  if (std::strstr(edge, "Enter: go on") != nullptr) headless::row_text(12, g_notice);
}

class BadInput : public cfgtest::ConfigDir {
 protected:
  void SetUp() override {
    ConfigDir::SetUp();
    alarm(120);  // a hang ends the test run instead of blocking it
  }
  void TearDown() override {
    alarm(0);
    ConfigDir::TearDown();
  }

  // Runs the editor (started from the main menu's F1) with the keys; Esc
  // afterwards ends the main menu it returns to.
  // With notice_first, Enter goes first, for a notice that waits for it.
  static int16_t Edit(std::initializer_list<uint16_t> keys, bool notice_first = false) {
    headless::reset();
    determine_video_mode();
    headless::set_wait_hook(record_wait);
    headless::set_key_hook(record_key);
    g_notice[0] = '\0';
    g_waited = 0;
    if (notice_first) headless::push_key(KEY_ENTER);
    headless::push_keys(keys);
    headless::push_key(KEY_ESC);
    Session run;
    return Edit_INI(run);
  }

  // The record the reader gives for text (which has a valid MAXPORT line,
  // so the reader writes nothing).
  static TalvIni Record(const std::string& text) {
    const testfiles::TempDir temp;
    TalvIni r{};
    if (temp.path().empty()) {
      ADD_FAILURE() << "no temporary directory";
      return r;
    }
    const std::string path = temp.path() + "/TALVORN.INI";
    EXPECT_TRUE(testfiles::write_file(path, text)) << path;
    const int h = dosfile::open_rw(path.c_str());
    EXPECT_GE(h, 0);
    ReadTalvIni(h, &r);
    dosfile::close(h);
    EXPECT_EQ(read_file(path), text);
    return r;
  }
};

// ---- not a regular file ----

TEST_F(BadInput, AnythingButARegularFileIsRefusedWithANoticeAndLeftAlone) {
  struct Case {
    const char* what;
    void (*make)();
    const char* reason;
  };
  const Case cases[] = {
      {"a directory", [] { ::mkdir("TALVORN.INI", 0755); }, "Is a directory"},
      {"a FIFO", [] { ::mkfifo("TALVORN.INI", 0644); }, "Not a regular file"},
      {"a FIFO in lower case", [] { ::mkfifo("talvorn.ini", 0644); }, "Not a regular file"},
      {"a device", [] { ::symlink("/dev/null", "TALVORN.INI"); }, "Not a regular file"},
      {"an endless device", [] { ::symlink("/dev/zero", "TALVORN.INI"); }, "Not a regular file"},
      {"a link to a directory",
       [] {
         ::mkdir("d", 0755);
         ::symlink("d", "TALVORN.INI");
       },
       "Is a directory"},
      {"a link to a FIFO",
       [] {
         ::mkfifo("f", 0644);
         ::symlink("f", "TALVORN.INI");
       },
       "Not a regular file"},
      {"a socket",
       [] {
         sockaddr_un a{};
         a.sun_family = AF_UNIX;
         std::strcpy(a.sun_path, "TALVORN.INI");
         const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
         ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
         ::close(s);
       },
       "Not a regular file"},
  };
  for (const Case& c : cases) {
    for (const std::string& n : testfiles::names(dir_)) ::remove(Path(n).c_str());
    c.make();
    const std::vector<std::string> before = testfiles::names(dir_);
    ASSERT_FALSE(before.empty()) << c.what;
    EXPECT_EQ(Edit({}), -1) << c.what;  // the main menu takes the Esc
    EXPECT_NE(std::string(g_notice).find(std::string("Cannot open TALVORN.INI: ") + c.reason),
              std::string::npos)
        << c.what << ": " << g_notice;
    EXPECT_EQ(g_waited, 3000u) << c.what;
    EXPECT_EQ(testfiles::names(dir_), before) << c.what;
  }
  EXPECT_EQ(read_file("/dev/null"), "");
}

// ---- no right to read or write ----

// Runs the editor in a child process without privileges (as root the
// permission bits stop no one, so the child becomes nobody) with the keys
// (Esc for the main menu follows), and gives its exit status: 0 when the
// notice on row 12 held `notice` and, if `shown` is given, the row of the
// Lock field of port 1 held it at the sixth key read.
std::string g_lock_rows[16];
int g_reads;
void record_lock_row(int) {
  char row[81];
  headless::row_text(6, row, 27, 31);
  if (g_reads < 16) g_lock_rows[g_reads] = row;
  ++g_reads;
}

int EditAsNobody(const std::string& dir, std::initializer_list<uint16_t> keys, const char* notice,
                 const char* shown = nullptr) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(200);
    if (::chdir(dir.c_str()) != 0) ::_exit(201);
    headless::reset();
    determine_video_mode();
    headless::set_wait_hook(record_wait);
    headless::set_key_hook(record_lock_row);
    g_notice[0] = '\0';
    headless::push_keys(keys);
    headless::push_key(KEY_ESC);
    Session run;
    if (Edit_INI(run) != -1) ::_exit(202);
    if (std::strstr(g_notice, notice) == nullptr) {
      std::fprintf(stderr, "notice: %s\n", g_notice);
      ::_exit(203);
    }
    if (shown != nullptr && g_lock_rows[5] != shown) ::_exit(204);
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(BadInput, AFileWithoutReadOrWriteRightIsRefusedAndKept) {
  ASSERT_EQ(::chmod(dir_.c_str(), 0777), 0);
  const std::string text = cfgtest::DefaultText();
  for (mode_t mode : {0000, 0222}) {
    testfiles::write_file(Path("TALVORN.INI"), text);
    ASSERT_EQ(::chmod(Path("TALVORN.INI").c_str(), mode), 0);
    EXPECT_EQ(EditAsNobody(dir_, {}, "Cannot open TALVORN.INI: Permission denied"), 0)
        << std::oct << mode;
    ASSERT_EQ(::chmod(Path("TALVORN.INI").c_str(), 0644), 0);
    EXPECT_EQ(Ini(), text) << std::oct << mode;
    EXPECT_EQ(testfiles::names(dir_), std::vector<std::string>{"TALVORN.INI"}) << std::oct << mode;
  }
}

// A file the user may read but not write is shown; a save, like a save
// into a directory where no file may be created, fails with a notice that
// says what failed, and the editor comes back with the edited values.
TEST_F(BadInput, ASaveThatIsRefusedKeepsTheEditsOnScreenAndTheFile) {
  const uint16_t plus = headless::key_for('+');
  const std::string text = cfgtest::DefaultText();
  const struct {
    mode_t file, dir;
    const char* notice;
  } cases[] = {
      {0444, 0777, "Save failed: cannot write TALVORN.INI: Permission denied"},
      {0666, 0555, "Save failed: cannot create a file in the current directory:"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(::chmod(dir_.c_str(), 0777), 0);
    testfiles::write_file(Path("TALVORN.INI"), text);
    ASSERT_EQ(::chmod(Path("TALVORN.INI").c_str(), c.file), 0);
    ASSERT_EQ(::chmod(dir_.c_str(), c.dir), 0);
    // F1, Down, Down, + (Lock TRUE to FALSE), F9 (refused), Esc, Esc.
    EXPECT_EQ(
        EditAsNobody(dir_, {KEY_F1, KEY_DOWN, KEY_DOWN, plus, KEY_F9, KEY_ESC}, c.notice, "FALSE"),
        0)
        << c.notice;
    ASSERT_EQ(::chmod(dir_.c_str(), 0777), 0);
    EXPECT_EQ(Ini(), text) << c.notice;
    EXPECT_EQ(testfiles::names(dir_), std::vector<std::string>{"TALVORN.INI"}) << c.notice;
  }
}

// ---- odd contents ----

std::string Garbage(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

std::string WithLineEnds(const std::string& text, const std::vector<std::string>& ends) {
  std::string out;
  std::size_t i = 0;
  for (const std::string_view line : inilines::Split(text))
    out.append(line).append(ends[i++ % ends.size()]);
  return out;
}

std::string Comments(std::size_t bytes) {
  std::string s;
  char line[80];
  for (int i = 0; s.size() < bytes; ++i) {
    std::snprintf(line, sizeof line, "; comment line %d of a very large file\r\n", i);
    s += line;
  }
  return s;
}

struct Contents {
  const char* what;
  std::string text;
  bool replaced;  // no valid MAXPORT line: the default text takes its place
};

std::vector<Contents> OddContents() {
  const std::string def = cfgtest::DefaultText();
  const std::string big_line(1 << 20, 'x');
  std::string nuls = def;
  nuls.insert(nuls.find("COM2IRQ") + 8, std::string("\0junk", 5));
  nuls.insert(nuls.find("COM3IRQ") + 4, std::string(1, '\0'));
  nuls.insert(nuls.find(";"), std::string(1000, '\0') + "\r\n");
  nuls += std::string("\0;\0\0\r\n", 6);

  std::vector<Contents> c;
  c.push_back({"binary garbage", Garbage(64 << 10, 1), true});
  c.push_back({"binary garbage after the settings", def + Garbage(64 << 10, 2), false});
  c.push_back({"NUL bytes", nuls, false});
  c.push_back({"a line of NUL bytes only", std::string(4096, '\0'), true});
  c.push_back({"a 10 MB file", def + Comments(10 << 20), false});
  c.push_back({"a 1 MB comment line", def + ";" + big_line + "\r\n; after it\r\n", false});
  c.push_back({"a 1 MB setting line", "COM2TYPE=VXSER" + big_line + "\r\n" + def, false});
  c.push_back({"a 1 MB run of blanks before =",
               "COM1IRQ" + std::string(1 << 20, ' ') + "=7\r\n" + def, false});
  c.push_back({"a 1 MB last line without a line end", def + ";" + big_line, false});
  c.push_back({"a 1 MB file of one line", "MAXPORT=4 " + big_line, false});
  c.push_back({"CR-only line ends", WithLineEnds(def, {"\r"}), false});
  c.push_back({"LF-only line ends", WithLineEnds(def, {"\n"}), false});
  c.push_back({"mixed line ends", WithLineEnds(def, {"\r", "\n", "\r\n", "\n\r"}), false});
  c.push_back({"only line ends", std::string(5000, '\n') + std::string(5000, '\r'), true});
  c.push_back({"high characters in the settings",
               std::string("MAXPORT=4\xff\r\nCOM1ADDR=\xe9\xe9\r\ncom1type=vxser\x80\r\n") +
                   "COM1\xffIRQ=3\r\n\xef\xbb\xbfMAXPORT=1\r\n",
               false});
  return c;
}

TEST_F(BadInput, OddContentsAreReadAndEditedWithoutLoss) {
  const std::string def = cfgtest::DefaultText();
  const uint16_t plus = headless::key_for('+');
  for (const Contents& c : OddContents()) {
    // Open, move around, leave: nothing is written, except that a file
    // without a valid MAXPORT line is replaced by the default text after
    // being kept as TALVORN.BAK.
    for (const std::string& n : testfiles::names(dir_)) ::remove(Path(n).c_str());
    testfiles::write_file(Path("TALVORN.INI"), c.text);
    EXPECT_EQ(Edit({KEY_F1, KEY_DOWN, KEY_DOWN, plus, plus, KEY_F2, KEY_UP, KEY_UP, KEY_F3,
                    KEY_DOWN, KEY_F4, KEY_ESC},
                   c.replaced),
              -1)
        << c.what;
    EXPECT_EQ(headless::starved_reads(), 0) << c.what;
    if (c.replaced) {
      // Kept in a numbered file that no save replaces, and said so.
      EXPECT_NE(std::string(g_notice).find("had no valid MAXPORT line"), std::string::npos)
          << c.what << ": " << g_notice;
      EXPECT_TRUE(Ini() == def) << c.what;
      EXPECT_TRUE(read_file(Path("TALVORN.001")) == c.text) << c.what;
      EXPECT_EQ(testfiles::names(dir_), (std::vector<std::string>{"TALVORN.001", "TALVORN.INI"}))
          << c.what;
    } else {
      EXPECT_STREQ(g_notice, "") << c.what;
      EXPECT_TRUE(Ini() == c.text) << c.what;
      EXPECT_EQ(testfiles::names(dir_), std::vector<std::string>{"TALVORN.INI"}) << c.what;
    }

    // Open, change a field and change it back, save: every line stays in
    // its place with its line end, and nothing but the blanks at the end of
    // setting lines changes; the settings read back as they were read.
    const std::string before = Ini();
    const TalvIni record = Record(before);
    EXPECT_EQ(Edit({KEY_F1, KEY_DOWN, KEY_DOWN, plus, plus, KEY_F9}), -1) << c.what;
    EXPECT_STREQ(g_notice, "") << c.what;
    const std::string saved = Ini();
    EXPECT_TRUE(saved == before) << c.what;
    EXPECT_TRUE(saved == inilines::Saved(before, record)) << c.what;
    EXPECT_TRUE(read_file(Path("TALVORN.BAK")) == before) << c.what;
    std::vector<std::string> names{"TALVORN.BAK", "TALVORN.INI"};
    if (c.replaced) names.insert(names.begin(), "TALVORN.001");
    EXPECT_EQ(testfiles::names(dir_), names) << c.what;
    EXPECT_TRUE(cfgtest::SameRecord(Record(saved), record)) << c.what;
  }
}

}  // namespace
