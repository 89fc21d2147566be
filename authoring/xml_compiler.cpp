// Text project (XML) to component tree and image: elements to components, names, values and
// code. <Use> copies, function inlining and the checks of the finished tree are in files of
// their own (see xml_compiler.h).
#include "authoring/xml_compiler.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "authoring/expression.h"
#include "authoring/image_writer.h"
#include "authoring/png_pixels.h"
#include "authoring/value_warnings.h"
#include "authoring/xml_values.h"
#include "platform/system.h"

namespace {

// The names a project may use for properties of a class, for suggestions.
std::vector<std::string> SettableProperties(const TClassEntry* entry) {
  // Suggestions start at id 1 and skip NotStored properties because PropertyFor refuses both (id 0
  // is the RefId). That way DidYouMean only offers names a project could actually set.
  std::vector<std::string> names;
  for (int32_t id = 1; id < entry->PropertyCount(); ++id)
    if (!entry->Property(id)->NotStored) names.push_back(entry->Property(id)->Name);
  return names;
}

std::vector<std::string> ClassNames() {
  std::vector<std::string> names;
  // Every id from 0 up to CatalogSize is tried, and ids for which FindClassById yields nothing are
  // skipped, so gaps in the catalog add no names.
  for (int32_t id = 0; id < CatalogSize(); ++id)
    if (const TClassEntry* entry = FindClassById(id)) names.push_back(entry->ElementName);
  return names;
}

std::vector<std::string> ScopeNames(const TNameScope& scope) {
  std::vector<std::string> names;
  // Only names that passed ClaimName and were entered by DefineName appear here. ResolveReferences
  // uses them for the suggestion after an unknown name.
  for (const auto& [name, node] : scope.Names) names.push_back(name);
  return names;
}

// Empty text counts as blank too. The same four characters (space, tab, CR, LF) are trimmed
// throughout this file.
bool IsBlank(std::string_view text) { return text.find_first_not_of(" \t\r\n") == std::string_view::npos; }

std::string Folder(const std::string& path) {
  // "game/level.xml" gives "game", "level.xml" gives ".", and "/level.xml" gives "/" rather than
  // an empty string, so BaseDir + "/" + name still forms a path.
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

int ReadBounded(int fd, size_t limit, std::string* text) {
  // The buffer holds limit + 1 bytes so a caller can tell a source longer than the limit (size
  // limit + 1) from one that fits exactly. The result is 0 or the errno of a failed read, and the
  // text keeps what was read before the stop.
  text->assign(limit + 1, '\0');
  size_t done = 0;
  int error = 0;
  while (done < text->size()) {
    ssize_t n = read(fd, text->data() + done, text->size() - done);
    // A read interrupted by a signal is retried without counting as an error.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = errno;
    // n == 0 is end of file. n < 0 is an error whose errno was saved on the line above.
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  // Drops the unused zero bytes, so size() is the count actually read.
  text->resize(done);
  return error;
}

TXmlCompiler::TXmlCompiler(std::string_view text, const TCompileOptions& options, TAuthProject* project)
    : Original(text),
      Work(text.begin(), text.end()),
      Positions(Original, Work),
      Map(Original),
      Diagnostics(options.FileName, &Map),
      Options(options),
      Project(project) {
  // Work is the writable copy that pugixml parses in place and rewrites. It gets a zero after the
  // text, while Run passes Original.size() as the length, so the zero lies outside the parsed
  // range.
  Work.push_back('\0');
  FunctionTable.Scope = &Scope;
  // Errors found while checking functions go through the same Diagnostics as the rest of the
  // compile, so they are sorted and counted with them.
  FunctionTable.Report = [this](size_t offset, std::string message) { Diagnostics.Error(offset, std::move(message)); };
}

bool TXmlCompiler::Run() {
  // The size check comes before parsing, so an oversize text is never handed to pugixml.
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
    size_t offset = static_cast<size_t>(parsed.offset);
    std::string message = std::string("malformed XML: ") + parsed.description();
    // "A < B" in code: pugixml stops at a '<' that starts no tag ("A <B" looks like one that
    // is broken). A '<' that follows text, not another tag, is code's: point at it.
    if (parsed.status == pugi::status_unrecognized_tag || parsed.status == pugi::status_bad_start_element ||
        parsed.status == pugi::status_bad_attribute) {
      // Finds the last '<' at or before the parse offset, clamped to the final index. The empty
      // check matters because size() - 1 would wrap around on an empty text.
      size_t at = Original.empty() ? std::string::npos : Original.rfind('<', std::min(offset, Original.size() - 1));
      // A broken start tag is reported at the end tag after it ("A <B</Condition>").
      if (parsed.status != pugi::status_unrecognized_tag && at != std::string::npos && at > 0 &&
          at + 1 < Original.size() && Original[at + 1] == '/')
        at = Original.rfind('<', at - 1);
      // Finds the last non-blank character before that '<'. A '<' at offset 0 has nothing before
      // it and counts as following a tag.
      size_t before = at == std::string::npos || at == 0 ? std::string::npos : Original.find_last_not_of(" \t\r\n", at - 1);
      // In "<Condition>A < B</Condition>" the character before '<' is 'A', so the '<' stands in
      // code. In "<A>\n  <B" it is '>', so the '<' starts a real tag and the offset is left alone.
      bool inText = before != std::string::npos && Original[before] != '>';
      // An unrecognized tag always gets the hint, even after '>'. The other two statuses get it
      // only when the '<' follows text.
      if (at != std::string::npos && (inText || parsed.status == pugi::status_unrecognized_tag)) {
        offset = at;
        message += "; a '<' in code is written &lt; (and '&' &amp;), or put the code in a CDATA section: "
                   "<![CDATA[ ... ]]>";
      }
    }
    Diagnostics.Error(offset, std::move(message));
    return false;
  }
  pugi::xml_node rootElement;
  for (pugi::xml_node child : document.children()) {
    // DOCTYPE is refused outright and compilation stops, since pugixml would keep the declaration
    // without applying it.
    if (child.type() == pugi::node_doctype) {
      Diagnostics.Error(Positions.PointerOffset(child.value(), 0),
                        "a project may not have a DOCTYPE declaration (entities are not expanded)");
      return false;
    }
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
      // Stray text and extra root elements are reported, but the loop goes on, so every such
      // problem is listed and the first element stays the root.
      Diagnostics.Error(Positions.TextOffset(child), "text outside the root component");
    } else if (child.type() == pugi::node_element) {
      if (rootElement) Diagnostics.Error(Positions.ElementOffset(child), "a project has a single root component");
      else rootElement = child;
    }
  }
  if (!rootElement) {
    // An error is added only if nothing was reported yet, as for an empty file or one holding only
    // comments. Otherwise the earlier errors already explain why there is no root.
    if (!Diagnostics.Any()) Diagnostics.Error(0, "the file holds no component");
    return false;
  }
  // Builds the whole tree at depth 0 with no parent. Names, references and code are only collected
  // here and resolved by the steps below.
  Project->Root = Component(rootElement, nullptr, 0);
  Scope.Root = Project->Root;
  if (!Project->Root) return false;
  // A wrong root class is an error, but the steps below still run, so the project's other problems
  // are reported in the same pass.
  if (Options.RequireApplication && Project->Root->ClassId() != ClassIdApplication)
    Diagnostics.Error(Project->Root->Offset, "the root of a game must be an Application, not " +
                                                 WithArticle(Project->Root->Entry->ElementName));
  // References are resolved only after the whole tree is built, because a name may be defined
  // further down the document than where it is used.
  ResolveReferences();
  // Function checks are skipped once RoomFor has reported the project as too large. CompileCode
  // likewise stops at its first pending item.
  if (!TooLarge) CheckFunctions(&FunctionTable);
  CompileCode();
  std::vector<TPngProblem> pngProblems;
  DecodePngPixelData(Project->Root, &pngProblems);
  for (const TPngProblem& problem : pngProblems) Diagnostics.Error(problem.Offset, problem.Message);
  ExpandUses();
  CheckProject();
  // Ref ids are assigned only when nothing at all has been reported, so a project with diagnostics
  // never gets ids.
  if (Diagnostics.Any()) return false;
  AssignRefIds(Project->Root);
  return true;
}

// Whether `values` more property values fit; the first time they do not, an error says so
// and everything after it is skipped.
bool TXmlCompiler::RoomFor(size_t values, size_t offset) {
  // After the first refusal, every call returns false without a new error, so the size error
  // appears exactly once.
  if (TooLarge) return false;
  // The total is the project's values, plus the estimate for function definitions in OtherValues,
  // plus the new ones. With 10 values to spare, RoomFor(10) passes and RoomFor(11) fails.
  if (Project->ValueCount() + OtherValues + values <= MaxProjectValues) return true;
  TooLarge = true;
  Diagnostics.Error(offset, "the project is too large: its components and code hold more than " +
                                std::to_string(MaxProjectValues) + " property values in all");
  return false;
}

TAuthNode* TXmlCompiler::Component(pugi::xml_node element, TAuthNode* parent, int depth) {
  size_t offset = Positions.ElementOffset(element);
  // The root is depth 0 and each component inside a property element is one deeper. The element is
  // refused before its class is even looked up.
  if (depth > MaxNesting) {
    Diagnostics.Error(offset, "components are nested more than " + std::to_string(MaxNesting) + " deep");
    return nullptr;
  }
  const TClassEntry* entry = FindClassByElement(element.name());
  // A Use is valid only inside a list property, where PropertyElement hands it to NoteUse.
  // Reaching this point means it stands where a component is expected.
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
  // Room is reserved for every property of the class, whether or not it is given, since the node
  // holds a value slot for each.
  if (!RoomFor(entry->PropertyCount(), offset)) return nullptr;
  TAuthNode* node = Project->NewNode(entry, parent);
  node->Offset = offset;
  // Marks each property id as set by an attribute or a child element, so giving the same property
  // both ways is caught as "given twice".
  std::vector<bool> given(entry->PropertyCount());

  for (pugi::xml_attribute attribute : element.attributes()) {
    std::string_view name = attribute.name();
    if (name == "Name") {
      // Name is not a property of the class. It goes into the shared namespace through ClaimName.
      DefineName(node, attribute);
      continue;
    }
    int32_t id = PropertyFor(node, name, Positions.AttributeOffset(attribute), &given);
    if (id < 0) continue;
    const TNuProperty* property = entry->Property(id);
    // Lists and single components cannot be written as attribute text. The attribute is reported
    // and skipped, and the property stays marked as given.
    if (property->PropType == PropComponentList || property->PropType == PropComponent) {
      Diagnostics.Error(Positions.AttributeOffset(attribute),
                        Quote(property->Name) + " holds components; give them inside <" + property->Name + ">");
      continue;
    }
    SimpleValue(node, id, Positions.AttributeText(attribute));
  }

  // Holds the element's own text for the loose-code case below. Child elements are handled
  // separately in the loop that follows.
  TSourceText text = Positions.ElementText(element);
  for (pugi::xml_node child : element.children()) {
    if (child.type() != pugi::node_element) continue;
    if (std::string_view(child.name()) == "Function") {
      DefineFunction(node, child);
      continue;
    }
    int32_t id = PropertyFor(node, child.name(), Positions.ElementOffset(child), &given);
    if (id >= 0) PropertyElement(node, id, child, depth);
  }
  if (!IsBlank(text.Text)) {
    // Text inside a component is the code of its one expression property.
    int32_t expression = -1, count = 0;
    // Text is allowed only when the class has exactly one stored expression property. With none,
    // or with two, there is no single place for the code to go.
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
      // The code is compiled only in CompileCode, after every name and function in the document is
      // known.
      PendingCode.push_back({node, expression, std::move(text)});
    }
  }
  return node;
}

