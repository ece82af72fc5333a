// Saves that fail part-way: TALVORN.INI must keep exactly its former
// contents, the older TALVORN.BAK stays, no copy under a generated name is
// left, and the reason comes back to the caller.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>

#include "support/config_support.h"

namespace {

using cfgtest::ConfigDir;
using dosfile::Op;
using testfiles::read_file;

const char kBlanks[] = "          ";
const char kOlderBak[] = "an older backup\r\n";

class SaveFailure : public ConfigDir {
 protected:
  // TALVORN.INI with the default text and an older backup beside it; the
  // record read from it with every port's IRQ changed, so that the rewrite
  // touches the file.
  int Prepare(TalvIni* ini) {
    for (int h : handles_) dosfile::close(h);
    handles_.clear();
    before_ = cfgtest::DefaultText();
    testfiles::write_file(Path("TALVORN.BAK"), kOlderBak);
    int h = Open(before_);
    ReadTalvIni(h, ini);
    for (int i = 0; i < 4; ++i) ini->Irq[i] = 10;
    dosfile::clear_faults();
    return h;
  }

  void ExpectUntouched(const std::string& what) {
    EXPECT_EQ(Ini(), before_) << what;
    EXPECT_EQ(read_file(Path("TALVORN.BAK")), kOlderBak) << what;
    EXPECT_EQ(testfiles::names(dir_), (std::vector<std::string>{"TALVORN.BAK", "TALVORN.INI"}))
        << what;
  }

  // Makes the nth call of op fail, for n = 1, 2, ... until a save goes
  // through without meeting the fault; returns the number of failing saves.
  int EachCallInTurn(Op op, int err, const char* name) {
    int failed = 0;
    for (int n = 1; n < 500; ++n) {
      TalvIni ini;
      int h = Prepare(&ini);
      dosfile::inject_fault(op, n, err);
      int got = WriteTalvIni(h, kBlanks, &ini);
      bool hit = dosfile::faults_hit() > 0;
      dosfile::clear_faults();
      std::string what = std::string(name) + " call " + std::to_string(n);
      if (!hit) {
        EXPECT_EQ(got, 0) << what;
        EXPECT_NE(Ini().find("COM4IRQ=10\r\n"), std::string::npos) << what;
        EXPECT_EQ(read_file(Path("TALVORN.BAK")), before_) << what;
        return failed;
      }
      ++failed;
      EXPECT_EQ(got, err) << what;
      ExpectUntouched(what);
    }
    ADD_FAILURE() << name << ": the fault never stopped firing";
    return failed;
  }

