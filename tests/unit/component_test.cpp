/*
 * Unit tests for the component system. The small component classes below register typed properties
 * in DescribeProperties, and their Tick, Run and destructors append to the shared Events log, so
 * each test checks results by comparing the recorded order of calls. The tests cover these areas
 * in turn: creation defaults, property ids, property read and write, dirty propagation,
 * destruction, nested components, property references, deep copy, command lists, content
 * rebuilding and state switching. Components left alive or destroyed late still write to Events,
 * so most tests clear it before they compare.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/command.h"
#include "core/component.h"

namespace {

// Shared by every test and never reset automatically; a test that compares it clears it first.
std::vector<std::string> Events;  // what the test components saw, in order

// Has one field for nearly every property type, so a single class exercises the get, set, copy and
// destroy handling of each kind. Tag only labels the Events entries.
struct TTestThing : TNuComponent {
  ORVA_COMPONENT_DECL(TTestThing)
  float Speed = 0;
  float Position[3] = {0, 0, 0};
  uint8_t Flag = 0;
  const char* Label = nullptr;
  TNuComponent* Target = nullptr;
  TPropertyRef Ref{};
  TNuComponentList* Children = nullptr;
  TBinaryValue Blob{};
  TNuComponentList* Code = nullptr;
  float Hidden = 0;
  const char* Tag = "";
  // The base class is described first, so its properties take the lowest ids and this class's ids
  // continue after them.
  void DescribeProperties(TNuPropertyList* list) override {
    TNuComponent::DescribeProperties(list);
    AddProperty(list, this, &Speed, PropFloat, "Speed")->SetDefaultFloats(2.5f);
    // The default's first word is 0, so creation leaves Position untouched, as the first test
    // checks.
    AddProperty(list, this, &Position, PropVector3, "Position")->SetDefaultFloats(0, 1, 1);
    AddProperty(list, this, &Flag, PropBoolean, "Flag");
    AddProperty(list, this, &Label, PropString, "Label");
    AddProperty(list, this, &Target, PropComponentRef, "Target");
    AddProperty(list, this, &Ref, PropPropertyRef, "Ref");
    // Creation gives this list a non-null pointer whose Owner is this component, while the
    // expression list below gets an Owner of null.
    AddProperty(list, this, &Children, PropComponentList, "Children");
    AddProperty(list, this, &Blob, PropBinary, "Blob");
    AddProperty(list, this, &Code, PropExpression, "Code");
    // DeepCopy leaves this field at 0 in the copy instead of copying it.
    AddProperty(list, this, &Hidden, PropFloat, "Hidden")->SetNotCloned();
  }
  void Tick() override { Events.push_back(std::string("tick ") + Tag); }
  // The " in list" suffix shows whether the component was still in a list when destroyed; the
  // destroy test expects it to be absent for children.
  ~TTestThing() override { Events.push_back(std::string("destroy ") + Tag + (ParentList ? " in list" : "")); }
};
ORVA_COMPONENT_DEF(TTestThing, TNuComponent)

struct TPlain : TNuComponent {
  ORVA_COMPONENT_DECL(TPlain)
  float Value = 0;
  void DescribeProperties(TNuPropertyList* list) override {
    TNuComponent::DescribeProperties(list);
    AddProperty(list, this, &Value, PropFloat, "Value");
  }
};
ORVA_COMPONENT_DEF(TPlain, TNuComponent)

struct TTestCommand : TCommand {
  ORVA_COMPONENT_DECL(TTestCommand)
  const char* Tag = "";
  void (*Action)(TTestCommand*) = nullptr;
  void Run() override {
    Events.push_back(std::string("run ") + Tag);
    if (Action) Action(this);
  }
  void Tick() override { Events.push_back(std::string("tick ") + Tag); }
};
ORVA_COMPONENT_DEF(TTestCommand, TCommand)

struct TTestState : TStateBase {
  ORVA_COMPONENT_DECL(TTestState)
  uint8_t Extra = 0;
  void DescribeProperties(TNuPropertyList* list) override {
    TStateBase::DescribeProperties(list);
    AddProperty(list, this, &Extra, PropBoolean, "Extra");
  }
};
ORVA_COMPONENT_DEF(TTestState, TStateBase)

template <typename T>
T* Make(TNuComponentList* parent = nullptr, const char* tag = "") {
  // Creates the component and places it in parent when one is given; T must have a Tag field.
  T* c = static_cast<T*>(CreateComponent(&T::Class, parent));
  c->Tag = tag;
  return c;
}

// Looks the property up by its registered name; yields whatever FindPropertyByName returns for an
// unknown name.
TNuProperty* Prop(TNuComponent* c, const char* name) { return FindPropertyByName(GetProperties(c), name); }

TEST(Component, CreateAppliesDefaultsByFirstWordAndMarksDirty) {
  auto* thing = Make<TTestThing>();
  EXPECT_EQ(thing->Speed, 2.5f);
  // A default whose first 32-bit word is 0 is not applied, whatever follows.
  EXPECT_EQ(thing->Position[1], 0.0f);
  EXPECT_TRUE(thing->Dirty);
  EXPECT_NE(thing->Children, nullptr);
  EXPECT_EQ(thing->Children->Owner, thing);
  // Only the Children list gets an owner; the expression list Code does not.
  EXPECT_EQ(thing->Code->Owner, nullptr);
  thing->Destroy();

  // TPlain has no defaults, so nothing marks it dirty at creation.
  auto* plain = static_cast<TPlain*>(CreateComponent(&TPlain::Class, nullptr));
  EXPECT_FALSE(plain->Dirty);
  plain->Destroy();
}

TEST(Component, IdsContinueTheBaseClass) {
  auto* state = static_cast<TTestState*>(CreateComponent(&TTestState::Class, nullptr));
  TNuPropertyList* list = GetProperties(state);
  const char* names[] = {"RefId", "OnEnter", "OnUpdate", "OnExit", "OnRender", "Declarations", "Extra"};
  // The base state contributes six properties and Extra makes seven, numbered 0 through 6 in the
  // order they were added.
  ASSERT_EQ(list->Count, 7);
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(list->At(i)->PropId, i);
    EXPECT_STREQ(list->At(i)->Name, names[i]);
  }
  // RefId, the first property, is marked not cloned.
  EXPECT_TRUE(list->At(0)->NotCloned);
  EXPECT_EQ(FindPropertyById(list, 6), list->At(6));
  // An id past the end gives nullptr rather than an error.
  EXPECT_EQ(FindPropertyById(list, 40), nullptr);
  state->Destroy();
}

TEST(Component, SetPropertyWritesExactlyTheTypeWidth) {
  auto* thing = Make<TTestThing>();
  TPropertyValue value{};
  // Every byte of the value is filled with a nonzero pattern, so any byte written past the
  // property's width would show up in the next field.
  std::memset(&value, 0x7f, sizeof value);
  value.Floats[0] = 1;
  value.Floats[1] = 2;
  value.Floats[2] = 3;
  SetProperty(thing, Prop(thing, "Position"), &value);
  EXPECT_EQ(thing->Position[0], 1);
  EXPECT_EQ(thing->Position[2], 3);
  EXPECT_EQ(thing->Flag, 0);  // the fourth float of the value, which would land here, went nowhere
  // A boolean takes one raw byte: 0xff is stored as it is, not turned into 1.
  std::memset(&value, 0xff, sizeof value);
  SetProperty(thing, Prop(thing, "Flag"), &value);
  EXPECT_EQ(thing->Flag, 0xff);
  TPropertyValue read{};
  GetProperty(thing, Prop(thing, "Speed"), &read);
  // Reads back the creation default of 2.5.
  EXPECT_EQ(read.Floats[0], 2.5f);
  thing->Destroy();
}

TEST(Component, MarkDirtyClimbsThroughOwnersButNotThroughExpressionLists) {
  auto* root = Make<TTestThing>(nullptr, "root");
  auto* child = Make<TTestThing>(root->Children, "child");
  auto* step = Make<TTestThing>(child->Code, "step");
  // Creation left these flags set, so they are cleared to make each change visible.
  root->Dirty = child->Dirty = step->Dirty = 0;
  root->Children->MemberDirty = false;

  TPropertyValue v{};
  v.Floats[0] = 1;
  SetProperty(step, Prop(step, "Speed"), &v);
  // The step sits in child's expression list, so only the list is marked, and the mark stops
  // there: neither child nor root becomes dirty.
  EXPECT_TRUE(step->Dirty);
  EXPECT_TRUE(child->Code->MemberDirty);
  EXPECT_FALSE(child->Dirty);
  EXPECT_FALSE(root->Dirty);

  // The child sits in root's Children list, which has root as its owner, so the mark climbs
  // through the list to root.
  SetProperty(child, Prop(child, "Speed"), &v);
  EXPECT_TRUE(child->Dirty);
  EXPECT_TRUE(root->Children->MemberDirty);
  EXPECT_TRUE(root->Dirty);
  // The log is cleared before Destroy, so the destroy entries stay in Events until the next test
  // clears it.
  Events.clear();
  root->Destroy();
}

TEST(Component, DestroyTakesChildrenLastFirstEachOutOfItsList) {
  Events.clear();
  auto* root = Make<TTestThing>(nullptr, "root");
  Make<TTestThing>(root->Children, "a");
  Make<TTestThing>(root->Children, "b");
  Make<TTestThing>(root->Children, "c");
  static const char text[] = "shared";
  root->Label = text;
  // The blob gets a heap buffer, while Label points at static text, so destroying root covers both
  // kinds of field.
  root->Blob = {3, new uint8_t[3]{1, 2, 3}};
  root->Destroy();
  // Children are destroyed from the last added to the first and before their parent, and none is
  // still in a list when its destructor runs.
  EXPECT_EQ(Events, (std::vector<std::string>{"destroy c", "destroy b", "destroy a", "destroy root"}));
}

struct THolder : TNuComponent {
  ORVA_COMPONENT_DECL(THolder)
  TNuComponent* Nested = nullptr;
  void DescribeProperties(TNuPropertyList* list) override {
    TNuComponent::DescribeProperties(list);
    AddProperty(list, this, &Nested, PropComponent, "Nested");
  }
};
ORVA_COMPONENT_DEF(THolder, TNuComponent)

TEST(Component, PropComponentReplacesAndDestroysTheOldValue) {
  Events.clear();
  auto* holder = static_cast<THolder*>(CreateComponent(&THolder::Class, nullptr));
  TPropertyValue v{};
  v.Component = Make<TTestThing>(nullptr, "first");
  TNuProperty* nested = Prop(holder, "Nested");
  SetProperty(holder, nested, &v);
  // Setting the pointer that is already held destroys nothing.
  SetProperty(holder, nested, &v);  // the same value again keeps it
  EXPECT_TRUE(Events.empty());
  v.Component = Make<TTestThing>(nullptr, "second");
  SetProperty(holder, nested, &v);
  // A different pointer replaces the old one, and the old one is destroyed.
  EXPECT_EQ(Events, (std::vector<std::string>{"destroy first"}));
  holder->Destroy();
  // Destroying the holder also destroys the component it holds.
  EXPECT_EQ(Events.back(), "destroy second");
}

TEST(Component, ResolvePropertyRefNeverLeavesTheProperty) {
  auto* thing = Make<TTestThing>();
  thing->Position[0] = 1;
  thing->Position[1] = 2;
  thing->Position[2] = 3;
  struct Case {
    const char* property;
    int32_t index;
    float expected;
    bool inside;
  } cases[] = {
      {"Position", 0, 1, true},  {"Position", -5, 1, true}, {"Position", 2, 3, true},
      {"Position", 3, 0, false}, {"Speed", 1, 0, false},    {"Label", 0, 0, false},
      {"Children", 0, 0, false}, {"Flag", 0, 0, false},     {"Blob", 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.property) + "[" + std::to_string(c.index) + "]");
    TPropertyRef ref{thing, Prop(thing, c.property), c.index};
    float* cell = ResolvePropertyRef(ref);
    EXPECT_EQ(*cell, c.expected);
    // Checks whether the returned cell lies inside the TTestThing object itself.
    bool inside = reinterpret_cast<char*>(cell) >= reinterpret_cast<char*>(thing) &&
                  reinterpret_cast<char*>(cell) < reinterpret_cast<char*>(thing) + sizeof(TTestThing);
    EXPECT_EQ(inside, c.inside);
    *cell = 42;  // a write to the scratch cell goes nowhere
    EXPECT_EQ(*ResolvePropertyRef(ref), c.inside ? 42 : 0);
    *cell = c.expected;
  }
  // A reference with no component and no property still resolves to a readable cell holding 0.
  EXPECT_EQ(*ResolvePropertyRef(TPropertyRef{nullptr, nullptr, 0}), 0);
  thing->Destroy();
}

TEST(DeepCopy, FixesInnerReferencesAndKeepsOuterOnes) {
  auto* outside = Make<TTestThing>(nullptr, "outside");
  auto* root = Make<TTestThing>(nullptr, "root");
  auto* child = Make<TTestThing>(root->Children, "child");
  auto* grandchild = Make<TTestThing>(child->Children, "grandchild");
  auto* step = Make<TTestThing>(root->Code, "step");
  static const char text[] = "text";
  root->Label = text;
  root->Target = root;                                   // a reference of the root to itself
  child->Target = outside;                               // outside the subtree
  grandchild->Target = child;                            // inside
  step->Ref = {grandchild, Prop(grandchild, "Position"), 2};  // a property reference inside
  root->Blob = {2, new uint8_t[2]{7, 8}};
  root->Hidden = 5;
  child->Speed = 9;

  // Root's subtree holds child, grandchild and step; outside is not in it.
  auto* copy = static_cast<TTestThing*>(DeepCopy(root));
  ASSERT_NE(copy, root);
  EXPECT_EQ(copy->ParentList, nullptr);
  // References to a component inside the copied subtree, including the root's reference to itself,
  // point to the matching copy.
  EXPECT_EQ(copy->Target, copy);
  auto* copyChild = static_cast<TTestThing*>(copy->Children->At(0));
  auto* copyGrandchild = static_cast<TTestThing*>(copyChild->Children->At(0));
  auto* copyStep = static_cast<TTestThing*>(copy->Code->At(0));
  EXPECT_EQ(copyChild->ParentList, copy->Children);
  // A reference to a component outside the subtree is kept as it was.
  EXPECT_EQ(copyChild->Target, outside);
  EXPECT_EQ(copyGrandchild->Target, copyChild);
  // A property reference is moved to the copied component but keeps the same property pointer and
  // index.
  EXPECT_EQ(copyStep->Ref.Component, copyGrandchild);
  EXPECT_EQ(copyStep->Ref.Property, step->Ref.Property);
  EXPECT_EQ(copyStep->Ref.Index, 2);
  EXPECT_EQ(copy->Label, text);  // texts are shared
  // The blob gets its own buffer holding the same bytes, unlike the label, whose pointer is
  // shared.
  ASSERT_NE(copy->Blob.Data, root->Blob.Data);
  EXPECT_EQ(copy->Blob.Size, 2);
  EXPECT_EQ(copy->Blob.Data[1], 8);
  EXPECT_EQ(copy->Hidden, 0);  // NotCloned
  EXPECT_EQ(copyChild->Speed, 9);

  // Every RefId, in both the source tree and the copy, is 0 after the copy.
  for (TNuComponent* c : std::vector<TNuComponent*>{root, child, grandchild, step, copy, copyChild, copyGrandchild,
                                                     copyStep, outside})
    EXPECT_EQ(c->RefId, 0);
  Events.clear();
  copy->Destroy();
  root->Destroy();
  outside->Destroy();
}

TEST(CommandLists, RunRunsCommandsAndTicksTheRest) {
  Events.clear();
  TNuComponentList list;
  Make<TTestCommand>(&list, "cmd");
  Make<TTestThing>(&list, "thing");
  // A null entry in the list is skipped during both walks.
  list.Add(nullptr);
  RunList(&list);
  TickList(&list);
  // RunList calls Run on commands and Tick on other components, while TickList ticks every entry.
  EXPECT_EQ(Events, (std::vector<std::string>{"run cmd", "tick thing", "tick cmd", "tick thing"}));
  Events.clear();
}

TEST(CommandLists, WalkIgnoresAddedItemsAndStopsAtRemovedOnes) {
  Events.clear();
  TNuComponentList list;
  auto* adder = Make<TTestCommand>(&list, "adder");
  // A command appended during the walk is not run in that same walk.
  adder->Action = [](TTestCommand* self) { Make<TTestCommand>(self->ParentList, "late"); };
  RunList(&list);
  EXPECT_EQ(Events, (std::vector<std::string>{"run adder"}));

  Events.clear();
  TNuComponentList list2;
  auto* remover = Make<TTestCommand>(&list2, "remover");
  Make<TTestCommand>(&list2, "victim");
  // Destroying a later entry during the walk ends the walk, so the victim never runs.
  remover->Action = [](TTestCommand* self) { self->ParentList->At(1)->Destroy(); };
  RunList(&list2);
  EXPECT_EQ(Events, (std::vector<std::string>{"run remover"}));
  Events.clear();
}

TEST(CommandLists, LogicalGroupRunsAndTicksItsChildren) {
  Events.clear();
  auto* group = static_cast<TLogicalGroup*>(CreateComponent(&TLogicalGroup::Class, nullptr));
  Make<TTestCommand>(group->Children, "inner");
  group->Tick();
  group->Run();
  // Tick on the group ticks its children, and Run runs them.
  EXPECT_EQ(Events, (std::vector<std::string>{"tick inner", "run inner"}));
  group->Destroy();
  Events.clear();
}

// Content whose data is a number; producers push new contents with a number of their own.
struct TTestContent : TContent {
  ORVA_COMPONENT_DECL(TTestContent)
  int Data = 0;
  // Takes the number from source and then destroys it, so source is consumed.
  void AdoptData(TContent* source) override {
    Data = static_cast<TTestContent*>(source)->Data;
    source->Destroy();
  }
};
ORVA_COMPONENT_DEF(TTestContent, TContent)

struct TTestProducer : TContentProducer {
  ORVA_COMPONENT_DECL(TTestProducer)
  int Value = 0;
  TTestContent* Nested = nullptr;  // refreshed from inside this producer when set
  // Pushes a new content of the target's class that carries Value; when Nested is set, it first
  // rebuilds that content and checks that the outer target and stack are restored afterwards.
  void Produce(TContent* target, TNuArrayList* stack) override {
    if (Nested) {
      RebuildContent(Nested);
      EXPECT_EQ(ProducerTarget, target);
      EXPECT_EQ(ProducerStack, stack);
    }
    auto* made = static_cast<TTestContent*>(CreateComponent(target->GetClass(), nullptr));
    made->Data = Value;
    stack->Push(made);
  }
};
ORVA_COMPONENT_DEF(TTestProducer, TContentProducer)

TEST(Content, RebuildKeepsTheTopDestroysTheRestAndClearsDirt) {
  auto* content = static_cast<TTestContent*>(CreateComponent(&TTestContent::Class, nullptr));
  for (int v : {1, 2, 3}) static_cast<TTestProducer*>(CreateComponent(&TTestProducer::Class, content->Producers))->Value = v;
  // Marking a producer dirty also marks its Producers list, which the rebuild must clear.
  MarkDirty(content->Producers->At(0));
  RebuildContent(content);
  // Each producer pushes its own value in list order, and the content adopts the top of the stack,
  // 3; the entries below it are destroyed.
  EXPECT_EQ(content->Data, 3);
  EXPECT_FALSE(content->Dirty);
  EXPECT_FALSE(content->Producers->MemberDirty);
  // Both globals are back to null once no rebuild is running.
  EXPECT_EQ(ProducerTarget, nullptr);
  EXPECT_EQ(ProducerStack, nullptr);

  // Running a producer outside a refresh does nothing.
  static_cast<TCommand*>(content->Producers->At(0))->Run();
  content->Destroy();
}

TEST(Content, EmptyProducersKeepDataAndNestedRefreshRestoresState) {
  auto* content = static_cast<TTestContent*>(CreateComponent(&TTestContent::Class, nullptr));
  content->Data = 7;
  content->Dirty = 1;
  // With no producers the data stays 7, and the dirty flag is still cleared.
  RebuildContent(content);
  EXPECT_EQ(content->Data, 7);
  EXPECT_FALSE(content->Dirty);

  auto* inner = static_cast<TTestContent*>(CreateComponent(&TTestContent::Class, nullptr));
  static_cast<TTestProducer*>(CreateComponent(&TTestProducer::Class, inner->Producers))->Value = 11;
  auto* outer = static_cast<TTestProducer*>(CreateComponent(&TTestProducer::Class, content->Producers));
  outer->Value = 5;
  outer->Nested = inner;
  RebuildContent(content);
  // The nested rebuild finishes inside the outer one without disturbing it: inner gets 11 and
  // content gets 5.
  EXPECT_EQ(inner->Data, 11);
  EXPECT_EQ(content->Data, 5);
  inner->Destroy();
  content->Destroy();
}

TEST(States, SwitchRunsOldExitAfterTheNewStateIsCurrent) {
  Events.clear();
  // Static so that the captureless lambda below can read it.
  static TStateBase* Slot = nullptr;
  auto* a = static_cast<TTestState*>(CreateComponent(&TTestState::Class, nullptr));
  auto* b = static_cast<TTestState*>(CreateComponent(&TTestState::Class, nullptr));
  Make<TTestCommand>(a->OnEnter, "enter a");
  Make<TTestCommand>(b->OnEnter, "enter b");
  auto* exitA = Make<TTestCommand>(a->OnExit, "exit a");
  // Logs whether the slot already holds a state when the old state's exit runs.
  exitA->Action = [](TTestCommand*) { Events.push_back(Slot ? "current set" : "current none"); };
  Make<TTestCommand>(a->OnUpdate, "update a");
  Make<TTestCommand>(a->OnRender, "render a");

  SwitchState(&Slot, a);
  // Ticking a state runs its OnUpdate commands and ticks its OnRender ones.
  a->Tick();
  SwitchState(&Slot, a);  // the same state: exit, then enter again
  SwitchState(&Slot, b);
  // Switching to nullptr runs b's OnExit list, which is empty, and clears the slot.
  SwitchState(&Slot, nullptr);
  EXPECT_EQ(Slot, nullptr);
  // The new state is stored in the slot before the old exit runs, and the enter commands run after
  // that exit.
  EXPECT_EQ(Events, (std::vector<std::string>{"run enter a", "run update a", "tick render a", "run exit a",
                                              "current set", "run enter a", "run exit a", "current set",
                                              "run enter b"}));
  a->Destroy();
  b->Destroy();
  Events.clear();
}

TEST(ComponentDeath, UnknownPropertyTypeIsFatal) {
  auto* plain = static_cast<TPlain*>(CreateComponent(&TPlain::Class, nullptr));
  TNuProperty bad;
  // Type 15 has no handler, so both Get and Set exit the process with code 1 and the given
  // message.
  bad.PropType = 15;
  bad.Offset = 8;
  TPropertyValue v{};
  EXPECT_EXIT(GetProperty(plain, &bad, &v), ::testing::ExitedWithCode(1), "ORVA Error: GetProperty no handler");
  EXPECT_EXIT(SetProperty(plain, &bad, &v), ::testing::ExitedWithCode(1), "ORVA Error: SetProperty no handler");
  plain->Destroy();
}

TEST(ComponentDeath, RegistryLookupPastTheEndIsFatal) {
  // An id far past the registered classes ends in the array list's index error and exit code 1.
  EXPECT_EXIT(GetInfoById(100000), ::testing::ExitedWithCode(1), "NuArrayList bad index");
}

}  // namespace
