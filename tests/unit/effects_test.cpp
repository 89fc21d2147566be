// Beams and particles over simulated frames, without a display: random draws in their order,
// emission counts, lifetime and swap removal, fading, the lagging-frame skip and the limits.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "authoring/compiler.h"
#include "core/reader.h"
#include "math/random.h"
#include "models/model.h"
#include "app/startup.h"
#include "render/effects.h"
#include "core/world.h"

namespace {

class Effects : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { StartEngine(false); }
  void SetUp() override {
    RandomSeed.store(12345);
    World = TWorld{}; World.DeltaTime = &Dt; World.Lagging = &Lagging;
  }
  void TearDown() override {
    for (TNuComponent* c : Made) c->Destroy();
    World = TWorld{};
    CurrentModel = nullptr;
  }
  template <typename T>
  T* Make() {
    T* c = static_cast<T*>(CreateComponent(&T::Class, nullptr));
    Made.push_back(c);
    return c;
  }
  template <typename T>
  T* Load(const std::string& xml) {
    TCompileResult result = CompileProject(xml, TCompileOptions{});
    EXPECT_TRUE(result.Ok()) << (result.Errors.empty() ? "" : result.Errors[0].Message);
    TNuInputStream stream(result.Image.data(), static_cast<int32_t>(result.Image.size()), false);
    T* c = static_cast<T*>(ReadProject(&stream, nullptr, "test image"));
    Made.push_back(c);
    return c;
  }
  // A particle system that emits `rate` per second of white 1 x 1 particles living `life`.
  TRenderParticles* Emitter(float rate, float life = 100) {
    auto* p = Make<TRenderParticles>();
    p->EmitRate = rate;
    p->Lifetime = life;
    return p;
  }
  static TParticle* Particle(TRenderParticles* p, int32_t i) { return static_cast<TParticle*>(p->Particles->Get(i)); }
  // Ticks `frames` times; answers the count after each.
  static std::vector<int32_t> Run(TRenderParticles* p, int frames) {
    std::vector<int32_t> counts;
    for (int i = 0; i < frames; ++i) {
      p->Tick();
      counts.push_back(p->Particles->Count);
    }
    return counts;
  }

  float Dt = 1.0f / 60.0f;
  uint8_t Lagging = 0;
  std::vector<TNuComponent*> Made;
};

TEST_F(Effects, BeamsDrawFourRandomNumbersEachInOrder) {
  auto* beams = Make<TRenderBeams>();
  beams->BeamCount = 3;
  beams->Width = 0.4f;
  beams->Speed = 2;
  Dt = 0.1f;
  // The same draws made by hand, from the same seed.
  RandomSeed.store(777);
  struct {
    float Width, Angle, Speed;
  } expected[3];
  for (auto& e : expected) {
    e.Width = RandomAround(0.4f, 0.1f * 0.4f);
    e.Angle = RandomFloat() * 6.28318531f;
    e.Speed = RandomAround(2, 0.5f * 2);
    if (RandomFloat() < 0.5f) e.Speed = -e.Speed;
  }
  uint32_t after = RandomSeed.load();
  RandomSeed.store(777);
  beams->Tick();
  EXPECT_EQ(RandomSeed.load(), after);  // exactly twelve draws
  ASSERT_EQ(beams->Beams->Count, 3);
  for (int i = 0; i < 3; ++i) {
    auto* b = static_cast<TBeam*>(beams->Beams->Get(i));
    EXPECT_EQ(b->Width, expected[i].Width);
    EXPECT_EQ(b->AngularSpeed, expected[i].Speed);
    // New beams turn in the tick that makes them.
    EXPECT_EQ(b->Angle, expected[i].Angle + expected[i].Speed * 0.1f);
    EXPECT_GE(std::fabs(b->AngularSpeed), 1.0f);
    EXPECT_LT(std::fabs(b->AngularSpeed), 3.0f);
  }
  // Later ticks draw nothing and only turn; a lower count keeps the beams.
  beams->BeamCount = 1;
  beams->Tick();
  EXPECT_EQ(RandomSeed.load(), after);
  EXPECT_EQ(beams->Beams->Count, 3);
}

