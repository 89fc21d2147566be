// Fuzzes the project reader: any image must either load or end through FatalError, which here
// throws back to the target instead of ending the run. A loaded tree must hold no RefId, its
// parts must survive a deep copy, and it must be destroyed cleanly.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "app/application.h"
#include "core/reader.h"
#include "app/startup.h"
#include "platform/system.h"
#include "tests/unit/reader_test_classes.h"

namespace {

struct TFatalEscape {};

// ORVA_FUZZ_VERBOSE=1 shows why each input was rejected (useful when running single inputs).
[[noreturn]] void Escape(const char* message) {
  static const bool verbose = std::getenv("ORVA_FUZZ_VERBOSE") != nullptr;
  if (verbose) std::fprintf(stderr, "ORVA Error: %s\n", message);
  throw TFatalEscape{};
}

void CheckRefIds(TNuComponent* component) {
  if (component->RefId != 0) std::abort();
  ForEachChild(component, CheckRefIds);
}

void CopyAndCheck(TNuComponent* component) {
  TNuComponent* copy = DeepCopy(component);
  CheckRefIds(copy);
  CheckRefIds(component);
  copy->Destroy();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  StartEngine(false);
  RegisterReaderTestClasses();
  SetFatalHandler(Escape);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  try {
    TNuInputStream stream(data, static_cast<int32_t>(size), false);
    TNuComponent* root = ReadProject(&stream, nullptr);
    CheckRefIds(root);
    // There is one application at a time; of one, copy what its lists hold, as spawning does.
    if (IsA(root, &TNuApplication::Class)) {
      TNuPropertyList* properties = GetProperties(root);
      for (int32_t i = 0; i < properties->Count; ++i) {
        if (properties->At(i)->PropType != PropComponentList) continue;
        TNuComponentList* list = *PropertyField<TNuComponentList*>(root, properties->At(i));
        for (int32_t j = 0; j < list->Count; ++j) CopyAndCheck(list->At(j));
      }
    } else {
      CopyAndCheck(root);
    }
    root->Destroy();
  } catch (const TFatalEscape&) {
    // The input was rejected with a message; what it had built leaks, as FatalError allows.
  }
  FreeProjectStrings();
  return 0;
}
