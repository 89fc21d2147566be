// Text project (XML) to component tree and image.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <pugixml.hpp>

#include "authoring/compiler.h"
#include "authoring/expression.h"
#include "authoring/image_writer.h"
#include "authoring/names.h"
#include "authoring/png_pixels.h"
#include "authoring/value_warnings.h"
#include "authoring/xml_values.h"
#include "platform/system.h"

namespace {

constexpr int MaxNesting = 500;
constexpr size_t MaxListSize = 65535;
// Limits on what a project may make the compiler read, so that a hostile file ends with an
// error in bounded time and memory. A whole 1024 x 1024 bitmap's pixels take 4 MB.
constexpr size_t MaxProjectText = 32u << 20;
constexpr long MaxBinaryFile = 32L << 20;
// Copies made by <Use>: each can hold uses in turn, so their number is bounded on its own.
constexpr size_t MaxCopiedComponents = 100000;
// The compiler's memory grows with the property values of the components and code steps it
// makes (about 130 bytes each), and with the code's text: both are bounded, so that a hostile
// project ends with an error rather than all of the machine's memory. A large game holds a few
// tens of thousands of values and pieces of code of a few kilobytes.
constexpr size_t MaxProjectValues = 2000000;
constexpr size_t MaxCodeText = 256u << 10;

// Text as pugixml decoded it, with where each piece started in the source, so that a position
// in the decoded text can be mapped back to a line and column.
struct TTextPiece {
  size_t Decoded;  // index in Text where the piece starts
  size_t Raw;      // byte offset in the source
  bool Cdata;
};

struct TSourceText {
  std::string Text;
  std::vector<TTextPiece> Pieces;
  size_t Offset = 0;  // fallback position
};

// The names a project may use for properties of a class, for suggestions.
std::vector<std::string> SettableProperties(const TClassEntry* entry) {
  std::vector<std::string> names;
  for (int32_t id = 1; id < entry->PropertyCount(); ++id)
    if (!entry->Property(id)->NotStored) names.push_back(entry->Property(id)->Name);
  return names;
}

std::vector<std::string> ClassNames() {
  std::vector<std::string> names;
  for (int32_t id = 0; id < CatalogSize(); ++id)
    if (const TClassEntry* entry = FindClassById(id)) names.push_back(entry->ElementName);
  return names;
}

std::vector<std::string> ScopeNames(const TNameScope& scope) {
  std::vector<std::string> names;
  for (const auto& [name, node] : scope.Names) names.push_back(name);
  return names;
}

bool IsBlank(std::string_view text) { return text.find_first_not_of(" \t\r\n") == std::string_view::npos; }

// Number of bytes the entity "&body;" decodes to, or 0 when pugixml leaves it as it is.
size_t EntityLength(std::string_view body) {
  if (body == "lt" || body == "gt" || body == "amp" || body == "apos" || body == "quot") return 1;
  if (body.size() < 2 || body[0] != '#') return 0;
  unsigned long code = body[1] == 'x' ? std::strtoul(std::string(body.substr(2)).c_str(), nullptr, 16)
                                      : std::strtoul(std::string(body.substr(1)).c_str(), nullptr, 10);
  return code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
}

class TXmlCompiler {
 public:
  TXmlCompiler(std::string_view text, const TCompileOptions& options, TAuthProject* project)
      : Original(text), Work(text.begin(), text.end()), Map(Original), Diagnostics(options.FileName, &Map),
        Options(options), Project(project) {
    Work.push_back('\0');
  }

  bool Run() {
    if (Original.size() > MaxProjectText) {
      Diagnostics.Error(0, "the project is " + std::to_string(Original.size()) + " bytes long; a project holds at most " +
                               std::to_string(MaxProjectText >> 20) + " MB");
      return false;
    }
    pugi::xml_document document;
    // DOCTYPE is parsed only to be refused: its entities are never expanded.
    pugi::xml_parse_result parsed = document.load_buffer_inplace(
        Work.data(), Original.size(), pugi::parse_default | pugi::parse_doctype, pugi::encoding_utf8);
    if (!parsed) {
      Diagnostics.Error(static_cast<size_t>(parsed.offset), std::string("malformed XML: ") + parsed.description());
      return false;
    }
    pugi::xml_node rootElement;
    for (pugi::xml_node child : document.children()) {
      if (child.type() == pugi::node_doctype) {
        Diagnostics.Error(PointerOffset(child.value(), 0),
                          "a project may not have a DOCTYPE declaration (entities are not expanded)");
        return false;
      }
      if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
        Diagnostics.Error(TextOffset(child), "text outside the root component");
      } else if (child.type() == pugi::node_element) {
        if (rootElement) Diagnostics.Error(ElementOffset(child), "a project has a single root component");
        else rootElement = child;
      }
    }
    if (!rootElement) {
      if (!Diagnostics.Any()) Diagnostics.Error(0, "the file holds no component");
      return false;
    }
    Project->Root = Component(rootElement, nullptr, 0);
    Scope.Root = Project->Root;
    if (!Project->Root) return false;
    if (Options.RequireApplication && Project->Root->ClassId() != ClassIdApplication)
      Diagnostics.Error(Project->Root->Offset, "the root of a game must be an Application, not " +
                                                   WithArticle(Project->Root->Entry->ElementName));
    ResolveReferences();
    CompileCode();
    std::vector<TPngProblem> pngProblems;
    DecodePngPixelData(Project->Root, &pngProblems);
    for (const TPngProblem& problem : pngProblems) Diagnostics.Error(problem.Offset, problem.Message);
    ExpandUses();
    CheckPlaces();
    CheckCategories();
    if (Diagnostics.Any()) return false;
    AssignRefIds(Project->Root);
    return true;
  }

