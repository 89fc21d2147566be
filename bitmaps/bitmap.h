// Bitmaps: generated images that live only as OpenGL textures, made by their producers, and the
// bracket through which producers draw into them.
#pragma once
#include <cstdint>

#include "core/command.h"

class TNuBitmap : public TContent {
  ORVA_COMPONENT_DECL(TNuBitmap)
  uint32_t TextureName = 0;  // meaningful only while TextureCreated
  uint8_t TextureCreated = 0;
  const void* PendingPixels = nullptr;  // uploaded by the next BuildTexture; not owned
  uint32_t PendingFormat = 0;           // GL_RGB or GL_RGBA
  uint32_t PendingType = 0;             // GL_UNSIGNED_BYTE or GL_FLOAT
  uint8_t WidthCode = 0;  // width = 16 << WidthCode pixels
  uint8_t HeightCode = 0;

  ~TNuBitmap() override;
  void DescribeProperties(TNuPropertyList* list) override;
  // Rebuilds the texture when it is missing or a producer or the bitmap changed.
  void Tick() override;
  void AdoptData(TContent* source) override;
};

// Base of every producer in a bitmap's list, so that nothing but a bitmap can reach its
// producer stack (a mesh producer there would hand bitmap code a mesh).
class TBitmapProducer : public TContentProducer {
  ORVA_COMPONENT_DECL(TBitmapProducer)
};

// Codes above this one are taken as it: 1024 pixels is the largest bitmap side.
constexpr int32_t BitmapMaxCode = 6;

int32_t BitmapWidth(const TNuBitmap* bitmap);
int32_t BitmapHeight(const TNuBitmap* bitmap);
// Builds the texture when there is none yet, then binds it.
void UseBitmap(TNuBitmap* bitmap);
// Makes the image and its texture anew (from the producers, the pending pixels, or blank).
void BuildTexture(TNuBitmap* bitmap);
void DeleteTexture(TNuBitmap* bitmap);
// Drawing between the two calls lands in the bitmap: -1..1 in X and Y spans it, Y up. What
// the previous bracket left in the drawing area is still there when the next one opens.
// Afterwards the caller's GL state, viewport and matrices are as they were.
void BeginRenderTo(TNuBitmap* bitmap);
void EndRenderTo(TNuBitmap* bitmap);
// A new bitmap in no list with the size of `bitmap`.
TNuBitmap* CreateFromTemplate(const TNuBitmap* bitmap);
// Pixels for the next BuildTexture; the caller keeps them alive until then.
void SetPendingPixels(TNuBitmap* bitmap, const void* data, uint32_t format, uint32_t type);

// Releases the shared drawing area of the brackets; InitGLState calls it for every new context.
void ReleaseBitmapRenderTarget();
