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

namespace {

using TBytes = std::vector<uint8_t>;

// Builds project images byte by hand: a main stream and one value stream per type, joined with
// the trailer the way the tool chain writes them.
struct TImage {
  TBytes Main;
  TBytes Values[PropTypeCount];

  TImage& Class(uint8_t id) {
    Main.push_back(id);
    return *this;
  }
  // Presence bits of a record with `stored` stored properties; `present` lists their positions.
  TImage& Bits(int stored, std::initializer_list<int> present) {
    TBytes bytes(static_cast<size_t>((stored + 7) / 8), 0);
    for (int i : present) bytes[static_cast<size_t>(i / 8)] |= static_cast<uint8_t>(1 << (i % 8));
    Main.insert(Main.end(), bytes.begin(), bytes.end());
    return *this;
  }
  TImage& Count(int n) {
    if (n < 255) {
      Main.push_back(static_cast<uint8_t>(n));
    } else {
      Main.push_back(255);
      Main.push_back(static_cast<uint8_t>(n & 0xFF));
      Main.push_back(static_cast<uint8_t>(n >> 8));
    }
    return *this;
  }
  TImage& Byte(uint8_t type, uint8_t value) {
    Values[type].push_back(value);
    return *this;
  }
  TImage& Int(uint8_t type, int32_t value) {
    for (int i = 0; i < 4; ++i) Values[type].push_back(static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i)));
    return *this;
  }
  TImage& Float(uint8_t type, float value) {
    int32_t bits;
    std::memcpy(&bits, &value, 4);
    return Int(type, bits);
  }
  TImage& Text(const std::string& text) {
    Byte(PropString, static_cast<uint8_t>(text.size()));
    Values[PropString].insert(Values[PropString].end(), text.begin(), text.end());
    return *this;
  }
  // A leaf record: RefId when not 0, then its value when given.
  TImage& Leaf(int32_t refId, const float* value = nullptr) {
    Class(ReaderLeafId);
    if (refId && value) Bits(2, {0, 1});
    else if (refId) Bits(2, {0});
    else if (value) Bits(2, {1});
    else Bits(2, {});
    if (refId) Int(PropInteger, refId);
    if (value) Float(PropFloat, *value);
    return *this;
  }
  TImage& LeafValue(float value) { return Leaf(0, &value); }

  // `edit` may change the trailer's sizes before they are written.
  TBytes Bytes(const std::function<void(int32_t*)>& edit = nullptr) const {
    TBytes out = Main;
    int32_t sizes[PropTypeCount] = {};
    for (int t = 0; t < PropTypeCount; ++t) {
      out.insert(out.end(), Values[t].begin(), Values[t].end());
      sizes[t] = static_cast<int32_t>(Values[t].size());
    }
    if (edit) edit(sizes);
    auto put = [&out](int32_t v) {
      for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
    };
    for (int32_t size : sizes) put(size);
    put(static_cast<int32_t>(out.size()));  // the image's length less its last word
    return out;
  }
};

struct TTreeDeleter {
  void operator()(TNuComponent* component) const { component->Destroy(); }
};
using TTree = std::unique_ptr<TNuComponent, TTreeDeleter>;

TTree Read(const TBytes& bytes, const TNuClass* rootClass = nullptr) {
  TNuInputStream stream(bytes.data(), static_cast<int32_t>(bytes.size()), false);
  return TTree(ReadProject(&stream, rootClass, "test image"));
}

template <typename T>
T* As(TNuComponent* component) {
  EXPECT_TRUE(IsA(component, &T::Class));
  return static_cast<T*>(component);
}

// Stored positions of TReaderNode's properties (RefId is 0; Time is NotStored).
enum { NRefId, NFloat, NScalar, NRect, NColor, NText, NTarget, NNumber, NLink, NPosition, NChildren, NFlags,
       NNested, NEnabled, NSteps, NBlob, NodeStored };

class ReaderTest : public testing::Test {
 protected:
  void SetUp() override { RegisterReaderTestClasses(); }
};

