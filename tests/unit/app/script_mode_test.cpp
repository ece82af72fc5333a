// --check, --get and --set on real files in a temporary directory, with the
// output and messages as the headless platform keeps them.
#include "app/script_mode.h"

#include <sys/wait.h>

#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "support/config_support.h"

namespace {

using cfgtest::ConfigDir;
using cfgtest::Exists;
using testfiles::read_file;
using testfiles::write_file;

// What one run of the tool left behind. In the tests here status 0 means done or nothing worse
// than a note, 1 means a warning from --check or a saved value that does not read back, and 2
// means refused or failed.
struct Outcome {
  int status;
  std::string out, err;
};

// The arguments name files relative to the working directory while the checks go through Path(),
// so the tests rely on both meaning the fixture's directory.
class ScriptMode : public ConfigDir {
 protected:
  // Runs talv::script in this process as if from a command line. The headless platform is reset
  // first, so the captured text belongs to this call alone and two calls in one test do not mix.
  // The vector is taken by value because the program name is put in front and the strings are
  // handed over as writable char pointers.
  Outcome Script(std::vector<std::string> args) {
    headless::reset();
    args.insert(args.begin(), "talvtool");
    // The pointers are taken after the insertion, since inserting moves the strings and would
    // leave earlier pointers dangling. From here on args must not change until script() returns.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    // Ends argv with a null pointer as main's argv does; it is not counted. {"--get", "COM1IRQ"}
    // gives a count of 3 and four pointers.
    argv.push_back(nullptr);
    const int status = talv::script(static_cast<int>(args.size()), argv.data());
    return Outcome{status, headless::stdout_text(), headless::stderr_text()};
  }

