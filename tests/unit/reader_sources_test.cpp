// The reader's sources (embedded, appended, orva.dat beside the program), the application as the
// root, and compiled fixtures read back value for value.
#include "core/reader.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/application.h"
#include "authoring/compiler.h"
#include "authoring/image_writer.h"
#include "app/startup.h"
#include "platform/system.h"
#include "tests/unit/reader_test_classes.h"
#include "tests/unit/reader_test_image.h"

namespace {

// ---- sources

class ReaderSourceTest : public testing::Test {
 protected:
  // Folder keeps its trailing slash, so file names are appended to it directly.
  std::string Folder;
  std::string Exe;
  // The appended source carries leaf value 3, unlike the embedded (1) and orva.dat (2) images, so
  // the bytes alone show which source was taken.
  TBytes Image;

  void SetUp() override {
    // The reader test classes are registered before any TImage is built or read, because the
    // images here use their class ids.
    RegisterReaderTestClasses();
    std::string pattern = testing::TempDir() + "orva_reader_XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    Folder = pattern + "/";
    Exe = Folder + "player";
    Image = TImage().LeafValue(3).Bytes();
  }
  // TearDown unlinks only the two files the tests write. rmdir then succeeds only if nothing else
  // was left in the folder.
  void TearDown() override {
    unlink(Exe.c_str());
    unlink((Folder + "orva.dat").c_str());
    rmdir(Folder.c_str());
  }
  static void Write(const std::string& path, const TBytes& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
  }
  // An executable of some bytes with `image` and the magic appended.
  void WriteAppended(const TBytes& image) {
    // The image goes after 1000 filler bytes, and the four bytes 4, 3, 2, 1 end the file.
    TBytes file(1000, 0xCC);
    file.insert(file.end(), image.begin(), image.end());
    for (uint8_t b : {4, 3, 2, 1}) file.push_back(b);
    Write(Exe, file);
  }
  // The bytes the stream would read: from Position to Size.
  static TBytes Window(const TNuInputStream* stream) {
    // The window holds only the unread bytes from Position onward. An appended image that starts
    // 1000 bytes into the file therefore compares equal to the image alone.
    return TBytes(stream->Data + stream->Position, stream->Data + stream->Size);
  }
};

// The source order checked is: appended image, then embedded image, then orva.dat beside the
// program. The four-byte embedded blobs in these cases are skipped as placeholders.
TEST_F(ReaderSourceTest, TakesTheFirstSourceThatExists) {
  const TBytes placeholder{0, 0, 0, 0};
  const TBytes embedded = TImage().LeafValue(1).Bytes();
  const TBytes dataFile = TImage().LeafValue(2).Bytes();
  struct TCase {
    const char* Name;
    const TBytes* Embedded;
    bool Appended;
    bool DataFile;
    const TBytes* Expected;
    const char* Source;
  };
  const TCase cases[] = {
      {"the appended image wins over the embedded one", &embedded, true, true, &Image, "project appended to"},
      {"embedded wins over orva.dat", &embedded, false, true, &embedded, "embedded project"},
      {"placeholder is skipped for the appended image", &placeholder, true, true, &Image, "project appended to"},
      {"no embedded project at all", nullptr, true, false, &Image, "project appended to"},
      {"placeholder and plain executable", &placeholder, false, true, &dataFile, "orva.dat"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case rewrites the executable and creates or removes orva.dat, so nothing from the
    // previous case carries over.
    if (c.Appended) WriteAppended(Image);
    else Write(Exe, TBytes(500, 0x90));
    if (c.DataFile) Write(Folder + "orva.dat", dataFile);
    else unlink((Folder + "orva.dat").c_str());
    std::string source;
    std::unique_ptr<TNuInputStream> stream(
        OpenProjectStream(Exe.c_str(), c.Embedded ? c.Embedded->data() : nullptr,
                          c.Embedded ? static_cast<int32_t>(c.Embedded->size()) : 0, &source));
    EXPECT_EQ(Window(stream.get()), *c.Expected);
    EXPECT_NE(source.find(c.Source), std::string::npos) << source;
    // OwnsData is false only when the stream reads the caller's embedded buffer. For the appended
    // and orva.dat sources, the stream owns its data.
    EXPECT_EQ(stream->OwnsData, c.Expected != &embedded);
    // The stream reads as an image where it starts.
    TTree root(ReadProject(stream.get(), &TReaderLeaf::Class));
    EXPECT_NE(root, nullptr);
  }
}

// With no source, the process exits with code 1. The message names the executable twice (no
// embedded, no appended project) and gives the full path of orva.dat.
TEST_F(ReaderSourceTest, NoSourceNamesTheThreePlacesLookedAt) {
  Write(Exe, TBytes(100, 0x90));
  const TBytes placeholder{1, 2, 3, 4};
  EXPECT_EXIT(OpenProjectStream(Exe.c_str(), placeholder.data(), 4), testing::ExitedWithCode(1),
              "ORVA Error: No project found: " + Folder + "player has no embedded project and none appended, and " +
                  Folder + "orva.dat does not exist");
}

TEST_F(ReaderSourceTest, AnAppendedImageWhoseLengthDoesNotFitIsFatal) {
  TBytes file(10, 0);
  // The last eight bytes are a length word FF FF 00 00 followed by the magic 4, 3, 2, 1. Read as
  // 65535, the length plus the 4 magic bytes is more than the whole 18-byte file.
  for (uint8_t b : {0xFF, 0xFF, 0, 0, 4, 3, 2, 1}) file.push_back(b);  // claims 65535 + 4 bytes
  Write(Exe, file);
  EXPECT_EXIT(OpenProjectStream(Exe.c_str(), nullptr, 0), testing::ExitedWithCode(1),
              "ORVA Error: The project appended to .*player is damaged: its length word 65535 does not fit");
}

TEST_F(ReaderSourceTest, ErrorsNameTheSource) {
  TBytes image = Image;
  // The first byte of the image is the root's class id. Replacing it with ReaderAbstractId makes
  // the reader meet that class at byte offset 0, which the message prints as id 234.
  image[0] = ReaderAbstractId;
  WriteAppended(image);
  // Opening and reading happen inside one lambda, so the death-test child runs both. The source
  // description is passed on, so the fatal message starts with it.
  auto load = [this] {
    std::string source;
    TNuInputStream* stream = OpenProjectStream(Exe.c_str(), nullptr, 0, &source);
    ReadProject(stream, nullptr, source.c_str());
  };
  EXPECT_EXIT(load(), testing::ExitedWithCode(1),
              "ORVA Error: project appended to .*player: class id 234 at byte offset 0 is TReaderAbstract");
}

TEST(ReaderProject, TheApplicationIsTheRoot) {
  StartEngine(false);
  int stored = 0;
  const TNuPropertyList* properties = GetClassProperties(&TNuApplication::Class);
  // Only properties not marked NotStored count toward the image's bit field.
  for (int32_t i = 0; i < properties->Count; ++i) stored += properties->At(i)->NotStored ? 0 : 1;
  TImage image;
  // The image is a single component of class id 43, with one bit per stored property and no bits
  // listed.
  image.Class(43).Bits(stored, {});
  const TBytes bytes = image.Bytes();
  TNuInputStream stream(bytes.data(), static_cast<int32_t>(bytes.size()), false);
  TTree root(ReadProject(&stream, &TNuApplication::Class));
  EXPECT_TRUE(IsA(root.get(), &TNuApplication::Class));
}

// Components in the order of the image: each before its children, nested parts in id order.
void Flatten(TNuComponent* component, std::vector<TNuComponent*>* out) {
  // This is pre-order: the component first, then each child recursively in ForEachChild's order.
  // It must match VisitTree's order, because nodes and components are paired by index.
  out->push_back(component);
  ForEachChild(component, [&](TNuComponent* child) { Flatten(child, out); });
}

// Every value the compiler stored must arrive in the engine's component as the compiler meant it.
void ExpectSameValues(const TAuthNode* expected, TNuComponent* loaded,
                      const std::map<const TAuthNode*, TNuComponent*>& counterpart) {
  // The classes must match first; otherwise property ids would index another class's list.
  ASSERT_EQ(loaded->GetClass(), expected->Entry->Class);
  TNuPropertyList* properties = GetProperties(loaded);
  // Property 0 is skipped, and the loop stops at whichever is shorter: the engine's property list
  // or the compiler's values.
  for (int32_t id = 1; id < properties->Count && id < static_cast<int32_t>(expected->Values.size()); ++id) {
    const TAuthValue& value = expected->Values[static_cast<size_t>(id)];
    const TNuProperty* property = properties->At(id);
    // Values the compiler left out are not checked, since the component keeps whatever it had.
    if (!value.Present) continue;
    SCOPED_TRACE(std::string(loaded->GetClass()->Name) + "." + property->Name);
    const void* storage = PropertyStorage(loaded, property);
    const auto* floats = static_cast<const float*>(storage);
    switch (property->PropType) {
      case PropFloat:
      case PropRect:
      case PropVector3:
        // memcmp compares the float bits, so a NaN or a negative zero must arrive exactly as
        // written, which EXPECT_EQ on floats would not require.
        for (int32_t i = 0; i < PropertyElementCount(property->PropType); ++i)
          EXPECT_EQ(std::memcmp(&floats[i], &value.Floats[i], 4), 0) << i;
        break;
      case PropScalar:
        // The byte is scaled to 0..1; for example, byte 51 must load as 51 / 255 = 0.2f.
        EXPECT_EQ(floats[0], value.Bytes[0] / 255.0f);
        break;
      case PropColor:
        for (int i = 0; i < 4; ++i) EXPECT_EQ(floats[i], value.Bytes[i] / 255.0f);
        break;
      case PropInteger:
        EXPECT_EQ(*static_cast<const int32_t*>(storage), value.Integer);
        break;
      case PropString: {
        const char* text = *static_cast<const char* const*>(storage);
        // Empty text must load as a null pointer, not as an empty string.
        if (value.Text.empty()) {
          EXPECT_EQ(text, nullptr);
        } else {
          EXPECT_EQ(std::string(text ? text : ""), value.Text);
        }
        break;
      }
      case PropByte:
      case PropBoolean:
        EXPECT_EQ(*static_cast<const uint8_t*>(storage), value.Bytes[0]);
        break;
      case PropComponentRef:
        // A reference target is mapped from the compiler's node to its loaded component. at throws
        // if the target is not one of the flattened nodes.
        EXPECT_EQ(*static_cast<TNuComponent* const*>(storage),
                  value.Target ? counterpart.at(value.Target) : nullptr);
        break;
      case PropPropertyRef: {
        const auto* ref = static_cast<const TPropertyRef*>(storage);
        TNuComponent* target = value.Target ? counterpart.at(value.Target) : nullptr;
        EXPECT_EQ(ref->Component, target);
        if (target) {
          // The property is looked up by the compiler's id in the target's own property list, and
          // only when there is a target.
          EXPECT_EQ(ref->Property, FindPropertyById(GetProperties(target), value.PropId));
        }
        EXPECT_EQ(ref->Index, value.Index);
        break;
      }
      case PropBinary: {
        const auto* binary = static_cast<const TBinaryValue*>(storage);
        EXPECT_EQ(TBytes(binary->Data, binary->Data + binary->Size), value.Binary);
        break;
      }
      // Every other type, such as component lists and expressions, is not compared here.
      default:
        break;
    }
  }
}

TEST(ReaderCompiled, FixturesReadBackEveryComponentValueAndReference) {
  StartEngine(false);
  for (const char* fixture : {"all_classes.xml", "compiler_code.xml"}) {
    SCOPED_TRACE(fixture);
    std::ifstream file(std::string(ORVA_FIXTURES "/") + fixture);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    TCompileOptions options;
    options.RequireApplication = true;
    TAuthProject project;
    std::vector<TDiagnostic> errors;
    ASSERT_TRUE(CompileProjectModel(text, options, &project, &errors));
    const TBytes image = WriteImage(project.Root);

    TNuInputStream stream(image.data(), static_cast<int32_t>(image.size()), false);
    TNuBinaryReader reader(&stream);
    // RootClass is set before BeginRead, so the root is read as an application.
    reader.RootClass = &TNuApplication::Class;
    reader.BeginRead();
    TNuComponent* root = reader.ReadComponent(nullptr);
    // A well-formed image is consumed exactly: the main stream up to the first value stream,
    // every value stream to its end.
    EXPECT_EQ(stream.Remaining(), 0);
    for (int t = 0; t < PropTypeCount; ++t)
      if (reader.TypeStreams[t]) {
        EXPECT_EQ(reader.TypeStreams[t]->Remaining(), 0) << t;
      }
    // EndRead comes before TTree takes ownership of the root.
    reader.EndRead();
    TTree tree(root);

    std::vector<const TAuthNode*> expected;
    VisitTree(project.Root, [&](TAuthNode* node) { expected.push_back(node); });
    std::vector<TNuComponent*> loaded;
    Flatten(root, &loaded);
    // The counts must match before nodes and components can be paired by position.
    ASSERT_EQ(loaded.size(), expected.size());
    std::map<const TAuthNode*, TNuComponent*> counterpart;
    // The whole map is built before any comparison, so a reference to a component later in the
    // order still resolves.
    for (size_t i = 0; i < loaded.size(); ++i) counterpart[expected[i]] = loaded[i];
    for (size_t i = 0; i < loaded.size(); ++i) {
      // Every loaded component must have RefId 0.
      EXPECT_EQ(loaded[i]->RefId, 0);
      ExpectSameValues(expected[i], loaded[i], counterpart);
    }
  }
}

TEST(ReaderProjectDeathTest, OnlyTheRootIsAnApplication) {
  StartEngine(false);
  RegisterReaderTestClasses();
  TImage image;
  // The root node's children hold two components, a leaf and then class id 43. The reader reaches
  // 43 at byte offset 6 and must exit, because only the root may be the application.
  image.Class(ReaderNodeId).Bits(NodeStored, {NChildren}).Count(2).LeafValue(1).Class(43);
  const TBytes bytes = image.Bytes();
  EXPECT_EXIT(Read(bytes), testing::ExitedWithCode(1),
              "ORVA Error: test image: a TNuApplication at byte offset 6: only the root may be the application");
}

TEST(ReaderProjectDeathTest, LoadProjectTakesTheEmbeddedImageWhenNothingIsAppended) {
  // This test program links a 16-byte probe as its project: not the placeholder, so it is read.
  EXPECT_EXIT(LoadProject(), testing::ExitedWithCode(1),
              "ORVA Error: embedded project: the image is 16 bytes long, too short");
}

// The bytes EmbeddedProject returns must equal the fixture file exactly, and that file must not be
// empty.
TEST(ReaderEmbedded, TheLinkedProjectIsTheFileChosenAtBuildTime) {
  std::ifstream file(ORVA_FIXTURES "/reader/embedded_probe.bin", std::ios::binary);
  const TBytes expected((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(expected.empty());
  const TEmbeddedProject embedded = EmbeddedProject();
  ASSERT_NE(embedded.Data, nullptr);
  EXPECT_EQ(TBytes(embedded.Data, embedded.Data + embedded.Size), expected);
}

}  // namespace