TEST_F(ReaderTest, ReadsEveryValueEncoding) {
  TImage image;
  image.Class(ReaderNodeId).Bits(NodeStored, {NFloat, NScalar, NRect, NColor, NText, NNumber, NPosition, NChildren,
                                              NFlags, NNested, NEnabled, NSteps, NBlob});
  image.Float(PropFloat, -2.5f).Byte(PropScalar, 51);
  for (float f : {1.0f, 2.0f, 3.0f, 4.0f}) image.Float(PropRect, f);
  for (uint8_t b : {0, 255, 51, 102}) image.Byte(PropColor, b);
  image.Text("hello").Int(PropInteger, -123456);
  for (float f : {0.5f, -1.0f, 1e30f}) image.Float(PropVector3, f);
  image.Byte(PropByte, 200).Byte(PropBoolean, 255).Int(PropBinary, 3);
  for (uint8_t b : {9, 8, 7}) image.Byte(PropBinary, b);
  // Nested parts follow in id order: Children (two leaves), Nested (a leaf), Steps (one leaf).
  image.Count(2).LeafValue(10).LeafValue(11).LeafValue(12).Count(1).LeafValue(13);

  TTree root = Read(image.Bytes());
  auto* node = As<TReaderNode>(root.get());
  EXPECT_EQ(node->Float, -2.5f);
  EXPECT_EQ(node->Scalar, 51 / 255.0f);
  EXPECT_EQ(node->Rect[0], 1.0f);
  EXPECT_EQ(node->Rect[3], 4.0f);
  EXPECT_EQ(node->Color[0], 0.0f);
  EXPECT_EQ(node->Color[1], 1.0f);
  EXPECT_EQ(node->Color[2], 0.2f);
  EXPECT_EQ(node->Color[3], 0.4f);
  EXPECT_STREQ(node->Text, "hello");
  EXPECT_EQ(node->Number, -123456);
  EXPECT_EQ(node->Position[1], -1.0f);
  EXPECT_EQ(node->Position[2], 1e30f);
  EXPECT_EQ(node->Flags, 200);
  EXPECT_EQ(node->Enabled, 255);
  ASSERT_EQ(node->Blob.Size, 3);
  EXPECT_EQ(TBytes(node->Blob.Data, node->Blob.Data + 3), (TBytes{9, 8, 7}));
  EXPECT_EQ(node->Time, 7.0f);  // NotStored: keeps its default, takes no bit
  ASSERT_EQ(node->Children->Count, 2);
  EXPECT_EQ(As<TReaderLeaf>(node->Children->At(0))->Value, 10.0f);
  EXPECT_EQ(As<TReaderLeaf>(node->Children->At(1))->Value, 11.0f);
  EXPECT_EQ(node->Children->At(1)->ParentList, node->Children);
  ASSERT_NE(node->Nested, nullptr);
  EXPECT_EQ(As<TReaderLeaf>(node->Nested)->Value, 12.0f);
  EXPECT_EQ(node->Nested->ParentList, nullptr);
  ASSERT_EQ(node->Steps->Count, 1);
  EXPECT_EQ(As<TReaderLeaf>(node->Steps->At(0))->Value, 13.0f);
  EXPECT_TRUE(node->Dirty);
}

TEST_F(ReaderTest, AbsentValuesKeepTheirDefaultsAndEmptyBinariesGiveNoBlock) {
  TImage image;
  image.Class(ReaderNodeId).Bits(NodeStored, {NText, NBlob, NSteps});
  image.Text("").Int(PropBinary, 0).Count(1);
  image.Class(ReaderNodeId).Bits(NodeStored, {NText, NBlob}).Text("x").Int(PropBinary, -5);
  TTree root = Read(image.Bytes());
  auto* node = As<TReaderNode>(root.get());
  EXPECT_EQ(node->Text, nullptr);  // length 0 reads as none
  EXPECT_EQ(node->Blob.Data, nullptr);
  EXPECT_EQ(node->Blob.Size, 0);
  EXPECT_EQ(node->Float, 0.0f);
  EXPECT_EQ(node->Nested, nullptr);
  auto* step = As<TReaderNode>(node->Steps->At(0));
  EXPECT_STREQ(step->Text, "x");  // the empty text took only its length byte
  EXPECT_EQ(step->Blob.Data, nullptr);
  EXPECT_EQ(step->Blob.Size, 0);  // a negative size is no block, and no size either
}

