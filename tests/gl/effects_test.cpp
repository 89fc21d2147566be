// Sprites, beams, nets and particles against a real GL context, drawn by the render pass.
#include <cmath>

#include "render/effects.h"
#include "text_fixture.h"

namespace {

class EffectFrames : public GLFrames {};

TEST_F(EffectFrames, SpriteDrawsItsTextureOnceOnTheUnitSquare) {
  // Left half red, right half green; the sprite is scaled to 4 x 4 world units.
  Load(R"(<Content>
      <Bitmap Name="Halves" WidthCode="2" HeightCode="2">
        <Producers><BitmapExpression><Expression>
          Pixel.R = X &lt; 0.5; Pixel.G = X >= 0.5; Pixel.B = 0; Pixel.A = 1;
        </Expression></BitmapExpression></Producers>
      </Bitmap>
      <Material Name="Sprite" Texture="Halves" TexCoordSource="1" Lighting="false"/>
    </Content>
    <OnRender>
      <UseMaterial Material="Sprite"/>
      <RenderTransform Scale="4 4 1"/>
      <RenderSprite/>
    </OnRender>)");
  Frame();
  EXPECT_TRUE(Near(AtWorld(-1.5f, 1.5f), 255, 0, 0)) << AtWorld(-1.5f, 1.5f);
  EXPECT_TRUE(Near(AtWorld(-0.3f, -1.5f), 255, 0, 0)) << AtWorld(-0.3f, -1.5f);
  EXPECT_TRUE(Near(AtWorld(0.3f, 0), 0, 255, 0)) << AtWorld(0.3f, 0);
  EXPECT_TRUE(Near(AtWorld(1.9f, -1.9f), 0, 255, 0)) << AtWorld(1.9f, -1.9f);
  EXPECT_TRUE(Near(AtWorld(2.2f, 0), 0, 0, 0)) << AtWorld(2.2f, 0);
  EXPECT_TRUE(Near(AtWorld(0, 2.2f), 0, 0, 0)) << AtWorld(0, 2.2f);
}

TEST_F(EffectFrames, ParticlesFadeWithAlphaDelta) {
  // One big particle at the centre (emitted in the first tick only), fading by half a second.
  Load(R"(<Content><Material Name="Soft" Lighting="false" BlendMode="1"/></Content>
    <OnRender>
      <UseMaterial Material="Soft"/>
      <RenderParticles EmitRate="10" Duration="0.15" Lifetime="10" ParticleWidth="3" ParticleHeight="2" AlphaDelta="-1"/>
    </OnRender>)");
  Frame(0.125f);
  EXPECT_TRUE(Near(AtWorld(0, 0), 255, 255, 255)) << AtWorld(0, 0);
  EXPECT_TRUE(Near(AtWorld(1.3f, 0.8f), 255, 255, 255)) << AtWorld(1.3f, 0.8f);
  EXPECT_TRUE(Near(AtWorld(1.7f, 0), 0, 0, 0)) << AtWorld(1.7f, 0);
  EXPECT_TRUE(Near(AtWorld(0, 1.2f), 0, 0, 0)) << AtWorld(0, 1.2f);
  for (int i = 0; i < 4; ++i) Frame(0.125f);
  EXPECT_TRUE(Near(AtWorld(0, 0), 128, 128, 128, 4)) << AtWorld(0, 0);
  for (int i = 0; i < 5; ++i) Frame(0.125f);
  EXPECT_TRUE(Near(AtWorld(0, 0), 0, 0, 0)) << AtWorld(0, 0);
}

TEST_F(EffectFrames, BeamFanTurnsAroundItsCentre) {
  Load(R"(<Content><Material Name="Beam" Color="1 1 0 1" Lighting="false" TwoSided="true"/></Content>
    <OnRender>
      <UseMaterial Material="Beam"/>
      <RenderBeams BeamCount="6" Length="3" Width="0.4" Speed="1"/>
    </OnRender>)");
  auto ring = [&](float radius) {
    int lit = 0;
    for (int k = 0; k < 360; ++k) {
      float a = k * 3.14159265f / 180;
      lit += AtWorld(std::cos(a) * radius, std::sin(a) * radius).R > 128;
    }
    return lit;
  };
  Frame(0.05f);
  int centre = ring(0.3f), near = ring(1.5f), far = ring(3.3f);
  EXPECT_GT(centre, 20) << "every beam starts at the centre";
  // Six beams of about 0.4 radians cover at most 2.4 of 6.28 radians of a circle.
  EXPECT_GT(near, 20);
  EXPECT_LT(near, 150);
  EXPECT_EQ(far, 0);
  std::vector<uint8_t> before = Image;
  Frame(0.5f);
  EXPECT_NE(Image, before) << "the beams turned";
  EXPECT_GT(ring(1.5f), 20);
}

TEST_F(EffectFrames, NetStartsFromTheFlatGridEveryFrame) {
  // The expression stretches the unit grid to 4 x 2; were the grid kept, it would grow each frame.
  Load(R"(<Content><Material Name="Net" Color="0 1 1 1" Lighting="false"/></Content>
    <OnRender>
      <UseMaterial Material="Net"/>
      <RenderNet XCount="3" YCount="2">
        <VertexExpression>Vertex.X = Vertex.X * 4; Vertex.Y = Vertex.Y * 2;</VertexExpression>
      </RenderNet>
    </OnRender>)");
  for (int frame = 0; frame < 3; ++frame) {
    Frame();
    EXPECT_TRUE(Near(AtWorld(1.8f, 0.8f), 0, 255, 255)) << frame;
    EXPECT_TRUE(Near(AtWorld(-1.8f, -0.8f), 0, 255, 255)) << frame;
    EXPECT_TRUE(Near(AtWorld(2.2f, 0), 0, 0, 0)) << frame;
    EXPECT_TRUE(Near(AtWorld(0, 1.2f), 0, 0, 0)) << frame;
  }
}

}  // namespace
