/*
 * Provides four bitmap producers, each making a bitmap the size of the refresh target and pushing
 * it onto the producer stack. The rectangle and zoom-rotate producers draw through the
 * BeginRenderTo/EndRenderTo bracket. The expression and file producers instead fill a pixel
 * buffer, hand it over as pending pixels and call UseBitmap, which uploads it while the buffer
 * still lives.
 */
#include "bitmaps/producers.h"

#include <cstring>

#include "bitmaps/bitmap.h"
#include "expr/expression.h"
#include "gl/gl.h"

ORVA_COMPONENT_DEF(TBitmapRect, TBitmapProducer)
ORVA_COMPONENT_DEF(TBitmapZoomRotate, TBitmapProducer)
ORVA_COMPONENT_DEF(TBitmapExpression, TBitmapProducer)
ORVA_COMPONENT_DEF(TBitmapFromFile, TBitmapProducer)


namespace {
// Names for the Transparency byte; value 1 turns pure black pixels transparent.
const TCodeName TransparencyCodes[] = {{"TransparencyNone", 0}, {"TransparencyBlack", 1}};
}  // namespace

void TBitmapRect::DescribeProperties(TNuPropertyList* list) {
  TContentProducer::DescribeProperties(list);
  // Defaults: opaque mid-grey, and a square one fifth of the bitmap's side, centred.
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
  AddProperty(list, this, &Expression, PropExpression, "Expression")->SetRefClass(&TExpBase::Class);
  AddProperty(list, this, &X, PropFloat, "X")->SetNotStored();
  AddProperty(list, this, &Y, PropFloat, "Y")->SetNotStored();
  AddProperty(list, this, &Pixel, PropColor, "Pixel")->SetNotStored();
}

void TBitmapFromFile::DescribeProperties(TNuPropertyList* list) {
  TContentProducer::DescribeProperties(list);
  AddProperty(list, this, &PixelData, PropBinary, "PixelData");
  AddProperty(list, this, &Transparency, PropByte, "Transparency")->SetCodes(TransparencyCodes);
}

// A refresh only ever runs bitmap producers for a bitmap, and their stack only ever holds
// bitmaps.
static TNuBitmap* AsBitmap(void* content) { return static_cast<TNuBitmap*>(static_cast<TContent*>(content)); }

void TBitmapRect::Produce(TContent* target, TNuArrayList* stack) {
  bool hadInput = stack->Count > 0;
  // An input bitmap is drawn over in place; with none, a fresh bitmap sized like the target is
  // used.
  TNuBitmap* bitmap = hadInput ? AsBitmap(stack->Pop()) : CreateFromTemplate(AsBitmap(target));
  BeginRenderTo(bitmap);
  // Only a fresh bitmap is cleared, to transparent black, since the drawing area otherwise still
  // holds what the previous bracket left.
  if (!hadInput) {
    gl.ClearColor(0, 0, 0, 0);
    gl.Clear(GL_COLOR_BUFFER_BIT);
  }
  gl.Color3fv(Color);
  gl.Begin(GL_QUADS);
  gl.Vertex2f(Rect[0], Rect[1]);
  gl.Vertex2f(Rect[0], Rect[3]);
  gl.Vertex2f(Rect[2], Rect[3]);
  gl.Vertex2f(Rect[2], Rect[1]);
  gl.End();
  gl.Color3f(1, 1, 1);
  EndRenderTo(bitmap);
  stack->Push(bitmap);
}

void TBitmapZoomRotate::Produce(TContent* target, TNuArrayList* stack) {
  // Without an input nothing is pushed.
  if (stack->Count == 0) return;
  TNuBitmap* source = AsBitmap(stack->Pop());
  TNuBitmap* bitmap = CreateFromTemplate(AsBitmap(target));
  BeginRenderTo(bitmap);
  UseBitmap(source);
  // The quad is far larger than the view so that it covers it at any rotation; texture
  // coordinates 4..5 across the view are the source unchanged under mirrored repeat.
  float lo = Zoom;
  // Both ends sum to 9, so the view's centre always samples 4.5. Zoom 0 gives 0..9 across the
  // 18-unit quad, so the 2-unit view spans 4..5. Zoom 2 gives 2..7, the view spans about
  // 4.22..4.78, and the source appears 1.8 times larger.
  float hi = 9 - Zoom;
  // Rotation is in turns: 0.25 rotates by 90 degrees about the view's centre.
  if (Rotation != 0) gl.Rotatef(Rotation * 360, 0, 0, 1);
  gl.Enable(GL_TEXTURE_2D);
  gl.Begin(GL_QUADS);
  gl.TexCoord2f(lo, lo);
  gl.Vertex2f(-9, -9);
  gl.TexCoord2f(lo, hi);
  gl.Vertex2f(-9, 9);
  gl.TexCoord2f(hi, hi);
  gl.Vertex2f(9, 9);
  gl.TexCoord2f(hi, lo);
  gl.Vertex2f(9, -9);
  gl.End();
  // The input is consumed once drawn, so only the new bitmap goes back on the stack.
  source->Destroy();
  EndRenderTo(bitmap);
  stack->Push(bitmap);
}

