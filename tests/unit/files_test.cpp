#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <list>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/files.h"
#include "app/logic.h"
#include "core/integer_text.h"
#include "platform/data_file.h"
#include "app/startup.h"

namespace fs = std::filesystem;

namespace {

template <typename T>
T* Make(TNuComponentList* parent) {
  return static_cast<T*>(CreateComponent(&T::Class, parent));
}

void WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> FloatBytes(std::initializer_list<float> values) {
  std::vector<uint8_t> bytes;
  for (float v : values) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(bits >> (8 * i)));
  }
  return bytes;
}

fs::path ExeFolder() { return fs::read_symlink("/proc/self/exe").parent_path(); }

// Data files live in a folder of their own beside the test program, named after the process,
// so that the reads go through the real path beside the executable.
class DataFiles : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { StartEngine(false); }
  void SetUp() override {
    app = Make<TNuApplication>(nullptr);
    owner = new TNuComponentList;
    folder = "files_test_" + std::to_string(getpid());
    fs::create_directories(ExeFolder() / folder);
  }
  void TearDown() override {
    delete owner;
    app->Destroy();
    fs::remove_all(ExeFolder() / folder);
  }
  std::string Beside(const std::string& name, const std::vector<uint8_t>& bytes) {
    WriteFile(ExeFolder() / folder / name, bytes);
    return folder + "/" + name;
  }
  TNuFile* File(const std::string& name, uint8_t encoding) {
    names.push_back(name);
    TNuFile* file = Make<TNuFile>(owner);
    file->FileName = names.back().c_str();
    file->Encoding = encoding;
    return file;
  }
  TPropertyRef Clear(int32_t element) {
    return {app, FindPropertyByName(GetProperties(app), "ClearColor"), element};
  }
  TFileMoveData* Move(TNuComponentList* list, int32_t element) {
    TFileMoveData* move = Make<TFileMoveData>(list);
    move->Property = Clear(element);
    return move;
  }
  void Read(TNuFile* file, uint8_t action = 0) {
    TFileAction* read = Make<TFileAction>(owner);
    read->File = file;
    read->Action = action;
    read->Run();
  }
  void SetClear(float r, float g, float b, float a) {
    app->ClearColor[0] = r;
    app->ClearColor[1] = g;
    app->ClearColor[2] = b;
    app->ClearColor[3] = a;
  }
  std::vector<float> ClearColor() { return {app->ClearColor, app->ClearColor + 4}; }

  TNuApplication* app = nullptr;
  TNuComponentList* owner = nullptr;
  std::string folder;
  std::list<std::string> names;  // the files' names live as long as the test
};