TEST_F(Effects, BeamCountIsBounded) {
  auto* beams = Make<TRenderBeams>();
  beams->BeamCount = 2147483647;
  beams->Tick();
  EXPECT_EQ(beams->Beams->Count, EffectItemLimit);
}

TEST_F(Effects, FractionalEmissionCarriesOver) {
  // 2.5 per second at 60 frames per second: the first particle in frame 24, two in a second.
  auto* slow = Emitter(2.5f);
  auto counts = Run(slow, 60);
  EXPECT_EQ(counts[22], 0);
  EXPECT_EQ(counts[23], 1);
  EXPECT_EQ(counts[59], 2);
  // 90 per second: one or two each frame, 90 in a second (give or take the last frame's rounding).
  auto* fast = Emitter(90);
  counts = Run(fast, 60);
  int previous = 0;
  for (int c : counts) {
    EXPECT_TRUE(c - previous == 1 || c - previous == 2) << c - previous;
    previous = c;
  }
  EXPECT_NEAR(counts[59], 90, 1);
  // A rate of 0 or below never emits.
  EXPECT_EQ(Run(Emitter(0), 30).back(), 0);
  EXPECT_EQ(Run(Emitter(-5), 30).back(), 0);
}

TEST_F(Effects, EmissionRunsFromStartDelayForDuration) {
  auto* p = Emitter(60);
  p->StartDelay = 1;
  p->Duration = 2;
  Dt = 0.125f;  // exact in binary, so the start and end frames are plain
  auto counts = Run(p, 32);  // four seconds
  EXPECT_EQ(counts[7], 0);   // 1.0 s: t = 0, nothing yet
  EXPECT_EQ(counts[8], 7);   // 1.125 s: 7.5 due, 7 made
  EXPECT_LT(counts[21], counts[22]);  // 2.875 s: still emitting
  EXPECT_EQ(counts[22], counts[31]);  // from 3 s on: nothing more
  EXPECT_EQ(counts[31], 112);         // 1.875 s of emission at 60 per second
}

TEST_F(Effects, ParticlesAgeMoveFadeAndLeaveBySwapRemoval) {
  auto* p = Emitter(0, 1);
  p->Speed = 2;
  p->AlphaDelta = -1;
  p->Gravity = {0, -10, 0};
  // Three particles by hand, with lives that end in different ticks.
  float lives[] = {0.25f, 0.05f, 0.5f};
  for (int i = 0; i < 3; ++i) {
    p->Emit();
    Particle(p, i)->LifeLeft = lives[i];
    Particle(p, i)->Velocity = {1, 0};
    Particle(p, i)->Position = {float(i), 0};
  }
  Dt = 0.1f;
  p->Tick();
  // The second ran out; the last took its slot.
  ASSERT_EQ(p->Particles->Count, 2);
  EXPECT_EQ(Particle(p, 1)->Position.X, 2.0f + 0.1f);
  // Moved by the old velocity, then gravity added; faded by a tenth.
  EXPECT_FLOAT_EQ(Particle(p, 0)->Position.X, 0.1f);
  EXPECT_FLOAT_EQ(Particle(p, 0)->Velocity.Y, -1.0f);
  EXPECT_FLOAT_EQ(Particle(p, 0)->Color[3], 0.9f);
  p->Tick();
  p->Tick();
  ASSERT_EQ(p->Particles->Count, 1);
  EXPECT_FLOAT_EQ(Particle(p, 0)->Position.Y, -0.1f - 0.2f);
  // Alpha never leaves 0..1: a second at -1 per second ends at 0, and a rise stops at 1.
  Particle(p, 0)->LifeLeft = 10;
  for (int i = 0; i < 12; ++i) p->Tick();
  EXPECT_EQ(Particle(p, 0)->Color[3], 0.0f);
  p->AlphaDelta = 5;
  p->Tick();
  p->Tick();
  p->Tick();
  EXPECT_EQ(Particle(p, 0)->Color[3], 1.0f);
  // A lifetime of 0 lasts until the first tick after the emission.
  auto* brief = Emitter(60, 0);
  Dt = 1.0f / 60.0f;
  auto counts = Run(brief, 3);
  EXPECT_EQ(counts, (std::vector<int32_t>{1, 1, 1}));
}

