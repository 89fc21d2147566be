/*
 * Reads a --trace list of Label@component:property:element items, then finds each traced float in
 * a loaded component tree by numbering its components depth first. It prints changes to standard
 * error with a per-name rate limit. Parse must run before Attach, and Attach before Report or
 * Finish. Each entry keeps its last bits, window start, line count and left-out count from one
 * Report call to the next.
 */
#include "programs/trace.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/component.h"
#include "core/list.h"
#include "platform/system.h"
#include "platform/text_format.h"

namespace {

// Reads the digits from *at up to `end`, or to the end of the text when `end` is 0, and then moves
// *at past the separator. At most 9 digits keep the value below 2^31. For example, "3:12:0" read
// from 0 up to ':' gives 3 and leaves *at at 2.
bool ReadNumber(const std::string& text, size_t* at, char end, int32_t* out) {
  size_t stop = end ? text.find(end, *at) : text.size();
  if (stop == std::string::npos || stop == *at || stop - *at > 9) return false;
  int32_t value = 0;
  for (size_t i = *at; i < stop; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  *out = value;
  *at = stop + 1;
  return true;
}

// The components of a tree numbered in the order of the image: a component, then what its
// stored lists and nested components hold, property by property.
void Number(TNuComponent* component, std::vector<TNuComponent*>* order) {
  if (!component) return;
  order->push_back(component);
  TNuPropertyList* properties = GetProperties(component);
  for (int32_t id = 0; id < properties->Count; ++id) {
    const TNuProperty* property = properties->At(id);
    // Properties that are not stored take no place in the numbering.
    if (property->NotStored) continue;
    void* storage = PropertyStorage(component, property);
    // Expression properties hold a component list, and their components are numbered like those of
    // any list.
    if (property->PropType == PropComponentList || property->PropType == PropExpression) {
      auto* list = *static_cast<TNuComponentList**>(storage);
      for (int32_t i = 0; list && i < list->Count; ++i) Number(list->At(i), order);
    } else if (property->PropType == PropComponent) {
      Number(*static_cast<TNuComponent**>(storage), order);
    }
  }
}

}  // namespace

bool TTracer::Parse(const std::string& text, std::string* error) {
  size_t start = 0;
  while (start < text.size()) {
    size_t comma = text.find(',', start);
    std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    start = comma == std::string::npos ? text.size() : comma + 1;
    // The last '@' is used, so a label may itself contain '@'.
    size_t at = item.rfind('@');
    TEntry entry;
    if (at == std::string::npos) {
      FormatText(error, "--trace '%s': a built game keeps no names; trace it with 'orva run GAME.xml --trace %s'",
                 item.c_str(), item.c_str());
      return false;
    }
    entry.Label = item.substr(0, at);
    size_t pos = at + 1;
    if (!ReadNumber(item, &pos, ':', &entry.Component) || !ReadNumber(item, &pos, ':', &entry.PropId) ||
        !ReadNumber(item, &pos, 0, &entry.Index)) {
      FormatText(error, "--trace '%s' is not in the form orva run writes (NAME@COMPONENT:PROPERTY:ELEMENT)", item.c_str());
      return false;
    }
    Entries.push_back(entry);
  }
  // Only an empty text gets here with no entries, because any item without '@' has already failed.
  if (Entries.empty()) *error = "--trace needs a value";
  return !Entries.empty();
}

void TTracer::Attach(TNuComponent* root) {
  std::vector<TNuComponent*> order;
  Number(root, &order);
  for (TEntry& entry : Entries) {
    // ReadNumber accepts digits only, so Component is never negative and this upper check is
    // enough.
    if (entry.Component >= static_cast<int32_t>(order.size()))
      FatalErrorF("--trace %s: the project has no component %d", entry.Label.c_str(), entry.Component);
    TNuComponent* component = order[static_cast<size_t>(entry.Component)];
    TNuPropertyList* properties = GetProperties(component);
    const TNuProperty* property = entry.PropId < properties->Count ? properties->At(entry.PropId) : nullptr;
    if (!property || entry.Index >= PropertyElementCount(property->PropType))
      FatalErrorF("--trace %s: the project has no such value", entry.Label.c_str());
    entry.Value = static_cast<float*>(PropertyAddress(component, property, entry.Index));
    entry.Printed = false;
  }
}

void TTracer::Report(float time) {
  for (TEntry& entry : Entries) {
    if (!entry.Value) continue;
    uint32_t bits;
    // Raw bits are compared, so a NaN that stays NaN counts as unchanged, while a change from 0 to
    // -0 counts as a change.
    std::memcpy(&bits, entry.Value, 4);
    bool changed = !entry.Printed || bits != entry.LastBits;
    // A new second of lines; the game's time starts again at a reload.
    if (!entry.Printed || time < entry.WindowStart || time - entry.WindowStart >= 1.0f) {
      entry.WindowStart = time;
      entry.Lines = 0;
    }
    // An unchanged value is skipped unless a left-out change still has to be shown.
    if (!changed && entry.LeftOut == 0) continue;
    entry.LastBits = bits;
    // With 20 lines per second, the 21st change inside one window is counted and not printed.
    if (entry.Lines >= TraceLinesPerSecond) {
      if (changed) ++entry.LeftOut;
      continue;
    }
    // Unchanged now, the value shown is the last change left out: it is shown, not counted.
    uint32_t leftOut = changed ? entry.LeftOut : entry.LeftOut - 1;
    if (leftOut > 0)
      std::fprintf(stderr, "%.3f %s = %.9g (%u changes left out)\n", time, entry.Label.c_str(),
                   static_cast<double>(*entry.Value), leftOut);
    else
      std::fprintf(stderr, "%.3f %s = %.9g\n", time, entry.Label.c_str(), static_cast<double>(*entry.Value));
    entry.Printed = true;
    entry.LeftOut = 0;
    ++entry.Lines;
  }
}

void TTracer::Finish(float time) {
  for (TEntry& entry : Entries) {
    if (!entry.Value || entry.LeftOut == 0) continue;
    // Because LeftOut is above 0, Report prints this entry once more even when its value has not
    // changed.
    entry.Lines = 0;  // the last line is printed whatever the rate
    entry.WindowStart = time;
  }
  Report(time);
}
