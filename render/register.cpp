/*
 * Registers the material, font and render command classes, each under the number given with it to
 * RegisterComponentClass. Every class here has its own number, and the numbers do not follow the
 * call order; TFont, for one, takes 21 after TRenderText's 34.
 */
#include "platform/startup.h"
#include "render/effects.h"
#include "render/renderer.h"
#include "render/text.h"

void RegisterRenderClasses() {
  RegisterComponentClass(&TMaterial::Class, 8);
  RegisterComponentClass(&TUseMaterial::Class, 28);
  RegisterComponentClass(&TRenderMesh::Class, 29);
  RegisterComponentClass(&TRenderTransform::Class, 30);
  RegisterComponentClass(&TRenderSprite::Class, 31);
  RegisterComponentClass(&TRenderBeams::Class, 32);
  RegisterComponentClass(&TRenderTransformGroup::Class, 33);
  RegisterComponentClass(&TRenderText::Class, 34);
  RegisterComponentClass(&TFont::Class, 21);
  RegisterComponentClass(&TRenderSetColor::Class, 35);
  RegisterComponentClass(&TRenderNet::Class, 36);
  RegisterComponentClass(&TRenderParticles::Class, 37);
}