TEST_F(DataFiles, BothEncodingsAndTheEndOfTheFile) {
  struct Case {
    const char* name;
    uint8_t encoding;
    std::vector<uint8_t> bytes;
    std::vector<float> expected;  // ClearColor after four moves, from -1 -1 -1 -1
  } cases[] = {
      {"bytes", FileEncodingBytes, {10, 20, 255}, {10, 20, 255, -1}},
      {"floats", FileEncodingFloats, FloatBytes({1.5f, -2.25f, 1e30f}), {1.5f, -2.25f, 1e30f, -1}},
      // A float cut short at the end is no value.
      {"partial float", FileEncodingFloats, {0, 0, 0xc0, 0x3f, 1, 2}, {1.5f, -1, -1, -1}},
      {"unknown encoding", 2, {10, 20, 30, 40}, {-1, -1, -1, -1}},
      {"empty", FileEncodingBytes, {}, {-1, -1, -1, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TNuFile* file = File(Beside(c.name, c.bytes), c.encoding);
    for (int32_t i = 0; i < 4; ++i) Move(file->OnRead, i);
    SetClear(-1, -1, -1, -1);
    app->Dirty = 0;
    Read(file);
    EXPECT_EQ(ClearColor(), c.expected);
    EXPECT_EQ(app->Dirty, 0);  // written straight to memory
    EXPECT_EQ(FileReading, 0);
    EXPECT_EQ(CurrentFileStream, nullptr);
  }
}

TEST_F(DataFiles, EveryReadStartsAtTheBeginningAndMovesOutsideReadsDoNothing) {
  TNuFile* file = File(Beside("data", {7, 8}), FileEncodingBytes);
  Move(file->OnRead, 0);
  TFileMoveData* outside = Move(owner, 1);
  SetClear(0, 0, 0, 0);
  outside->Run();  // before any read
  Read(file, 0);
  EXPECT_EQ(ClearColor(), (std::vector<float>{7, 0, 0, 0}));
  app->ClearColor[0] = 0;
  Read(file, 1);  // Action is not consulted
  EXPECT_EQ(ClearColor(), (std::vector<float>{7, 0, 0, 0}));
  outside->Run();  // after the read
  EXPECT_EQ(ClearColor(), (std::vector<float>{7, 0, 0, 0}));
  EXPECT_EQ(CurrentFile, file);  // not cleared

  // Inside a loop, the usual way a layout is read: one value per iteration.
  TNuFile* layout = File(Beside("layout", {1, 2, 3, 4, 5}), FileEncodingBytes);
  TRepeat* loop = Make<TRepeat>(layout->OnRead);
  loop->Count = 5;
  Move(loop->OnIteration, 2);
  Read(layout);
  EXPECT_EQ(app->ClearColor[2], 5);
}

TEST_F(DataFiles, NestedReadsKeepTheirOwnPlace) {
  TNuFile* inner = File(Beside("inner", FloatBytes({0.5f})), FileEncodingFloats);
  Move(inner->OnRead, 1);
  TNuFile* outer = File(Beside("outer", {10, 20}), FileEncodingBytes);
  Move(outer->OnRead, 0);
  Make<TFileAction>(outer->OnRead)->File = inner;
  Move(outer->OnRead, 2);  // goes on with the outer file, as bytes
  SetClear(0, 0, 0, 0);
  Read(outer);
  EXPECT_EQ(ClearColor(), (std::vector<float>{10, 0.5f, 20, 0}));
  EXPECT_EQ(FileReading, 0);
  EXPECT_EQ(CurrentFileStream, nullptr);
}

TEST_F(DataFiles, LevelNumbersInNames) {
  struct Case {
    float level;
    const char* name;
  } cases[] = {{3.7f, "level3"}, {-2.5f, "level-2"}, {-0.5f, "level-0"}, {12, "level12"}};
  TNuFile* file = File(folder + "/level", FileEncodingBytes);
  file->FileNameFloatRef = {app, FindPropertyByName(GetProperties(app), "HitCategory"), 0};
  for (const Case& c : cases) {
    app->HitCategory = c.level;
    char name[256];
    DataFileName(file, name);
    EXPECT_EQ(std::string(name), folder + "/" + c.name);
  }
  // And the file so named is the one read.
  Beside("level3", {42});
  Beside("level", {1});
  Move(file->OnRead, 0);
  app->HitCategory = 3.7f;
  Read(file);
  EXPECT_EQ(app->ClearColor[0], 42);
  file->FileNameFloatRef.Component = nullptr;  // no component: the name alone
  Read(file);
  EXPECT_EQ(app->ClearColor[0], 1);
  Make<TFileAction>(owner)->Run();  // no file: nothing
}

using DataFilesDeathTest = DataFiles;

TEST_F(DataFilesDeathTest, BrokenReadsEndWithTheFilesName) {
  TNuFile* missing = File(folder + "/missing", FileEncodingBytes);
  EXPECT_EXIT(Read(missing), testing::ExitedWithCode(1), "ORVA Error: Cannot read data file \"files_test_[0-9]+/missing\"");

  TNuFile* loop = File(Beside("loop", {1}), FileEncodingBytes);
  Make<TFileAction>(loop->OnRead)->File = loop;
  EXPECT_EXIT(Read(loop), testing::ExitedWithCode(1), "Data file \"files_test_[0-9]+/loop\" is read again");

  // 250 bytes of name and a number that makes it longer than 255.
  std::string stem = folder + "/" + std::string(250 - folder.size() - 1, 'a');
  TNuFile* longName = File(stem, FileEncodingBytes);
  longName->FileNameFloatRef = {app, FindPropertyByName(GetProperties(app), "HitCategory"), 0};
  app->HitCategory = 123456;
  EXPECT_EXIT(Read(longName), testing::ExitedWithCode(1), "Data file \"files_test_[0-9]+/aaaa.*longer than 255 bytes");
}

// The confinement itself, on a folder of its own: what a project's name may reach.
class Confined : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("orva_confined_" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "game" / "levels");
    WriteFile(root / "secret", {6, 6, 6});
    WriteFile(root / "game" / "levels" / "one", {1});
    WriteFile(root / "game" / "..dots", {2});
    fs::create_symlink(root / "secret", root / "game" / "escape");
    fs::create_symlink(root, root / "game" / "up");
    fs::create_symlink("levels/one", root / "game" / "alias");
    game = (root / "game").string();
  }
  void TearDown() override { fs::remove_all(root); }
  fs::path root;
  std::string game;
};

TEST_F(Confined, NamesInsideTheFolderAreRead) {
  for (const char* name : {"levels/one", "alias", "..dots", "./levels/one", "levels//one"}) {
    TFileData data = ReadConfinedFile(game.c_str(), name);
    EXPECT_EQ(data.Size, 1) << name;
    delete[] data.Data;
  }
}

TEST_F(Confined, NamesThatLeaveTheFolderAreRefused) {
  struct Case {
    std::string name;
    const char* message;
  } cases[] = {
      {"../secret", "\"\\.\\./secret\" is refused: a name may not contain \"\\.\\.\""},
      {"levels/../../secret", "may not contain"},
      {"levels/..", "may not contain"},
      {(root / "secret").string(), "is refused: names are relative"},
      {"escape", "\"escape\" is refused: it leads outside"},
      {"up/secret", "\"up/secret\" is refused: it leads outside"},
      {std::string(256, 'n'), "\"nnnn.*\\.\\.\\.\" \\(256 bytes\\) has a name longer than 255 bytes"},
      {"", "A data file has no name"},
      {"levels", "Cannot read data file \"levels\" .*not a regular file"},
      {"nothing", "Cannot read data file \"nothing\" .*No such file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(ReadConfinedFile(game.c_str(), c.name.c_str()), testing::ExitedWithCode(1),
                std::string("ORVA Error: .*") + c.message);
  }
  // A name of exactly 255 bytes is only looked for.
  EXPECT_EXIT(ReadConfinedFile(game.c_str(), std::string(255, 'n').c_str()), testing::ExitedWithCode(1),
              "Cannot read data file \"nnnn");
}

}  // namespace

