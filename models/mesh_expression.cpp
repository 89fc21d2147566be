/*
 * Runs the user expression once for each vertex of the mesh popped off the producer stack, passing
 * every position in and out through the Vertex property. It then scales the mesh, recomputes its
 * normals and pushes it back.
 */
#include "expr/expression.h"
#include "models/mesh.h"

ORVA_COMPONENT_DEF(TMeshExpression, TMeshProducer)

void TMeshExpression::DescribeProperties(TNuPropertyList* list) {
  TMeshProducer::DescribeProperties(list);
  AddProperty(list, this, &Expression, PropExpression, "Expression")->SetRefClass(&TExpBase::Class);
  AddProperty(list, this, &Vertex, PropVector3, "Vertex")->SetNotStored();
}

void TMeshExpression::Produce(TContent*, TNuArrayList* stack) {
  TMesh* mesh = PopMesh(stack);
  for (int32_t i = 0; i < mesh->VertexCount; ++i) {
    Vertex = mesh->Vertices[i];
    RunExpression(Expression);
    mesh->Vertices[i] = Vertex;
  }
  mesh->ApplyScale(Scale);
  mesh->ComputeNormals();
  stack->Push(mesh);
}