TEST_F(Effects, EmittedParticlesTakeTheirDirectionSpeedAndExpressionOutputs) {
  auto* p = Load<TRenderParticles>(R"(<RenderParticles Speed="2" Radius="0" ParticleWidth="0.3" ParticleHeight="0.2">
      <EmitExpression>PColor.R = 0.25; PAngle = PAngle + 1.5707963;</EmitExpression>
    </RenderParticles>)");
  p->Emit();
  TParticle* q = Particle(p, 0);
  // Direction 0 is +Y; the expression turned it a quarter towards +X.
  EXPECT_NEAR(q->Velocity.X, 2.0f, 1e-5f);
  EXPECT_NEAR(q->Velocity.Y, 0.0f, 1e-5f);
  EXPECT_EQ(q->Color[0], 0.25f);
  EXPECT_EQ(q->Color[3], 1.0f);
  EXPECT_EQ(q->Width, 0.3f);
  EXPECT_EQ(q->Height, 0.2f);
  EXPECT_EQ(q->Position.X, 0.0f);

  // The draws of one particle without an expression: angle, radius, direction, and a speed
  // draw only with a SpeedRange.
  auto* plain = Emitter(0);
  plain->Radius = 1;
  plain->Speed = 3;
  plain->Spread = 0.5f;
  RandomSeed.store(99);
  float a = RandomFloat() * 6.28318531f, r = RandomFloat();
  float angle = RandomAround(0, 0.5f);
  uint32_t afterThree = RandomSeed.load();
  RandomSeed.store(99);
  plain->Emit();
  EXPECT_EQ(RandomSeed.load(), afterThree);
  q = Particle(plain, 0);
  EXPECT_EQ(q->Position.X, std::sin(a) * r);
  EXPECT_EQ(q->Position.Y, std::cos(a) * r);
  EXPECT_EQ(q->Velocity.X, std::sin(angle) * 3.0f);
  plain->SpeedRange = 0.5f;
  plain->Emit();
  RandomFloat();
  EXPECT_NE(RandomSeed.load(), afterThree);
}

TEST_F(Effects, ParticlesOutsideTheModelStartAtItsPosition) {
  TModel* model = Make<TModel>();
  model->Position = {3, -2, 1};
  CurrentModel = model;
  auto* follow = Emitter(0);
  follow->Emit();
  EXPECT_EQ(Particle(follow, 0)->Position.X, 0.0f);
  auto* left = Emitter(0);
  left->FollowModel = 0;
  left->Emit();
  EXPECT_EQ(Particle(left, 0)->Position.X, 3.0f);
  EXPECT_EQ(Particle(left, 0)->Position.Y, -2.0f);
}

TEST_F(Effects, LaggingFramesSkipAboutHalfTheTicks) {
  auto* p = Emitter(60);
  // Without lagging no random number is drawn before emitting.
  Lagging = 0;
  auto* idle = Emitter(0);
  uint32_t seed = RandomSeed.load();
  idle->Tick();
  EXPECT_EQ(RandomSeed.load(), seed);

  Lagging = 1;
  int skipped = 0;
  for (int i = 0; i < 400; ++i) {
    float before = p->Elapsed;
    p->Tick();
    if (p->Elapsed == before) ++skipped;
  }
  EXPECT_GT(skipped, 150);
  EXPECT_LT(skipped, 250);
}

TEST_F(Effects, ParticleCountIsBounded) {
  auto* flood = Emitter(1e9f);
  Dt = 0.1f;
  flood->Tick();
  EXPECT_EQ(flood->Particles->Count, EffectItemLimit);
  flood->Tick();  // full: the new ones are dropped, not owed
  EXPECT_EQ(flood->Particles->Count, EffectItemLimit);
  auto* odd = Emitter(std::numeric_limits<float>::infinity());
  odd->Tick();
  odd->Tick();
  EXPECT_LE(odd->Particles->Count, EffectItemLimit);
  auto* nan = Emitter(std::numeric_limits<float>::quiet_NaN());
  nan->Tick();
  EXPECT_EQ(nan->Particles->Count, 0);
}

}  // namespace
