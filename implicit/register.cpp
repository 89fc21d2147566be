/*
 * Registers the five implicit-surface component classes at startup, each under its own number from
 * 16 to 20.
 */
#include "implicit/implicit.h"
#include "platform/startup.h"

void RegisterImplicitClasses() {
  RegisterComponentClass(&TMeshImplicit::Class, 16);
  RegisterComponentClass(&TImplicitPrimitive::Class, 17);
  RegisterComponentClass(&TImplicitExpression::Class, 18);
  RegisterComponentClass(&TImplicitCombine::Class, 19);
  RegisterComponentClass(&TImplicitWarp::Class, 20);
}
