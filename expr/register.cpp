/*
 * Creates the shared expression stack on the first call only, then registers the nine expression
 * component classes, each under its own fixed number.
 */
#include "expr/expression.h"
#include "platform/startup.h"

void StartExpressions() {
  if (!ExpressionStack) ExpressionStack = new TNuArrayList(true);
  RegisterComponentClass(&TNuExpression::Class, 46);
  RegisterComponentClass(&TDefineVariable::Class, 52);
  RegisterComponentClass(&TDefineConstant::Class, 54);
  RegisterComponentClass(&TExpConstant::Class, 47);
  RegisterComponentClass(&TExpOpBinary::Class, 48);
  RegisterComponentClass(&TExpPropValue::Class, 49);
  RegisterComponentClass(&TExpPropPtr::Class, 50);
  RegisterComponentClass(&TExpJump::Class, 51);
  RegisterComponentClass(&TExpFuncCall::Class, 53);
}