  // The directory's names and every file's bytes.
  std::string Snapshot() const {
    // Name, newline, bytes, newline for each entry, so a directory with one file compares equal to
    // "TALVORN.INI\n" + text + "\n". A stray backup or temporary copy changes the string as surely
    // as a changed byte does.
    std::string s;
    for (const std::string& n : testfiles::names(dir_)) s += n + "\n" + read_file(Path(n)) + "\n";
    return s;
  }
};

// Splits at LF and drops it, but keeps a CR before it: "a\r\nb" gives "a\r" and "b". A final LF
// adds no empty line, and an empty text gives no lines, which is what a clean --check must yield.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // A last line without LF runs to the end of the text; start then becomes size + 1 and the loop
    // ends.
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// ---- --check ----

struct Finding {
  int line;
  const char* kind;      // "warning" or "note"
  const char* fragment;  // part of the message
};

// The findings must be the complete list for the text, as the test compares their number with the
// lines printed. Their order is free. One warning makes the status 1; notes alone leave it 0.
struct CheckCase {
  const char* name;
  std::string text;
  int status;
  std::vector<Finding> findings;
};

// 300 characters with the semicolon. The message expected below says 300, so the CR LF is not part
// of the length. It must be defined before the table, whose initializer uses it.
const std::string kLongComment = ";" + std::string(299, 'c');

// The cases pin down how the reader takes a line. A keyword matches when the value begins with it,
// so 96000 is read as 9600 and 1.4 as 1. A blank after "=" is not skipped: an address becomes 0,
// CHARLEN falls back to 8 and SPEED to 57600. Order matters for longer names: COM1ADDRESS before
// COM1ADDR hides it, while COM1IRQS after COM1IRQ is merely no key.
const CheckCase kCheckCases[] = {
    {"a clean file", "MAXPORT=2\r\nCOM1ADDR=3F8\r\nCOM1IRQ=4 ; mouse\r\n;COM1IRQ=x\r\n", 0, {}},
    {"an empty file", "", 1, {{1, "warning", "no MAXPORT line: the editor would replace"}}},
    {"no MAXPORT line", "COM1IRQ=4\r\n", 1, {{1, "warning", "no MAXPORT line"}}},
    {"MAXPORT out of range",
     ";x\r\nMAXPORT=9\r\n",
     1,
     {{2, "warning", "MAXPORT value \"9\" is not a digit from 0 to 4: the editor would replace"}}},
    {"blank before the MAXPORT digit",
     "MAXPORT= 4\r\n",
     1,
     {{1, "warning", "blank after \"=\": MAXPORT must begin with a digit"}}},
    {"MAXPORT read from its first digit",
     "MAXPORT=40\r\n",
     1,
     {{1, "warning", "MAXPORT value \"40\" is read as 4"}}},
    {"MAXPORTS hides MAXPORT",
     "MAXPORTS=2\r\nMAXPORT=4\r\n",
     1,
     {{1, "warning", "MAXPORTS begins with MAXPORT and makes MAXPORT count as missing; line 2"},
      {2, "warning", "MAXPORT is never read: line 1"}}},
    {"blank after = in a number",
     "MAXPORT=1\r\nCOM1ADDR = 2F8\r\nCOM1CHARLEN= 7\r\n",
     1,
     {{2, "warning", "blank after \"=\": COM1ADDR is read from the blank, as 0"},
      {3, "warning", "COM1CHARLEN is read from the blank, as 8"}}},
    {"blank after = in a keyword",
     "MAXPORT=1\r\nCOM1SPEED= 9600\r\n",
     1,
     {{2, "warning", "blank after \"=\": COM1SPEED matches no keyword: read as 57600"}}},
    {"a keyword of no table",
     "MAXPORT=1\r\nCOM1SPEED=300\r\nCOM1PARITY=MARK\r\n",
     1,
     {{2, "warning",
       "COM1SPEED value \"300\" is none of 19200, 38400, 57600, 115200, 1200, 2400, 4800, "
       "9600: read as 57600"},
      {3, "warning", "COM1PARITY value \"MARK\" is none of NONE, EVEN, ODD: read as NONE"}}},
    {"a keyword with more after it",
     "MAXPORT=1\r\nCOM1SPEED=96000\r\nCOM1STOPBIT=1.4\r\nCOM1LOCK=TRUE,115200,8,N,1\r\n",
     1,
     {{2, "warning", "COM1SPEED value \"96000\" is read as 9600"},
      {3, "warning", "COM1STOPBIT value \"1.4\" is read as 1"}}},
    {"numbers without digits or with more after them",
     "MAXPORT=1\r\nCOM1IRQ=x5\r\nCOM1ADDR=0x3F8\r\nCOM2IRQ=\r\nCOM2ADDR=\r\n",
     1,
     {{2, "warning", "COM1IRQ value \"x5\" has no digits: read as 0"},
      {3, "warning", "COM1ADDR value \"0x3F8\" is read as 0"},
      {4, "warning", "COM2IRQ has no value: read as 0"},
      {4, "note", "COM2 is beyond MAXPORT=1"}}},
    {"control characters are not passed on",
     "MAXPORT=1\r\nCOM1SPEED=\x1b[2J\r\n",
     1,
     {{2, "warning", "COM1SPEED value \"?[2J\" is none of"}}},
    {"CHARLEN outside 5 to 8",
     "MAXPORT=1\r\nCOM1CHARLEN=9\r\n",
     1,
     {{2, "warning", "COM1CHARLEN 9 is outside 5 to 8: read as 8"}}},
    {"a number too large for 16 bits",
     "MAXPORT=1\r\nCOM1ADDR=12345\r\n",
     1,
     {{2, "warning", "COM1ADDR value \"12345\" does not fit in 16 bits"}}},
    {"a longer key first makes the key missing",
     "MAXPORT=1\r\nCOM1ADDRESS=100\r\nCOM1ADDR=2F8\r\n",
     1,
     {{2, "warning",
       "COM1ADDRESS begins with COM1ADDR and makes COM1ADDR count as missing; line 3"},
      {3, "warning", "COM1ADDR is never read: line 2"}}},
    {"a key set twice",
     "MAXPORT=1\r\nCOM1IRQ=5\r\n\r\nCOM1IRQ=7\r\n",
     1,
     {{4, "warning", "COM1IRQ is set again: line 2 is read, this one never"}}},
    {"names that are no key, keys without =",
     "MAXPORT=1\r\nCOM1BAUD=9600\r\nCOM1IRQ=4\r\nCOM1IRQS=5\r\nCOM1IRQ 5\r\nMAXPORTS=2\r\n",
     1,
     {{2, "warning", "COM1BAUD is not a key: this line sets nothing"},
      {4, "warning", "COM1IRQS is not a key: this line sets nothing"},
      {5, "warning", "no \"=\" after COM1IRQ: this line sets nothing"},
      {6, "warning", "MAXPORTS is not a key: this line sets nothing"}}},
    {"lines never read are notes",
     "MAXPORT=1\r\n  COM1IRQ=7\r\nCOM5IRQ=3\r\nCOM2IRQ=3\r\n",
     0,
     {{2, "note", "leading blanks: this line is never read"},
      {3, "note", "COM5 is never read"},
      {4, "note", "COM2 is beyond MAXPORT=1: the driver does not read its settings"}}},
    {"a port beyond MAXPORT is read all the same",
     "MAXPORT=1\r\nCOM3SPEED=300\r\n",
     1,
     {{2, "note", "COM3 is beyond MAXPORT=1"},
      {2, "warning",
       "COM3SPEED value \"300\" is none of 19200, 38400, 57600, 115200, 1200, "
       "2400, 4800, 9600: read as 57600"}}},
    {"a line longer than 251 characters",
     "MAXPORT=1\r\n" + kLongComment + "\r\nCOM1IRQ=4\r\n",
     1,
     {{2, "warning", "line of 300 characters is longer than 251"}}},
};

TEST_F(ScriptMode, CheckReportsEachFindingAtItsLine) {
  for (const CheckCase& c : kCheckCases) {
    SCOPED_TRACE(c.name);
    // The same file is overwritten for each case, so the cases stay independent of one another and
    // of their order.
    write_file(Path("TALVORN.INI"), c.text);
    const Outcome r = Script({"--check"});
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, "");
    const std::vector<std::string> lines = Lines(r.out);
    // Catches an extra message, which the search below would not notice. It also stops the test at
    // the first case with a wrong count, printing the output.
    ASSERT_EQ(lines.size(), c.findings.size()) << r.out;
    for (const Finding& f : c.findings) {
      // The fixed beginning of a message, for example "TALVORN.INI:2: warning: ". It must stand at
      // the start of an output line, whereas the fragment may be anywhere in that line.
      const std::string head =
          "TALVORN.INI:" + std::to_string(f.line) + ": " + std::string(f.kind) + ": ";
      bool seen = false;
      for (const std::string& l : lines)
        seen = seen || (l.rfind(head, 0) == 0 && l.find(f.fragment) != std::string::npos);
      EXPECT_TRUE(seen) << head << f.fragment << "\nin:\n" << r.out;
    }
    // Nothing is ever written, not even to a file the editor would replace.
    EXPECT_EQ(testfiles::names(dir_), std::vector<std::string>{"TALVORN.INI"});
    EXPECT_EQ(read_file(Path("TALVORN.INI")), c.text);
  }
}

