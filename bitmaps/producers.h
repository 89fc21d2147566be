// Bitmap producers: the commands in a bitmap's producer list. Each pushes the bitmap it made
// onto the producer stack; the top one becomes the target's image.
#pragma once
#include <cstdint>

#include "bitmaps/bitmap.h"
#include "core/command.h"

class TBitmapRect : public TBitmapProducer {
  ORVA_COMPONENT_DECL(TBitmapRect)
  float Color[4] = {};  // red, green, blue; alpha unused
  float Rect[4] = {};   // X1, Y1, X2, Y2 in -1..1 bitmap space, y upwards
  void DescribeProperties(TNuPropertyList* list) override;
  void Produce(TContent* target, TNuArrayList* stack) override;
};

class TBitmapZoomRotate : public TBitmapProducer {
  ORVA_COMPONENT_DECL(TBitmapZoomRotate)
  float Zoom = 0;
  float Rotation = 0;  // turns, counter-clockwise
  void DescribeProperties(TNuPropertyList* list) override;
  void Produce(TContent* target, TNuArrayList* stack) override;
};

class TBitmapExpression : public TBitmapProducer {
  ORVA_COMPONENT_DECL(TBitmapExpression)
  TNuComponentList* Expression = nullptr;
  float X = 0;            // input: column / width
  float Y = 0;            // input: row / height
  float Pixel[4] = {};    // output: R, G, B, A
  void DescribeProperties(TNuPropertyList* list) override;
  void Produce(TContent* target, TNuArrayList* stack) override;
};

class TBitmapFromFile : public TBitmapProducer {
  ORVA_COMPONENT_DECL(TBitmapFromFile)
  TBinaryValue PixelData{};  // R, G, B bytes per pixel, rows bottom-up, the target's size
  uint8_t Transparency = 0;  // 1: pure black becomes transparent
  void DescribeProperties(TNuPropertyList* list) override;
  void Produce(TContent* target, TNuArrayList* stack) override;
};
