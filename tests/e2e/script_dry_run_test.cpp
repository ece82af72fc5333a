// --set --dry-run and --get of several keys, as scripts run them: the real
// binary, real files, and the diff applied with patch.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "e2e/pty_session.h"
#include "support/files.h"

namespace {

using testfiles::read_file;
using testfiles::TempDir;
using testfiles::write_file;

using Result = e2e::RunResult;

using e2e::run_script;

// Every entry of the directory with its mode and bytes.
std::map<std::string, std::string> folder(const std::string& dir) {
  std::map<std::string, std::string> entries;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return entries;
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    // The two dot entries are the directory itself and its parent, not its contents.
    if (name == "." || name == "..") continue;
    struct stat st;
    lstat((dir + "/" + name).c_str(), &st);
    // Mode and bytes share one string, so one comparison of two maps notices an added, removed,
    // altered or chmodded entry. A regular file with mode 0644 starts with "33188:", the decimal
    // form of octal 100644.
    entries[name] = std::to_string(st.st_mode) + ":" + read_file(dir + "/" + name);
  }
  closedir(d);
  return entries;
}

// Turns {"COM1IRQ=3", "COM2SPEED=9600"} into --set COM1IRQ=3 --set COM2SPEED=9600. A dry and a
// real run built from the same sets differ only in the last argument, and as no path is given both
// work on the current directory.
std::vector<std::string> with_sets(const std::vector<std::string>& sets, bool dry) {
  std::vector<std::string> args;
  for (const std::string& s : sets) args.insert(args.end(), {"--set", s});
  if (dry) args.push_back("--dry-run");
  return args;
}

struct Case {
  const char* name;
  std::string text;
  std::vector<std::string> sets;
};

