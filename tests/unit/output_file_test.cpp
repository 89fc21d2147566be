// Writing outputs: files replaced whole or not at all, devices and pipes written into and never
// replaced, planted names never followed or consumed, and outputs that are inputs refused.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <ctime>

#include "platform/output_file.h"

namespace {

class OutputFile : public testing::Test {
 protected:
  std::string Dir;
  void SetUp() override {
    std::string pattern = testing::TempDir() + "output_file_XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    Dir = pattern;
  }
  void TearDown() override { std::system(("rm -rf '" + Dir + "'").c_str()); }
  std::string At(const std::string& name) const { return Dir + "/" + name; }
  static void Put(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
  static std::string Get(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::set<std::string> Names() const {
    std::set<std::string> names;
    DIR* dir = opendir(Dir.c_str());
    while (dirent* entry = readdir(dir))
      if (entry->d_name[0] != '.' || (entry->d_name[1] && entry->d_name[1] != '.')) names.insert(entry->d_name);
    closedir(dir);
    return names;
  }
  static bool Write(const std::string& path, const std::string& text, TOutputOptions options = {},
                    std::string* error = nullptr) {
    std::string ignored;
    return WriteOutputFile(path, text.data(), text.size(), options, error ? error : &ignored);
  }
};

TEST_F(OutputFile, NewAndExistingFilesAreReplacedWholeKeepingTheirPermissions) {
  mode_t mask = umask(022);
  ASSERT_TRUE(Write(At("new.orva"), "first"));
  struct stat info;
  ASSERT_EQ(stat(At("new.orva").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0644u);
  TOutputOptions executable;
  executable.Mode = 0755;
  ASSERT_TRUE(Write(At("game"), "elf", executable));
  ASSERT_EQ(stat(At("game").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0755u);

  chmod(At("new.orva").c_str(), 0600);
  ASSERT_TRUE(Write(At("new.orva"), "second"));
  EXPECT_EQ(Get(At("new.orva")), "second");
  ASSERT_EQ(stat(At("new.orva").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  umask(mask);
  EXPECT_EQ(Names(), (std::set<std::string>{"new.orva", "game"}));  // no temporary file left
}

TEST_F(OutputFile, AnAbandonedOutputLeavesTheOldFileAndNoTrace) {
  Put(At("frame.png"), "old");
  {
    TOutputFile file;
    std::string error;
    ASSERT_TRUE(file.Open(At("frame.png"), {}, &error)) << error;
    ASSERT_TRUE(file.Write("half", 4, &error));
  }  // never committed
  EXPECT_EQ(Get(At("frame.png")), "old");
  EXPECT_EQ(Names(), std::set<std::string>{"frame.png"});
}

// Names an attacker or an earlier run left beside the output are neither followed nor consumed.
TEST_F(OutputFile, PlantedNamesBesideTheOutputAreLeftAlone) {
  Put(At("victim"), "precious");
  ASSERT_EQ(symlink(At("victim").c_str(), At("game.orva.tmp").c_str()), 0);
  Put(At("notes.tmp"), "my notes");
  ASSERT_TRUE(Write(At("game.orva"), "image"));
  ASSERT_TRUE(Write(At("notes"), "text"));
  EXPECT_EQ(Get(At("victim")), "precious");
  EXPECT_EQ(Get(At("notes.tmp")), "my notes");
  EXPECT_EQ(Get(At("game.orva")), "image");
}

TEST_F(OutputFile, ALinkToAFileKeepsTheLinkAndReplacesTheFile) {
  Put(At("real.orva"), "old");
  ASSERT_EQ(symlink("real.orva", At("link.orva").c_str()), 0);
  ASSERT_TRUE(Write(At("link.orva"), "new"));
  struct stat info;
  ASSERT_EQ(lstat(At("link.orva").c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  EXPECT_EQ(Get(At("real.orva")), "new");
}

// A link that leads nowhere is refused, as cp refuses it: writing through it would make a file
// wherever it points, and replacing it would lose the link.
TEST_F(OutputFile, ALinkThatLeadsNowhereIsRefusedAndStays) {
  ASSERT_EQ(symlink("missing/real.orva", At("dangling.orva").c_str()), 0);
  std::string error;
  EXPECT_FALSE(Write(At("dangling.orva"), "new", {}, &error));
  EXPECT_NE(error.find("it is a link to 'missing/real.orva', which does not exist"), std::string::npos) << error;
  struct stat info;
  ASSERT_EQ(lstat(At("dangling.orva").c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  EXPECT_EQ(Names(), std::set<std::string>{"dangling.orva"});
}

// Names up to the file system's 255 bytes are written: the temporary file's name is cut to fit.
TEST_F(OutputFile, NamesUpTo255BytesAreWritten) {
  for (size_t length : {200, 247, 248, 255}) {
    std::string error;
    EXPECT_TRUE(Write(At(std::string(length, 'n')), "x", {}, &error)) << length << ": " << error;
  }
  EXPECT_EQ(Names().size(), 4u);  // and no temporary file left
}

// A signal handler removes the temporary files of the outputs being written; an output opened
// later removes those that ended runs left in its folder, but not one of a process still running
// nor a name that only looks like one.
TEST_F(OutputFile, TemporaryFilesAreRemovedOnASignalAndWhenLeftOver) {
  const std::string dead = ".game.orva.orva999999999.AbCdEf", running = ".game.orva.orva" + std::to_string(getppid()) + ".AbCdEf";
  const std::string other = ".notes.orva999999999.AbCdEf", unlike = ".game.orva.orva999999999.AbCdE";
  for (const std::string& name : {dead, running, other, unlike}) {
    Put(At(name), "left");
    timespec old[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
    utimensat(AT_FDCWD, At(name).c_str(), old, 0);
  }
  TOutputFile file;
  std::string error;
  ASSERT_TRUE(file.Open(At("site.html"), {}, &error)) << error;
  ASSERT_TRUE(file.Write("half", 4, &error));
  EXPECT_EQ(Names().size(), 3u);  // the stale ones gone, ours made
  RemoveTemporaryOutputs();
  EXPECT_EQ(Names(), (std::set<std::string>{running, unlike}));
  file.Abandon();
}

TEST_F(OutputFile, DevicesAndPipesAreWrittenIntoNeverReplaced) {
  struct stat before, after;
  ASSERT_EQ(stat("/dev/null", &before), 0);
  ASSERT_TRUE(Write("/dev/null", "nothing"));
  ASSERT_EQ(stat("/dev/null", &after), 0);
  EXPECT_TRUE(S_ISCHR(after.st_mode));
  EXPECT_EQ(before.st_ino, after.st_ino);
  std::string error;
  EXPECT_FALSE(Write("/dev/full", "x", {}, &error));  // a device's own failure is reported
  EXPECT_NE(error.find("'/dev/full'"), std::string::npos) << error;

  // A pipe nobody reads yet: opening it does not wait, and what is written waits in it.
  ASSERT_EQ(mkfifo(At("pipe").c_str(), 0600), 0);
  TOutputFile file;
  ASSERT_TRUE(file.Open(At("pipe"), {}, &error)) << error;
  EXPECT_TRUE(file.Direct());
  int reader = open(At("pipe").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  ASSERT_TRUE(file.Write("frames", 6, &error) && file.Commit(&error)) << error;
  char got[8] = {};
  EXPECT_EQ(read(reader, got, sizeof got), 6);
  EXPECT_STREQ(got, "frames");
  close(reader);
  ASSERT_EQ(lstat(At("pipe").c_str(), &after), 0);
  EXPECT_TRUE(S_ISFIFO(after.st_mode));
}

TEST_F(OutputFile, RefusalsNameTheFileAndTouchNothing) {
  std::string error;
  mkdir(At("folder").c_str(), 0755);
  EXPECT_FALSE(Write(At("folder"), "x", {}, &error));
  EXPECT_NE(error.find("it is a folder"), std::string::npos) << error;
  EXPECT_FALSE(Write(At("missing/game.orva"), "x", {}, &error));
  EXPECT_NE(error.find("missing/game.orva"), std::string::npos) << error;

  TOutputOptions once;
  once.NoReplace = true;
  Put(At("game.xml"), "mine");
  EXPECT_FALSE(Write(At("game.xml"), "starter", once, &error));
  EXPECT_NE(error.find("exists"), std::string::npos) << error;
  EXPECT_EQ(Get(At("game.xml")), "mine");
  EXPECT_TRUE(Write(At("fresh.xml"), "starter", once, &error)) << error;
  EXPECT_EQ(Get(At("fresh.xml")), "starter");

  if (geteuid() != 0) {  // the superuser may write anything
    Put(At("locked"), "keep");
    chmod(At("locked").c_str(), 0444);
    EXPECT_FALSE(Write(At("locked"), "x", {}, &error));
    EXPECT_EQ(Get(At("locked")), "keep");
  }
}

TEST_F(OutputFile, AnOutputThatIsAnInputIsRefusedWithBothNames) {
  Put(At("game.xml"), "<Application/>");
  Put(At("other.xml"), "<Application/>");
  ASSERT_EQ(link(At("game.xml").c_str(), At("hard.xml").c_str()), 0);
  ASSERT_EQ(symlink("game.xml", At("soft.xml").c_str()), 0);
  const std::vector<TNamedInput> inputs = {{At("game.xml"), "the project"}, {At("later.rec"), "the recording"}};
  struct TCase {
    std::string Output;
    bool Refused;
  } cases[] = {
      {At("game.xml"), true},
      {At("hard.xml"), true},                  // another name of the same file
      {At("soft.xml"), true},                  // a link to it
      {Dir + "/./game.xml", true},
      {At("other.xml"), false},
      {At("new.orva"), false},                 // does not exist yet
      {At("later.rec"), true},                 // neither exists: the same place
      {"/dev/null", false},
  };
  for (const TCase& c : cases) {
    std::string error;
    EXPECT_EQ(!CheckOutputIsNoInput(c.Output, inputs, &error), c.Refused) << c.Output;
    if (c.Refused) {
      EXPECT_NE(error.find("'" + c.Output + "'"), std::string::npos) << error;
      EXPECT_NE(error.find("the same file as the"), std::string::npos) << error;
    }
  }
}

}  // namespace