TEST_F(ReaderTest, ChildCountsAboveTwoHundredFiftyFourTakeAWord) {
  struct TCase {
    int Children;
    TBytes CountBytes;
  };
  for (const TCase& c : {TCase{254, {254}}, TCase{255, {255, 255, 0}}, TCase{300, {255, 44, 1}}}) {
    SCOPED_TRACE(c.Children);
    TImage image;
    image.Class(ReaderNodeId).Bits(NodeStored, {NChildren, NSteps}).Count(c.Children);
    EXPECT_EQ(TBytes(image.Main.begin() + 3, image.Main.end()), c.CountBytes);
    for (int i = 0; i < c.Children; ++i) image.LeafValue(static_cast<float>(i));
    // A second list after the first proves the count took exactly its bytes.
    image.Count(1).LeafValue(-1);
    TTree root = Read(image.Bytes());
    auto* node = As<TReaderNode>(root.get());
    ASSERT_EQ(node->Children->Count, c.Children);
    for (int i = 0; i < c.Children; ++i)
      ASSERT_EQ(As<TReaderLeaf>(node->Children->At(i))->Value, static_cast<float>(i));
    ASSERT_EQ(node->Steps->Count, 1);
    EXPECT_EQ(As<TReaderLeaf>(node->Steps->At(0))->Value, -1.0f);
  }
}

TEST_F(ReaderTest, NineStoredPropertiesTakeTwoPresenceBytesAndNotStoredOnesNone) {
  // Three records back to back inside a list: with the ninth present, without it, and with all.
  TImage image;
  image.Class(ReaderNodeId).Bits(NodeStored, {NChildren}).Count(3);
  image.Class(ReaderNineId).Bits(9, {1, 8}).Int(PropInteger, 1).Int(PropInteger, 8);
  image.Class(ReaderNineId).Bits(9, {7}).Int(PropInteger, 7);
  image.Class(ReaderNineId).Bits(9, {1, 2, 3, 4, 5, 6, 7, 8});
  for (int v = 11; v <= 18; ++v) image.Int(PropInteger, v);
  TTree root = Read(image.Bytes());
  auto* children = As<TReaderNode>(root.get())->Children;
  ASSERT_EQ(children->Count, 3);
  auto* first = As<TReaderNine>(children->At(0));
  EXPECT_EQ(first->A, 1);
  EXPECT_EQ(first->H, 8);
  EXPECT_EQ(first->B, 0);
  auto* second = As<TReaderNine>(children->At(1));
  EXPECT_EQ(second->G, 7);
  EXPECT_EQ(second->H, 0);
  auto* third = As<TReaderNine>(children->At(2));
  EXPECT_EQ(std::vector<int32_t>({third->A, third->B, third->C, third->D, third->E, third->F, third->G, third->H}),
            std::vector<int32_t>({11, 12, 13, 14, 15, 16, 17, 18}));
  EXPECT_EQ(third->RunA, -1);
  EXPECT_EQ(third->RunB, -2);
}

