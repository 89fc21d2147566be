/*
 * Tests TNuArrayList: capacity growth, removal that keeps order against SwapRemove, floats stored
 * in pointer cells, and ownership. A list made with the default constructor deletes its items on
 * RemoveAt, Clear and destruction; one made with true leaves them alone. Every bad index ends the
 * process with exit code 1.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/list.h"

namespace {

// Counts live instances so the ownership test can tell which objects the list deleted.
struct Counted : TNuObject {
  static inline int Alive = 0;
  Counted() { ++Alive; }
  ~Counted() override { --Alive; }
};

TEST(ArrayList, GrowthFollowsTheCapacityRule) {
  TNuArrayList list(true);
  std::vector<int32_t> seen;
  for (int i = 0; i < 120; ++i) {
    list.Add(nullptr);
    // Records each new capacity once, so seen ends up as the sizes the list grows through over 120
    // adds.
    if (seen.empty() || seen.back() != list.Capacity) seen.push_back(list.Capacity);
  }
  // Each step grows by 4 up to capacity 8, by 16 up to 64, then by a quarter of the capacity: 76 +
  // 19 = 95.
  EXPECT_EQ(seen, (std::vector<int32_t>{4, 8, 12, 28, 44, 60, 76, 95, 118, 147}));
}

TEST(ArrayList, RemoveKeepsOrderAndSwapRemoveMovesTheLast) {
  TNuArrayList list(true);
  int a, b, c, d;
  for (void* p : {(void*)&a, (void*)&b, (void*)&c, (void*)&d}) list.Add(p);
  // RemoveAt shifts the later items down: a, b, c, d becomes a, c, d.
  list.RemoveAt(1);
  EXPECT_EQ(list.Get(0), &a);
  EXPECT_EQ(list.Get(1), &c);
  EXPECT_EQ(list.Get(2), &d);
  // SwapRemove(0) moves the last item, d, into slot 0, leaving d, c.
  list.SwapRemove(0);
  EXPECT_EQ(list.Count, 2);
  EXPECT_EQ(list.Get(0), &d);
  EXPECT_EQ(list.IndexOf(&c), 1);
  EXPECT_EQ(list.IndexOf(&a), -1);
  EXPECT_EQ(list.Pop(), &c);
  EXPECT_EQ(list.Last(), &d);
}

TEST(ArrayList, FloatCellsRoundTripExactly) {
  TNuArrayList stack(true);
  stack.PushFloat(-0.0f);
  stack.PushFloat(3.5f);
  EXPECT_EQ(stack.PopFloat(), 3.5f);
  EXPECT_TRUE(std::signbit(stack.PopFloat()));
  EXPECT_EQ(stack.Count, 0);
}

TEST(ArrayList, OwningListFreesAndReferenceListDoesNot) {
  {
    TNuArrayList owning;
    owning.Add(new Counted);
    owning.Add(new Counted);
    // Clear also runs over this null entry, so an owning list has to accept null items.
    owning.Add(nullptr);
    owning.RemoveAt(0);
    EXPECT_EQ(Counted::Alive, 1);
    owning.Clear();
    EXPECT_EQ(Counted::Alive, 0);
    // Left in the list so that the owning list's destructor has to delete it, as the check after
    // the block shows.
    owning.Add(new Counted);
  }
  EXPECT_EQ(Counted::Alive, 0);
  Counted kept;
  {
    TNuArrayList refs(true);
    refs.Add(&kept);
    refs.Clear();
    EXPECT_EQ(refs.Count, 0);
  }
  EXPECT_EQ(Counted::Alive, 1);
}

using ListDeath = ::testing::Test;

TEST(ListDeath, BadIndexIsFatal) {
  struct Case {
    const char* name;
    void (*act)(TNuArrayList&);
  } cases[] = {
      {"Get(-1)", [](TNuArrayList& l) { l.Get(-1); }},
      {"Get(Count)", [](TNuArrayList& l) { l.Get(l.Count); }},
      {"Last on empty", [](TNuArrayList& l) { l.Clear(); l.Last(); }},
      {"Remove missing", [](TNuArrayList& l) { int x = 0; l.Remove(&x); }},
      {"Put past end", [](TNuArrayList& l) { l.Put(5, nullptr); }},
      {"PopFloat on empty", [](TNuArrayList& l) { l.Clear(); l.PopFloat(); }},
      {"SwapRemove(-1)", [](TNuArrayList& l) { l.SwapRemove(-1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // EXPECT_EXIT runs the block in a child process, which must exit with code 1 and print the
    // message; each case starts from a one-item list.
    EXPECT_EXIT(
        {
          TNuArrayList list(true);
          list.Add(nullptr);
          c.act(list);
        },
        ::testing::ExitedWithCode(1), "ORVA Error: NuArrayList bad index");
  }
}

}  // namespace