void TXmlCompiler::DefineName(TAuthNode* node, pugi::xml_attribute attribute) {
  std::string name = attribute.value();
  // The reported offset is that of the value inside the attribute, so an error points at the name
  // itself.
  if (!ClaimName(name, Positions.PointerOffset(attribute.value(), Positions.AttributeOffset(attribute)))) return;
  node->Name = name;
  // Only names that ClaimName accepted reach the scope. A rejected name leaves the node unnamed.
  Scope.Names[name] = node;
}

// Components and functions share one namespace.
bool TXmlCompiler::ClaimName(const std::string& name, size_t offset) {
  if (!IsIdentifier(name)) {
    Diagnostics.Error(offset, "the name " + Quote(name) + " is not an identifier (letters, digits and '_')");
    return false;
  }
  if (IsReservedName(name)) {
    Diagnostics.Error(offset, Quote(name) + " is reserved and cannot name a component");
    return false;
  }
  // The first definition keeps its offset, and a duplicate reports the line of that first one.
  // Functions and components go through this same map, so a function cannot share a component's
  // name.
  auto [it, inserted] = NameOffsets.emplace(name, offset);
  if (!inserted) {
    int line, column;
    Map.Locate(it->second, &line, &column);
    Diagnostics.Error(offset, "duplicate name " + Quote(name) + " (first given at line " + std::to_string(line) + ")");
    return false;
  }
  return true;
}

