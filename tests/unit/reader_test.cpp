/*
 * Tests for ReadProject, driven through the Read helper. TImage assembles each image by hand from
 * a main stream (class ids, presence bits and child counts), one value stream per property type,
 * and a trailer of stream sizes. Each test reads the image and checks the resulting tree. The
 * first group covers well-formed images: value encodings, defaults, wide child counts, presence
 * bytes, references, dirty marks, deep nesting, class checks, and cleanup after a fatal handler
 * throws. The second group feeds malformed images to a death test that expects exit code 1 and a
 * message saying what went wrong and where.
 */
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

class ReaderTest : public testing::Test {
 protected:
  // Read resolves class ids through the registry, so the test classes must be registered under
  // their ids before every test.
  void SetUp() override { RegisterReaderTestClasses(); }
};

TEST_F(ReaderTest, ReadsEveryValueEncoding) {
  TImage image;
  // NodeStored is 16, so each TReaderNode record carries two presence bytes. NRefId is left
  // absent, so RefId keeps 0 and takes no PropInteger value.
  image.Class(ReaderNodeId).Bits(NodeStored, {NFloat, NScalar, NRect, NColor, NText, NNumber, NPosition, NChildren,
                                              NFlags, NNested, NEnabled, NSteps, NBlob});
  // Values of one type are consumed in the order the properties are read. Scalar is stored as a
  // byte, so 51 reads back as 51 / 255.
  image.Float(PropFloat, -2.5f).Byte(PropScalar, 51);
  for (float f : {1.0f, 2.0f, 3.0f, 4.0f}) image.Float(PropRect, f);
  // Color takes four bytes scaled the same way: 0, 255, 51 and 102 give 0, 1, 0.2 and 0.4.
  for (uint8_t b : {0, 255, 51, 102}) image.Byte(PropColor, b);
  // Text writes a length byte and then the characters into the PropString stream. Number is the
  // only PropInteger value here, because RefId is absent.
  image.Text("hello").Int(PropInteger, -123456);
  for (float f : {0.5f, -1.0f, 1e30f}) image.Float(PropVector3, f);
  // Blob takes a 4-byte size from the PropBinary stream, followed by that many bytes, which are
  // written on the next line.
  image.Byte(PropByte, 200).Byte(PropBoolean, 255).Int(PropBinary, 3);
  for (uint8_t b : {9, 8, 7}) image.Byte(PropBinary, b);
  // Nested parts follow in id order: Children (two leaves), Nested (a leaf), Steps (one leaf).
  image.Count(2).LeafValue(10).LeafValue(11).LeafValue(12).Count(1).LeafValue(13);

  // TTree destroys the whole tree through Destroy when it goes out of scope.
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
  // Members of a list point back to their list. A single component, such as Nested, has no list.
  EXPECT_EQ(node->Children->At(1)->ParentList, node->Children);
  ASSERT_NE(node->Nested, nullptr);
  EXPECT_EQ(As<TReaderLeaf>(node->Nested)->Value, 12.0f);
  EXPECT_EQ(node->Nested->ParentList, nullptr);
  ASSERT_EQ(node->Steps->Count, 1);
  EXPECT_EQ(As<TReaderLeaf>(node->Steps->At(0))->Value, 13.0f);
  // A component with values present is marked Dirty after loading.
  EXPECT_TRUE(node->Dirty);
}