// Text the program itself supplies as the default must pass its own check without even a note,
// hence the empty output besides status 0.
TEST_F(ScriptMode, CheckFindsNothingInTheDefaultText) {
  write_file(Path("TALVORN.INI"), cfgtest::DefaultText());
  const Outcome r = Script({"--check"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
}

// A file the user may read but not write: --check and --get read it, --set
// says why it cannot. Run in a child that, as root (whom permission bits do
// not stop), drops to nobody; its exit status is the number of the first
// expectation that failed, 0 when all held.
TEST_F(ScriptMode, AFileTheUserMayOnlyReadIsReadAndNotChanged) {
  const char text[] = "MAXPORT=9\r\nCOM1IRQ=5\r\n";
  write_file(Path("TALVORN.INI"), text);
  ASSERT_EQ(::chmod(Path("TALVORN.INI").c_str(), 0444), 0);
  // The child may run as another user, who needs search permission on the directory to reach the
  // file in it.
  ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
  // Giving up root cannot be undone, so it happens in a child; the test process keeps its rights
  // for the later checks and the other tests.
  const pid_t pid = ::fork();
  if (pid == 0) {
    // The group goes first, because after setuid the process may no longer change it. 100 tells a
    // failed drop apart from expectations 1 and 2. The child leaves through _exit, so it runs
    // neither the exit handlers nor the fixture's teardown, which belong to the parent.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(100);
    Outcome r = Script({"--check"});
    // Comparing find() with 0 demands that the warning begins the output, not just that it occurs.
    // Status 1 comes from MAXPORT=9, which proves the file was really read.
    if (r.status != 1 || r.out.find("TALVORN.INI:1: warning: MAXPORT value") != 0) ::_exit(1);
    r = Script({"--set", "COM1IRQ=4"});
    if (r.status != 2 ||
        r.err.find("cannot open for writing: Permission denied") == std::string::npos)
      ::_exit(2);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // An exit status has a meaning only after a normal exit; a child ended by a signal fails here.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(Snapshot(), std::string("TALVORN.INI\n") + text + "\n");
}

// Permission bits do not stop root from opening a file, so for root the refusal has to come from
// the program looking at the mode. An ordinary user must get the same message, and --get must
// still read the file in both cases.
TEST_F(ScriptMode, AFileWithoutAnyWriteBitIsNotSetByRootEither) {
  const char text[] = "MAXPORT=1\r\nCOM1IRQ=5\r\n";
  write_file(Path("TALVORN.INI"), text);
  ASSERT_EQ(::chmod(Path("TALVORN.INI").c_str(), 0444), 0);
  const Outcome r = Script({"--set", "COM1IRQ=4"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "talvtool: TALVORN.INI: cannot open for writing: Permission denied\n");
  EXPECT_EQ(Script({"--get", "COM1IRQ"}).out, "5\n");
  EXPECT_EQ(Snapshot(), std::string("TALVORN.INI\n") + text + "\n");
}

// While the copy of an interrupted save waits to be put back, the file may
// hold half of a save: nothing is read from it or set in it.
TEST_F(ScriptMode, ACopyLeftByAnInterruptedSaveStopsEveryMode) {
  ASSERT_EQ(::mkdir(Path("m1").c_str(), 0755), 0);
  // Cut off in the middle of a setting, as a save that was interrupted would leave it, while
  // TALVORN.$$$ beside it holds a whole text.
  write_file(Path("m1/TALVORN.INI"), "MAXPORT=4\r\nCOM1IRQ=");
  write_file(Path("m1/TALVORN.$$$"), cfgtest::DefaultText());
  write_file(Path("m1/other.ini"), "MAXPORT=1\r\nCOM1IRQ=7\r\n");
  // Snapshot() covers the entries of the fixture's directory and not the files inside m1, so the
  // bytes of the damaged file are added by hand.
  const std::string before = Snapshot() + read_file(Path("m1/TALVORN.INI"));
  // The part of the message shared by the three modes; each case adds its own ending, and the
  // whole of stderr must equal the two together.
  const std::string said =
      "talvtool: m1/TALVORN.INI: a save was interrupted: m1/TALVORN.$$$ holds the former "
      "contents, which the editor will put back; ";
  struct Case {
    std::vector<std::string> args;
    const char* refusal;
  } cases[] = {
      {{"--get", "COM1IRQ", "m1"}, "nothing read"},
      {{"--check", "m1"}, "not checked"},
      {{"--set", "COM1IRQ=5", "m1"},
       "nothing changed: run the editor (talvtool /E) in its directory first"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const Outcome r = Script(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, said + c.refusal + "\n");
  }
  // A file of another name has no such copy.
  EXPECT_EQ(Script({"--get", "COM1IRQ", "m1/other.ini"}).out, "7\n");
  EXPECT_EQ(Snapshot() + read_file(Path("m1/TALVORN.INI")), before);
}

TEST_F(ScriptMode, AnotherUsersLinkIsNotFollowed) {
  // Changing the owner of the link to another user is reserved to root, so an ordinary user cannot
  // build this situation.
  if (::geteuid() != 0) GTEST_SKIP() << "links of another user need root to make";
  // The process id in the name keeps test runs at the same time from using one another's file.
  const std::string secret = "/tmp/safety-script-secret-" + std::to_string(::getpid());
  write_file(secret, "MAXPORT=1\r\nCOM1IRQ=9\r\n");
  // Readable for its owner, root, who is also running the test. File permissions therefore do not
  // explain the refusal; it must come from the owner of the link.
  ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
  ASSERT_EQ(::symlink(secret.c_str(), Path("TALVORN.INI").c_str()), 0);
  // lchown changes the link itself. Plain chown would follow it and give away the target instead,
  // leaving a link owned by root and nothing to test.
  ASSERT_EQ(::lchown(Path("TALVORN.INI").c_str(), 65534, 65534), 0);
  const std::string link = "a symbolic link owned by nobody, not followed\n";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--get", "COM1IRQ"}, {"--check"}, {"--set", "COM1IRQ=4"}}) {
    const Outcome r = Script(args);
    EXPECT_EQ(r.status, 2) << args[0];
    EXPECT_EQ(r.out, "") << args[0];
    // The message is compared whole. Reading and writing differ by "for writing", so {"--set",
    // ...} expects "talvtool: TALVORN.INI: cannot open for writing: a symbolic link owned by
    // nobody, not followed".
    EXPECT_EQ(r.err, std::string("talvtool: TALVORN.INI: cannot open") +
                         (args[0] == "--set" ? " for writing: " : ": ") + link);
  }
  // The target must be untouched, and in the directory there must be the link alone: no backup and
  // no temporary copy.
  EXPECT_EQ(read_file(secret), "MAXPORT=1\r\nCOM1IRQ=9\r\n");
  EXPECT_EQ(testfiles::names(dir_), std::vector<std::string>{"TALVORN.INI"});
  ::unlink(secret.c_str());
}

// ---- PATH ----

TEST_F(ScriptMode, PathNamesTheFileOrItsDirectory) {
  ASSERT_EQ(::mkdir(Path("m1").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(Path("empty").c_str(), 0755), 0);
  // The lower-case name tests the lookup in a directory, which must find the file in whatever case
  // it has and report it as found. MAXPORT=9 gives one warning, so a successful --check is visible
  // as status 1 with the path in front.
  write_file(Path("m1/talvorn.ini"), "MAXPORT=9\r\n");
  write_file(Path("other.ini"), "MAXPORT=9\r\n");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;  // begins the output
    std::string err;  // part of the message
  };
  // Paths are reported as the caller spelled them, absolute or relative, and a directory given
  // with a trailing slash gets no second one. For a directory without the file, the message names
  // the default file in it. --set is tied to the file's proper name: other.ini can be checked but
  // not saved.
  const Case cases[] = {
      // The directory's file in its own letter case; the name as found.
      {{"--check", "m1"}, 1, "m1/talvorn.ini:1: warning:", ""},
      {{"--check", dir_ + "/m1/"}, 1, dir_ + "/m1/talvorn.ini:1: warning:", ""},
      {{"--check", "m1/TALVORN.INI"}, 1, "m1/TALVORN.INI:1: warning:", ""},
      {{"--check", "other.ini"}, 1, "other.ini:1: warning:", ""},
      {{"--check", "missing.ini"}, 2, "", "missing.ini: cannot open: No such file"},
      {{"--check", "empty"}, 2, "", "empty/TALVORN.INI: cannot open: No such file"},
      {{"--check"}, 2, "", "TALVORN.INI: cannot open: No such file"},
      {{"--get", "COM1IRQ", "nowhere"}, 2, "", "nowhere: cannot open"},
      {{"--set", "COM1IRQ=5", "nowhere"}, 2, "", "nowhere: cannot open for writing"},
      {{"--set", "COM1IRQ=5", "other.ini"}, 2, "", "other.ini: --set saves only a file named"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    const Outcome r = Script(c.args);
    EXPECT_EQ(r.status, c.status);
    // out is compared as a prefix and err as a substring, so a case gives just the telling part of
    // each. An empty column therefore demands nothing of that stream.
    EXPECT_EQ(r.out.substr(0, c.out.size()), c.out) << r.out;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
  // Names that do not exist must not be created by the attempt, --set included.
  EXPECT_EQ(testfiles::names(dir_), (std::vector<std::string>{"empty", "m1", "other.ini"}));
}

TEST_F(ScriptMode, WrongArgumentsEndWithStatus2) {
  write_file(Path("TALVORN.INI"), cfgtest::DefaultText());
  // Too many paths, a mode without its argument, a setting without "=", and a --set after the
  // path. In the last case both settings are well formed; it is the order that is refused.
  const std::vector<std::string> cases[] = {
      {"--check", "a", "b"},
      {"--get"},
      {"--get", "COM1IRQ", "a", "b"},
      {"--set"},
      {"--set", "COM1IRQ"},
      {"--set", "COM1IRQ=5", "a", "b"},
      {"--set", "COM1IRQ=5", "a", "--set", "COM1IRQ=6"},
  };
  for (const std::vector<std::string>& args : cases) {
    const Outcome r = Script(args);
    EXPECT_EQ(r.status, 2) << args.size();
    EXPECT_NE(r.err.find("talvtool: "), std::string::npos);
  }
  // One comparison after the loop is enough, since a change made by an earlier case would still
  // show here.
  EXPECT_EQ(Snapshot(), "TALVORN.INI\n" + cfgtest::DefaultText() + "\n");
}

// ---- --get ----

const char kGetFile[] =
    "MAXPORT=2\r\n"
    "COM1ADDR=2f8 ; card\r\n"
    "COM1TYPE=vxser\r\n"
    "COM1IRQ=5\r\n"
    "COM1LOCK=FALSE\r\n"
    "COM1SPEED=9600\r\n"
    "COM1PARITY=EVEN\r\n"
    "COM1CHARLEN=7\r\n"
    "COM1STOPBIT=1.5\r\n"
    "COM1FIFO=NOFIFO\r\n"
    "COM2ADDR=\r\n"
    "COM2IRQ=12\r\n"
    "COM3SPEED=2400\r\n";

TEST_F(ScriptMode, GetPrintsEachSettingAsTheEditorReadsIt) {
  write_file(Path("TALVORN.INI"), kGetFile);
  // The values expected are the reader's, not the file's text: 2f8 comes back as 2F8 without its
  // remark, vxser as VXSER. Keys are taken in either letter case. COM2IRQ=12 is printed as read,
  // although --set would not accept such a number.
  const std::pair<const char*, const char*> cases[] = {
      {"MAXPORT", "2"},
      {"COM1ADDR", "2F8"},
      {"COM1TYPE", "VXSER"},
      {"COM1IRQ", "5"},
      {"COM1LOCK", "FALSE"},
      {"COM1SPEED", "9600"},
      {"COM1PARITY", "EVEN"},
      {"COM1CHARLEN", "7"},
      {"COM1STOPBIT", "1.5"},
      {"COM1FIFO", "NOFIFO"},
      {"com1speed", "9600"},
      {"Com2Irq", "12"},
      {"COM2ADDR", ""},       // address 0, written as nothing
      {"COM3SPEED", "2400"},  // beyond MAXPORT, read all the same
      // Lines the file lacks: the reader's defaults.
      {"COM2SPEED", "57600"},
      {"COM2PARITY", "NONE"},
      {"COM2CHARLEN", "8"},
  };
  for (const auto& [key, value] : cases) {
    const Outcome r = Script({"--get", key});
    EXPECT_EQ(r.status, 0) << key << r.err;
    EXPECT_EQ(r.out, std::string(value) + "\n") << key;
    EXPECT_EQ(r.err, "") << key;
  }
  EXPECT_EQ(Snapshot(), std::string("TALVORN.INI\n") + kGetFile + "\n");
}

TEST_F(ScriptMode, GetRefusesUnknownKeysAndAFileTheReaderWouldReplace) {
  write_file(Path("TALVORN.INI"), kGetFile);
  // Ports above 4, a port without a setting, a longer name that begins with a real key, and a
  // whole assignment are all refused. The prefix match the reader uses for lines does not apply to
  // the key argument.
  for (const char* key : {"COM9IRQ", "FOO", "COM5IRQ", "COM1", "COM1IRQX", "", "MAXPORT=2"}) {
    const Outcome r = Script({"--get", key});
    EXPECT_EQ(r.status, 2) << key;
    EXPECT_EQ(r.out, "") << key;
    EXPECT_NE(r.err.find(std::string("unknown key '") + key + "'"), std::string::npos) << r.err;
  }
  // Without a MAXPORT digit from 0 to 4 even an existing COM1IRQ=5 is not printed, because the
  // editor would replace such a file and the value would not hold.
  for (const char* text : {"", "COM1IRQ=5\r\n", "MAXPORT=9\r\nCOM1IRQ=5\r\n"}) {
    write_file(Path("TALVORN.INI"), text);
    const Outcome r = Script({"--get", "COM1IRQ"});
    EXPECT_EQ(r.status, 2) << text;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("no valid MAXPORT line"), std::string::npos) << r.err;
    EXPECT_EQ(Snapshot(), std::string("TALVORN.INI\n") + text + "\n");
  }
}

// ---- --set ----

// Every setting of port 2 once, as the writer writes it.
const char kSetFile[] =
    "MAXPORT=2\r\n"
    ";port 2\r\n"
    "COM2ADDR=2F8\r\n"
    "COM2TYPE=SERIAL\r\n"
    "COM2IRQ=3\r\n"
    "COM2LOCK=FALSE\r\n"
    "COM2SPEED=57600\r\n"
    "COM2PARITY=NONE\r\n"
    "COM2CHARLEN=8\r\n"
    "COM2STOPBIT=1\r\n"
    "COM2FIFO=AUTO\r\n";

// Exactly one of line and why is set in a case; a null line sends the test down the refused
// branch.
struct SetCase {
  const char* arg;
  const char* line;  // the line as rewritten (nullptr: refused)
  const char* why;   // refused: part of the message
};

// --set is stricter than the reader: the whole value must be valid, so 96000 is refused although a
// line with it is read as 9600. Accepted values are written in the writer's form, 2e8 as 2E8 and
// 0300 as 300. An accepted case must use a value different from the one in kSetFile, since setting
// the same value saves nothing and the test expects a backup.
const SetCase kSetCases[] = {
    {"COM2ADDR=2e8", "COM2ADDR=2E8", nullptr},
    {"COM2ADDR=0300", "COM2ADDR=300", nullptr},
    {"COM2ADDR=12345", nullptr, "COM2ADDR takes 1 to 4 hexadecimal digits (0 to FFFF)"},
    {"COM2ADDR=3G8", nullptr, "COM2ADDR takes 1 to 4 hexadecimal digits"},
    {"COM2ADDR=", nullptr, "COM2ADDR takes 1 to 4 hexadecimal digits"},
    {"com2type=vxpara", "COM2TYPE=VXPARA", nullptr},
    {"COM2TYPE=UART", nullptr, "COM2TYPE takes SERIAL, VXPPI, VXPARA, VXSER"},
    {"COM2IRQ=7", "COM2IRQ=7", nullptr},
    {"COM2IRQ=9", nullptr, "COM2IRQ takes 3, 4, 5, 6, 7"},
    {"COM2IRQ=2", nullptr, "COM2IRQ takes 3, 4, 5, 6, 7"},
    {"COM2LOCK=true", "COM2LOCK=TRUE", nullptr},
    {"COM2LOCK=TRUE,9600", nullptr, "COM2LOCK takes FALSE, TRUE"},
    {"COM2SPEED=115200", "COM2SPEED=115200", nullptr},
    {"COM2SPEED=1234", nullptr,
     "COM2SPEED=1234: COM2SPEED takes 19200, 38400, 57600, 115200, 1200, 2400, 4800, 9600"},
    {"COM2SPEED=96000", nullptr, "COM2SPEED takes 19200"},
    {"COM2PARITY=odd", "COM2PARITY=ODD", nullptr},
    {"COM2PARITY=MARK", nullptr, "COM2PARITY takes NONE, EVEN, ODD"},
    {"COM2CHARLEN=5", "COM2CHARLEN=5", nullptr},
    {"COM2CHARLEN=9", nullptr, "COM2CHARLEN takes 5, 6, 7, 8"},
    {"COM2STOPBIT=1.5", "COM2STOPBIT=1.5", nullptr},
    {"COM2STOPBIT=1.4", nullptr, "COM2STOPBIT takes 1, 1.5, 2"},
    {"COM2FIFO=nofifo", "COM2FIFO=NOFIFO", nullptr},
    {"COM2FIFO=ON", nullptr, "COM2FIFO takes NOFIFO, AUTO"},
    {"MAXPORT=3", nullptr, "MAXPORT is only read"},
    {"COM9IRQ=3", nullptr, "unknown key 'COM9IRQ'"},
    {"COM2IRQ", nullptr, "use KEY=VALUE"},
};

TEST_F(ScriptMode, SetChangesOnlyTheSetLineAndKeepsTheFormerFile) {
  for (const SetCase& c : kSetCases) {
    SCOPED_TRACE(c.arg);
    ::unlink(Path("TALVORN.BAK").c_str());
    // Together with the removal of the backup this gives each case the same starting directory. A
    // backup left by the case before would otherwise be found where none was made.
    write_file(Path("TALVORN.INI"), kSetFile);
    const std::string before = Snapshot();
    const Outcome r = Script({"--set", c.arg});
    EXPECT_EQ(r.out, "");
    if (c.line == nullptr) {
      EXPECT_EQ(r.status, 2);
      EXPECT_NE(r.err.find(c.why), std::string::npos) << r.err;
      // A refusal must leave no trace: same names, same bytes, no backup.
      EXPECT_EQ(Snapshot(), before);
      continue;
    }
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::vector<std::string> was = Lines(kSetFile);
    const std::vector<std::string> now = Lines(read_file(Path("TALVORN.INI")));
    ASSERT_EQ(now.size(), was.size());
    // Taken from the expected line and not from the argument, which may be in lower case:
    // "com2type=vxpara" is looked for in the file as COM2TYPE.
    const std::string key = std::string(c.line).substr(0, std::string(c.line).find('='));
    for (std::size_t i = 0; i < was.size(); ++i) {
      if (was[i].rfind(key + "=", 0) == 0)
        EXPECT_EQ(now[i], std::string(c.line) + "\r");
      else
        EXPECT_EQ(now[i], was[i]) << "line " << i + 1;
    }
    EXPECT_EQ(read_file(Path("TALVORN.BAK")), kSetFile);
    EXPECT_EQ(testfiles::names(dir_), (std::vector<std::string>{"TALVORN.BAK", "TALVORN.INI"}));
  }
}

// Settings the user did not name keep their text after "=" (value,
// remark, the LOCK form's parameters, blanks), and every line its end.
TEST_F(ScriptMode, SetLeavesEveryOtherLineAsItStands) {
  // Each "\n" here stands for a line end and is replaced below by the one under test. The last
  // line has none, and must still have none after it is rewritten.
  const std::string body =
      "MAXPORT=2\n"
      "COM1ADDR = 2F8\n"
      "COM1LOCK=TRUE,115200,8,N,1\n"
      "COM2IRQ=3 ; modem\n"
      "COM2SPEED=57600 \n"
      "COM3SPEED=9600\n"
      "COM3LOCK=FALSE\n"
      "COM4FIFO=NOFIFO";
  const struct {
    const char* name;
    const char* end;
  } ends[] = {{"CR LF", "\r\n"}, {"LF", "\n"}, {"LF CR", "\n\r"}, {"CR", "\r"}};
  for (const auto& e : ends) {
    SCOPED_TRACE(e.name);
    std::string text = body;
    // The search goes on behind the inserted end. All the ends but CR contain an LF themselves, so
    // starting again at the same place would find it and never finish.
    for (std::size_t at = text.find('\n'); at != std::string::npos;
         at = text.find('\n', at + std::strlen(e.end)))
      text.replace(at, 1, e.end);
    // Removes the file and the backup of the round before, so the backup checked below is from
    // this round.
    for (const std::string& n : testfiles::names(dir_)) ::unlink(Path(n).c_str());
    write_file(Path("TALVORN.INI"), text);
    const Outcome r =
        Script({"--set", "COM2IRQ=5", "--set", "COM3SPEED=2400", "--set", "com4fifo=auto"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::string want = text;
    // The lengths cover key and value alone: "COM2IRQ=3" is 9 characters, so " ; modem" behind it
    // stays in the expected text.
    want.replace(want.find("COM2IRQ=3"), 9, "COM2IRQ=5");
    want.replace(want.find("COM3SPEED=9600"), 14, "COM3SPEED=2400");
    want.replace(want.find("COM4FIFO=NOFIFO"), 15, "COM4FIFO=AUTO");
    EXPECT_EQ(read_file(Path("TALVORN.INI")), want);
    EXPECT_EQ(read_file(Path("TALVORN.BAK")), text);
  }
}

TEST_F(ScriptMode, SetChecksEveryValueBeforeWritingAny) {
  write_file(Path("TALVORN.INI"), kSetFile);
  const std::string before = Snapshot();
  // One good value before two bad ones. Checking must go on past the first bad value to name both,
  // must not complain of the good one, and must finish before the file is touched.
  const Outcome r =
      Script({"--set", "COM2IRQ=5", "--set", "COM2SPEED=1234", "--set", "COM2FIFO=ON"});
  EXPECT_EQ(r.status, 2);
  // Each refused value is named.
  EXPECT_NE(r.err.find("COM2SPEED=1234"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("COM2FIFO=ON"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("COM2IRQ=5"), std::string::npos) << r.err;
  EXPECT_EQ(Snapshot(), before);

  // The two spellings are the same key. Neither value wins; the whole command is refused.
  const Outcome twice = Script({"--set", "COM2IRQ=5", "--set", "com2irq=4"});
  EXPECT_EQ(twice.status, 2);
  EXPECT_NE(twice.err.find("COM2IRQ is set twice"), std::string::npos) << twice.err;
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(ScriptMode, SetSeveralSettingsInOneSave) {
  write_file(Path("TALVORN.INI"), kSetFile);
  const Outcome r =
      Script({"--set", "COM2SPEED=9600", "--set", "COM2PARITY=EVEN", "--set", "COM2IRQ=4"});
  EXPECT_EQ(r.status, 0) << r.err;
  std::string want = kSetFile;
  // Each search text occurs once in kSetFile, so find() hits the intended line without the port in
  // front.
  for (const auto& [from, to] : {std::pair<const char*, const char*>{"SPEED=57600", "SPEED=9600"},
                                 {"PARITY=NONE", "PARITY=EVEN"},
                                 {"IRQ=3", "IRQ=4"}})
    want.replace(want.find(from), std::string(from).size(), to);
  EXPECT_EQ(read_file(Path("TALVORN.INI")), want);
  // Shows that there was one save: three saves in a row would leave a backup that already holds
  // some of the new values.
  EXPECT_EQ(read_file(Path("TALVORN.BAK")), kSetFile);
  // The editor's reader gives back what was set.
  EXPECT_EQ(Script({"--get", "COM2SPEED"}).out, "9600\n");
  EXPECT_EQ(Script({"--get", "COM2PARITY"}).out, "EVEN\n");
}

TEST_F(ScriptMode, SetOfTheValueAlreadyReadLeavesTheDirectoryAlone) {
  write_file(Path("TALVORN.INI"), kSetFile);
  const std::string before = Snapshot();
  // Values are compared as read, so "auto" equals the AUTO in the file. No save means no backup
  // either, which the snapshot would show.
  const Outcome r = Script({"--set", "COM2SPEED=57600", "--set", "COM2FIFO=auto"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(ScriptMode, SetRefusesWhatItCannotChangeAndLeavesTheDirectoryAsItWas) {
  // The COM2IRQ line alone is not enough. Where the editor would replace a file without a valid
  // MAXPORT, --set must refuse and leave it as it is.
  const struct {
    const char* name;
    std::string text;
    const char* arg;
    const char* why;
  } cases[] = {
      {"no MAXPORT line", "COM2IRQ=3\r\n", "COM2IRQ=4", "no valid MAXPORT line"},
      {"MAXPORT out of range", "MAXPORT=9\r\nCOM2IRQ=3\r\n", "COM2IRQ=4", "no valid MAXPORT line"},
      {"an empty file", "", "COM2IRQ=4", "no valid MAXPORT line"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string& n : testfiles::names(dir_)) ::unlink(Path(n).c_str());
    write_file(Path("TALVORN.INI"), c.text);
    const std::string before = Snapshot();
    const Outcome r = Script({"--set", c.arg});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.why), std::string::npos) << r.err;
    EXPECT_EQ(Snapshot(), before);
  }
}

// A setting the file has no line for gets one; a setting an earlier line
// hides is written, and named with that line: status 1.
TEST_F(ScriptMode, SetAddsAMissingLineAndNamesOneThatStaysHidden) {
  // LF ends and a last line without any. The new lines must take over the LF, and go behind the
  // port settings present, before ";end", rather than to the end of the file.
  write_file(Path("TALVORN.INI"), "MAXPORT=2\nCOM2IRQ=3\n;end");
  Outcome r = Script({"--set", "COM2SPEED=9600", "--set", "COM3IRQ=5"});
  EXPECT_EQ(r.status, 0) << r.err;
  // A note about a port beyond MAXPORT goes to stderr but does not raise the status; the line is
  // written all the same.
  EXPECT_EQ(r.err,
            "talvtool: TALVORN.INI: note: COM3 is beyond MAXPORT=2: the driver does not read its "
            "settings\n");
  EXPECT_EQ(read_file(Path("TALVORN.INI")),
            "MAXPORT=2\nCOM2IRQ=3\nCOM2SPEED=9600\nCOM3IRQ=5\n;end");
  EXPECT_EQ(Script({"--get", "COM2SPEED"}).out, "9600\n");

  const std::string hidden = "MAXPORT=2\r\nCOM2ADDRESS=1\r\nCOM2ADDR=2F8\r\n";
  write_file(Path("TALVORN.INI"), hidden);
  r = Script({"--set", "COM2ADDR=3E8", "--set", "COM2IRQ=4"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "talvtool: TALVORN.INI: saved, but not read back as saved: COM2ADDR (line 2 hides "
            "it)\n");
  // COM2IRQ had no line; the one added follows the port's last line and takes the file's CR LF.
  EXPECT_EQ(read_file(Path("TALVORN.INI")),
            "MAXPORT=2\r\nCOM2ADDRESS=1\r\nCOM2ADDR=3E8\r\nCOM2IRQ=4\r\n");
  EXPECT_EQ(read_file(Path("TALVORN.BAK")), hidden);
}

TEST_F(ScriptMode, SetInADirectoryKeepsTheBackupBesideTheFile) {
  ASSERT_EQ(::mkdir(Path("m2").c_str(), 0755), 0);
  write_file(Path("m2/talvorn.ini"), kSetFile);
  const Outcome r = Script({"--set", "COM2IRQ=5", "m2"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The file keeps its lower-case name through the save, and the backup goes to m2, not to the
  // working directory.
  EXPECT_EQ(testfiles::names(Path("m2")), (std::vector<std::string>{"TALVORN.BAK", "talvorn.ini"}));
  EXPECT_NE(read_file(Path("m2/talvorn.ini")).find("COM2IRQ=5\r\n"), std::string::npos);
  EXPECT_EQ(testfiles::names(dir_), std::vector<std::string>{"m2"});
}

TEST_F(ScriptMode, AFailedSaveSaysWhyAndKeepsTheFile) {
  write_file(Path("TALVORN.INI"), kSetFile);
  // The copy is written whole; the rewrite's block fails.
  dosfile::inject_fault(dosfile::Op::write, 2, ENOSPC);
  const Outcome r = Script({"--set", "COM2IRQ=5"});
  // Cleared right after the run, so the injected fault cannot hit a later write in this process.
  dosfile::clear_faults();
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("TALVORN.INI: not saved: cannot write TALVORN.INI: No space left on device"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(read_file(Path("TALVORN.INI")), kSetFile);
  EXPECT_FALSE(Exists(Path("TALVORN.BAK")));
  // Also rules out a leftover TALVORN.$$$, which would make the next run take the file for an
  // interrupted save and refuse it.
  EXPECT_EQ(testfiles::names(dir_), std::vector<std::string>{"TALVORN.INI"});
}

}  // namespace