namespace {

// The tools gather a game's data files by the player's rule: what the player refuses, they
// refuse with the same message.
TEST_F(Confined, GatheringRefusesWhatThePlayerRefuses) {
  struct Case {
    std::string name;
    const char* message;
  } cases[] = {
      {"../secret", "\"\\.\\./secret\" is refused: a name may not contain \"\\.\\.\""},
      {"levels/../../secret", "may not contain"},
      {(root / "secret").string(), "is refused: names are relative"},
      {"escape", "Data file \"escape\" is refused: it leads outside the game.s folder"},
      {"up/secret", "\"up/secret\" is refused: it leads outside"},
      {"levels", "Cannot read data file \"levels\" .*not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(ReadConfinedFile(game.c_str(), c.name.c_str()), testing::ExitedWithCode(1),
                std::string("ORVA Error: .*") + c.message);
    std::vector<TDataFileBytes> found;
    std::vector<std::string> missing;
    std::string error;
    EXPECT_FALSE(GatherDataFiles({game, {{c.name, false}}}, &found, &missing, &error));
    EXPECT_TRUE(std::regex_search(error, std::regex(c.message))) << error;
  }
  // A numbered name takes every file its number can make, and one that leads outside is refused.
  WriteFile(root / "game" / "levels" / "one7", {7});
  WriteFile(root / "game" / "levels" / "one07", {0});
  std::vector<TDataFileBytes> found;
  std::vector<std::string> missing;
  std::string error;
  ASSERT_TRUE(GatherDataFiles({game, {{"levels/one", true}, {"alias", false}, {"gone", false}}}, &found, &missing, &error))
      << error;
  std::vector<std::string> names;
  for (const TDataFileBytes& file : found) names.push_back(file.Name);
  EXPECT_EQ(names, (std::vector<std::string>{"alias", "levels/one7"}));
  EXPECT_EQ(missing, std::vector<std::string>{"gone"});
  fs::create_symlink(root / "secret", root / "game" / "levels" / "one-3");
  EXPECT_FALSE(GatherDataFiles({game, {{"levels/one", true}}}, &found, &missing, &error));
  EXPECT_NE(error.find("\"levels/one-3\" is refused: it leads outside"), std::string::npos) << error;
}

// Numbered names are the stem and a number as the game writes it, and nothing else.
TEST(NumberedNames, AreTheStemAndTheIntegerTextTheGameAppends) {
  for (float value : {0.0f, 1.0f, -1.0f, 12.9f, -0.5f, 1e30f, INFINITY, -INFINITY, NAN}) {
    char number[IntegerTextSize];
    IntegerText(value, number);
    EXPECT_TRUE(IsNumberedName(std::string("lvl") + number, "lvl")) << number;
  }
  for (const char* name : {"lvl", "lvl01", "lvl-", "lvl-01", "lvl1.5", "lvlx", "lvl+1", "lvl1 ", "lv1", "run.rec"})
    EXPECT_FALSE(IsNumberedName(name, "lvl")) << name;
  EXPECT_FALSE(IsNumberedName("run.rec", "r"));
  EXPECT_TRUE(IsNumberedName("12", ""));
}

// An output is checked against the data files by where it lands, links and other names
// included, and against numbered names with every number, there or not.
TEST_F(Confined, OutputsThatLandOnADataFileAreRefused) {
  WriteFile(root / "game" / "bars1", {1});
  fs::create_hard_link(root / "game" / "bars1", root / "game" / "copy");
  WriteFile(root / "bars1", {1});
  const TDataFiles data = {game, {{"levels/one", false}, {"bars", true}}};
  struct Case {
    std::string output;
    bool refused;
  } cases[] = {
      {game + "/levels/one", true},
      {game + "/alias", true},            // a link to it
      {game + "/./levels//one", true},
      {game + "/bars1", true},
      {game + "/bars-7", true},           // not there yet
      {game + "/levels/../bars2", true},
      {game + "/up/game/bars3", true},    // through a link to a folder above
      {game + "/copy", true},             // another name of bars1
      {game + "/bars01", false},          // a number the game never writes
      {game + "/run.rec", false},
      {game + "/levels/one2", false},     // whole names take no number
      {(root / "bars1").string(), false}, // outside the game's folder
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(!CheckOutputIsNoDataFile(c.output, data, &error), c.refused) << c.output;
    if (c.refused) {
      EXPECT_NE(error.find("a data file the game reads"), std::string::npos) << error;
    }
  }
}

}  // namespace