  std::vector<TDiagnostic> TakeErrors() { return std::move(Diagnostics.Errors); }
  std::vector<TDiagnostic> TakeWarnings() { return std::move(Diagnostics.Warnings); }
  void FinishDiagnostics() { Diagnostics.Finish(Options.WarningsAreErrors); }

 private:
  struct TPending {
    TAuthNode* Node;
    int32_t PropId;
    TSourceText Source;
  };

  std::string Original;
  std::vector<char> Work;  // parsed in place; pointers into it give source offsets
  TSourceMap Map;
  TDiagnostics Diagnostics;
  const TCompileOptions& Options;
  TAuthProject* Project;
  TNameScope Scope;
  std::map<std::string, size_t, std::less<>> NameOffsets;
  std::vector<TPending> PendingRefs;
  std::vector<TPending> PendingCode;
  std::vector<std::pair<TAuthNode*, const TNuProperty*>> InCommandLists;  // models and bitmaps
  struct TCategoryUse {
    TAuthNode* Node;
    int32_t PropId;
    size_t Offset;
  };
  std::vector<TCategoryUse> CollisionCategories;  // given in DefineCollision components
  // <Use Name="X"/> in a list: a placeholder holds its place until every name is known and the
  // code is compiled, then a copy of X takes it (one component for one, so no index moves).
  struct TUse {
    TAuthNode* Owner;
    int32_t PropId;
    size_t Index;  // in the owner's list
    std::string Name;
    size_t Offset;  // of the name
    size_t Element;  // of the <Use>: where messages about the copy point
    TAuthNode* Target = nullptr;
    int State = 0;  // 0 not expanded, 1 expanding (its target's uses come first), 2 done
  };
  std::vector<TUse> Uses;
  std::map<const TAuthNode*, std::vector<size_t>> UsesByOwner;
  size_t CopiedComponents = 0;
  bool TooLarge = false;  // the project passed MaxProjectValues: nothing more is made

  // ---- positions

  size_t PointerOffset(const char* p, size_t fallback) const {
    uintptr_t at = reinterpret_cast<uintptr_t>(p), start = reinterpret_cast<uintptr_t>(Work.data());
    return at >= start && at < start + Work.size() ? at - start : fallback;
  }
  size_t ElementOffset(pugi::xml_node node) const {
    size_t name = PointerOffset(node.name(), 0);
    return name > 0 ? name - 1 : 0;  // the '<'
  }
  size_t TextOffset(pugi::xml_node node) const { return PointerOffset(node.value(), 0); }
  size_t AttributeOffset(pugi::xml_attribute attribute) const { return PointerOffset(attribute.name(), 0); }

  TSourceText AttributeText(pugi::xml_attribute attribute) const {
    TSourceText text;
    text.Text = attribute.value();
    text.Offset = PointerOffset(attribute.value(), AttributeOffset(attribute));
    text.Pieces.push_back({0, text.Offset, false});
    return text;
  }

  TSourceText ElementText(pugi::xml_node element) const {
    TSourceText text;
    text.Offset = ElementOffset(element);
    for (pugi::xml_node child : element.children()) {
      if (child.type() != pugi::node_pcdata && child.type() != pugi::node_cdata) continue;
      text.Pieces.push_back({text.Text.size(), TextOffset(child), child.type() == pugi::node_cdata});
      text.Text += child.value();
    }
    return text;
  }