TEST_F(ReaderTest, ReferencesResolveAndEveryRefIdIsZeroAfterLoading) {
  // Root (RefId 1) refers forward to the node with RefId 3 and to a leaf's Value by property id;
  // the node refers back to the root and to property id 40 of the leaf, which has no such id.
  // RefId 4 lies inside the table but belongs to no component: it resolves to none.
  TImage image;
  image.Class(ReaderNodeId).Bits(NodeStored, {NRefId, NTarget, NLink, NChildren});
  image.Int(PropInteger, 1).Int(PropComponentRef, 3).Int(PropPropertyRef, 2).Byte(PropPropertyRef, 1).Byte(
      PropPropertyRef, 0);
  image.Count(4).Leaf(2);
  image.Class(ReaderNodeId).Bits(NodeStored, {NRefId, NTarget, NLink});
  image.Int(PropInteger, 3).Int(PropComponentRef, 1).Int(PropPropertyRef, 2).Byte(PropPropertyRef, 40).Byte(
      PropPropertyRef, 7);
  image.Class(ReaderNodeId).Bits(NodeStored, {NTarget, NLink});
  image.Int(PropComponentRef, 4).Int(PropPropertyRef, 0).Byte(PropPropertyRef, 3).Byte(PropPropertyRef, 2);
  image.Leaf(5);

  TTree root = Read(image.Bytes());
  auto* node = As<TReaderNode>(root.get());
  auto* leaf = node->Children->At(0);
  auto* forward = As<TReaderNode>(node->Children->At(1));
  auto* dangling = As<TReaderNode>(node->Children->At(2));
  EXPECT_EQ(node->Target, forward);
  EXPECT_EQ(node->Link.Component, leaf);
  EXPECT_EQ(node->Link.Property, FindPropertyById(GetProperties(leaf), 1));
  EXPECT_EQ(ResolvePropertyRef(node->Link), &As<TReaderLeaf>(leaf)->Value);
  EXPECT_EQ(forward->Target, node);
  EXPECT_EQ(forward->Link.Component, leaf);
  EXPECT_EQ(forward->Link.Property, nullptr);
  EXPECT_EQ(forward->Link.Index, 7);
  EXPECT_EQ(dangling->Target, nullptr);
  EXPECT_EQ(dangling->Link.Component, nullptr);
  EXPECT_EQ(dangling->Link.Property, nullptr);  // RefId 0: the property id byte is not kept
  EXPECT_EQ(dangling->Link.Index, 2);
  for (int i = 0; i < node->Children->Count; ++i) EXPECT_EQ(node->Children->At(i)->RefId, 0);
  EXPECT_EQ(node->RefId, 0);
}

TEST_F(ReaderTest, DuplicateAndNegativeRefIdsAreZeroAfterLoadingToo) {
  // Two leaves share RefId 1 (the later one wins), a third has RefId -3. A deep copy relies on
  // every RefId being 0, so it must copy the tree with the reference intact.
  TImage image;
  image.Class(ReaderNodeId).Bits(NodeStored, {NTarget, NChildren}).Int(PropComponentRef, 1);
  image.Count(3).Leaf(1).Leaf(1).Leaf(-3);
  TTree root = Read(image.Bytes());
  auto* node = As<TReaderNode>(root.get());
  EXPECT_EQ(node->Target, node->Children->At(1));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(node->Children->At(i)->RefId, 0) << i;
  TTree copy(DeepCopy(node));
  auto* copied = As<TReaderNode>(copy.get());
  EXPECT_EQ(copied->Target, copied->Children->At(1));
}

TEST_F(ReaderTest, LoadingMarksWhatHasValuesAndItsAncestorsDirty) {
  // root > a (nothing present but its list) > b (a value); root > c (nothing present).
  TImage image;
  image.Class(ReaderNodeId).Bits(NodeStored, {NChildren}).Count(2);
  image.Class(ReaderNodeId).Bits(NodeStored, {NSteps}).Count(1).LeafValue(1);
  image.Leaf(0);
  TTree root = Read(image.Bytes());
  auto* node = As<TReaderNode>(root.get());
  auto* a = As<TReaderNode>(node->Children->At(0));
  auto* c = node->Children->At(1);
  EXPECT_TRUE(a->Steps->At(0)->Dirty);
  EXPECT_TRUE(a->Steps->MemberDirty);
  EXPECT_TRUE(a->Dirty);  // its list was present
  EXPECT_TRUE(node->Children->MemberDirty);
  EXPECT_TRUE(node->Dirty);
  EXPECT_FALSE(c->Dirty);
}

TBytes Chain(int depth) {
  TImage image;
  for (int i = 1; i < depth; ++i) image.Class(ReaderNodeId).Bits(NodeStored, {NChildren}).Count(1);
  image.LeafValue(42);
  return image.Bytes();
}

TEST_F(ReaderTest, NestingUpToTheLimitReadsCopiesAndDestroys) {
  TTree root = Read(Chain(MaxComponentNesting));
  TNuComponent* deepest = root.get();
  int depth = 1;
  while (IsA(deepest, &TReaderNode::Class)) {
    deepest = static_cast<TReaderNode*>(deepest)->Children->At(0);
    ++depth;
  }
  EXPECT_EQ(depth, MaxComponentNesting);
  EXPECT_EQ(As<TReaderLeaf>(deepest)->Value, 42.0f);
  TTree copy(DeepCopy(root.get()));
}

