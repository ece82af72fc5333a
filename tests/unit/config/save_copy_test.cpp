// What a save finds beside TALVORN.INI: a copy left by an interrupted save
// is put back only when it may be trusted; anything else of those names is
// left alone, named, and stops every save. And the numbered keepers run out.
#include "config/save_copy.h"

#include <sys/stat.h>
#include <unistd.h>

#include "support/config_support.h"

namespace {

using cfgtest::ConfigDir;
using testfiles::read_file;

// The expected messages spell this owner as "nobody", so the tests need a user database that gives
// this id that name. It serves as the group id too.
constexpr uid_t kNobody = 65534;
// Compared again after each case, so a write that went through a planted link or second name would
// show.
const char kSecret[] = "root's secret, no MAXPORT line\n";

// A directory of another user, as a user would share one: the test plants
// what that user could plant there.
class LeftCopy : public ConfigDir {
 public:
  using ConfigDir::Path;

 protected:
  // Making files for another user needs root, so other users skip the tests. The secret stays
  // root's with mode 0600, while the directory goes to kNobody.
  void SetUp() override {
    ConfigDir::SetUp();
    if (::geteuid() != 0) GTEST_SKIP() << "files of another user need root to make";
    testfiles::write_file(secret_, kSecret);
    ASSERT_EQ(::chmod(secret_.c_str(), 0600), 0);
    ASSERT_EQ(::chown(dir_.c_str(), kNobody, kNobody), 0);
  }
  // TearDown runs after a skipped SetUp too. The secret does not exist then, so the result of
  // unlink is ignored.
  void TearDown() override {
    ::unlink(secret_.c_str());
    ConfigDir::TearDown();
  }

