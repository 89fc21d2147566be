#include "bitmaps/producers.h"
#include "platform/startup.h"

// Class registration of this subsystem; filled in as its classes arrive.
void RegisterBitmapClasses() {}
void RegisterBitmapProducerClasses() {
  RegisterComponentClass(&TBitmapRect::Class, 2);
  RegisterComponentClass(&TBitmapZoomRotate::Class, 3);
  RegisterComponentClass(&TBitmapExpression::Class, 4);
  RegisterComponentClass(&TBitmapFromFile::Class, 5);
}
