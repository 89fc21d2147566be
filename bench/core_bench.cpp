// Deep copy of a model-sized subtree: what every spawn of a copied model costs.
#include <benchmark/benchmark.h>

#include "core/command.h"

namespace {

struct TBenchNode : TNuComponent {
  ORVA_COMPONENT_DECL(TBenchNode)
  float Position[3] = {1, 2, 3};
  float Color[4] = {1, 1, 1, 1};
  TNuComponent* Target = nullptr;
  TNuComponentList* Children = nullptr;
  void DescribeProperties(TNuPropertyList* list) override {
    TNuComponent::DescribeProperties(list);
    AddProperty(list, this, &Position, PropVector3, "Position");
    AddProperty(list, this, &Color, PropColor, "Color");
    AddProperty(list, this, &Target, PropComponentRef, "Target");
    AddProperty(list, this, &Children, PropComponentList, "Children");
  }
};
ORVA_COMPONENT_DEF(TBenchNode, TNuComponent)

// 1 root, 7 groups of 6 leaves, and a reference from every leaf to its group: 50 components.
TNuComponent* MakeSubtree() {
  auto* root = static_cast<TBenchNode*>(CreateComponent(&TBenchNode::Class, nullptr));
  int made = 1;
  while (made < 50) {
    auto* group = static_cast<TBenchNode*>(CreateComponent(&TBenchNode::Class, root->Children));
    ++made;
    for (int i = 0; i < 6 && made < 50; ++i, ++made)
      static_cast<TBenchNode*>(CreateComponent(&TBenchNode::Class, group->Children))->Target = group;
  }
  return root;
}

void BM_DeepCopy50(benchmark::State& state) {
  TNuComponent* root = MakeSubtree();
  for (auto _ : state) {
    TNuComponent* copy = DeepCopy(root);
    benchmark::DoNotOptimize(copy);
    copy->Destroy();
  }
  root->Destroy();
}
BENCHMARK(BM_DeepCopy50);

}  // namespace