  // Source offset of byte `index` of a decoded text.
  size_t MapOffset(const TSourceText& text, size_t index) const {
    if (text.Pieces.empty()) return text.Offset;
    size_t p = text.Pieces.size() - 1;
    while (p > 0 && text.Pieces[p].Decoded > index) --p;
    size_t raw = text.Pieces[p].Raw, k = index - text.Pieces[p].Decoded, d = 0;
    while (d < k && raw < Original.size()) {
      char c = Original[raw];
      if (!text.Pieces[p].Cdata && c == '&') {
        size_t semi = Original.find(';', raw);
        if (semi != std::string::npos && semi - raw <= 12) {
          size_t length = EntityLength(std::string_view(Original).substr(raw + 1, semi - raw - 1));
          if (length > 0) {
            if (d + length > k) return raw;
            d += length;
            raw = semi + 1;
            continue;
          }
        }
      }
      raw += (c == '\r' && raw + 1 < Original.size() && Original[raw + 1] == '\n') ? 2 : 1;
      ++d;
    }
    return raw;
  }

  void Error(const TSourceText& text, size_t index, std::string message) {
    Diagnostics.Error(MapOffset(text, index), std::move(message));
  }

  // ---- components


  bool CheckClass(const TNuProperty* property, const TAuthNode* member, size_t offset, bool reference) {
    if (!property->RefClass || ClassIsA(member->Entry->Class, property->RefClass)) return true;
    std::string wanted = ElementNameOf(property->RefClass);
    if (reference)
      Diagnostics.Error(offset, Quote(property->Name) + " must name " + WithArticle(wanted) + ", not " + WithArticle(member->Entry->ElementName));
    else
      Diagnostics.Error(offset, Quote(property->Name) + " holds " + wanted + " components, not " + WithArticle(member->Entry->ElementName));
    return false;
  }

  // Lists named On... are run: a command in one acts, while a model or a bitmap in one is only
  // ticked, never drawn, collided or shown. Both belong in the application's Content; one that
  // something refers to (a model to spawn, a bitmap to draw with) is used from where it is.
  void NotePlace(const TNuProperty* property, TAuthNode* member) {
    if (property->PropType != PropComponentList || std::strncmp(property->Name, "On", 2) != 0) return;
    static const TClassEntry* model = FindClassByElement("Model");
    static const TClassEntry* bitmap = FindClassByElement("Bitmap");
    if ((model && ClassIsA(member->Entry->Class, model->Class)) || (bitmap && ClassIsA(member->Entry->Class, bitmap->Class)))
      InCommandLists.push_back({member, property});
  }

  void CheckPlaces() {
    if (InCommandLists.empty()) return;
    std::set<const TAuthNode*> referenced;
    VisitTree(Project->Root, [&](TAuthNode* node) {
      for (int32_t id = 0; id < node->Entry->PropertyCount(); ++id) {
        uint8_t type = node->Property(id)->PropType;
        if (node->Values[id].Target && (type == PropComponentRef || type == PropPropertyRef))
          referenced.insert(node->Values[id].Target);
      }
    });
    static const TClassEntry* model = FindClassByElement("Model");
    for (const auto& [member, property] : InCommandLists) {
      if (referenced.count(member)) continue;
      bool isModel = model && ClassIsA(member->Entry->Class, model->Class);
      Diagnostics.Error(member->Offset, WithArticle(member->Entry->ElementName) + " in " + Quote(property->Name) +
                                            " does nothing there" +
                                            (isModel ? "; models go in the application's Content and enter the game with SpawnModel"
                                                     : "; bitmaps go in the application's Content"));
    }
  }

  // A model's category is fixed in the project (code cannot change an integer), so a collision
  // check between categories no model has never finds a pair.
  void CheckCategories() {
    if (CollisionCategories.empty() || !Project->Root) return;
    static const TClassEntry* model = FindClassByElement("Model");
    if (!model) return;
    std::set<int32_t> used;
    VisitTree(Project->Root, [&](TAuthNode* node) {
      if (!ClassIsA(node->Entry->Class, model->Class)) return;
      int32_t id = node->Entry->FindProperty("Category");
      if (id < 0) return;
      // A byte on models (an integer in the collision checks): code cannot change either.
      const TAuthValue& value = node->Values[id];
      if (node->Property(id)->PropType == PropByte) used.insert(value.Present ? value.Bytes[0] : node->Property(id)->Default.Byte);
      else used.insert(value.Present ? value.Integer : node->Property(id)->Default.Integer);
    });
    for (const TCategoryUse& use : CollisionCategories) {
      int32_t category = use.Node->Values[use.PropId].Integer;
      if (used.count(category)) continue;
      std::string list;
      for (int32_t c : used) list += (list.empty() ? "" : ", ") + std::to_string(c);
      Diagnostics.Warn(use.Offset, "no model has Category " + std::to_string(category) + ", so " +
                                       Quote(use.Node->Property(use.PropId)->Name) + " never finds one (the models' categories: " +
                                       (list.empty() ? "none" : list) + ")");
    }
  }

