#include "platform/startup.h"
#include "render/renderer.h"

void RegisterRenderClasses() {
  RegisterComponentClass(&TMaterial::Class, 8);
  RegisterComponentClass(&TUseMaterial::Class, 28);
  RegisterComponentClass(&TRenderMesh::Class, 29);
  RegisterComponentClass(&TRenderTransform::Class, 30);
  RegisterComponentClass(&TRenderTransformGroup::Class, 33);
  RegisterComponentClass(&TRenderSetColor::Class, 35);
}