TEST_F(ReaderTest, ReferenceAndMemberClassesAreCheckedWhenTheyMatch) {
  TImage image;
  image.Class(ReaderTypedId).Bits(4, {1, 2, 3}).Int(PropComponentRef, 5).Int(PropPropertyRef, 5);
  image.Byte(PropPropertyRef, 1).Byte(PropPropertyRef, 0).Count(1).Leaf(5);
  TTree root = Read(image.Bytes(), &TReaderTyped::Class);
  auto* typed = As<TReaderTyped>(root.get());
  EXPECT_EQ(typed->Leaf, typed->Leaves->At(0));
  EXPECT_EQ(typed->LeafValue.Component, typed->Leaf);
}

TEST_F(ReaderTest, AReaderGivenUpByAFatalHandlerDestroysWhatItBuilt) {
  // The second nested node's list claims more children than there are: the root, its first
  // child and the nested node under construction are all left when the handler throws.
  struct TEscape {};
  SetFatalHandler([](const char*) { throw TEscape{}; });
  const int alive = TReaderLeaf::Alive;
  TImage image;
  image.Class(ReaderNodeId).Bits(NodeStored, {NText, NChildren, NNested}).Text("kept").Count(1).LeafValue(1);
  image.Class(ReaderNodeId).Bits(NodeStored, {NChildren}).Count(2).LeafValue(2);
  const TBytes bytes = image.Bytes();
  EXPECT_THROW(Read(bytes), TEscape);
  // Failing in EndRead, after the whole tree was read: a reference past the table.
  TImage late;
  late.Class(ReaderNodeId).Bits(NodeStored, {NTarget, NChildren}).Int(PropComponentRef, 7).Count(1).LeafValue(1);
  const TBytes lateBytes = late.Bytes();
  EXPECT_THROW(Read(lateBytes), TEscape);
  SetFatalHandler(nullptr);
  EXPECT_EQ(TReaderLeaf::Alive, alive);
}

// ---- malformed images

struct TMalformed {
  const char* Name;
  std::function<TBytes()> Make;
  const char* Expected;  // regular expression the message must match
  const TNuClass* RootClass = nullptr;
};

TBytes OneLeaf() { return TImage().LeafValue(1).Bytes(); }