void TBitmapExpression::Produce(TContent* target, TNuArrayList* stack) {
  // Any input on the stack is left alone; the result comes from the expression only.
  TNuBitmap* bitmap = CreateFromTemplate(AsBitmap(target));
  int32_t width = BitmapWidth(bitmap);
  int32_t height = BitmapHeight(bitmap);
  // Four floats per pixel, first row at Y 0: a 64 by 64 bitmap needs 16384 floats.
  float* buffer = new float[static_cast<size_t>(width) * static_cast<size_t>(height) * 4];
  SetPendingPixels(bitmap, buffer, GL_RGBA, GL_FLOAT);
  // X and Y advance by repeated addition, as the pixel code sees them.
  float dx = 1.0f / static_cast<float>(width);
  float dy = 1.0f / static_cast<float>(height);
  float* out = buffer;
  // With width 16, X steps by 0.0625 from 0 to 0.9375 and never reaches 1; Y does the same over
  // rows.
  Y = 0;
  for (int32_t row = 0; row < height; ++row) {
    X = 0;
    for (int32_t column = 0; column < width; ++column) {
      RunExpression(Expression);
      // All four floats of Pixel, alpha included, are copied.
      std::memcpy(out, Pixel, sizeof Pixel);
      out += 4;
      X += dx;
    }
    Y += dy;
  }
  // UseBitmap builds the texture from the pending buffer, which is freed only afterwards.
  UseBitmap(bitmap);
  delete[] buffer;
  stack->Push(bitmap);
}

void TBitmapFromFile::Produce(TContent* target, TNuArrayList* stack) {
  TNuBitmap* bitmap = CreateFromTemplate(AsBitmap(target));
  size_t pixels = static_cast<size_t>(BitmapWidth(bitmap)) * static_cast<size_t>(BitmapHeight(bitmap));
  size_t needed = pixels * 3;
  // A missing blob or one with no positive size counts as zero bytes; bytes past the needed count
  // are ignored.
  size_t available = PixelData.Data && PixelData.Size > 0 ? static_cast<size_t>(PixelData.Size) : 0;
  if (available > needed) available = needed;
  uint8_t* buffer = nullptr;
  if (Transparency == 1) {
    // Pixels the blob does not cover are black, and so transparent.
    buffer = new uint8_t[pixels * 4]();
    // Only whole pixels are copied: a 500-byte blob fills 166 pixels, and the rest stay zero with
    // alpha 0.
    for (size_t i = 0; i < available / 3; ++i) {
      const uint8_t* rgb = PixelData.Data + i * 3;
      uint8_t* rgba = buffer + i * 4;
      rgba[0] = rgb[0];
      rgba[1] = rgb[1];
      rgba[2] = rgb[2];
      // Alpha is 0 only when all three channels are 0; the sum is taken in int, so it cannot wrap.
      rgba[3] = rgb[0] + rgb[1] + rgb[2] == 0 ? 0 : 255;
    }
    SetPendingPixels(bitmap, buffer, GL_RGBA, GL_UNSIGNED_BYTE);
  } else if (available < needed) {
    // A short blob is never read past its end: the pixels it lacks are black.
    buffer = new uint8_t[needed]();
    if (available > 0) std::memcpy(buffer, PixelData.Data, available);
    SetPendingPixels(bitmap, buffer, GL_RGB, GL_UNSIGNED_BYTE);
  } else {
    // A blob holding at least the needed bytes is uploaded directly; buffer stays null and the
    // delete below does nothing.
    SetPendingPixels(bitmap, PixelData.Data, GL_RGB, GL_UNSIGNED_BYTE);
  }
  UseBitmap(bitmap);
  delete[] buffer;
  stack->Push(bitmap);
}
