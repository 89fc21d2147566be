#include "render/text.h"

#include "bitmaps/bitmap.h"
#include "expr/expression.h"

ORVA_COMPONENT_DEF(TFont, TNuComponent)
ORVA_COMPONENT_DEF(TRenderText, TRenderCommand)

TFont::~TFont() {
  for (TNuComponentList*& set : GlyphSets) {
    delete set;  // destroys the glyph bitmaps in it
    set = nullptr;
  }
}

void TFont::DescribeProperties(TNuPropertyList* list) {
  TNuComponent::DescribeProperties(list);
  AddProperty(list, this, &Bitmap, PropComponentRef, "Bitmap")->SetRefClass(&TNuBitmap::Class);
  AddProperty(list, this, &FirstChar, PropInteger, "FirstChar");
  AddProperty(list, this, &CharPixelWidth, PropInteger, "CharPixelWidth");
  AddProperty(list, this, &CharPixelHeight, PropInteger, "CharPixelHeight");
  AddProperty(list, this, &BorderPixels, PropInteger, "BorderPixels");
}

void TRenderText::DescribeProperties(TNuPropertyList* list) {
  TRenderCommand::DescribeProperties(list);
  AddProperty(list, this, &Text, PropString, "Text");
  AddProperty(list, this, &ValueRef, PropPropertyRef, "ValueRef");
  AddProperty(list, this, &X, PropFloat, "X");
  AddProperty(list, this, &Y, PropFloat, "Y");
  AddProperty(list, this, &Scale, PropFloat, "Scale")->SetDefaultFloats(1.0f);
  AddProperty(list, this, &Alignment, PropByte, "Alignment");
  AddProperty(list, this, &CharExpression, PropExpression, "CharExpression")->SetRefClass(&TExpBase::Class);
  AddProperty(list, this, &ValueMultiplier, PropFloat, "ValueMultiplier")->SetDefaultFloats(1.0f);
  AddProperty(list, this, &ModelSpace, PropBoolean, "ModelSpace");
  AddProperty(list, this, &CharX, PropFloat, "CharX")->SetNotStored();
  AddProperty(list, this, &CharY, PropFloat, "CharY")->SetNotStored();
  AddProperty(list, this, &CharIndex, PropFloat, "CharIndex")->SetNotStored();
  AddProperty(list, this, &CharRotate, PropFloat, "CharRotate")->SetNotStored();
  AddProperty(list, this, &CharScale, PropFloat, "CharScale")->SetNotStored();
}
