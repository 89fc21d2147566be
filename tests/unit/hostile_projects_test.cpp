// Hostile text projects end with a clear error in bounded time and memory: deep nesting, texts
// past the size limit, code and components past theirs, DOCTYPE with entities, a project that
// reads itself as data, and pipes, devices and folders as inputs.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "authoring/compiler.h"

namespace {

std::string Repeat(const std::string& piece, size_t count) {
  std::string text;
  text.reserve(piece.size() * count);
  for (size_t i = 0; i < count; ++i) text += piece;
  return text;
}

std::string FirstError(const TCompileResult& result) { return result.Errors.empty() ? "" : result.Errors[0].Message; }

TEST(HostileProjects, EachEndsWithItsError) {
  const struct {
    const char* Name;
    std::string Text;
    const char* Message;
  } cases[] = {
      {"deep nesting",
       "<Application><OnBegin>" + Repeat("<LogicalGroup><Children>", 100000) + Repeat("</Children></LogicalGroup>", 100000) +
           "</OnBegin></Application>",
       "components are nested more than 500 deep"},
      {"a huge attribute", "<Application Caption=\"" + std::string(33u << 20, 'x') + "\"/>",
       "a project holds at most 32 MB"},
      {"a huge base64 block",
       "<Application><Content><Bitmap><Producers><BitmapFromFile><PixelData>" + Repeat("QUFB", 9u << 20) +
           "</PixelData></BitmapFromFile></Producers></Bitmap></Content></Application>",
       "a project holds at most 32 MB"},
      // Memory grows with what the text makes, not with the text: bounded by limits of their own.
      {"one piece of code of 300 KB",
       "<Application><Declarations><DefineVariable Name=\"V\"/></Declarations><OnUpdate><Expression>" +
           Repeat("V = 1;", 50000) + "</Expression></OnUpdate></Application>",
       "this code is 300000 bytes long; a piece of code holds at most 256 KB (split it over several Expression components)"},
      // Copies: refused as soon as the bound on copies is passed, each target measured once
      // (40,000 uses of a 40,000-component group took a minute when each use walked it).
      {"40,000 uses of a group of 40,000",
       "<Application><OnBegin><LogicalGroup Name=\"T\"><Children>" + Repeat("<LogicalGroup/>", 40000) +
           "</Children></LogicalGroup>" + Repeat("<Use Name=\"T\"/>", 40000) + "</OnBegin></Application>",
       "Use of 'T' makes more than 100000 copied components in all"},
      // Each use counts as a value (a use cost 1 KB of memory, 30 MB of them 1.3 GB).
      {"two million uses",
       "<Application><OnBegin><LogicalGroup Name=\"T\"/>" +
           Repeat("<LogicalGroup><Children>" + Repeat("<Use Name=\"T\"/>", 100) + "</Children></LogicalGroup>", 20500) +
           "</OnBegin></Application>",
       "the project is too large: its components and code hold more than 2000000 property values in all"},
      // Functions whose bodies double at each level.
      {"functions that double",
       "<Application><Declarations><Function Name=\"F0\" Parameters=\"X\">X * X</Function>" + [] {
         std::string defs;
         for (int i = 1; i <= 40; ++i)
           defs += "<Function Name=\"F" + std::to_string(i) + "\" Parameters=\"X\">F" + std::to_string(i - 1) + "(F" +
                   std::to_string(i - 1) + "(X))</Function>";
         return defs;
       }() + "</Declarations></Application>",
       "operations when their functions are written out in it"},
      {"a call that doubles 40 deep",
       "<Application><Declarations><DefineVariable Name=\"V\"/><Function Name=\"Sq\" Parameters=\"X\">X * X</Function>"
       "</Declarations><OnUpdate><Expression>V = " +
           Repeat("Sq(", 40) + "V" + Repeat(")", 40) + ";</Expression></OnUpdate></Application>",
       "the calls of this code make it larger than 100000 operations"},
      {"calls that double 13 deep in 40 pieces of code",
       "<Application><Declarations><DefineVariable Name=\"V\"/><Function Name=\"Sq\" Parameters=\"X\">X * X + 1</Function>"
       "</Declarations><OnUpdate>" +
           Repeat("<Expression>V = " + Repeat("Sq(", 13) + "V" + Repeat(")", 13) + ";</Expression>", 40) +
           "</OnUpdate></Application>",
       "the calls of this project make more than 400000 operations in all"},
      // One list of an image holds at most 65535 components, steps of code too.
      {"code of 70,000 steps",
       "<Application><Declarations><DefineVariable Name=\"V\"/></Declarations><OnUpdate><Expression>" +
           Repeat("V = V + 1;", 14000) + "</Expression></OnUpdate></Application>",
       "steps; a piece of code makes at most 65535 (split it over several Expression components)"},
      {"DOCTYPE with entities",
       "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [<!ENTITY lol \"lol\"><!ENTITY lol2 \"&lol;&lol;&lol;\">]>\n"
       "<Application Caption=\"&lol2;\"/>",
       "a project may not have a DOCTYPE declaration (entities are not expanded)"},
  };
  for (const auto& c : cases) {
    TCompileResult result = CompileProject(c.Text, {});
    bool found = false;
    for (const TDiagnostic& error : result.Errors) found = found || error.Message.find(c.Message) != std::string::npos;
    EXPECT_TRUE(found) << c.Name << ": " << FirstError(result);
  }
}

// (Each of these makes about 2,000,000 values before it stops: a test of its own.)
TEST(HostileProjects, ComponentsPastTheLimitOfValuesEndWithAnError) {
  TCompileResult result = CompileProject("<Application><Content>" + Repeat("<Material/>", 160000) + "</Content></Application>", {});
  ASSERT_FALSE(result.Errors.empty());
  EXPECT_EQ(result.Errors.back().Message,
            "the project is too large: its components and code hold more than 2000000 property values in all");
}

TEST(HostileProjects, CodePastTheLimitOfValuesEndsWithAnError) {
  TCompileResult result =
      CompileProject("<Application><Declarations><DefineVariable Name=\"V\"/></Declarations><OnUpdate>" +
                         Repeat("<Expression>" + Repeat("V = V + 1;", 13000) + "</Expression>", 20) + "</OnUpdate></Application>",
                     {});
  ASSERT_EQ(result.Errors.size(), 1u);
  EXPECT_EQ(result.Errors[0].Message,
            "the project is too large: its components and code hold more than 2000000 property values in all");
}

// The warnings that look around a component (what is drawn after particles, the list a
// DefineCollision runs in) stay linear in full lists: they build, with their warnings held to the
// cap.
TEST(HostileProjects, FullListsOfTrapsBuildWithBoundedWarnings) {
  TCompileResult result = CompileProject(
      "<Application><OnUpdate>" + Repeat("<DefineCollision/>", 60000) + "</OnUpdate><Content><Model><OnRender>" +
          Repeat("<RenderParticles FollowModel=\"false\"/><UseMaterial/>", 30000) + "</OnRender></Model></Content></Application>",
      {});
  EXPECT_TRUE(result.Ok()) << FirstError(result);
  EXPECT_EQ(result.Warnings.size(), 200u);
}

TEST(HostileProjects, AProjectCannotReadItselfOrABlockPastTheLimit) {
  std::string folder = testing::TempDir() + "orva_hostile_XXXXXX";
  ASSERT_NE(mkdtemp(folder.data()), nullptr);
  const std::string project = folder + "/self.xml";
  std::ofstream(project) << "<Application><Content><Bitmap><Producers><BitmapFromFile>"
                            "<PixelData File=\"self.xml\"/></BitmapFromFile></Producers></Bitmap></Content></Application>";
  EXPECT_EQ(FirstError(CompileProjectFile(project, true)), "File names the project file itself");

  const std::string big = folder + "/big.raw";
  { std::ofstream out(big, std::ios::binary); out.seekp((33 << 20) - 1); out.put('\0'); }
  std::ofstream(project) << "<Application><Content><Bitmap><Producers><BitmapFromFile>"
                            "<PixelData File=\"big.raw\"/></BitmapFromFile></Producers></Bitmap></Content></Application>";
  EXPECT_EQ(FirstError(CompileProjectFile(project, true)),
            "the file 'big.raw' is 34603008 bytes long; File takes at most 32 MB");

  const std::string huge = folder + "/huge.xml";
  { std::ofstream out(huge, std::ios::binary); out.seekp((40 << 20) - 1); out.put(' '); }
  EXPECT_EQ(FirstError(CompileProjectFile(huge, true)),
            "the project is 41943040 bytes long; a project holds at most 32 MB");
  unlink(project.c_str());
  unlink(big.c_str());
  unlink(huge.c_str());
  rmdir(folder.c_str());
}

// Inputs that could block or are not files: refused from what they are, before anything waits
// on them (a pipe nobody writes to would hang the compiler), confinement decided first.
TEST(HostileProjects, PipesDevicesAndFoldersAreRefusedWithoutWaiting) {
  std::string folder = testing::TempDir() + "orva_hostile_XXXXXX";
  ASSERT_NE(mkdtemp(folder.data()), nullptr);
  ASSERT_EQ(mkfifo((folder + "/pipe.xml").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((folder + "/pipe.raw").c_str(), 0600), 0);
  ASSERT_EQ(mkdir((folder + "/folder.xml").c_str(), 0700), 0);
  ASSERT_EQ(symlink("/dev/zero", (folder + "/zero.raw").c_str()), 0);
  auto usingFile = [&](const char* name, const char* file) {
    std::string path = folder + "/" + name;
    std::ofstream(path) << "<Application><Content><Bitmap><Producers><BitmapFromFile><PixelData File=\"" << file
                        << "\"/></BitmapFromFile></Producers></Bitmap></Content></Application>";
    return path;
  };
  const struct {
    std::string Project;
    const char* Message;
  } cases[] = {
      {folder + "/pipe.xml", "cannot read the project: it is not a regular file (a pipe or a device)"},
      {"/dev/zero", "cannot read the project: it is not a regular file (a pipe or a device)"},
      {folder + "/folder.xml", "cannot read the project: it is a folder, not a file"},
      {usingFile("pipe-file.xml", "pipe.raw"), "cannot read the file 'pipe.raw': it is not a regular file (a pipe or a device)"},
      {usingFile("zero-file.xml", "zero.raw"), "File must name a file inside the project's folder, not 'zero.raw'"},
      {usingFile("folder-file.xml", "folder.xml"), "cannot read the file 'folder.xml': it is a folder, not a file"},
  };
  for (const auto& c : cases) EXPECT_EQ(FirstError(CompileProjectFile(c.Project, true)), c.Message) << c.Project;
  std::system(("rm -rf '" + folder + "'").c_str());
}

}  // namespace