// The diff --dry-run prints, patched into the file, gives exactly what
// --set writes; the dry run itself leaves the folder as it was.
TEST(DryRunE2E, TheDiffPatchedInIsWhatSetWrites) {
  std::string far_apart = "MAXPORT=2\r\nCOM1IRQ=4\r\n";
  for (int i = 0; i < 12; ++i) far_apart += "; remark " + std::to_string(i) + "\r\n";
  far_apart += "COM2IRQ=3\r\n";
  const Case cases[] = {
      {"value with a remark, CR LF",
       "MAXPORT=1\r\n; port one\r\nCOM1ADDR=3F8\r\nCOM1IRQ=4   ; the mouse\r\nCOM1LOCK=TRUE\r\n",
       {"COM1IRQ=5"}},
      {"missing lines added, LF",
       "MAXPORT=2\nCOM1ADDR=3F8\n; a\n; b\n; c\n; d\nCOM2ADDR=2F8\n; end\n",
       {"COM1IRQ=3", "COM2SPEED=9600"}},
      {"last line without its end", "MAXPORT=1\r\nCOM1ADDR=3F8", {"COM1IRQ=5"}},
      {"two hunks", far_apart, {"COM1IRQ=5", "COM2IRQ=7"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The same text goes into two directories: one gets the dry run and then the patch, the other
    // the real --set, whose result is the expected one.
    TempDir dry, real;
    write_file(dry.path() + "/TALVORN.INI", c.text);
    write_file(real.path() + "/TALVORN.INI", c.text);
    const auto before = folder(dry.path());

    const Result shown = run_script(dry.path(), with_sets(c.sets, true));
    EXPECT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(shown.err, "");
    // rfind with position 0 can match only at the very start, so this asks whether the output
    // begins with the header.
    EXPECT_EQ(shown.out.rfind("--- TALVORN.INI\n+++ TALVORN.INI\n@@ -", 0), 0u) << shown.out;
    EXPECT_EQ(folder(dry.path()), before) << "the dry run changed the folder";

    const Result set = run_script(real.path(), with_sets(c.sets, false));
    ASSERT_EQ(set.status, 0) << set.err;
    // Written only after the folder was compared, since the diff file is itself a new entry there.
    write_file(dry.path() + "/change.diff", shown.out);
    // -p0 takes the file name from the diff header unstripped, so patch has to run in the
    // directory the dry run was started in.
    const std::string patch = "cd '" + dry.path() + "' && patch -s -p0 < change.diff";
    ASSERT_EQ(std::system(patch.c_str()), 0) << shown.out;
    EXPECT_EQ(read_file(dry.path() + "/TALVORN.INI"), read_file(real.path() + "/TALVORN.INI"));
  }
}

TEST(DryRunE2E, APathWithBlanksIsNamedSoThatPatchFindsIt) {
  TempDir dir;
  const std::string sub = dir.path() + "/my conf";
  ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
  const std::string text = "MAXPORT=1\r\nCOM1IRQ=4\r\n";
  write_file(sub + "/TALVORN.INI", text);
  // The program starts in the parent directory, so the header must carry "my conf/" for patch -p0
  // to find the file from there, blank included.
  const Result r = run_script(dir.path(), {"--set", "COM1IRQ=5", "--dry-run", "my conf"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(sub + "/TALVORN.INI"), text);
  write_file(dir.path() + "/change.diff", r.out);
  ASSERT_EQ(std::system(("cd '" + dir.path() + "' && patch -s -p0 < change.diff").c_str()), 0)
      << r.out;
  EXPECT_EQ(read_file(sub + "/TALVORN.INI"), "MAXPORT=1\r\nCOM1IRQ=5\r\n");
}

TEST(DryRunE2E, ShowsTheHunkWithThreeLinesOfContextInTheFilesOwnBytes) {
  TempDir dir;
  write_file(dir.path() + "/TALVORN.INI",
             "MAXPORT=1\r\n;1\r\n;2\r\n;3\r\n;4\r\nCOM1IRQ=4 ; mouse\r\n;5\r\n;6\r\n;7\r\n;8\r\n");
  const Result r = run_script(dir.path(), {"--set", "COM1IRQ=7", "--dry-run", "TALVORN.INI"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "--- TALVORN.INI\n+++ TALVORN.INI\n"
            "@@ -3,7 +3,7 @@\n"
            " ;2\r\n ;3\r\n ;4\r\n"
            "-COM1IRQ=4 ; mouse\r\n"
            "+COM1IRQ=7 ; mouse\r\n"
            " ;5\r\n ;6\r\n ;7\r\n");
}

TEST(DryRunE2E, NoChangeGivesNoDiffAndRefusalsAreThoseOfSet) {
  TempDir dir;
  const std::string text = "MAXPORT=1\r\nCOM1IRQ=4\r\n";
  const std::string ini = dir.path() + "/TALVORN.INI";
  write_file(ini, text);
  const auto before = folder(dir.path());
  // The file already holds this value, which counts as success with nothing to show, not as a
  // refusal.
  Result r = run_script(dir.path(), {"--set", "COM1IRQ=4", "--dry-run"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out + r.err, "");
  EXPECT_EQ(folder(dir.path()), before);

  // Each refusal as --set gives it, and nothing written by either.
  struct Refusal {
    const char* name;
    // Prepares the directory for the refusal after TALVORN.INI is written. A plain function
    // pointer is enough because the lambdas capture nothing.
    void (*make)(const std::string& dir);
    std::vector<std::string> sets;
  };
  const Refusal refusals[] = {
      {"a value out of range", [](const std::string&) {}, {"COM1IRQ=99"}},
      {"MAXPORT", [](const std::string&) {}, {"MAXPORT=2"}},
      {"a read-only file",
       [](const std::string& d) { chmod((d + "/TALVORN.INI").c_str(), 0444); },
       {"COM1IRQ=5"}},
      {"an interrupted save's copy",
       [](const std::string& d) { write_file(d + "/TALVORN.$$$", "MAXPORT=0\r\n"); },
       {"COM1IRQ=5"}},
  };
  for (const Refusal& f : refusals) {
    SCOPED_TRACE(f.name);
    TempDir d;
    write_file(d.path() + "/TALVORN.INI", text);
    f.make(d.path());
    // Taken after make, so that the 0444 mode or the extra TALVORN.$$$ belongs to the state that
    // both runs must leave alone.
    const auto as_made = folder(d.path());
    const Result dry = run_script(d.path(), with_sets(f.sets, true));
    // Runs in the same directory as the dry run, so that the two messages can be compared word for
    // word. The folder check below then covers both runs.
    const Result set = run_script(d.path(), with_sets(f.sets, false));
    EXPECT_EQ(dry.status, 2);
    EXPECT_EQ(dry.status, set.status);
    EXPECT_EQ(dry.out, "");
    // Without this, two silent failures would pass as equal messages.
    EXPECT_NE(dry.err, "");
    EXPECT_EQ(dry.err, set.err);
    EXPECT_EQ(folder(d.path()), as_made);
  }
}

TEST(GetE2E, PrintsSeveralKeysOneALineInTheOrderGiven) {
  TempDir dir;
  ASSERT_EQ(mkdir((dir.path() + "/m1").c_str(), 0755), 0);
  write_file(dir.path() + "/m1/TALVORN.INI",
             "MAXPORT=2\r\nCOM1ADDR=3F8\r\nCOM1IRQ=4\r\nCOM2SPEED=9600\r\n");
  // The last argument is the directory, not a key. The keys show that case does not matter
  // (maxport) and that a repeated key is printed again each time.
  Result r =
      run_script(dir.path(), {"--get", "COM2SPEED", "maxport", "COM1IRQ", "COM2SPEED", "m1"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "9600\n2\n4\n9600\n");
  // COM2ADDR is not in the file, yet --get answers 2F8 with status 0: a missing key yields the
  // program's own value, not an error.
  r = run_script(dir.path() + "/m1", {"--get", "COM1ADDR", "COM2ADDR"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "3F8\n2F8\n");
  // A mistyped key, last or not, is named as one; nothing is printed.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--get", "COM1ADDR", "COM2ADR"},
        std::vector<std::string>{"--get", "COM2ADR", "COM1ADDR", "m1"}}) {
    // In the first list the mistyped key stands last, where a path could stand, and the current
    // directory holds only m1 and no TALVORN.INI. The message must still speak of an unknown key,
    // and the valid COM1ADDR must not be printed.
    r = run_script(dir.path(), args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("unknown key 'COM2ADR'"), std::string::npos) << r.err;
  }
}

}  // namespace
