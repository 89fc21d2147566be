// Flattening a prepared function tree into the polygonizer's node array.
#include "implicit/field.h"

bool TImpField::Compile(TImplicitFunction* root) {
  Nodes.clear();
  bool known = true;
  Add(root, known);
  return known;
}

int32_t TImpField::Add(TImplicitFunction* function, bool& known) {
  int32_t index = int32_t(Nodes.size());
  Nodes.emplace_back();
  TNode n{};
  const float* e = function->InverseMatrix.M;
  const float rows[12] = {e[0], e[4], e[8], e[12], e[1], e[5], e[9], e[13], e[2], e[6], e[10], e[14]};
  for (int32_t r = 0; r < 12; ++r) n.M[r] = rows[r];
  const TNuClass* type = function->GetClass();
  if (type == &TImplicitPrimitive::Class) {
    auto* p = static_cast<TImplicitPrimitive*>(function);
    float ring = p->RingRadius * p->RingRadius, tube = p->TubeRadius * p->TubeRadius;
    n.Op = p->Kind == 0 ? OpSphere : p->Kind == 1 ? OpTorus : p->Kind == 2 ? OpRoundedCube : OpEmpty;
    n.P0 = ring + tube;
    n.P1 = tube;
    n.P2 = 4.0f * ring;
  } else if (type == &TImplicitCombine::Class) {
    auto* c = static_cast<TImplicitCombine*>(function);
    n.Op = OpCombine;
    n.Kind = c->Kind;
    n.P0 = c->Blend;
    // Members after the second are never evaluated.
    n.Count = c->Functions ? (c->Functions->Count < 2 ? c->Functions->Count : 2) : 0;
    if (n.Count > 0) n.A = Add(static_cast<TImplicitFunction*>(c->Functions->Items[0]), known);
    if (n.Count > 1) n.B = Add(static_cast<TImplicitFunction*>(c->Functions->Items[1]), known);
  } else if (type == &TImplicitWarp::Class) {
    auto* w = static_cast<TImplicitWarp*>(function);
    n.Op = OpWarp;
    n.Kind = w->Kind;
    n.P0 = w->Amount;
    n.P1 = 1.0f / w->Amount;
    n.Count = w->Functions && w->Functions->Count > 0 ? 1 : 0;
    if (n.Count > 0) n.A = Add(static_cast<TImplicitFunction*>(w->Functions->Items[0]), known);
  } else {
    known = false;
    n.Op = OpEmpty;
  }
  Nodes[size_t(index)] = n;
  return index;
}

float TImpField::Child(const TNode* nodes, int32_t index, float px, float py, float pz) {
  return Eval(nodes, index, px, py, pz);
}