// <Function Name="Blend" Parameters="A, B, T">return A + (B - A) * T;</Function>: nothing in
// the image; calls in code are replaced by the body. Names in the body are looked up from the
// component it stands in, as in that component's own code.
void TXmlCompiler::DefineFunction(TAuthNode* owner, pugi::xml_node element) {
  size_t offset = Positions.ElementOffset(element);
  pugi::xml_attribute name, parameters;
  // Unknown attributes and child elements are reported, but the function is still defined, so its
  // calls do not also fail.
  for (pugi::xml_attribute attribute : element.attributes()) {
    std::string_view key = attribute.name();
    if (key == "Name") name = attribute;
    else if (key == "Parameters") parameters = attribute;
    else Diagnostics.Error(Positions.AttributeOffset(attribute), "a Function takes a Name and Parameters, not " + Quote(key));
  }
  for (pugi::xml_node child : element.children())
    if (child.type() == pugi::node_element)
      Diagnostics.Error(Positions.ElementOffset(child), "a Function holds code, not elements");
  if (!name) {
    Diagnostics.Error(offset, "a Function needs a Name");
    return;
  }
  // A definition holds about as much memory as a few values.
  if (!RoomFor(4, offset)) return;
  // The four values are counted as soon as the definition has a name, even if it is rejected
  // below.
  OtherValues += 4;
  std::string text = name.value();
  size_t nameOffset = Positions.PointerOffset(name.value(), Positions.AttributeOffset(name));
  // Built-in function names are refused before ClaimName, so they never enter the namespace.
  if (IsKnownFunctionName(text)) {
    Diagnostics.Error(nameOffset, Quote(text) + " is a built-in function");
    return;
  }
  if (!ClaimName(text, nameOffset)) return;
  TFunctionDef def;
  def.Name = text;
  def.Offset = nameOffset;
  def.Owner = owner;
  bool ok = true;
  if (parameters) {
    TSourceText list = Positions.AttributeText(parameters);
    size_t i = 0;
    // The loop runs while i <= size so the part after the last comma is visited. "A, B, T" gives
    // A, B and T, while "A," and "A,,B" each report a missing name.
    while (i <= list.Text.size()) {
      size_t comma = list.Text.find(',', i);
      if (comma == std::string::npos) comma = list.Text.size();
      std::string_view part = std::string_view(list.Text).substr(i, comma - i);
      size_t first = part.find_first_not_of(" \t\r\n");
      size_t at = i + (first == std::string_view::npos ? 0 : first);
      if (first == std::string_view::npos) {
        // A list that is empty or all blank is the only blank part allowed; it means no parameters
        // at all.
        if (!(comma == list.Text.size() && i == 0)) {  // Parameters="" is none
          Error(list, at, "a parameter's name is missing");
          ok = false;
        }
      } else {
        std::string parameter(part.substr(first, part.find_last_not_of(" \t\r\n") + 1 - first));
        if (!IsIdentifier(parameter) || IsReservedName(parameter)) {
          Error(list, at, "the parameter name " + Quote(parameter) + " is not an identifier (letters, digits and '_')");
          ok = false;
        } else if (std::find(def.Parameters.begin(), def.Parameters.end(), parameter) != def.Parameters.end()) {
          Error(list, at, "the parameter " + Quote(parameter) + " is given twice");
          ok = false;
        } else {
          def.Parameters.push_back(parameter);
          // Keeps each parameter's offset in the whole document, for errors found later about that
          // parameter.
          def.ParameterOffsets.push_back(Positions.MapOffset(list, at));
        }
      }
      // Once the final part has been read, comma equals size and i becomes size + 1, which ends
      // the loop.
      i = comma + 1;
    }
  }
  TSourceText body = Positions.ElementText(element);
  if (IsBlank(body.Text)) {
    Diagnostics.Error(offset, "the Function " + Quote(text) + " has no body (the code that returns its value)");
    ok = false;
  } else if (body.Text.size() > MaxCodeText) {
    Error(body, 0, "this code is " + std::to_string(body.Text.size()) + " bytes long; a piece of code holds at most " +
                       std::to_string(MaxCodeText >> 10) + " KB");
    ok = false;
  }
  // The body is stored even when broken. The Broken state marks it, so its calls can be handled
  // without repeating the errors.
  def.Body = body.Text;
  // The lambda keeps its own copy of the body's source mapping but reaches Positions through this,
  // so it must not be called after the compiler is gone.
  def.Locate = [this, source = std::move(body)](size_t index) { return Positions.MapOffset(source, index); };
  if (!ok) def.State = TFunctionDef::TState::Broken;
  FunctionTable.Defs.emplace(text, std::move(def));
}

