/*
 * Tests the platform layer: options read from a command line set through SetLine, the screensaver
 * mode that forces options on, whole-file reads beside the executable or by path, fatal error
 * reports checked by death tests, and the escaping of terminal control bytes. The command line and
 * screensaver mode are shared global state, so each test sets both before it checks options.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/system.h"
#include "platform/text_format.h"

namespace {

// The strings and the pointer array are static so the pointers handed to SetCommandLine stay valid
// after this returns; each call replaces both, so pointers from an earlier call stop being valid.
void SetLine(std::vector<std::string> args) {
  static std::vector<std::string> storage;
  static std::vector<char*> argv;
  storage = std::move(args);
  argv.clear();
  for (auto& a : storage) argv.push_back(a.data());
  SetCommandLine(static_cast<int>(argv.size()), argv.data());
}

TEST(Options, HasOptionScansEachArgumentButNotTheProgramPath) {
  struct Case {
    std::vector<std::string> line;
    char letter;
    bool expected;
  } cases[] = {
      {{"/usr/bin/player"}, 'f', false},
      {{"/usr/bin/player", "-f"}, 'f', true},
      {{"/usr/bin/player", "/f"}, 'f', true},
      {{"/usr/bin/player", "-F"}, 'f', false},
      {{"/usr/bin/player", "-fw"}, 'f', true},
      {{"/usr/bin/player", "-fw"}, 'w', false},
      {{"/home/me/my-sounds/player"}, 's', false},  // the program path is not an option
      {{"/home/me/my-sounds/player", "-w"}, 's', false},
      {{"/srv/ci-check/x-a/screensaver"}, 'c', false},
      {{"/srv/ci-check/x-a/screensaver"}, 'a', false},
      {{"/home/me/games/player"}, 's', false},
      {{"player", "x", "a-w/s"}, 's', true},  // anywhere in each argument
      {{"player", "a/f"}, 'f', true},
      {{"/srv/work/screensaver"}, 's', false},  // folder separators are not options
      {{"/srv/work/screensaver"}, 'w', false},
      {{"/srv/app/screensaver", "/a"}, 'a', true},
      {{"player", "x-w"}, 'w', true},
      {{"player", "-"}, 'f', false},
  };
  // Screensaver mode forces 'f' and 's' on, so it is switched off before the table is checked.
  SetScreensaverMode(false);
  for (const Case& c : cases) {
    SetLine(c.line);
    EXPECT_EQ(HasOption(c.letter), c.expected) << CommandLine() << " '" << c.letter << "'";
  }
  SetLine({"player", "-w", "x"});
  EXPECT_STREQ(CommandLine(), "player -w x");
  EXPECT_EQ(ArgumentCount(), 3);
  EXPECT_STREQ(Argument(1), "-w");
  // With three arguments the valid indexes are 0 to 2, and index 3 answers null.
  EXPECT_EQ(Argument(3), nullptr);
}

TEST(Options, ScreensaverAlwaysHasFullScreenAndSilence) {
  SetLine({"screensaver"});
  SetScreensaverMode(true);
  EXPECT_TRUE(HasOption('f'));
  EXPECT_TRUE(HasOption('s'));
  EXPECT_FALSE(HasOption('w'));
  // Switching the mode off drops the forced options again, which leaves the shared state as the
  // other tests expect.
  SetScreensaverMode(false);
  EXPECT_FALSE(HasOption('f'));
}

TEST(Files, ReadsWholeFilesBesideTheExecutableOrByPath) {
  char* exe = ExeFileName();
  std::string exePath = exe;
  delete[] exe;
  ASSERT_FALSE(exePath.empty());
  // The folder keeps its trailing slash, so "/a/b/test" gives "/a/b/"; with no slash, rfind's npos
  // plus 1 gives an empty folder.
  std::string folder = exePath.substr(0, exePath.rfind('/') + 1);
  // The process id keeps test runs that happen at the same time from writing the same file.
  std::string name = "system_test_" + std::to_string(getpid()) + ".bin";
  FILE* f = std::fopen((folder + name).c_str(), "wb");
  ASSERT_NE(f, nullptr);
  // The NUL inside the data checks that the read follows the size, not the end of a C string.
  std::fwrite("abc\0d", 1, 5, f);
  std::fclose(f);

  // Passing true finds the bare name in the executable's folder.
  TFileData beside = ReadFileToMemory(name.c_str(), true);
  ASSERT_EQ(beside.Size, 5);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(beside.Data), 5), std::string("abc\0d", 5));
  // The caller owns the returned buffer and frees it with delete[].
  delete[] beside.Data;
  TFileData direct = ReadFileToMemory((folder + name).c_str(), false);
  EXPECT_EQ(direct.Size, 5);
  delete[] direct.Data;
  std::remove((folder + name).c_str());

  // The Try form answers null data for a missing file instead of exiting.
  TFileData missing = TryReadFileToMemory("no-such-file.dat", true);
  EXPECT_EQ(missing.Data, nullptr);
}

TEST(FatalDeath, FatalErrorReportsAndExitsWithFailure) {
  // The ^ and $ anchors make the whole error output exactly the message and one newline.
  EXPECT_EXIT(FatalError("Something broke"), ::testing::ExitedWithCode(1), "^ORVA Error: Something broke\n$");
  EXPECT_EXIT(FatalErrorF("bad byte %d", 42), ::testing::ExitedWithCode(1), "ORVA Error: bad byte 42");
  EXPECT_EXIT(ReadFileToMemory("/no/such/file.dat", false), ::testing::ExitedWithCode(1),
              "ORVA Error: .*/no/such/file.dat");
  // A long path is not cut short.
  std::string longPath(2000, 'p');
  EXPECT_EXIT(FatalErrorF("Cannot read %s here", longPath.c_str()), ::testing::ExitedWithCode(1),
              "ORVA Error: Cannot read pp*p here");
}

TEST(TerminalText, EscapeControlsShowsTerminalControlsAndLeavesTextAlone) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain name_1 \\ ok", "plain name_1 \\ ok"},
      {"\x1b[31mred", "\\x1b[31mred"},
      {std::string("nul\0end", 7), "nul\\x00end"},
      {"tab\tline\nret\r del\x7f", "tab\\x09line\\x0aret\\x0d del\\x7f"},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x99\x82", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x99\x82"},  // UTF-8 kept
      {"csi \xc2\x9b" "2J", "csi \\u009b2J"},  // a C1 control written in UTF-8
      {"raw \x9b bad \xc3", "raw \\x9b bad \\xc3"},  // bytes that are not UTF-8
      {"overlong \xc0\xaf \xed\xa0\x80", "overlong \\xc0\\xaf \\xed\\xa0\\x80"},
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(EscapeControls(text), shown);
}

TEST(FatalDeath, FatalErrorShowsControlCharactersEscaped) {
  // The doubled backslashes escape the regex, so the output must hold a literal \x1b and \x07 and
  // not the raw control bytes.
  EXPECT_EXIT(FatalError("no component '\x1b]0;x\x07'"), ::testing::ExitedWithCode(1),
              "^ORVA Error: no component '\\\\x1b]0;x\\\\x07'\n$");
}

}  // namespace
