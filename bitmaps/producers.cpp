#include "bitmaps/producers.h"

ORVA_COMPONENT_DEF(TBitmapRect, TContentProducer)
ORVA_COMPONENT_DEF(TBitmapZoomRotate, TContentProducer)
ORVA_COMPONENT_DEF(TBitmapExpression, TContentProducer)
ORVA_COMPONENT_DEF(TBitmapFromFile, TContentProducer)

void TBitmapRect::DescribeProperties(TNuPropertyList* list) {
  TContentProducer::DescribeProperties(list);
  AddProperty(list, this, &Color, PropColor, "Color")->SetDefaultFloats(0.5f, 0.5f, 0.5f, 1.0f);
  AddProperty(list, this, &Rect, PropRect, "Rect")->SetDefaultFloats(-0.2f, -0.2f, 0.2f, 0.2f);
}

void TBitmapZoomRotate::DescribeProperties(TNuPropertyList* list) {
  TContentProducer::DescribeProperties(list);
  AddProperty(list, this, &Zoom, PropFloat, "Zoom");
  AddProperty(list, this, &Rotation, PropFloat, "Rotation");
}

void TBitmapExpression::DescribeProperties(TNuPropertyList* list) {
  TContentProducer::DescribeProperties(list);
  AddProperty(list, this, &Expression, PropExpression, "Expression");
  AddProperty(list, this, &X, PropFloat, "X")->SetNotStored();
  AddProperty(list, this, &Y, PropFloat, "Y")->SetNotStored();
  AddProperty(list, this, &Pixel, PropColor, "Pixel")->SetNotStored();
}

void TBitmapFromFile::DescribeProperties(TNuPropertyList* list) {
  TContentProducer::DescribeProperties(list);
  AddProperty(list, this, &PixelData, PropBinary, "PixelData");
  AddProperty(list, this, &Transparency, PropByte, "Transparency");
}

// The drawing side arrives with the bitmap itself.
void TBitmapRect::Produce(TContent*, TNuArrayList*) {}
void TBitmapZoomRotate::Produce(TContent*, TNuArrayList*) {}
void TBitmapExpression::Produce(TContent*, TNuArrayList*) {}
void TBitmapFromFile::Produce(TContent*, TNuArrayList*) {}