  TAuthNode* Component(pugi::xml_node element, TAuthNode* parent, int depth) {
    size_t offset = ElementOffset(element);
    if (depth > MaxNesting) {
      Diagnostics.Error(offset, "components are nested more than " + std::to_string(MaxNesting) + " deep");
      return nullptr;
    }
    const TClassEntry* entry = FindClassByElement(element.name());
    if (!entry && std::string_view(element.name()) == "Use") {
      Diagnostics.Error(offset, "a Use stands in a list of components (such as OnUpdate), in place of a copy of what it names");
      return nullptr;
    }
    if (!entry) {
      Diagnostics.Error(offset, "unknown component class " + Quote(element.name()) + DidYouMean(element.name(), ClassNames()));
      return nullptr;
    }
    // The application holds the process-wide state; the engine accepts it only as the root.
    if (parent && entry->ClassId == ClassIdApplication)
      Diagnostics.Error(offset, "only the root component may be an Application");
    if (!RoomFor(entry->PropertyCount(), offset)) return nullptr;
    TAuthNode* node = Project->NewNode(entry, parent);
    node->Offset = offset;
    std::vector<bool> given(entry->PropertyCount());

    for (pugi::xml_attribute attribute : element.attributes()) {
      std::string_view name = attribute.name();
      if (name == "Name") {
        DefineName(node, attribute);
        continue;
      }
      int32_t id = PropertyFor(node, name, AttributeOffset(attribute), &given);
      if (id < 0) continue;
      const TNuProperty* property = entry->Property(id);
      if (property->PropType == PropComponentList || property->PropType == PropComponent) {
        Diagnostics.Error(AttributeOffset(attribute),
                          Quote(property->Name) + " holds components; give them inside <" + property->Name + ">");
        continue;
      }
      SimpleValue(node, id, AttributeText(attribute));
    }

    TSourceText text = ElementText(element);
    for (pugi::xml_node child : element.children()) {
      if (child.type() != pugi::node_element) continue;
      int32_t id = PropertyFor(node, child.name(), ElementOffset(child), &given);
      if (id >= 0) PropertyElement(node, id, child, depth);
    }
    if (!IsBlank(text.Text)) {
      // Text inside a component is the code of its one expression property.
      int32_t expression = -1, count = 0;
      for (int32_t id = 0; id < entry->PropertyCount(); ++id)
        if (entry->Property(id)->PropType == PropExpression && !entry->Property(id)->NotStored) {
          expression = id;
          ++count;
        }
      size_t first = text.Text.find_first_not_of(" \t\r\n");
      if (count != 1) {
        Error(text, first, "text is not allowed in " + WithArticle(entry->ElementName));
      } else if (given[expression]) {
        Error(text, first, Quote(entry->Property(expression)->Name) + " is given twice");
      } else {
        node->Values[expression].Present = true;
        PendingCode.push_back({node, expression, std::move(text)});
      }
    }
    return node;
  }

  void DefineName(TAuthNode* node, pugi::xml_attribute attribute) {
    std::string name = attribute.value();
    size_t offset = PointerOffset(attribute.value(), AttributeOffset(attribute));
    if (!IsIdentifier(name)) {
      Diagnostics.Error(offset, "the name " + Quote(name) + " is not an identifier (letters, digits and '_')");
      return;
    }
    if (IsReservedName(name)) {
      Diagnostics.Error(offset, Quote(name) + " is reserved and cannot name a component");
      return;
    }
    auto [it, inserted] = NameOffsets.emplace(name, offset);
    if (!inserted) {
      int line, column;
      Map.Locate(it->second, &line, &column);
      Diagnostics.Error(offset, "duplicate name " + Quote(name) + " (first given at line " + std::to_string(line) + ")");
      return;
    }
    node->Name = name;
    Scope.Names[name] = node;
  }

  int32_t PropertyFor(TAuthNode* node, std::string_view name, size_t offset, std::vector<bool>* given) {
    int32_t id = node->Entry->FindProperty(name);
    if (id < 0) {
      std::string message = WithArticle(node->Entry->ElementName) + " has no property " + Quote(name);
      if (FindClassByElement(name)) message += " (components go inside one of its list properties)";
      else message += DidYouMean(name, SettableProperties(node->Entry));
      Diagnostics.Error(offset, message);
      return -1;
    }
    const TNuProperty* property = node->Property(id);
    if (id == 0) {
      Diagnostics.Error(offset, "RefId is assigned by the compiler; give the component a Name instead");
      return -1;
    }
    if (property->NotStored) {
      Diagnostics.Error(offset, Quote(name) + " is a run-time property and cannot be set in a project");
      return -1;
    }
    if ((*given)[id]) {
      Diagnostics.Error(offset, Quote(name) + " is given twice");
      return -1;
    }
    (*given)[id] = true;
    return id;
  }