  std::string before_;
};

TEST_F(SaveFailure, AWriteThatStopsShortAtAnyPoint) {
  // The copy's one block, then the rewrite's one block.
  EXPECT_GE(EachCallInTurn(Op::write, ENOSPC, "write"), 2);
}

TEST_F(SaveFailure, AReadErrorAtAnyPoint) {
  EXPECT_GE(EachCallInTurn(Op::read, EIO, "read"), 2);
}

TEST_F(SaveFailure, EveryOtherFileOperationFailingInTurn) {
  EXPECT_GE(EachCallInTurn(Op::rewind, EIO, "rewind"), 2);
  EXPECT_GE(EachCallInTurn(Op::truncate, EIO, "truncate"), 1);
  EXPECT_GE(EachCallInTurn(Op::sync, EIO, "sync"), 2);  // the copy, then the file
  EXPECT_GE(EachCallInTurn(Op::rename, EXDEV, "rename"), 1);
}

TEST_F(SaveFailure, ACopyThatCannotBeCreated) {
  EXPECT_EQ(EachCallInTurn(Op::create_new, EACCES, "create_new"), 1);
  EXPECT_STREQ(dosfile::error_text(EACCES), "Permission denied");
}

TEST_F(SaveFailure, WhenTheFileCannotBePutBackTheCopyWaitsForTheNextOpening) {
  TalvIni ini;
  int h = Prepare(&ini);
  dosfile::inject_fault(Op::write, 2, EIO, -1);  // the copy is made, nothing after
  SaveReport report;
  EXPECT_EQ(WriteTalvIni(h, kBlanks, &ini, nullptr, &report), EIO);
  EXPECT_NE(std::string(report.text).find("cannot write"), std::string::npos) << report.text;
  dosfile::clear_faults();
  EXPECT_EQ(read_file(Path("TALVORN.$$$")), before_);
  EXPECT_EQ(read_file(Path("TALVORN.BAK")), kOlderBak);
  EXPECT_EQ(testfiles::names(dir_),
            (std::vector<std::string>{"TALVORN.$$$", "TALVORN.BAK", "TALVORN.INI"}));

  // The next opening finds the copy and puts the file back from it.
  EXPECT_EQ(RecoverTalvIni(h, "TALVORN.INI", &report), 1);
  EXPECT_EQ(Ini(), before_);
  EXPECT_EQ(read_file(Path("TALVORN.BAK")), before_);
  EXPECT_EQ(testfiles::names(dir_), (std::vector<std::string>{"TALVORN.BAK", "TALVORN.INI"}));
  EXPECT_EQ(RecoverTalvIni(h, "TALVORN.INI", &report), 0);
}

// ---- a real file system that fills up ----

class FullDisk : public SaveFailure {
 protected:
  void SetUp() override {
    SaveFailure::SetUp();
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
    fs_ = Path("fs");
    ASSERT_EQ(::mkdir(fs_.c_str(), 0755), 0);
    if (::mount("tmpfs", fs_.c_str(), "tmpfs", 0, "size=64k") != 0)
      GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    mounted_ = true;
    ASSERT_EQ(::chdir(fs_.c_str()), 0);
  }
  void TearDown() override {
    for (int h : handles_) dosfile::close(h);
    handles_.clear();
    if (mounted_) {
      EXPECT_EQ(::chdir(dir_.c_str()), 0);
      EXPECT_EQ(::umount(fs_.c_str()), 0) << std::strerror(errno);
    }
    SaveFailure::TearDown();
  }

