// An implicit surface drawn through the render pass against the mesh producer's own sphere: the
// polygonizer's vertices, normals and winding must give the same lit picture.
#include <string>

#include "text_fixture.h"

namespace {

class ImplicitFrames : public GLFrames {
 protected:
  struct TLook {
    int Box[4];     // of the drawn pixels: left, bottom, right, top
    int Centre;     // red at the middle of the disc
    int Rim[2];     // red at 0.85 of the radius, left and right
    int Profile[9]; // red along the centre row, from the middle to 0.9 of the radius
  };

  // Draws `mesh` (which defines "Ball") three units in radius with a lit grey material.
  TLook Look(const std::string& mesh) {
    if (App) {
      App->WindowClosed = 1;
      App->Destroy();
      App = nullptr;
    }
    Load(R"(<Content><Material Name="Grey" Color="0.5 0.5 0.5 1"/>)" + mesh + R"(</Content>
      <OnRender>
        <UseMaterial Material="Grey"/>
        <RenderTransformGroup Scale="3 3 3"><Children><RenderMesh Mesh="Ball"/></Children></RenderTransformGroup>
      </OnRender>)");
    Frame();
    TLook look{};
    int count = 0;
    Find([](const TRgba& p) { return p.R + p.G + p.B > 0; }, &count, look.Box);
    int cx = (look.Box[0] + look.Box[2]) / 2, cy = (look.Box[1] + look.Box[3]) / 2;
    float radius = float(look.Box[2] - look.Box[0]) / 2;
    look.Centre = At(cx, cy).R;
    look.Rim[0] = At(cx - int(0.85f * radius), cy).R;
    look.Rim[1] = At(cx + int(0.85f * radius), cy).R;
    for (int n = 0; n < 9; ++n) look.Profile[n] = At(cx + int(0.1f * float(n) * radius), cy).R;
    return look;
  }
};

TEST_F(ImplicitFrames, ImplicitSphereLooksLikeTheMeshSphere) {
  TLook mesh = Look(R"(<Mesh Name="Ball"><Producers><MeshSphere Levels="48" Slices="48"/></Producers></Mesh>)");
  TLook implicit = Look(R"(<Mesh Name="Ball"><Producers><MeshImplicit CubeSize="0.1"><Functions>
      <ImplicitPrimitive Kind="0"/></Functions></MeshImplicit></Producers></Mesh>)");

  // The same disc: about three units (WindowH / 8.28 pixels each) in radius, in the same place.
  float unit = WindowH / (2 * 10 * 0.41421356f);
  for (int n = 0; n < 4; ++n) EXPECT_NEAR(implicit.Box[n], mesh.Box[n], 2) << "silhouette side " << n;
  EXPECT_NEAR((mesh.Box[2] - mesh.Box[0]) / 2.0f, 3 * unit, 0.1f * 3 * unit);
  EXPECT_NEAR((mesh.Box[3] - mesh.Box[1]) / 2.0f, 3 * unit, 0.1f * 3 * unit);

  // Lit the same: bright in the middle, darker towards the rim, the same at every step between.
  EXPECT_GT(mesh.Centre, 150);
  EXPECT_NEAR(implicit.Centre, mesh.Centre, 4);
  for (int side = 0; side < 2; ++side) {
    EXPECT_GT(implicit.Rim[side], 0) << "the rim is drawn";
    EXPECT_LT(implicit.Rim[side], implicit.Centre - 40);
    EXPECT_NEAR(implicit.Rim[side], mesh.Rim[side], 10) << "side " << side;
  }
  for (int n = 0; n < 9; ++n) EXPECT_NEAR(implicit.Profile[n], mesh.Profile[n], 8) << "at " << n * 0.1f << " of the radius";
}

}  // namespace