  void PropertyElement(TAuthNode* node, int32_t id, pugi::xml_node element, int depth) {
    const TNuProperty* property = node->Property(id);
    TAuthValue& value = node->Values[id];
    TSourceText text = ElementText(element);
    bool hasElements = false;
    for (pugi::xml_node child : element.children())
      if (child.type() == pugi::node_element) hasElements = true;
    for (pugi::xml_attribute attribute : element.attributes()) {
      if (property->PropType == PropBinary && std::string_view(attribute.name()) == "File") continue;
      Diagnostics.Error(AttributeOffset(attribute), "unexpected attribute " + Quote(attribute.name()) + " on a property");
    }
    switch (property->PropType) {
      case PropComponentList:
      case PropExpression:
      case PropComponent: {
        bool members = property->PropType != PropExpression || hasElements;
        if (!members) {  // code
          value.Present = true;
          PendingCode.push_back({node, id, std::move(text)});
          return;
        }
        if (!IsBlank(text.Text)) Error(text, text.Text.find_first_not_of(" \t\r\n"), "text is not allowed among components");
        value.Present = true;
        for (pugi::xml_node child : element.children()) {
          if (child.type() != pugi::node_element) continue;
          if (std::string_view(child.name()) == "Use" && property->PropType != PropComponent) {
            NoteUse(node, id, child);
            continue;
          }
          TAuthNode* member = Component(child, node, depth + 1);
          if (!member) continue;
          if (!CheckClass(property, member, member->Offset, false)) continue;
          NotePlace(property, member);
          if (property->PropType == PropComponent && !value.Children.empty()) {
            Diagnostics.Error(member->Offset, Quote(property->Name) + " holds a single component");
            continue;
          }
          value.Children.push_back(member);
        }
        if (value.Children.size() > MaxListSize)
          Diagnostics.Error(ElementOffset(element), Quote(property->Name) + " holds " + std::to_string(value.Children.size()) +
                                                        " components; a list holds at most 65535");
        if (property->PropType == PropComponent && value.Children.empty())
          Diagnostics.Error(ElementOffset(element), Quote(property->Name) + " needs one component inside it");
        return;
      }
      case PropBinary:
        if (hasElements) {
          Diagnostics.Error(ElementOffset(element), Quote(property->Name) + " holds base64 text, not elements");
          return;
        }
        if (pugi::xml_attribute file = element.attribute("File")) {
          if (!IsBlank(text.Text)) Error(text, 0, Quote(property->Name) + " has both a File and base64 text");
          BinaryFromFile(node, id, file);
          return;
        }
        SimpleValue(node, id, text);
        return;
      default:
        if (hasElements) {
          Diagnostics.Error(ElementOffset(element), Quote(property->Name) + " holds a value, not elements");
          return;
        }
        SimpleValue(node, id, text);
        return;
    }
  }

  // ---- size

  // Whether `values` more property values fit; the first time they do not, an error says so
  // and everything after it is skipped.
  bool RoomFor(size_t values, size_t offset) {
    if (TooLarge) return false;
    if (Project->ValueCount() + values <= MaxProjectValues) return true;
    TooLarge = true;
    Diagnostics.Error(offset, "the project is too large: its components and code hold more than " +
                                  std::to_string(MaxProjectValues) + " property values in all");
    return false;
  }

  // ---- reuse: <Use Name="X"/>

  void NoteUse(TAuthNode* owner, int32_t id, pugi::xml_node element) {
    size_t offset = ElementOffset(element);
    pugi::xml_attribute name;
    for (pugi::xml_attribute attribute : element.attributes()) {
      if (std::string_view(attribute.name()) == "Name") name = attribute;
      else Diagnostics.Error(AttributeOffset(attribute), "a Use takes only a Name, not " + Quote(attribute.name()));
    }
    for (pugi::xml_node child : element.children())
      if (child.type() == pugi::node_element || !IsBlank(child.value()))
        Diagnostics.Error(child.type() == pugi::node_element ? ElementOffset(child) : TextOffset(child), "a Use holds nothing");
    if (!name) {
      Diagnostics.Error(offset, "a Use needs the Name of the command to copy");
      return;
    }
    // A stand-in of no class's own: every value absent, replaced before anything reads it.
    static const TClassEntry* placeholder = FindClassByElement("LogicalGroup");
    TAuthValue& list = owner->Values[id];
    TAuthNode* stand = Project->NewNode(placeholder, owner);
    stand->Offset = offset;
    UsesByOwner[owner].push_back(Uses.size());
    Uses.push_back({owner, id, list.Children.size(), name.value(), PointerOffset(name.value(), AttributeOffset(name)), offset});
    list.Children.push_back(stand);
  }