const TMalformed MalformedImages[] = {
    {"TooShort", [] { return TBytes(40, 0); }, "test image: the image is 40 bytes long, too short for its 64-byte"},
    {"WrongLastWord",
     [] {
       TBytes bytes = OneLeaf();
       bytes.back() = 0x7F;
       return bytes;
     },
     "last word is 2130706498, but the image is 70 bytes long"},
    {"StreamSizeBeyondImage", [] { return TImage().LeafValue(1).Bytes([](int32_t* s) { s[PropFloat] = 1000; }); },
     "trailer entry at byte offset 6 gives the PropFloat value stream 1000 bytes, but only 6 bytes of the image"},
    {"EmptyMainStream", [] { return TImage().Bytes(); }, "main stream ends at byte offset 0 where a component record"},
    {"MainStreamEndsInPresenceBits", [] { return TImage().Class(ReaderNodeId).Byte(PropByte, 0).Bytes(); },
     "inside the presence bits of a TReaderNode at byte offset 0"},
    {"MainStreamEndsInChildCount", [] { return TImage().Class(ReaderNodeId).Bits(NodeStored, {NChildren}).Bytes(); },
     "ends at byte offset 3, inside the child count of TReaderNode.Children"},
    {"MainStreamEndsInWideChildCount",
     [] {
       TImage image;
       image.Class(ReaderNodeId).Bits(NodeStored, {NChildren}).Main.push_back(255);
       return image.Bytes();
     },
     "inside the child count of TReaderNode.Children"},
    {"ChildCountPastTheData",
     [] { return TImage().Class(ReaderNodeId).Bits(NodeStored, {NChildren}).Count(200).LeafValue(1).Bytes(); },
     "TReaderNode.Children at byte offset 3 counts 200 children, but only 2 bytes"},
    {"ClassIdPastTheRegistry", [] { return TImage().Class(255).Bits(8, {}).Bytes(); },
     "unknown class id 255 at byte offset 0"},
    {"EmptyRegistrySlot",
     [] { return TImage().Class(ReaderNodeId).Bits(NodeStored, {NSteps}).Count(1).Class(ReaderEmptyId).Bytes(); },
     "class id 235 at byte offset 4 names no component class"},
    {"AbstractClass", [] { return TImage().Class(ReaderAbstractId).Bits(1, {}).Bytes(); },
     "class id 234 at byte offset 0 is TReaderAbstract, an abstract class"},
    {"RefIdPastTheTable",
     [] {
       TImage image;
       image.Class(ReaderNodeId).Bits(NodeStored, {NRefId, NTarget}).Int(PropInteger, 1).Int(PropComponentRef, 9);
       return image.Bytes();
     },
     "TReaderNode.Target refers to RefId 9 at byte offset 3, but no component has it"},
    {"NegativeRefId",
     [] {
       TImage image;
       image.Class(ReaderNodeId).Bits(NodeStored, {NLink}).Int(PropPropertyRef, -1).Byte(PropPropertyRef, 0);
       image.Byte(PropPropertyRef, 0);
       return image.Bytes();
     },
     "TReaderNode.Link refers to RefId -1 at byte offset 3"},
    {"RefIdBeyondAnyImage", [] { return TImage().Leaf(1000000).Bytes(); },
     "TReaderLeaf at byte offset 0 has RefId 1000000, more than an image of this size"},
    {"NestingTooDeep", [] { return Chain(MaxComponentNesting + 1); },
     "nested deeper than 2000 levels at byte offset 8000"},
    {"NestedComponentTooDeep",
     [] {
       TImage image;
       for (int i = 0; i <= MaxComponentNesting; ++i) image.Class(ReaderNodeId).Bits(NodeStored, {NNested});
       return image.Bytes();
     },
     "nested deeper than 2000 levels at byte offset 6000"},
    {"ValueStreamTooShort",
     [] {
       TImage image;
       image.Class(ReaderNodeId).Bits(NodeStored, {NRect}).Float(PropRect, 1).Float(PropRect, 2);
       return image.Bytes();
     },
     "PropRect value stream ends at byte offset 11, 8 bytes short of TReaderNode.Rect of the component at byte"},
    {"StringPastItsStream",
     [] {
       TImage image;
       image.Class(ReaderNodeId).Bits(NodeStored, {NText}).Byte(PropString, 10).Byte(PropString, 'a');
       return image.Bytes();
     },
     "PropString value stream ends at byte offset 5, 9 bytes short of TReaderNode.Text"},
    {"NoStreamForAPresentValue", [] { return TImage().Class(ReaderNodeId).Bits(NodeStored, {NNumber}).Bytes(); },
     "TReaderNode.Number of the component at byte offset 0 needs PropInteger values, but the image has none"},
    {"BinarySizeBeyondItsStream",
     [] {
       TImage image;
       image.Class(ReaderNodeId).Bits(NodeStored, {NBlob}).Int(PropBinary, 1000).Byte(PropBinary, 1);
       return image.Bytes();
     },
     "TReaderNode.Blob of the component at byte offset 0 holds 1000 bytes of binary data, but only 1 remain"},
    {"RootOfTheWrongClass", [] { return OneLeaf(); },
     "the root component at byte offset 0 is a TReaderLeaf, but it must be a TReaderNode", &TReaderNode::Class},
    {"MemberOfTheWrongClass",
     [] {
       TImage image;
       image.Class(ReaderTypedId).Bits(4, {2}).Count(2).Leaf(0).Class(ReaderNodeId).Bits(NodeStored, {});
       return image.Bytes();
     },
     "TReaderTyped.Leaves holds a TReaderNode at byte offset 5, but its members must be TReaderLeaf"},
    {"ReferenceToTheWrongClass",
     [] {
       TImage image;
       image.Class(ReaderTypedId).Bits(4, {0, 1}).Int(PropInteger, 1).Int(PropComponentRef, 1);
       return image.Bytes();
     },
     "TReaderTyped.Leaf refers to a TReaderTyped \\(RefId 1 at byte offset 2\\), but it must refer to a TReaderLeaf"},
    {"PropertyReferenceToTheWrongClass",
     [] {
       TImage image;
       image.Class(ReaderTypedId).Bits(4, {0, 3}).Int(PropInteger, 1).Int(PropPropertyRef, 1);
       image.Byte(PropPropertyRef, 0).Byte(PropPropertyRef, 0);
       return image.Bytes();
     },
     "TReaderTyped.LeafValue refers to a TReaderTyped"},
};

