/*
 * Registers the bitmap class under class id 1 and the four bitmap producers under ids 2 to 5.
 */
#include "bitmaps/bitmap.h"
#include "bitmaps/producers.h"
#include "platform/startup.h"

void RegisterBitmapClasses() { RegisterComponentClass(&TNuBitmap::Class, 1); }
void RegisterBitmapProducerClasses() {
  RegisterComponentClass(&TBitmapRect::Class, 2);
  RegisterComponentClass(&TBitmapZoomRotate::Class, 3);
  RegisterComponentClass(&TBitmapExpression::Class, 4);
  RegisterComponentClass(&TBitmapFromFile::Class, 5);
}