  // Copies `node` and everything in it under `parent`. References keep their targets, so the
  // copy's point where the original's do; the copy has no names.
  TAuthNode* CopyTree(const TAuthNode* node, TAuthNode* parent) {
    ++CopiedComponents;
    TAuthNode* copy = Project->NewNode(node->Entry, parent);
    copy->Offset = node->Offset;
    copy->Values = node->Values;
    for (TAuthValue& value : copy->Values)
      for (TAuthNode*& child : value.Children) child = CopyTree(child, copy);
    return copy;
  }

  // Components in `node`'s tree, the property values they hold, and how deep it goes (1: the
  // node alone).
  size_t CountComponents(const TAuthNode* node, size_t* values, int* height) {
    size_t count = 1;
    int deepest = 0;
    *values += node->Values.size();
    for (const TAuthValue& value : node->Values)
      for (const TAuthNode* child : value.Children) {
        int below = 0;
        count += CountComponents(child, values, &below);
        deepest = std::max(deepest, below);
      }
    *height = deepest + 1;
    return count;
  }

  // Expands use `u` after every use inside what it copies, so that a copy holds copies and not
  // stand-ins. A use met again while its own target is being expanded copies itself.
  bool ExpandUse(size_t u, int depth) {
    TUse& use = Uses[u];
    if (use.State == 2) return use.Target != nullptr;
    if (depth > MaxNesting) {
      Diagnostics.Error(use.Offset, "uses of uses go more than " + std::to_string(MaxNesting) + " deep");
      use.State = 2;
      use.Target = nullptr;
      return false;
    }
    if (use.State == 1) {
      Diagnostics.Error(use.Offset, "Use of " + Quote(use.Name) + " would copy " + Quote(use.Name) + " into itself");
      use.Target = nullptr;
      return false;
    }
    use.State = 1;
    bool ok = use.Target != nullptr;
    if (ok) {
      std::vector<size_t> inside;
      VisitTree(use.Target, [&](TAuthNode* node) {
        auto found = UsesByOwner.find(node);
        if (found != UsesByOwner.end()) inside.insert(inside.end(), found->second.begin(), found->second.end());
      });
      for (size_t other : inside)
        if (!ExpandUse(other, depth + 1)) ok = false;
    }
    if (ok) {
      int height = 0, ownerDepth = 0;
      size_t values = 0;
      size_t count = CountComponents(Uses[u].Target, &values, &height);
      for (const TAuthNode* up = Uses[u].Owner; up; up = up->Parent) ++ownerDepth;
      if (!RoomFor(values, Uses[u].Offset)) {
        ok = false;
      } else if (CopiedComponents + count > MaxCopiedComponents) {
        Diagnostics.Error(Uses[u].Offset, "Use of " + Quote(Uses[u].Name) + " makes more than " +
                                              std::to_string(MaxCopiedComponents) + " copied components in all");
        ok = false;
      } else if (ownerDepth + height > MaxNesting) {
        Diagnostics.Error(Uses[u].Offset, "Use of " + Quote(Uses[u].Name) + " nests components more than " +
                                              std::to_string(MaxNesting) + " deep");
        ok = false;
      }
    }
    Uses[u].State = 2;
    if (!ok) {
      Uses[u].Target = nullptr;
      return false;
    }
    TUse& done = Uses[u];
    TAuthNode* copy = CopyTree(done.Target, done.Owner);
    copy->Offset = done.Element;
    done.Owner->Values[done.PropId].Children[done.Index] = copy;
    NotePlace(done.Owner->Property(done.PropId), done.Owner->Values[done.PropId].Children[done.Index]);
    return true;
  }

  void ExpandUses() {
    if (Uses.empty()) return;
    for (TUse& use : Uses) {
      TAuthNode* target = Scope.Find(use.Name);
      const TNuProperty* property = use.Owner->Property(use.PropId);
      if (!target) {
        Diagnostics.Error(use.Offset, "Use of an unknown name " + Quote(use.Name) + DidYouMean(use.Name, ScopeNames(Scope)));
      } else if (target == Project->Root) {
        Diagnostics.Error(use.Offset, "Use cannot copy the root component");
      } else if (property->RefClass && !ClassIsA(target->Entry->Class, property->RefClass)) {
        Diagnostics.Error(use.Offset, "Use of " + Quote(use.Name) + ": " + Quote(property->Name) + " holds " +
                                          ElementNameOf(property->RefClass) + " components, not " +
                                          WithArticle(target->Entry->ElementName));
      } else {
        use.Target = target;
      }
    }
    for (size_t u = 0; u < Uses.size(); ++u) ExpandUse(u, 0);
    if (!Diagnostics.Any()) return;
    // Stand-ins of failed uses leave the lists, copies included, so the checks after see none.
    std::set<const TAuthNode*> stands;
    for (const TUse& use : Uses)
      if (!use.Target) stands.insert(use.Owner->Values[use.PropId].Children[use.Index]);
    VisitTree(Project->Root, [&](TAuthNode* node) {
      for (TAuthValue& value : node->Values)
        std::erase_if(value.Children, [&](TAuthNode* child) { return stands.count(child) > 0; });
    });
  }

