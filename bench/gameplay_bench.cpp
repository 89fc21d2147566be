// Gameplay costs: one per-pixel expression bitmap (CPU expression runs plus one float upload).
// A frame of model updates with collision checks is in collision_bench.cpp.
#include <benchmark/benchmark.h>

#include "app/application.h"
#include "bitmaps/bitmap.h"
#include "bitmaps/producers.h"
#include "expr/expression.h"
#include "math/random.h"
#include "models/model.h"
#include "app/startup.h"
#include "gl/gl.h"
#include "platform/window.h"

namespace {

// The cast holds because the component is created from T's own class.
template <typename T>
T* Make(TNuComponentList* parent) {
  return static_cast<T*>(CreateComponent(&T::Class, parent));
}

// The element picks one entry of a property with several values; TwentySteps uses Pixel elements
// 0, 1 and 2.
TPropertyRef Ref(TNuComponent* component, const char* name, int32_t element = 0) {
  return {component, FindPropertyByName(GetProperties(component), name), element};
}

// Each helper appends one step, so the call order is the program's order: target, operands in
// postfix order, then OpAssign.
void Value(TNuComponentList* code, TPropertyRef source) { Make<TExpPropValue>(code)->Source = source; }
void Target(TNuComponentList* code, TPropertyRef target) { Make<TExpPropPtr>(code)->Target = target; }
void Constant(TNuComponentList* code, float value) { Make<TExpConstant>(code)->Constant = value; }
void Op(TNuComponentList* code, uint8_t kind) { Make<TExpOpBinary>(code)->Kind = kind; }
void Call(TNuComponentList* code, uint8_t kind) { Make<TExpFuncCall>(code)->Kind = kind; }

// 20 steps: Pixel.R = sin(X * 10) * 0.5 + 0.5; Pixel.G = Y * Y; Pixel.B = X + Y.
void TwentySteps(TBitmapExpression* p) {
  TNuComponentList* code = p->Expression;
  // Three assignments of 10, 5 and 5 steps give the 20 steps.
  Target(code, Ref(p, "Pixel", 0));
  Value(code, Ref(p, "X"));
  Constant(code, 10);
  Op(code, OpMul);
  Call(code, FuncSin);
  Constant(code, 0.5f);
  Op(code, OpMul);
  Constant(code, 0.5f);
  Op(code, OpAdd);
  Op(code, OpAssign);
  Target(code, Ref(p, "Pixel", 1));
  Value(code, Ref(p, "Y"));
  Value(code, Ref(p, "Y"));
  Op(code, OpMul);
  Op(code, OpAssign);
  Target(code, Ref(p, "Pixel", 2));
  Value(code, Ref(p, "X"));
  Value(code, Ref(p, "Y"));
  Op(code, OpAdd);
  Op(code, OpAssign);
}

// A hidden window with an OpenGL context, or none when there is no display.
struct THiddenGL {
  bool Opened = false;
  // When no context opens, nothing is bound, and Close then does nothing.
  bool Open() {
    Opened = OpenHiddenContext(256, 256);
    if (!Opened) return false;
    BindOpenGL(OpenGLLibraryName);
    gl.Viewport(0, 0, 256, 256);
    return true;
  }
  void Close() {
    // The shared render target is released while GL is still bound, because its texture is only
    // deleted when OpenGLBound() is true.
    if (OpenGLBound()) {
      ReleaseBitmapRenderTarget();
      UnbindOpenGL();
    }
    if (Opened) CloseHiddenContext();
    Opened = false;
  }
};

void BM_BitmapExpression256(benchmark::State& state) {
  StartEngine(false);
  THiddenGL context;
  if (!context.Open()) {
    context.Close();
    state.SkipWithError("no display: needs an OpenGL context (run under xvfb-run)");
    for (auto _ : state) {
    }
    return;
  }
  TNuComponentList holder;
  TNuBitmap* bitmap = Make<TNuBitmap>(&holder);
  // Code 4 gives 16 << 4 = 256 pixels on each side.
  bitmap->WidthCode = bitmap->HeightCode = 4;  // 256 x 256
  TwentySteps(Make<TBitmapExpression>(bitmap->Producers));
  for (auto _ : state) {
    // With a producer present, BuildTexture deletes the old texture and runs RebuildContent.
    // gl.Finish keeps the GPU's work inside the timed iteration.
    BuildTexture(bitmap);
    gl.Finish();
  }
  // The library multiplies 65,536 by the iteration count and divides by the elapsed time.
  state.counters["pixels/s"] = benchmark::Counter(256.0 * 256.0, benchmark::Counter::kIsIterationInvariantRate);
  // The bitmap is destroyed before Close, so DeleteTexture still finds OpenGL bound.
  bitmap->Destroy();
  context.Close();
}
BENCHMARK(BM_BitmapExpression256)->Unit(benchmark::kMillisecond);


}  // namespace