int32_t TXmlCompiler::PropertyFor(TAuthNode* node, std::string_view name, size_t offset, std::vector<bool>* given) {
  int32_t id = node->Entry->FindProperty(name);
  if (id < 0) {
    std::string message = WithArticle(node->Entry->ElementName) + " has no property " + Quote(name);
    // When the unknown property is really a class name, the error explains where components go
    // instead of suggesting a close property name.
    if (FindClassByElement(name)) message += " (components go inside one of its list properties)";
    else message += DidYouMean(name, SettableProperties(node->Entry));
    Diagnostics.Error(offset, message);
    return -1;
  }
  const TNuProperty* property = node->Property(id);
  // Id 0 is the RefId, which AssignRefIds sets at the end of Run.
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

void TXmlCompiler::PropertyElement(TAuthNode* node, int32_t id, pugi::xml_node element, int depth) {
  const TNuProperty* property = node->Property(id);
  TAuthValue& value = node->Values[id];
  TSourceText text = Positions.ElementText(element);
  bool hasElements = false;
  for (pugi::xml_node child : element.children())
    if (child.type() == pugi::node_element) hasElements = true;
  for (pugi::xml_attribute attribute : element.attributes()) {
    // File is the one attribute a property element may carry, and only on a binary property.
    if (property->PropType == PropBinary && std::string_view(attribute.name()) == "File") continue;
    Diagnostics.Error(Positions.AttributeOffset(attribute), "unexpected attribute " + Quote(attribute.name()) + " on a property");
  }
  switch (property->PropType) {
    case PropComponentList:
    case PropExpression:
    case PropComponent: {
      // Lists and single components always hold members. An expression holds members only when it
      // has child elements; otherwise its text is code.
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
        // A Use may stand in a list or in an expression holding elements, but not in a
        // single-component property.
        if (std::string_view(child.name()) == "Use" && property->PropType != PropComponent) {
          NoteUse(node, id, child);
          continue;
        }
        if (std::string_view(child.name()) == "Function") {
          DefineFunction(node, child);
          continue;
        }
        TAuthNode* member = Component(child, node, depth + 1);
        if (!member) continue;
        // A member of the wrong class is built and reported but left out of the list.
        if (!CheckClass(property, member, member->Offset, false)) continue;
        NotePlace(property, member);
        // With a single component, the first member is kept and each later one is reported, though
        // it was already built and counted by RoomFor.
        if (property->PropType == PropComponent && !value.Children.empty()) {
          Diagnostics.Error(member->Offset, Quote(property->Name) + " holds a single component");
          continue;
        }
        value.Children.push_back(member);
      }
      // The check runs after the whole list is built, so the error gives the full count.
      if (value.Children.size() > MaxListSize)
        Diagnostics.Error(Positions.ElementOffset(element), Quote(property->Name) + " holds " + std::to_string(value.Children.size()) +
                                                      " components; a list holds at most 65535");
      if (property->PropType == PropComponent && value.Children.empty())
        Diagnostics.Error(Positions.ElementOffset(element), Quote(property->Name) + " needs one component inside it");
      return;
    }
    case PropBinary:
      if (hasElements) {
        Diagnostics.Error(Positions.ElementOffset(element), Quote(property->Name) + " holds base64 text, not elements");
        return;
      }
      if (pugi::xml_attribute file = element.attribute("File")) {
        // Both forms together are an error, but the file is still read, so file problems are
        // reported as well.
        if (!IsBlank(text.Text)) Error(text, 0, Quote(property->Name) + " has both a File and base64 text");
        BinaryFromFile(node, id, file);
        return;
      }
      SimpleValue(node, id, text);
      return;
    default:
      if (hasElements) {
        Diagnostics.Error(Positions.ElementOffset(element), Quote(property->Name) + " holds a value, not elements");
        return;
      }
      SimpleValue(node, id, text);
      return;
  }
}