  // ---- values

  // A value written as text; references and code wait until every name is known.
  void SimpleValue(TAuthNode* node, int32_t id, const TSourceText& source) {
    const TNuProperty* property = node->Property(id);
    TAuthValue& value = node->Values[id];
    if (property->PropType == PropComponentRef || property->PropType == PropPropertyRef) {
      value.Present = true;
      PendingRefs.push_back({node, id, source});
      return;
    }
    if (property->PropType == PropExpression) {
      value.Present = true;
      PendingCode.push_back({node, id, source});
      return;
    }
    if (property->PropType == PropComponentList || property->PropType == PropComponent) return;
    TValueError error;
    if (!ParseValueText(property, source.Text, &value, &error)) {
      Error(source, error.Index, error.Message);
      return;
    }
    value.Present = true;
    std::vector<TValueError> warnings;
    ValueWarnings(node->Entry, property, source.Text, value, &warnings);
    for (TValueError& warning : warnings) Diagnostics.Warn(MapOffset(source, warning.Index), std::move(warning.Message));
    if (property->PropType == PropInteger && node->Entry->ElementName == "DefineCollision" &&
        std::strncmp(property->Name, "Category", 8) == 0)
      CollisionCategories.push_back({node, id, MapOffset(source, source.Text.find_first_not_of(" \t\r\n"))});
  }

