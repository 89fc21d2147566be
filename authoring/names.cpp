/*
 * Parses the text form of a property path into segments and an optional trailing index, resolves
 * it to one float element of one component, and turns a resolved target back into text. ParsePath
 * only checks spelling and records offsets for error messages. ResolvePath first searches the
 * context and the components that enclose it for a property, then the scope's named components,
 * and hands the element part to Finish. PathText builds candidate texts and keeps the first one
 * that ParsePath and ResolvePath map back to the same target. Every failure goes through Fail,
 * which fills one TNameError and returns false.
 */
#include "authoring/names.h"

#include "authoring/diagnostics.h"

#include <cctype>

namespace {

// How the elements of a type are written: ".X, .Y or .Z", or "[0] to [3]" by index.
std::string ElementHint(uint8_t type) {
  // Separators follow the count: with three element names, i = 1 gives ", " and i = 2 (i + 1 == 3)
  // gives " or ".
  const TPropTypeInfo& info = PropTypeInfo(type);
  // A type whose first element has no name is written by index. A FloatCount of 4 gives "[0] to
  // [3]".
  if (!info.ElementNames[0]) return "[0] to [" + std::to_string(info.FloatCount - 1) + "]";
  std::string hint;
  for (int32_t i = 0; i < info.FloatCount; ++i) {
    if (i > 0) hint += i + 1 == info.FloatCount ? " or " : ", ";
    hint += std::string(".") + info.ElementNames[i];
  }
  return hint;
}

// Always returns false, so every caller can write `return Fail(...)` in one step.
bool Fail(TNameError* error, size_t offset, std::string message) {
  error->Offset = offset;
  error->Message = std::move(message);
  return false;
}

std::vector<std::string> PropertyNames(const TAuthNode* node) {
  std::vector<std::string> names;
  // Ids start at 1, so property 0 never appears among the suggested names.
  for (int32_t id = 1; id < node->Entry->PropertyCount(); ++id) names.push_back(node->Property(id)->Name);
  return names;
}

bool IsValueHolder(const TAuthNode* node) {
  // Only these two classes let their bare name stand for their Value property in ResolvePath and
  // PathText.
  return node->ClassId() == ClassIdDefineVariable || node->ClassId() == ClassIdDefineConstant;
}

// The element part of a path: what follows the property segment.
bool Finish(TAuthNode* node, int32_t propId, const TPath& path, size_t propSegment, TPropertyTarget* target,
            TNameError* error) {
  const TNuProperty* property = node->Property(propId);
  const TPathSegment& segment = path.Segments[propSegment];
  // A count of 0 marks a type with no float elements, such as text or a reference. Such a path is
  // rejected at the property's segment.
  int32_t count = PropertyElementCount(property->PropType);
  if (count == 0)
    return Fail(error, segment.Offset,
                std::string("'") + property->Name + "' is " + WithArticle(PropTypeInfo(property->PropType).Word) + " property, not a number");
  // This counts the segments after the property. For "Ship.Position.X" with the property at
  // segment 1, three segments leave rest = 1.
  size_t rest = path.Segments.size() - propSegment - 1;
  // Only one element segment may follow. The error points at the first segment beyond it.
  if (rest > 1) return Fail(error, path.Segments[propSegment + 2].Offset, "unexpected '." + path.Segments[propSegment + 2].Name + "'");
  int32_t element = 0;
  if (rest == 1) {
    const TPathSegment& elementSegment = path.Segments[propSegment + 1];
    // Giving both ".X" and "[i]" is rejected at the bracket.
    if (path.Index >= 0) return Fail(error, path.IndexOffset, "an element is named twice");
    element = ElementByName(property->PropType, elementSegment.Name.c_str());
    if (element < 0) {
      // A one-element property accepts no named element.
      if (count == 1) return Fail(error, elementSegment.Offset, std::string("'") + property->Name + "' has no elements");
      return Fail(error, elementSegment.Offset,
                  std::string("'") + property->Name + "' has no element '" + elementSegment.Name + "' (use " +
                      ElementHint(property->PropType) + ")");
    }
  } else if (path.Index >= 0) {
    // Index is never negative here, so only the upper bound is checked: with count 3, "[3]" fails
    // and "[2]" passes.
    if (path.Index >= count)
      return Fail(error, path.IndexOffset,
                  "index " + std::to_string(path.Index) + " is out of range: '" + property->Name + "' has " +
                      std::to_string(count) + (count == 1 ? " element" : " elements"));
    element = path.Index;
  } else if (count > 1) {
    return Fail(error, segment.Offset,
                std::string("'") + property->Name + "' has " + std::to_string(count) + " elements; name one (" +
                    ElementHint(property->PropType) + ")");
  }
  *target = {node, propId, element};
  return true;
}

}  // namespace

TAuthNode* TNameScope::Find(std::string_view name) const {
  // "App" is answered before the map is searched, so it names only an application root and never a
  // component in Names.
  if (name == "App") return Root && Root->ClassId() == ClassIdApplication ? Root : nullptr;
  auto found = Names.find(name);
  return found == Names.end() ? nullptr : found->second;
}

bool IsIdentifier(std::string_view text) {
  // Empty text and a leading digit fail; afterwards only ASCII letters, digits and '_' (tested as
  // unsigned char) pass.
  if (text.empty() || std::isdigit(static_cast<unsigned char>(text[0]))) return false;
  for (char c : text)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  return true;
}

bool IsReservedName(std::string_view name) {
  return name == "if" || name == "else" || name == "while" || name == "return" || name == "App";
}

