/*
 * Registers the implicit function classes and the mesh producer with the component system, with
 * TImplicitFunction as the abstract base. It then lists each class's properties for authors and
 * storage. Each function class first adds the base's Position, Scale and Rotation, and then its
 * own fields. Kind values are named through code tables. The expression field's point inputs are
 * described but not stored.
 */
#include "implicit/implicit.h"

#include "expr/expression.h"

ORVA_ABSTRACT_COMPONENT_DEF(TImplicitFunction, TNuComponent)
ORVA_COMPONENT_DEF(TImplicitPrimitive, TImplicitFunction)
ORVA_COMPONENT_DEF(TImplicitExpression, TImplicitFunction)
ORVA_COMPONENT_DEF(TImplicitCombine, TImplicitFunction)
ORVA_COMPONENT_DEF(TImplicitWarp, TImplicitFunction)
ORVA_COMPONENT_DEF(TMeshImplicit, TMeshProducer)


// Names of the kinds, for authors.
namespace {
// The numbers are the Kind values the evaluators switch on, so renumbering them would change what
// stored kinds mean.
const TCodeName PrimitiveCodes[] = {{"PrimitiveSphere", 0}, {"PrimitiveTorus", 1}, {"PrimitiveRoundedCube", 2}};
const TCodeName CombineCodes[] = {{"CombineUnion", 0}, {"CombineIntersection", 1}, {"CombineDifference", 2}};
const TCodeName WarpCodes[] = {{"WarpTwist", 0}, {"WarpBend", 1}, {"WarpTaper", 2}};
}  // namespace

void TImplicitFunction::DescribeProperties(TNuPropertyList* list) {
  TNuComponent::DescribeProperties(list);
  AddProperty(list, this, &Position, PropVector3, "Position");
  // A zero scale would leave Prepare's forward matrix with no inverse, so Scale starts at 1 on
  // each axis.
  AddProperty(list, this, &Scale, PropVector3, "Scale")->SetDefaultFloats(1.0f, 1.0f, 1.0f);
  AddProperty(list, this, &Rotation, PropVector3, "Rotation");
}

void TImplicitPrimitive::DescribeProperties(TNuPropertyList* list) {
  TImplicitFunction::DescribeProperties(list);
  AddProperty(list, this, &Kind, PropByte, "Kind")->SetCodes(PrimitiveCodes);
  AddProperty(list, this, &RingRadius, PropFloat, "RingRadius");
  AddProperty(list, this, &TubeRadius, PropFloat, "TubeRadius");
}

void TImplicitExpression::DescribeProperties(TNuPropertyList* list) {
  TImplicitFunction::DescribeProperties(list);
  AddProperty(list, this, &Expression, PropExpression, "Expression")->SetRefClass(&TExpBase::Class);
  // Not stored: TImplicitExpression::EvaluateLocal overwrites X, Y and Z at every evaluation, so
  // they only carry the current point to the code.
  AddProperty(list, this, &X, PropFloat, "X")->SetNotStored();
  AddProperty(list, this, &Y, PropFloat, "Y")->SetNotStored();
  AddProperty(list, this, &Z, PropFloat, "Z")->SetNotStored();
}

void TImplicitCombine::DescribeProperties(TNuPropertyList* list) {
  TImplicitFunction::DescribeProperties(list);
  AddProperty(list, this, &Kind, PropByte, "Kind")->SetCodes(CombineCodes);
  AddProperty(list, this, &Blend, PropFloat, "Blend");
  // Restricted to implicit functions, which Prepare and EvaluateLocal cast each item to.
  AddProperty(list, this, &Functions, PropComponentList, "Functions")->SetRefClass(&TImplicitFunction::Class);
}

void TImplicitWarp::DescribeProperties(TNuPropertyList* list) {
  TImplicitFunction::DescribeProperties(list);
  AddProperty(list, this, &Kind, PropByte, "Kind")->SetCodes(WarpCodes);
  AddProperty(list, this, &Functions, PropComponentList, "Functions")->SetRefClass(&TImplicitFunction::Class);
  AddProperty(list, this, &Amount, PropFloat, "Amount");
}

void TMeshImplicit::DescribeProperties(TNuPropertyList* list) {
  TMeshProducer::DescribeProperties(list);
  AddProperty(list, this, &Functions, PropComponentList, "Functions")->SetRefClass(&TImplicitFunction::Class);
  // With the defaults, lattice indexes run from −100 to 100, at most 201 cubes of 0.05 along each
  // axis, a span of about 10 units.
  AddProperty(list, this, &CubeSize, PropScalar, "CubeSize")->SetDefaultFloats(0.05f);
  AddProperty(list, this, &Bounds, PropInteger, "Bounds")->SetDefaultInteger(100);
}