  // Binary data from a file beside the project. Only files inside the project's folder may be
  // read, so that a project cannot pull in arbitrary files of the machine that builds it.
  void BinaryFromFile(TAuthNode* node, int32_t id, pugi::xml_attribute file) {
    size_t offset = PointerOffset(file.value(), AttributeOffset(file));
    std::string name = file.value();
    if (Options.BaseDir.empty()) {
      Diagnostics.Error(offset, "File needs a project file on disk to be relative to");
      return;
    }
    bool escapes = name.empty() || name[0] == '/';
    for (size_t start = 0; start <= name.size();) {
      size_t end = std::min(name.find('/', start), name.size());
      if (name.compare(start, end - start, "..") == 0) escapes = true;
      start = end + 1;
    }
    if (escapes) {
      Diagnostics.Error(offset, "File must name a file inside the project's folder, not " + Quote(name));
      return;
    }
    std::string path = Options.BaseDir + "/" + name;
    // Where the name leads is decided before the file is opened: opening a pipe or a device
    // outside the folder could wait for ever.
    char* real = realpath(path.c_str(), nullptr);
    char* base = realpath(Options.BaseDir.c_str(), nullptr);
    char* project = realpath(Options.FileName.c_str(), nullptr);
    bool inside = real && base && std::strncmp(real, base, std::strlen(base)) == 0 && real[std::strlen(base)] == '/';
    bool itself = real && project && std::strcmp(real, project) == 0;
    bool found = real != nullptr;
    std::free(real);
    std::free(base);
    std::free(project);
    if (!found) {
      Diagnostics.Error(offset, "cannot read the file " + Quote(name) + ": " + std::strerror(errno));
      return;
    }
    if (!inside) {
      Diagnostics.Error(offset, "File must name a file inside the project's folder, not " + Quote(name));
      return;
    }
    if (itself) {
      Diagnostics.Error(offset, "File names the project file itself");
      return;
    }
    std::string why;
    int fd = OpenRegularFile(path.c_str(), &why);
    if (fd < 0) {
      Diagnostics.Error(offset, "cannot read the file " + Quote(name) + ": " + why);
      return;
    }
    struct stat info;
    long long size = fstat(fd, &info) == 0 ? static_cast<long long>(info.st_size) : -1;
    if (size < 0) {
      close(fd);
      Diagnostics.Error(offset, "cannot read the file " + Quote(name));
      return;
    }
    if (size > MaxBinaryFile) {
      close(fd);
      Diagnostics.Error(offset, "the file " + Quote(name) + " is " + std::to_string(size) + " bytes long; File takes at most " +
                                    std::to_string(MaxBinaryFile >> 20) + " MB");
      return;
    }
    TAuthValue& value = node->Values[id];
    value.Binary.resize(static_cast<size_t>(size));
    size_t done = 0;
    while (done < value.Binary.size()) {
      ssize_t n = read(fd, value.Binary.data() + done, value.Binary.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    close(fd);
    if (done != value.Binary.size()) {
      Diagnostics.Error(offset, "cannot read the file " + Quote(name));
      return;
    }
    value.Present = true;
  }

  // ---- names and code, once every name is known

  void ResolveReferences() {
    for (TPending& pending : PendingRefs) {
      TAuthNode* node = pending.Node;
      const TNuProperty* property = node->Property(pending.PropId);
      TAuthValue& value = node->Values[pending.PropId];
      const TSourceText& source = pending.Source;
      size_t start = source.Text.find_first_not_of(" \t\r\n");
      if (start == std::string::npos) continue;  // empty: present, refers to nothing
      size_t end = source.Text.find_last_not_of(" \t\r\n") + 1;
      std::string_view text = std::string_view(source.Text).substr(start, end - start);
      if (property->PropType == PropComponentRef) {
        if (!IsIdentifier(text)) {
          Error(source, start, Quote(property->Name) + " needs the name of a component, not " + Quote(text));
          continue;
        }
        TAuthNode* target = Scope.Find(text);
        if (!target) {
          Error(source, start, text == "App" ? "'App' names the application, and the root is not one"
                                             : "unknown name " + Quote(text) + DidYouMean(text, ScopeNames(Scope)));
          continue;
        }
        if (CheckClass(property, target, MapOffset(source, start), true)) value.Target = target;
        continue;
      }
      TPath path;
      TNameError error;
      TPropertyTarget target;
      if (!ParsePath(source.Text, 0, &path, &error) || !ResolvePath(Scope, node, path, &target, &error)) {
        Error(source, error.Offset, error.Message);
        continue;
      }
      value.Target = target.Node;
      value.PropId = static_cast<uint8_t>(target.PropId);
      value.Index = static_cast<uint8_t>(target.Index);
    }
  }

  void CompileCode() {
    for (TPending& pending : PendingCode) {
      if (TooLarge) return;
      if (pending.Source.Text.size() > MaxCodeText) {
        Error(pending.Source, 0, "this code is " + std::to_string(pending.Source.Text.size()) +
                                     " bytes long; a piece of code holds at most " + std::to_string(MaxCodeText >> 10) +
                                     " KB (split it over several Expression components)");
        continue;
      }
      TExprContext context{Project, &Scope, pending.Node};
      std::vector<TExprError> errors;
      CompileExpression(pending.Source.Text, context, &pending.Node->Values[pending.PropId].Children, &errors);
      for (const TExprError& error : errors) Error(pending.Source, error.Offset, error.Message);
      if (!RoomFor(0, MapOffset(pending.Source, 0))) return;
    }
  }
};

std::string Folder(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

bool CompileProjectModel(std::string_view text, const TCompileOptions& options, TAuthProject* project,
                         std::vector<TDiagnostic>* errors, std::vector<TDiagnostic>* warnings) {
  TXmlCompiler compiler(text, options, project);
  bool ok = compiler.Run();
  compiler.FinishDiagnostics();
  *errors = compiler.TakeErrors();
  if (warnings) *warnings = compiler.TakeWarnings();
  return ok && errors->empty();
}

TCompileResult CompileProject(std::string_view text, const TCompileOptions& options) {
  TCompileResult result;
  TAuthProject project;
  if (CompileProjectModel(text, options, &project, &result.Errors, &result.Warnings)) result.Image = WriteImage(project.Root);
  return result;
}

TCompileResult CompileProjectFile(const std::string& path, bool requireApplication, bool warningsAreErrors) {
  TCompileOptions options;
  options.WarningsAreErrors = warningsAreErrors;
  options.FileName = path;
  options.BaseDir = Folder(path);
  options.RequireApplication = requireApplication;
  TCompileResult failed;
  std::string why;
  // A pipe, a device or a folder named as the project is refused before anything waits on it.
  int fd = OpenRegularFile(path.c_str(), &why);
  if (fd < 0) {
    failed.Errors.push_back({path, 0, 0, "cannot read the project: " + why});
    return failed;
  }
  struct stat info;
  if (fstat(fd, &info) == 0 && static_cast<unsigned long long>(info.st_size) > MaxProjectText) {
    close(fd);
    failed.Errors.push_back({path, 0, 0, "the project is " + std::to_string(static_cast<long long>(info.st_size)) +
                                             " bytes long; a project holds at most " +
                                             std::to_string(MaxProjectText >> 20) + " MB"});
    return failed;
  }
  // Read up to one byte past the limit, in case the file grew after it was measured.
  std::string text(MaxProjectText + 1, '\0');
  size_t done = 0;
  int readError = 0;
  while (done < text.size()) {
    ssize_t n = read(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) readError = errno;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  close(fd);
  text.resize(done);
  if (readError) {
    failed.Errors.push_back({path, 0, 0, std::string("cannot read the file: ") + std::strerror(readError)});
    return failed;
  }
  if (text.size() > MaxProjectText) {
    failed.Errors.push_back({path, 0, 0, "the project holds more than " + std::to_string(MaxProjectText >> 20) +
                                             " MB; a project holds at most " + std::to_string(MaxProjectText >> 20) + " MB"});
    return failed;
  }
  return CompileProject(text, options);
}