class ReaderDeathTest : public testing::TestWithParam<TMalformed> {
 protected:
  void SetUp() override { RegisterReaderTestClasses(); }
};

TEST_P(ReaderDeathTest, EndsWithAMessageThatSaysWhatAndWhere) {
  ASSERT_LE(RegistryCount(), 255);
  const TMalformed& c = GetParam();
  const TBytes bytes = c.Make();
  EXPECT_EXIT(Read(bytes, c.RootClass), testing::ExitedWithCode(1), std::string("ORVA Error: .*") + c.Expected);
}

INSTANTIATE_TEST_SUITE_P(MalformedImages, ReaderDeathTest, testing::ValuesIn(MalformedImages),
                         [](const testing::TestParamInfo<TMalformed>& info) { return info.param.Name; });

// ---- sources

class ReaderSourceTest : public testing::Test {
 protected:
  std::string Folder;
  std::string Exe;
  TBytes Image;

  void SetUp() override {
    RegisterReaderTestClasses();
    std::string pattern = testing::TempDir() + "orva_reader_XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    Folder = pattern + "/";
    Exe = Folder + "player";
    Image = TImage().LeafValue(3).Bytes();
  }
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
    TBytes file(1000, 0xCC);
    file.insert(file.end(), image.begin(), image.end());
    for (uint8_t b : {4, 3, 2, 1}) file.push_back(b);
    Write(Exe, file);
  }
  // The bytes the stream would read: from Position to Size.
  static TBytes Window(const TNuInputStream* stream) {
    return TBytes(stream->Data + stream->Position, stream->Data + stream->Size);
  }
};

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
      {"embedded wins", &embedded, true, true, &embedded, "embedded project"},
      {"placeholder is skipped for the appended image", &placeholder, true, true, &Image, "project appended to"},
      {"no embedded project at all", nullptr, true, false, &Image, "project appended to"},
      {"placeholder and plain executable", &placeholder, false, true, &dataFile, "orva.dat"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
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
    EXPECT_EQ(stream->OwnsData, c.Expected != &embedded);
    // The stream reads as an image where it starts.
    TTree root(ReadProject(stream.get(), &TReaderLeaf::Class));
    EXPECT_NE(root, nullptr);
  }
}

TEST_F(ReaderSourceTest, NoSourceNamesTheThreePlacesLookedAt) {
  Write(Exe, TBytes(100, 0x90));
  const TBytes placeholder{1, 2, 3, 4};
  EXPECT_EXIT(OpenProjectStream(Exe.c_str(), placeholder.data(), 4), testing::ExitedWithCode(1),
              "ORVA Error: No project found: " + Folder + "player has no embedded project and none appended, and " +
                  Folder + "orva.dat does not exist");
}

TEST_F(ReaderSourceTest, AnAppendedImageWhoseLengthDoesNotFitIsFatal) {
  TBytes file(10, 0);
  for (uint8_t b : {0xFF, 0xFF, 0, 0, 4, 3, 2, 1}) file.push_back(b);  // claims 65535 + 4 bytes
  Write(Exe, file);
  EXPECT_EXIT(OpenProjectStream(Exe.c_str(), nullptr, 0), testing::ExitedWithCode(1),
              "ORVA Error: The project appended to .*player is damaged: its length word 65535 does not fit");
}

TEST_F(ReaderSourceTest, ErrorsNameTheSource) {
  TBytes image = Image;
  image[0] = ReaderAbstractId;
  WriteAppended(image);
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
  for (int32_t i = 0; i < properties->Count; ++i) stored += properties->At(i)->NotStored ? 0 : 1;
  TImage image;
  image.Class(43).Bits(stored, {});
  const TBytes bytes = image.Bytes();
  TNuInputStream stream(bytes.data(), static_cast<int32_t>(bytes.size()), false);
  TTree root(ReadProject(&stream, &TNuApplication::Class));
  EXPECT_TRUE(IsA(root.get(), &TNuApplication::Class));
}

