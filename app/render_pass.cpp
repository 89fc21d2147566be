// The render pass: camera, clear, every model, the application's and its state's render lists.
#include "app/application.h"
#include "models/model.h"
#include "platform/window.h"
#include "gl/gl.h"
#include "render/renderer.h"

void RenderModel(TModel* model) {
  gl.PushMatrix();
  gl.Translatef(model->Position.X, model->Position.Y, model->Position.Z);
  RotateTurns(model->Rotation);
  if (!VectorIsOne(model->Scale)) gl.Scalef(model->Scale.X, model->Scale.Y, model->Scale.Z);
  RunList(model->OnRender);
  if (model->CurrentState) RunList(model->CurrentState->OnRender);
  gl.PopMatrix();
}

void RenderPass(TNuApplication* application) {
  gl.MatrixMode(GL_PROJECTION);
  gl.LoadIdentity();
  // A window of no height (minimised) still gets a finite projection.
  int32_t height = ScreenHeight > 0 ? ScreenHeight : 1;
  SetPerspective(45.0, double(float(ScreenWidth)) / double(float(height)), 0.1, 100.0);
  gl.Translatef(0, 0, -10);
  gl.MatrixMode(GL_MODELVIEW);
  gl.LoadIdentity();
  gl.ClearColor(application->ClearColor[0], application->ClearColor[1], application->ClearColor[2], 0);
  if (application->SkipClear == 0.0f) gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  gl.Enable(GL_CULL_FACE);

  if (TModels* models = application->Models) {
    // Counts are taken once; a list that shrinks under the walk ends it early.
    int32_t categoryCount = models->CategoryLists.Count;
    for (int32_t c = 0; c < categoryCount && c < models->CategoryLists.Count; ++c) {
      auto* list = static_cast<TNuArrayList*>(models->CategoryLists.Get(c));
      if (!list) continue;
      int32_t count = list->Count;
      for (int32_t i = 0; i < count && i < list->Count; ++i) {
        auto* model = static_cast<TModel*>(list->Get(i));
        if (!model) continue;
        CurrentModel = model;
        RenderModel(model);
      }
    }
  }
  CurrentModel = nullptr;

  gl.PushMatrix();
  RunList(application->OnRender);
  if (application->CurrentState) RunList(application->CurrentState->OnRender);
  gl.PopMatrix();
  UseMaterial(nullptr);
  gl.Flush();
  PresentFrame();
}