  // Fills the file system, then frees room for `pages` pages of 4096 bytes.
  void FillLeaving(int pages) {
    int fd = ::open((fs_ + "/filler").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    char block[4096];
    std::memset(block, 'f', sizeof block);
    off_t size = 0;
    for (;;) {
      ssize_t n = ::write(fd, block, sizeof block);
      if (n <= 0) break;
      size += n;
    }
    ASSERT_EQ(size % 4096, 0);
    ASSERT_GE(size, 4096 * pages);
    ASSERT_EQ(::ftruncate(fd, size - 4096 * pages), 0);
    ::close(fd);
  }

  std::string Text() { return read_file(fs_ + "/TALVORN.INI"); }

  std::string fs_;
  bool mounted_ = false;
};

TEST_F(FullDisk, NoRoomForTheCopy) {
  // Two pages of settings, room for one.
  std::string text = cfgtest::DefaultText() + ";" + std::string(3000, 'n') + "\r\n";
  testfiles::write_file(fs_ + "/TALVORN.INI", text);
  int h = dosfile::open_rw("TALVORN.INI");
  ASSERT_GE(h, 0);
  handles_.push_back(h);
  TalvIni ini;
  ReadTalvIni(h, &ini);
  ini.Irq[0] = 10;
  FillLeaving(1);

  int err = WriteTalvIni(h, kBlanks, &ini);
  EXPECT_EQ(err, ENOSPC);
  EXPECT_STREQ(dosfile::error_text(err), "No space left on device");
  EXPECT_EQ(Text(), text);
  EXPECT_EQ(testfiles::names(fs_), (std::vector<std::string>{"TALVORN.INI", "filler"}));
}

TEST_F(FullDisk, NoRoomForTheLongerNewContents) {
  // Exactly one page whose empty addresses get values: the copy fits, the
  // rewritten file needs a second page that is not there.
  std::string text = "MAXPORT=4\r\nCOM1ADDR=\r\nCOM2ADDR=\r\nCOM3ADDR=\r\nCOM4ADDR=\r\n;";
  text += std::string(4096 - text.size() - 2, 'p') + "\r\n";
  ASSERT_EQ(text.size(), 4096u);
  testfiles::write_file(fs_ + "/TALVORN.INI", text);
  int h = dosfile::open_rw("TALVORN.INI");
  ASSERT_GE(h, 0);
  handles_.push_back(h);
  TalvIni ini;
  ReadTalvIni(h, &ini);
  for (int i = 0; i < 4; ++i) ini.ComPort[i] = 0x3F8;
  FillLeaving(1);

  EXPECT_EQ(WriteTalvIni(h, kBlanks, &ini), ENOSPC);
  EXPECT_EQ(Text(), text);
  EXPECT_EQ(testfiles::names(fs_), (std::vector<std::string>{"TALVORN.INI", "filler"}));
}

// ---- a directory the user may not write into ----

// Runs fn in a child process without the right to write into dir (as root,
// permission bits do not stop anyone, so the child drops to nobody) and
// gives its exit status.
int RunWithoutWriteRight(const std::string& dir, int (*fn)()) {
  pid_t pid = ::fork();
  if (pid == 0) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(200);
    if (::chdir(dir.c_str()) != 0) ::_exit(201);
    ::_exit(fn());
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class ReadOnlyDir : public ConfigDir {
 protected:
  void SetUp() override {
    ConfigDir::SetUp();
    ro_ = Path("ro");
    ASSERT_EQ(::mkdir(ro_.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
  }
  void TearDown() override {
    ::chmod(ro_.c_str(), 0755);
    ConfigDir::TearDown();
  }
  void Place(const std::string& text) {
    testfiles::write_file(ro_ + "/TALVORN.INI", text);
    ASSERT_EQ(::chmod((ro_ + "/TALVORN.INI").c_str(), 0666), 0);
    ASSERT_EQ(::chmod(ro_.c_str(), 0555), 0);
  }
  std::string ro_;
};

TEST_F(ReadOnlyDir, ASaveIsRefusedAndTheFileKept) {
  std::string text = cfgtest::DefaultText();
  Place(text);
  int status = RunWithoutWriteRight(ro_, [] {
    int h = dosfile::open_rw("TALVORN.INI");
    if (h < 0) return 202;
    TalvIni ini;
    ReadTalvIni(h, &ini);
    ini.Irq[0] = 10;
    return WriteTalvIni(h, "   ", &ini);
  });
  EXPECT_EQ(status, EACCES);
  EXPECT_EQ(read_file(ro_ + "/TALVORN.INI"), text);
  EXPECT_EQ(testfiles::names(ro_), std::vector<std::string>{"TALVORN.INI"});
}

TEST_F(ReadOnlyDir, AFileWithoutMaxportIsNotReplacedWhenItCannotBeKept) {
  std::string text = "; my own notes, no MAXPORT\r\n";
  Place(text);
  int status = RunWithoutWriteRight(ro_, [] {
    int h = dosfile::open_rw("TALVORN.INI");
    if (h < 0) return 202;
    // The editor's steps: replace, which fails, then read.
    SaveReport report;
    if (HasValidMaxPort(h) || ReplaceTalvIni(h, "TALVORN.INI", &report) == 0) return 204;
    TalvIni ini;
    int max_port = ReadTalvIni(h, &ini);
    return max_port == kIniNoMaxPort && ini.MaxPort == 4 && ini.ComPort[0] == 0x3F8 &&
                   ini.Speed[0] == 0
               ? 0
               : 203;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(read_file(ro_ + "/TALVORN.INI"), text);
  EXPECT_EQ(testfiles::names(ro_), std::vector<std::string>{"TALVORN.INI"});
}

}  // namespace