TEST_F(ReaderTest, AbsentValuesKeepTheirDefaultsAndEmptyBinariesGiveNoBlock) {
  TImage image;
  image.Class(ReaderNodeId).Bits(NodeStored, {NText, NBlob, NSteps});
  // For the root, the text has length 0 and the binary size is 0. Count(1) then opens Steps, whose
  // member is the record written next.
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

// Counts below 255 take one byte. From 255 up, a 255 marker is followed by the count's low byte
// and then its high byte; 300 = 0x12C gives 255, 44, 1.
TEST_F(ReaderTest, ChildCountsAboveTwoHundredFiftyFourTakeAWord) {
  struct TCase {
    int Children;
    TBytes CountBytes;
  };
  for (const TCase& c : {TCase{254, {254}}, TCase{255, {255, 255, 0}}, TCase{300, {255, 44, 1}}}) {
    SCOPED_TRACE(c.Children);
    TImage image;
    image.Class(ReaderNodeId).Bits(NodeStored, {NChildren, NSteps}).Count(c.Children);
    // Offset 3 skips the class id and the two presence bytes, leaving only the child count.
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
  // TReaderNine stores RefId plus A to H, which is nine positions and so two presence bytes.
  // Positions 1 and 8 are A and H, so H's bit falls in the second byte. RunA and RunB take no
  // position.
  image.Class(ReaderNineId).Bits(9, {1, 8}).Int(PropInteger, 1).Int(PropInteger, 8);
  image.Class(ReaderNineId).Bits(9, {7}).Int(PropInteger, 7);
  // Position 0 (RefId) stays absent, so these eight PropInteger values go to A to H in order.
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
  // NotStored properties take the defaults their descriptions set.
  EXPECT_EQ(third->RunA, -1);
  EXPECT_EQ(third->RunB, -2);
}

TEST_F(ReaderTest, ReferencesResolveAndEveryRefIdIsZeroAfterLoading) {
  // Root (RefId 1) refers forward to the node with RefId 3 and to a leaf's Value by property id;
  // the node refers back to the root and to property id 40 of the leaf, which has no such id.
  // RefId 4 lies inside the table but belongs to no component: it resolves to none.
  TImage image;
  image.Class(ReaderNodeId).Bits(NodeStored, {NRefId, NTarget, NLink, NChildren});
  // A property reference is encoded as a RefId in the PropInteger stream, followed by a property
  // id byte and an index byte. Here the RefId is 2 (the first leaf), the property id is 1 (the
  // leaf's Value) and the index is 0.
  image.Int(PropInteger, 1).Int(PropComponentRef, 3).Int(PropPropertyRef, 2).Byte(PropPropertyRef, 1).Byte(
      PropPropertyRef, 0);
  // Leaf(2) writes a leaf with RefId 2 and no value.
  image.Count(4).Leaf(2);
  image.Class(ReaderNodeId).Bits(NodeStored, {NRefId, NTarget, NLink});
  // The forward node takes RefId 3. Its Link names property id 40, which the leaf lacks, so
  // Property becomes null while Index 7 is kept.
  image.Int(PropInteger, 3).Int(PropComponentRef, 1).Int(PropPropertyRef, 2).Byte(PropPropertyRef, 40).Byte(
      PropPropertyRef, 7);
  image.Class(ReaderNodeId).Bits(NodeStored, {NTarget, NLink});
  // Target asks for RefId 4 and Link for RefId 0. The trailing Leaf(5) makes the table reach 5, so
  // 4 lies inside it.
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
  // The reader clears every RefId once all references are resolved.
  for (int i = 0; i < node->Children->Count; ++i) EXPECT_EQ(node->Children->At(i)->RefId, 0);
  EXPECT_EQ(node->RefId, 0);
}

TEST_F(ReaderTest, DuplicateAndNegativeRefIdsAreZeroAfterLoadingToo) {
  // Two leaves share RefId 1 (the later one wins), a third has RefId -3. A deep copy relies on
  // every RefId being 0, so it must copy the tree with the reference intact.
  TImage image;
  image.Class(ReaderNodeId).Bits(NodeStored, {NTarget, NChildren}).Int(PropComponentRef, 1);
  // Target RefId 1 resolves to the second leaf with that id, which is At(1), because the later one
  // wins.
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
  // The root holds a and c. a has only its Steps list present, holding one leaf with Value 1. c,
  // written as Leaf(0), has no presence bits set.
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
  // c had nothing present, so nothing marks it Dirty.
  EXPECT_FALSE(c->Dirty);
}

// Builds depth - 1 nodes, each holding the next in a one-member Children list, and ends with a
// leaf, giving depth components in all. Each node record is 4 bytes: the id, two presence bytes
// and a count.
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
  // Each step down through Children adds one level until the leaf is reached.
  while (IsA(deepest, &TReaderNode::Class)) {
    deepest = static_cast<TReaderNode*>(deepest)->Children->At(0);
    ++depth;
  }
  EXPECT_EQ(depth, MaxComponentNesting);
  EXPECT_EQ(As<TReaderLeaf>(deepest)->Value, 42.0f);
  // The copy, and both trees' destruction at scope end, must also cope with the full depth.
  TTree copy(DeepCopy(root.get()));
}

TEST_F(ReaderTest, ReferenceAndMemberClassesAreCheckedWhenTheyMatch) {
  TImage image;
  // TReaderTyped stores RefId, Leaf, Leaves and LeafValue. Bits 1, 2 and 3 make Leaf and LeafValue
  // refer to RefId 5, with property id 1 and index 0, and the last one present is Leaves, holding
  // Leaf(5).
  image.Class(ReaderTypedId).Bits(4, {1, 2, 3}).Int(PropComponentRef, 5).Int(PropPropertyRef, 5);
  image.Byte(PropPropertyRef, 1).Byte(PropPropertyRef, 0).Count(1).Leaf(5);
  // Passing TReaderTyped::Class requires the root to be of that class.
  TTree root = Read(image.Bytes(), &TReaderTyped::Class);
  auto* typed = As<TReaderTyped>(root.get());
  EXPECT_EQ(typed->Leaf, typed->Leaves->At(0));
  EXPECT_EQ(typed->LeafValue.Component, typed->Leaf);
}

TEST_F(ReaderTest, AReaderGivenUpByAFatalHandlerDestroysWhatItBuilt) {
  // The second nested node's list claims more children than there are: the root, its first
  // child and the nested node under construction are all left when the handler throws.
  struct TEscape {};
  // A handler that throws lets the test regain control where the reader would otherwise end the
  // process.
  SetFatalHandler([](const char*) { throw TEscape{}; });
  const int alive = TReaderLeaf::Alive;
  TImage image;
  // The root holds a text, one leaf in Children, and a Nested node. That node's Children claims 2
  // members, but only one leaf follows before the data runs out.
  image.Class(ReaderNodeId).Bits(NodeStored, {NText, NChildren, NNested}).Text("kept").Count(1).LeafValue(1);
  image.Class(ReaderNodeId).Bits(NodeStored, {NChildren}).Count(2).LeafValue(2);
  const TBytes bytes = image.Bytes();
  EXPECT_THROW(Read(bytes), TEscape);
  // Failing in EndRead, after the whole tree was read: a reference past the table.
  TImage late;
  // Target refers to RefId 7, yet no component has a RefId, so the read fails only once the tree
  // is complete.
  late.Class(ReaderNodeId).Bits(NodeStored, {NTarget, NChildren}).Int(PropComponentRef, 7).Count(1).LeafValue(1);
  const TBytes lateBytes = late.Bytes();
  EXPECT_THROW(Read(lateBytes), TEscape);
  // With the default handler back, TReaderLeaf::Alive matching its earlier count shows that every
  // leaf built before both failures was destroyed.
  SetFatalHandler(nullptr);
  EXPECT_EQ(TReaderLeaf::Alive, alive);
}

// ---- malformed images

struct TMalformed {
  const char* Name;
  std::function<TBytes()> Make;
  const char* Expected;  // regular expression the message must match
  // Passed to Read as the required root class. It is set only by RootOfTheWrongClass.
  const TNuClass* RootClass = nullptr;
};

// One leaf record, consisting of a class id and one presence byte, plus its 4-byte float.
TBytes OneLeaf() { return TImage().LeafValue(1).Bytes(); }

const TMalformed MalformedImages[] = {
    {"TooShort", [] { return TBytes(40, 0); }, "test image: the image is 40 bytes long, too short for its 64-byte"},
    {"WrongLastWord",
     [] {
       TBytes bytes = OneLeaf();
       // The last word is little-endian, so this sets its high byte. The stored 66, the length
       // less the last word, becomes 0x7F000000 + 66 = 2130706498.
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
       // The wide-count marker 255 with no following word.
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
       // Writes 2001 nodes, each holding the next in Nested. Each record is 3 bytes, so the 2001st
       // begins at 2000 × 3 = 6000.
       for (int i = 0; i <= MaxComponentNesting; ++i) image.Class(ReaderNodeId).Bits(NodeStored, {NNested});
       return image.Bytes();
     },
     "nested deeper than 2000 levels at byte offset 6000"},
    {"ValueStreamTooShort",
     [] {
       TImage image;
       // Rect needs four floats, but only two (8 bytes) are written, leaving 8 bytes short.
       image.Class(ReaderNodeId).Bits(NodeStored, {NRect}).Float(PropRect, 1).Float(PropRect, 2);
       return image.Bytes();
     },
     "PropRect value stream ends at byte offset 11, 8 bytes short of TReaderNode.Rect of the component at byte"},
    {"StringPastItsStream",
     [] {
       TImage image;
       // The length byte promises 10 characters, but only one follows, leaving 9 short.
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
       // The record at offset 5 follows the id, the presence byte, the count and the 2-byte leaf.
       image.Class(ReaderTypedId).Bits(4, {2}).Count(2).Leaf(0).Class(ReaderNodeId).Bits(NodeStored, {});
       return image.Bytes();
     },
     "TReaderTyped.Leaves holds a TReaderNode at byte offset 5, but its members must be TReaderLeaf"},
    {"ReferenceToTheWrongClass",
     [] {
       TImage image;
       // The component takes RefId 1 and points Leaf at itself, so the target is a TReaderTyped.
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
  // The death test's child process must also find the test classes registered.
  void SetUp() override { RegisterReaderTestClasses(); }
};

TEST_P(ReaderDeathTest, EndsWithAMessageThatSaysWhatAndWhere) {
  // Class ids are single bytes, so the registry must fit in 255 entries for the unknown-id case to
  // mean anything.
  ASSERT_LE(RegistryCount(), 255);
  const TMalformed& c = GetParam();
  const TBytes bytes = c.Make();
  // The reader prints its message after a fixed prefix and exits with code 1. Expected only has to
  // match part of the message.
  EXPECT_EXIT(Read(bytes, c.RootClass), testing::ExitedWithCode(1), std::string("ORVA Error: .*") + c.Expected);
}

// Each case is named after its Name field.
INSTANTIATE_TEST_SUITE_P(MalformedImages, ReaderDeathTest, testing::ValuesIn(MalformedImages),
                         [](const testing::TestParamInfo<TMalformed>& info) { return info.param.Name; });

}  // namespace