 public:
  // lchown changes the owner of the link itself; chown would follow it and give the secret away.
  void PlantLink(const char* name, const std::string& target, uid_t owner) {
    ASSERT_EQ(::symlink(target.c_str(), Path(name).c_str()), 0);
    ASSERT_EQ(::lchown(Path(name).c_str(), owner, owner), 0);
  }
  // The process id keeps parallel runs apart. The path must be on the same filesystem as dir_, or
  // the hard link case cannot be made.
  std::string secret_ = "/tmp/safety-unit-secret-" + std::to_string(::getpid());
};

// plant is a plain function pointer, so its lambdas cannot capture the fixture and get it as t.
// That is why LeftCopy makes Path and PlantLink public.
struct Planted {
  const char* what;
  const char* name;                              // TALVORN.$$$ or TALVORN.$$0
  void (*plant)(LeftCopy* t, const char* name);  // puts it there
  const char* says;                              // the reason, as told
};

TEST_F(LeftCopy, ACopyThatIsNotTrustedIsNeitherPutBackNorRemoved) {
  const Planted cases[] = {
      {"another user's link", "TALVORN.$$$",
       [](LeftCopy* t, const char* n) { t->PlantLink(n, t->secret_, kNobody); },
       "TALVORN.$$$ is a symbolic link owned by nobody"},
      {"root's own link", "TALVORN.$$$",
       [](LeftCopy* t, const char* n) { t->PlantLink(n, t->secret_, 0); },
       "TALVORN.$$$ is a symbolic link owned by root"},
      {"another user's file", "TALVORN.$$$",
       [](LeftCopy* t, const char* n) {
         testfiles::write_file(t->Path(n), kSecret);
         // TALVORN.INI is created by root here, so a copy owned by kNobody matches neither the
         // file's owner nor the user running the save.
         ASSERT_EQ(::chown(t->Path(n).c_str(), kNobody, kNobody), 0);
       },
       "TALVORN.$$$ is owned by nobody, neither the file's owner nor you"},
      {"a hard link to root's file", "TALVORN.$$$",
       [](LeftCopy* t, const char* n) {
         // The second name shares the secret's inode and so has root as its owner, just like
         // TALVORN.INI. Ownership alone would let it pass; the link count of 2 gives it away.
         ASSERT_EQ(::link(t->secret_.c_str(), t->Path(n).c_str()), 0);
       },
       "TALVORN.$$$ has more than one name"},
      {"a copy cut short that is a link", "TALVORN.$$0",
       [](LeftCopy* t, const char* n) { t->PlantLink(n, t->secret_, kNobody); },
       "TALVORN.$$0 is a symbolic link owned by nobody"},
  };
  const std::string text = cfgtest::DefaultText();
  for (const Planted& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from an empty directory, or the copy planted by the case before would
    // decide this one. Unlinking a planted link leaves its target alone.
    for (int h : handles_) dosfile::close(h);
    handles_.clear();
    for (const std::string& n : testfiles::names(dir_)) ::unlink(Path(n).c_str());
    const int h = Open(text);
    c.plant(this, c.name);
    // Listed after planting and before the first call, so the comparison at the end covers the
    // find, the recovery and the save together.
    const std::vector<std::string> names = testfiles::names(dir_);

    SaveReport report;
    EXPECT_EQ(FindLeftCopy(h, "TALVORN.INI", &report), kCopyDistrusted);
    EXPECT_NE(std::string(report.text).find(c.says), std::string::npos) << report.text;
    EXPECT_EQ(RecoverTalvIni(h, "TALVORN.INI", &report), kCopyDistrusted);
    EXPECT_NE(std::string(report.text).find(c.says), std::string::npos) << report.text;
    EXPECT_NE(std::string(report.text).find("check it and remove it"), std::string::npos);

    // Saves are refused, saying what to check and remove.
    TalvIni ini;
    ReadTalvIni(h, &ini);
    ini.Irq[0] = 5;
    EXPECT_EQ(WriteTalvIni(h, "TALVORN.INI", &ini, nullptr, &report), EEXIST);
    // rfind from position 0 can match only at the start, so the save's message must begin with the
    // reason; the two reports above need only contain it.
    EXPECT_EQ(std::string(report.text).rfind(c.says, 0), 0u) << report.text;
    EXPECT_NE(std::string(report.text).find(": check it and remove it"), std::string::npos)
        << report.text;

    EXPECT_EQ(Ini(), text);
    EXPECT_EQ(read_file(secret_), kSecret);
    EXPECT_EQ(testfiles::names(dir_), names) << "nothing put back, kept or removed";
  }
}

TEST_F(LeftCopy, ACopyOfTheFilesOwnerIsPutBackForAnotherUser) {
  // Root saving nobody's file left the copy with the file's owner.
  const std::string text = "MAXPORT=1\r\nCOM1IRQ=4\r\n";
  const int h = Open("MAXPORT=1\r\nCOM1IRQ=");  // cut short while rewritten
  // With both files owned by kNobody the copy passes although root runs the recovery. In the test
  // above the same owner is refused, because there TALVORN.INI is root's.
  ASSERT_EQ(::fchown(h, kNobody, kNobody), 0);
  testfiles::write_file(Path("TALVORN.$$$"), text);
  ASSERT_EQ(::chown(Path("TALVORN.$$$").c_str(), kNobody, kNobody), 0);
  SaveReport report;
  EXPECT_EQ(RecoverTalvIni(h, "TALVORN.INI", &report), kRecovered);
  EXPECT_EQ(Ini(), text);
  EXPECT_EQ(testfiles::names(dir_), (std::vector<std::string>{"TALVORN.BAK", "TALVORN.INI"}));
}

TEST_F(ConfigDir, ACopyCutShortOfOurOwnGoesAndACompleteOneIsNamed) {
  const int h = Open(cfgtest::DefaultText());
  testfiles::write_file(Path("TALVORN.$$0"), "half a co");
  SaveReport report;
  // Nothing to put back is the answer for a partial copy, and the listing after both calls shows
  // that it has been removed.
  EXPECT_EQ(FindLeftCopy(h, "TALVORN.INI", &report), kRecoverNothing);
  EXPECT_EQ(RecoverTalvIni(h, "TALVORN.INI", &report), kRecoverNothing);
  EXPECT_EQ(testfiles::names(dir_), std::vector<std::string>{"TALVORN.INI"});

  testfiles::write_file(Path("TALVORN.$$$"), "MAXPORT=1\r\n");
  // kRecovered from FindLeftCopy only announces the recovery. The copy is still in place, which is
  // why the save below is refused with EEXIST.
  EXPECT_EQ(FindLeftCopy(h, "TALVORN.INI", &report), kRecovered);
  EXPECT_STREQ(report.text,
               "a save was interrupted: TALVORN.$$$ holds the former contents, which the editor "
               "will put back");
  TalvIni ini;
  ReadTalvIni(h, &ini);
  EXPECT_EQ(WriteTalvIni(h, "TALVORN.INI", &ini, nullptr, &report), EEXIST);
  EXPECT_STREQ(report.text,
               "an interrupted save left TALVORN.$$$: open the file in the editor to put it back");
}

TEST_F(ConfigDir, NoFreeNumberForTheKeeperIsSaidAsSuch) {
  const std::string text = "; no MAXPORT line\r\n";
  const int h = Open(text);
  // Takes all the keeper names, 001 to 999. The contents without a MAXPORT line then have nowhere
  // to go, and the replacement must fail before it touches TALVORN.INI.
  for (int n = 1; n <= 999; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "TALVORN.%03d", n);
    testfiles::write_file(Path(name), "");
  }
  SaveReport report;
  EXPECT_EQ(ReplaceTalvIni(h, "TALVORN.INI", &report), EEXIST);
  EXPECT_STREQ(report.text, "no name TALVORN.001 to TALVORN.999 is free in the current directory");
  EXPECT_EQ(Ini(), text);
  // The 999 keepers and TALVORN.INI itself, so no further file was left behind.
  EXPECT_EQ(testfiles::names(dir_).size(), 1000u);
}

}  // namespace