bool TXmlCompiler::CheckClass(const TNuProperty* property, const TAuthNode* member, size_t offset, bool reference) {
  // A property with no RefClass accepts any class. The reference flag only changes the wording of
  // the error, between naming a component and holding one.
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
void TXmlCompiler::NotePlace(const TNuProperty* property, TAuthNode* member) {
  // Only component lists whose names begin with "On" are considered.
  if (property->PropType != PropComponentList || std::strncmp(property->Name, "On", 2) != 0) return;
  // Looked up once on the first call. Either class may be missing from the catalog, which the null
  // checks below allow for.
  static const TClassEntry* model = FindClassByElement("Model");
  static const TClassEntry* bitmap = FindClassByElement("Bitmap");
  if ((model && ClassIsA(member->Entry->Class, model->Class)) || (bitmap && ClassIsA(member->Entry->Class, bitmap->Class)))
    InCommandLists.push_back({member, property});
}

// A value written as text; references and code wait until every name is known.
void TXmlCompiler::SimpleValue(TAuthNode* node, int32_t id, const TSourceText& source) {
  const TNuProperty* property = node->Property(id);
  TAuthValue& value = node->Values[id];
  // Component and property references are only recorded here. ResolveReferences looks them up once
  // every name in the document is known.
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
  // On a parse failure the value stays not present, and the error index is mapped from the value
  // text to the document.
  if (!ParseValueText(property, source.Text, &value, &error)) {
    Error(source, error.Index, error.Message);
    return;
  }
  value.Present = true;
  std::vector<TValueError> warnings;
  // Warnings come only for values that parsed. Their indexes into the value text are mapped back
  // to document offsets.
  ValueWarnings(node->Entry, property, source.Text, value, &warnings);
  for (TValueError& warning : warnings) Diagnostics.Warn(Positions.MapOffset(source, warning.Index), std::move(warning.Message));
  // Records integer Category... properties of DefineCollision with the offset of the value's first
  // non-blank character, so later errors about categories point at the number.
  if (property->PropType == PropInteger && node->Entry->ElementName == "DefineCollision" &&
      std::strncmp(property->Name, "Category", 8) == 0)
    CollisionCategories.push_back({node, id, Positions.MapOffset(source, source.Text.find_first_not_of(" \t\r\n"))});
}

// Binary data from a file beside the project. Only files inside the project's folder may be
// read, so that a project cannot pull in arbitrary files of the machine that builds it.
void TXmlCompiler::BinaryFromFile(TAuthNode* node, int32_t id, pugi::xml_attribute file) {
  size_t offset = Positions.PointerOffset(file.value(), Positions.AttributeOffset(file));
  std::string name = file.value();
  // A project compiled from text alone has no folder, so File cannot be resolved.
  if (Options.BaseDir.empty()) {
    Diagnostics.Error(offset, "File needs a project file on disk to be relative to");
    return;
  }
  // This lexical check rejects empty and absolute names and any ".." segment: "art/../x.png"
  // escapes, while "art/..x.png" does not. The loop visits the last segment because start may
  // equal size.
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
  int missing = errno;  // the calls below overwrite it
  char* base = realpath(Options.BaseDir.c_str(), nullptr);
  char* project = realpath(Options.FileName.c_str(), nullptr);
  // The character after the base must be '/', so a sibling folder whose name merely starts with
  // the base's name, such as "/proj2" against "/proj", does not count as inside.
  bool inside = real && base && std::strncmp(real, base, std::strlen(base)) == 0 && real[std::strlen(base)] == '/';
  // Comparing real paths also catches the project reached through a different spelling or a link.
  bool itself = real && project && std::strcmp(real, project) == 0;
  bool found = real != nullptr;
  std::free(real);
  std::free(base);
  std::free(project);
  if (!found) {
    Diagnostics.Error(offset, "cannot read the file " + Quote(name) + ": " + std::strerror(missing));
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
  // OpenRegularFile fails with a reason in why. The size limit is checked on the opened
  // descriptor, not on the path.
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
  // Files over the limit are refused before reading, with the size in the message.
  if (size > static_cast<long long>(MaxBinaryFile)) {
    close(fd);
    Diagnostics.Error(offset, "the file " + Quote(name) + " is " + std::to_string(size) + " bytes long; File takes at most " +
                                  std::to_string(MaxBinaryFile >> 20) + " MB");
    return;
  }
  std::string bytes;
  // ReadBounded reads up to size + 1 bytes, so a file that grew since fstat returns more than size
  // and one that shrank returns less. Either way the length check below reports it.
  int readError = ReadBounded(fd, static_cast<size_t>(size), &bytes);
  close(fd);
  if (readError || bytes.size() != static_cast<size_t>(size)) {
    Diagnostics.Error(offset, "cannot read the file " + Quote(name) + (readError ? std::string(": ") + std::strerror(readError) : ""));
    return;
  }
  TAuthValue& value = node->Values[id];
  // Present is set only after all bytes are read, so a failed read leaves the property unset.
  value.Binary.assign(bytes.begin(), bytes.end());
  value.Present = true;
}

void TXmlCompiler::ResolveReferences() {
  for (TPending& pending : PendingRefs) {
    TAuthNode* node = pending.Node;
    const TNuProperty* property = node->Property(pending.PropId);
    TAuthValue& value = node->Values[pending.PropId];
    const TSourceText& source = pending.Source;
    size_t start = source.Text.find_first_not_of(" \t\r\n");
    // A blank reference is present but left without a target.
    if (start == std::string::npos) continue;  // empty: present, refers to nothing
    size_t end = source.Text.find_last_not_of(" \t\r\n") + 1;
    std::string_view text = std::string_view(source.Text).substr(start, end - start);
    // A component reference must be a single identifier found in the scope. A target of the wrong
    // class is reported and not stored.
    if (property->PropType == PropComponentRef) {
      if (!IsIdentifier(text)) {
        Error(source, start, Quote(property->Name) + " needs the name of a component, not " + Quote(text));
        continue;
      }
      TAuthNode* target = Scope.Find(text);
      if (!target) {
        // Gives a dedicated message for "App", which names the application only when the root is
        // one.
        Error(source, start, text == "App" ? "'App' names the application, and the root is not one"
                                           : "unknown name " + Quote(text) + DidYouMean(text, ScopeNames(Scope)));
        continue;
      }
      if (CheckClass(property, target, Positions.MapOffset(source, start), true)) value.Target = target;
      continue;
    }
    TPath path;
    TNameError error;
    TPropertyTarget target;
    // The whole untrimmed text is parsed from index 0, so the offsets in error index into
    // source.Text for Error.
    if (!ParsePath(source.Text, 0, &path, &error) || !ResolvePath(Scope, node, path, &target, &error)) {
      Error(source, error.Offset, error.Message);
      continue;
    }
    value.Target = target.Node;
    value.PropId = static_cast<uint8_t>(target.PropId);
    value.Index = static_cast<uint8_t>(target.Index);
  }
}

void TXmlCompiler::CompileCode() {
  for (TPending& pending : PendingCode) {
    // After the size error, no more code is compiled, so no further values are added.
    if (TooLarge) return;
    if (pending.Source.Text.size() > MaxCodeText) {
      Error(pending.Source, 0, "this code is " + std::to_string(pending.Source.Text.size()) +
                                   " bytes long; a piece of code holds at most " + std::to_string(MaxCodeText >> 10) +
                                   " KB (split it over several Expression components)");
      continue;
    }
    // Names in the code are resolved from the pending node, with access to the project, the scope
    // and the function table.
    TExprContext context{Project, &Scope, pending.Node, &FunctionTable};
    std::vector<TExprError> errors;
    // The compiled steps are appended to the Children of the property's value.
    CompileExpression(pending.Source.Text, context, &pending.Node->Values[pending.PropId].Children, &errors);
    for (const TExprError& error : errors)
      if (!error.Message.empty()) Error(pending.Source, error.Offset, error.Message);  // empty: said at the function
    // An image holds at most 65535 components in a list; steps past that would not read back.
    size_t steps = pending.Node->Values[pending.PropId].Children.size();
    if (steps > MaxListSize)
      Error(pending.Source, 0, "this code makes " + std::to_string(steps) + " steps; a piece of code makes at most " +
                                   std::to_string(MaxListSize) + " (split it over several Expression components)");
    // Asks about zero new values, so it only checks the total as it stands after this code, and
    // stops the loop once the limit has been passed.
    if (!RoomFor(0, Positions.MapOffset(pending.Source, 0))) return;
  }
}

bool CompileProjectModel(std::string_view text, const TCompileOptions& options, TAuthProject* project,
                         std::vector<TDiagnostic>* errors, std::vector<TDiagnostic>* warnings) {
  TXmlCompiler compiler(text, options, project);
  bool ok = compiler.Run();
  // Diagnostics are finished before the lists are taken, so anything FinishDiagnostics adds is
  // included in both.
  compiler.FinishDiagnostics();
  *errors = compiler.TakeErrors();
  if (warnings) *warnings = compiler.TakeWarnings();
  // Success needs both a clean Run and an empty error list, so an error added while finishing also
  // fails the compile.
  return ok && errors->empty();
}

TCompileResult CompileProject(std::string_view text, const TCompileOptions& options) {
  TCompileResult result;
  TAuthProject project;
  // The image is written only on success. Otherwise result.Image is left as constructed.
  if (CompileProjectModel(text, options, &project, &result.Errors, &result.Warnings)) result.Image = WriteImage(project.Root);
  return result;
}

TCompileResult CompileProjectFile(const std::string& path, bool requireApplication, bool warningsAreErrors) {
  TCompileOptions options;
  options.WarningsAreErrors = warningsAreErrors;
  options.FileName = path;
  // File attributes resolve relative to the project's own folder, or "." for a bare file name.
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
  // A size the file reports above the limit is refused before reading. If fstat fails, the bounded
  // read below still caps the text.
  if (fstat(fd, &info) == 0 && static_cast<unsigned long long>(info.st_size) > MaxProjectText) {
    close(fd);
    failed.Errors.push_back({path, 0, 0, "the project is " + std::to_string(static_cast<long long>(info.st_size)) +
                                             " bytes long; a project holds at most " +
                                             std::to_string(MaxProjectText >> 20) + " MB"});
    return failed;
  }
  std::string text;
  // Reads up to MaxProjectText + 1 bytes, so a file that grew after fstat, or reported no true
  // size, is still caught by the check below.
  int readError = ReadBounded(fd, MaxProjectText, &text);
  close(fd);
  if (readError) {
    failed.Errors.push_back({path, 0, 0, std::string("cannot read the file: ") + std::strerror(readError)});
    return failed;
  }
  if (text.size() > MaxProjectText) {
    failed.Errors.push_back({path, 0, 0, "the project holds more than " + std::to_string(MaxProjectText >> 20) +
                                             " MB; a project holds at most " + std::to_string(MaxProjectText >> 20) + " MB"});
    return failed;
  }
  // From here the text compiles exactly like text passed in directly, with the options built
  // above.
  return CompileProject(text, options);
}