// Components in the order of the image: each before its children, nested parts in id order.
void Flatten(TNuComponent* component, std::vector<TNuComponent*>* out) {
  out->push_back(component);
  ForEachChild(component, [&](TNuComponent* child) { Flatten(child, out); });
}

// Every value the compiler stored must arrive in the engine's component as the compiler meant it.
void ExpectSameValues(const TAuthNode* expected, TNuComponent* loaded,
                      const std::map<const TAuthNode*, TNuComponent*>& counterpart) {
  ASSERT_EQ(loaded->GetClass(), expected->Entry->Class);
  TNuPropertyList* properties = GetProperties(loaded);
  for (int32_t id = 1; id < properties->Count && id < static_cast<int32_t>(expected->Values.size()); ++id) {
    const TAuthValue& value = expected->Values[static_cast<size_t>(id)];
    const TNuProperty* property = properties->At(id);
    if (!value.Present) continue;
    SCOPED_TRACE(std::string(loaded->GetClass()->Name) + "." + property->Name);
    const void* storage = PropertyStorage(loaded, property);
    const auto* floats = static_cast<const float*>(storage);
    switch (property->PropType) {
      case PropFloat:
      case PropRect:
      case PropVector3:
        for (int32_t i = 0; i < PropertyElementCount(property->PropType); ++i)
          EXPECT_EQ(std::memcmp(&floats[i], &value.Floats[i], 4), 0) << i;
        break;
      case PropScalar:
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
        EXPECT_EQ(*static_cast<TNuComponent* const*>(storage),
                  value.Target ? counterpart.at(value.Target) : nullptr);
        break;
      case PropPropertyRef: {
        const auto* ref = static_cast<const TPropertyRef*>(storage);
        TNuComponent* target = value.Target ? counterpart.at(value.Target) : nullptr;
        EXPECT_EQ(ref->Component, target);
        if (target) {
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
    reader.EndRead();
    TTree tree(root);

    std::vector<const TAuthNode*> expected;
    VisitTree(project.Root, [&](TAuthNode* node) { expected.push_back(node); });
    std::vector<TNuComponent*> loaded;
    Flatten(root, &loaded);
    ASSERT_EQ(loaded.size(), expected.size());
    std::map<const TAuthNode*, TNuComponent*> counterpart;
    for (size_t i = 0; i < loaded.size(); ++i) counterpart[expected[i]] = loaded[i];
    for (size_t i = 0; i < loaded.size(); ++i) {
      EXPECT_EQ(loaded[i]->RefId, 0);
      ExpectSameValues(expected[i], loaded[i], counterpart);
    }
  }
}

TEST(ReaderProjectDeathTest, OnlyTheRootIsAnApplication) {
  StartEngine(false);
  RegisterReaderTestClasses();
  TImage image;
  image.Class(ReaderNodeId).Bits(NodeStored, {NChildren}).Count(2).LeafValue(1).Class(43);
  const TBytes bytes = image.Bytes();
  EXPECT_EXIT(Read(bytes), testing::ExitedWithCode(1),
              "ORVA Error: test image: a TNuApplication at byte offset 6: only the root may be the application");
}

TEST(ReaderProjectDeathTest, LoadProjectTakesTheEmbeddedImageFirst) {
  // This test program links a 16-byte probe as its project: not the placeholder, so it is read.
  EXPECT_EXIT(LoadProject(), testing::ExitedWithCode(1),
              "ORVA Error: embedded project: the image is 16 bytes long, too short");
}

TEST(ReaderEmbedded, TheLinkedProjectIsTheFileChosenAtBuildTime) {
  std::ifstream file(ORVA_FIXTURES "/reader/embedded_probe.bin", std::ios::binary);
  const TBytes expected((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(expected.empty());
  const TEmbeddedProject embedded = EmbeddedProject();
  ASSERT_NE(embedded.Data, nullptr);
  EXPECT_EQ(TBytes(embedded.Data, embedded.Data + embedded.Size), expected);
}

}  // namespace