// Segments are appended to whatever the path already holds, and Index is set only when a bracket
// is read.
bool ParsePath(std::string_view text, size_t base, TPath* path, TNameError* error) {
  size_t i = 0;
  auto skipSpace = [&] {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  };
  skipSpace();
  while (true) {
    size_t start = i;
    while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '_')) ++i;
    std::string_view name = text.substr(start, i - start);
    if (!IsIdentifier(name)) {
      // A trailing dot, as in "Ship.", reaches the end of the text and reports "expected a name".
      if (start >= text.size()) return Fail(error, base + start, "expected a name");
      return Fail(error, base + start, std::string("expected a name but found '") + text[start] + "'");
    }
    path->Segments.push_back({std::string(name), base + start});
    if (i < text.size() && text[i] == '.') {
      ++i;
      continue;
    }
    break;
  }
  if (i < text.size() && text[i] == '[') {
    path->IndexOffset = base + i;
    ++i;
    size_t start = i;
    int64_t value = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && value < 1000000) value = value * 10 + (text[i++] - '0');
    if (i == start || i >= text.size() || text[i] != ']') return Fail(error, base + start, "expected an index and ']'");
    ++i;
    path->Index = static_cast<int32_t>(value);
  }
  skipSpace();
  // Only blanks may surround the path; anything else after the name or index is an error.
  if (i < text.size()) return Fail(error, base + i, std::string("unexpected '") + text[i] + "' after the name");
  return true;
}

bool ResolvePath(const TNameScope& scope, TAuthNode* context, const TPath& path, TPropertyTarget* target,
                 TNameError* error) {
  const std::vector<TPathSegment>& segments = path.Segments;
  // There is no segment to point at, so offset 0 is used.
  if (segments.empty()) return Fail(error, 0, "expected a name");
  // The nearest enclosing component with a matching property wins before any named component. A
  // variable named "Speed" is shadowed when the context or one of its parents has a Speed
  // property.
  for (TAuthNode* node = context; node; node = node->Parent) {
    int32_t id = node->Entry->FindProperty(segments[0].Name);
    if (id >= 0) return Finish(node, id, path, 0, target, error);
  }
  TAuthNode* node = scope.Find(segments[0].Name);
  if (!node) {
    if (segments[0].Name == "App") return Fail(error, segments[0].Offset, "'App' names the application, and the root is not one");
    // Suggest the named components and the properties that would resolve here.
    std::vector<std::string> known;
    for (const auto& [name, named] : scope.Names) known.push_back(name);
    for (TAuthNode* enclosing = context; enclosing; enclosing = enclosing->Parent)
      for (std::string& name : PropertyNames(enclosing)) known.push_back(std::move(name));
    if (scope.Root && scope.Root->ClassId() == ClassIdApplication) known.push_back("App");
    return Fail(error, segments[0].Offset, "unknown name '" + segments[0].Name + "'" + DidYouMean(segments[0].Name, known));
  }
  if (segments.size() == 1) {
    int32_t value = node->Entry->FindProperty("Value");
    // A lone name is accepted only for a variable or constant that has a Value property.
    if (IsValueHolder(node) && value >= 0) return Finish(node, value, path, 0, target, error);
    return Fail(error, segments[0].Offset,
                "'" + segments[0].Name + "' is " + WithArticle(node->Entry->ElementName) + "; name one of its properties ('" +
                    segments[0].Name + ".Property')");
  }
  int32_t id = node->Entry->FindProperty(segments[1].Name);
  if (id < 0)
    return Fail(error, segments[1].Offset,
                "'" + segments[0].Name + "' (" + WithArticle(node->Entry->ElementName) + ") has no property '" + segments[1].Name +
                    "'" + DidYouMean(segments[1].Name, PropertyNames(node)));
  // The property is segment 1, so Finish treats a third segment as the element.
  return Finish(node, id, path, 1, target, error);
}

std::string PathText(const TNameScope& scope, TAuthNode* context, const TPropertyTarget& target) {
  // An out-of-range or empty target yields "" rather than a path.
  if (!target.Node || target.PropId < 0 || target.PropId >= target.Node->Entry->PropertyCount()) return "";
  const TNuProperty* property = target.Node->Property(target.PropId);
  int32_t count = PropertyElementCount(property->PropType);
  if (target.Index < 0 || target.Index >= count) return "";
  std::string element;
  // Named elements are written ".Name". Unnamed ones use "[i]" only when there are several, and a
  // single element adds nothing.
  if (const char* elementName = PropTypeInfo(property->PropType).ElementNames[target.Index])
    element = std::string(".") + elementName;
  else if (count > 1) element = "[" + std::to_string(target.Index) + "]";

  // Candidates are tried in this order: the bare property (found through the context chain), the
  // bare holder name, then "Name.Property". From inside Ship, "Position.X" comes back to Ship's
  // element; from elsewhere it does not, and "Ship.Position.X" is used.
  std::vector<std::string> candidates;
  candidates.push_back(property->Name + element);
  std::string name;
  // Only the application root is called "App". Any other component without a Name gets only the
  // bare-property candidate.
  if (target.Node == scope.Root && target.Node->ClassId() == ClassIdApplication) name = "App";
  else if (!target.Node->Name.empty()) name = target.Node->Name;
  if (!name.empty()) {
    if (IsValueHolder(target.Node) && std::string_view(property->Name) == "Value") candidates.push_back(name);
    candidates.push_back(name + "." + property->Name + element);
  }
  for (const std::string& text : candidates) {
    TPath path;
    TNameError error;
    TPropertyTarget resolved;
    if (ParsePath(text, 0, &path, &error) && ResolvePath(scope, context, path, &resolved, &error) && resolved == target)
      return text;
  }
  // An unnamed component's property seen from outside it has no candidate that resolves back, so
  // "" is returned.
  return "";
}
