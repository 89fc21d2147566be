// Component tree (from an image) back to a text project. Components that are referenced get
// made-up names; expressions become code where the decompiler can prove it builds back to the
// same steps, and explicit step components otherwise.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>

#include "authoring/base64.h"
#include "authoring/compiler.h"
#include "authoring/expr_ast.h"
#include "authoring/expression.h"
#include "authoring/image_parser.h"
#include "authoring/names.h"

namespace {

// Escapes the XML specials and every control character below 32 as a numeric reference (a tab
// becomes "&#9;"), so that an XML parser reading the attribute keeps tabs and newlines rather than
// turning them into spaces.
std::string EscapeAttribute(std::string_view text) {
  std::string out;
  for (char c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default:
        if (u < 32) out += "&#" + std::to_string(u) + ";";
        else out += c;
    }
  }
  return out;
}

std::string EscapeText(std::string_view text) {
  // Text holding < or & is wrapped whole in one CDATA section, unless it contains "]]>", which
  // would end that section early. In that case it is escaped character by character below.
  if ((text.find('<') != std::string_view::npos || text.find('&') != std::string_view::npos) &&
      text.find("]]>") == std::string_view::npos)
    return "<![CDATA[" + std::string(text) + "]]>";
  std::string out;
  for (char c : text) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>' && out.size() >= 2 && out.compare(out.size() - 2, 2, "]]") == 0) out += "&gt;";
    else out += c;
  }
  return out;
}

// The shortest decimal that the compiler turns back into byte b.
std::string ScalarText(uint8_t b) {
  // Tries 1 to 9 significant digits of b / 255 and stops at the first whose text, read back and
  // rounded as Scalars rounds it, gives b again. For example, 128 gives "0.5", since floor(0.5 *
  // 255 + 0.5) = 128, and 255 gives "1". If no precision matches, the 9-digit text is kept.
  char buffer[32];
  for (int precision = 1; precision <= 9; ++precision) {
    std::snprintf(buffer, sizeof buffer, "%.*g", precision, b / 255.0);
    if (static_cast<int>(std::floor(std::strtod(buffer, nullptr) * 255.0 + 0.5)) == b) break;
  }
  return buffer;
}

// Names the components first, in the constructor, then writes the tree with each name attribute as
// a placeholder. Only after the whole tree is written, once NoteNames has seen every reference,
// does FillInNames decide which made-up names stay. ComponentName relies on the names set by
// NameComponents, so Run must follow construction.
class TDumper {
 public:
  explicit TDumper(TAuthProject* project) : Project(project) {
    // Set before NameComponents, which compares nodes with Scope.Root.
    Scope.Root = project->Root;
    NameComponents();
  }

  std::string Run() {
    Element(Project->Root, 0);
    return FillInNames();
  }

 private:
  TAuthProject* Project;
  TNameScope Scope;
  std::string Out;
  std::set<std::string> MadeUp;  // names the dumper gave
  std::set<std::string> Used;    // names that some reference in the text spells out

  // Made-up names that no reference spells out are left out again: the component is then
  // referred to some other way (its own properties by their bare names, the root as App).
  void NoteNames(std::string_view text) {
    // Scans for identifier-shaped words, letters, digits and underscores not starting with a
    // digit. Only words that are made-up names are recorded. Other words are passed over.
    size_t i = 0;
    while (i < text.size()) {
      if (std::isalpha(static_cast<unsigned char>(text[i])) || text[i] == '_') {
        size_t start = i;
        while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '_')) ++i;
        std::string word(text.substr(start, i - start));
        if (MadeUp.count(word)) Used.insert(word);
      } else {
        ++i;
      }
    }
  }

  // Name attributes are written as placeholders, "\x01name\x02", and settled at the end.
  std::string FillInNames() {
    std::string result;
    size_t i = 0;
    while (i < Out.size()) {
      size_t mark = Out.find('\x01', i);
      if (mark == std::string::npos) {
        result.append(Out, i, std::string::npos);
        break;
      }
      result.append(Out, i, mark - i);
      size_t end = Out.find('\x02', mark);
      std::string name = Out.substr(mark + 1, end - mark - 1);
      // A name given in the project is always kept. A made-up one such as Variable1 is kept only
      // if some written reference or code spells it.
      if (!MadeUp.count(name) || Used.count(name)) result += " Name=\"" + name + "\"";
      i = end + 1;
    }
    return result;
  }

  void NameComponents() {
    // The first pass puts every given name in Scope and collects each node that a present
    // component or property reference points at.
    std::set<const TAuthNode*> referenced;
    VisitTree(Project->Root, [&](TAuthNode* node) {
      if (!node->Name.empty()) Scope.Names[node->Name] = node;
      for (int32_t id = 0; id < node->Entry->PropertyCount(); ++id) {
        uint8_t type = node->Property(id)->PropType;
        if ((type == PropComponentRef || type == PropPropertyRef) && node->Values[id].Present && node->Values[id].Target)
          referenced.insert(node->Values[id].Target);
      }
    });
    std::map<std::string, int> counters;
    VisitTree(Project->Root, [&](TAuthNode* node) {
      // Only unnamed nodes that have a RefId above 0, or that are referenced, get a name.
      if (!node->Name.empty() || (node->RefId <= 0 && !referenced.count(node))) return;
      if (node == Scope.Root && node->ClassId() == ClassIdApplication) return;  // it is App
      std::string base = node->Entry->ElementName, name;
      // DefineVariable becomes Variable, while a bare "Define" keeps its name.
      if (base.rfind("Define", 0) == 0 && base.size() > 6) base.erase(0, 6);  // Variable1, Constant1
      // Counters persist across the walk, so the second unnamed variable becomes Variable2. A
      // number is skipped if the name is taken, is a property, reserved word or function name.
      do name = base + std::to_string(++counters[base]);
      while (Scope.Names.count(name) || IsAnyPropertyName(name) || IsReservedName(name) || FindFunction(name) >= 0);
      // This writes into the project's nodes, so the dump leaves these names on the components.
      node->Name = name;
      Scope.Names[name] = node;
      MadeUp.insert(name);
    });
  }

  std::string ComponentName(const TAuthNode* node) const {
    if (!node->Name.empty()) return node->Name;
    // Any other unnamed component gives an empty string.
    return node == Scope.Root && node->ClassId() == ClassIdApplication ? "App" : "";
  }

  std::string PropertyRefText(TAuthNode* context, const TAuthValue& value) {
    if (!value.Target) return "";
    std::string text = PathText(Scope, context, {value.Target, value.PropId, value.Index});
    if (!text.empty()) return text;
    // Not expressible (an element past the end, a property without floats): say what it is,
    // even though it will not build.
    std::string name = ComponentName(value.Target);
    // If PropId is past the target's property count, "?" stands in for the property name.
    const char* property = value.PropId < value.Target->Entry->PropertyCount() ? value.Target->Property(value.PropId)->Name : "?";
    return name + "." + property + "[" + std::to_string(value.Index) + "]";
  }

  std::string ValueText(TAuthNode* node, int32_t id) {
    const TAuthValue& value = node->Values[id];
    switch (node->Property(id)->PropType) {
      case PropFloat: return FloatText(value.Floats[0]);
      case PropRect:
        return FloatText(value.Floats[0]) + " " + FloatText(value.Floats[1]) + " " + FloatText(value.Floats[2]) + " " +
               FloatText(value.Floats[3]);
      case PropVector3:
        return FloatText(value.Floats[0]) + " " + FloatText(value.Floats[1]) + " " + FloatText(value.Floats[2]);
      case PropScalar: return ScalarText(value.Bytes[0]);
      case PropColor:
        return ScalarText(value.Bytes[0]) + " " + ScalarText(value.Bytes[1]) + " " + ScalarText(value.Bytes[2]) + " " +
               ScalarText(value.Bytes[3]);
      case PropString: return value.Text;
      case PropComponentRef: return value.Target ? ComponentName(value.Target) : "";
      case PropInteger: return std::to_string(value.Integer);
      case PropPropertyRef: return PropertyRefText(node, value);
      case PropByte: {
        // A byte is written as its code name when CodeName finds one, otherwise as its number.
        const char* code = CodeName(node->Property(id), value.Bytes[0]);
        return code ? code : std::to_string(value.Bytes[0]);
      }
      // Any nonzero byte is written as true.
      case PropBoolean: return value.Bytes[0] ? "true" : "false";
      default: return "";
    }
  }

  static bool IsNested(uint8_t type) {
    // Types written as child elements rather than attributes.
    return type == PropComponentList || type == PropComponent || type == PropExpression || type == PropBinary;
  }

  void Element(TAuthNode* node, int depth) {
    std::string indent(2 * depth, ' ');
    const TClassEntry* entry = node->Entry;
    const std::string& tag = entry->ElementName;
    Out += indent + "<" + tag;
    if (!node->Name.empty()) Out += "\x01" + node->Name + "\x02";
    for (int32_t id = 1; id < entry->PropertyCount(); ++id) {
      const TNuProperty* property = node->Property(id);
      if (!node->Values[id].Present || property->NotStored || IsNested(property->PropType)) continue;
      std::string text = ValueText(node, id);
      // References are scanned so that the made-up names they spell survive FillInNames.
      if (property->PropType == PropComponentRef || property->PropType == PropPropertyRef) NoteNames(text);
      Out += std::string(" ") + property->Name + "=\"" + EscapeAttribute(text) + "\"";
    }

    // Code of the expression properties, where it can be written as code.
    std::map<int32_t, std::string> code;
    // `nested` counts present, stored nested properties. `expressions` counts every stored
    // expression property of the class, present or not.
    int32_t nested = 0, expressions = 0;
    for (int32_t id = 1; id < entry->PropertyCount(); ++id) {
      const TNuProperty* property = node->Property(id);
      if (property->PropType == PropExpression && !property->NotStored) ++expressions;
      if (!node->Values[id].Present || property->NotStored || !IsNested(property->PropType)) continue;
      ++nested;
      std::string source;
      TExprContext context{Project, &Scope, node};
      if (property->PropType == PropExpression && DecompileExpression(node->Values[id].Children, context, &source)) {
        NoteNames(source);
        code[id] = source;
      }
    }
    if (nested == 0) {
      Out += "/>\n";
      return;
    }
    // One expression and nothing else: its code is the element's text.
    if (nested == 1 && expressions == 1 && code.size() == 1 && !code.begin()->second.empty()) {
      Out += ">" + CodeText(code.begin()->second, depth) + "</" + tag + ">\n";
      return;
    }
    Out += ">\n";
    std::string inner(2 * depth + 2, ' ');
    for (int32_t id = 1; id < entry->PropertyCount(); ++id) {
      const TNuProperty* property = node->Property(id);
      TAuthValue& value = node->Values[id];
      if (!value.Present || property->NotStored || !IsNested(property->PropType)) continue;
      std::string open = inner + "<" + property->Name, close = "</" + std::string(property->Name) + ">\n";
      if (property->PropType == PropBinary) {
        if (value.Binary.empty()) Out += open + "/>\n";
        else Out += open + ">\n" + EncodeBase64(value.Binary, 76, inner + "  ") + inner + close;
      } else if (code.count(id)) {
        if (code[id].empty()) Out += open + "/>\n";
        else Out += open + ">" + CodeText(code[id], depth + 1) + close;
      } else if (value.Children.empty()) {
        Out += open + "/>\n";
      } else {
        Out += open + ">\n";
        // Children go at depth + 2, one level below the property element, which sits at depth + 1.
        for (TAuthNode* child : value.Children) Element(child, depth + 2);
        Out += inner + close;
      }
    }
    Out += indent + "</" + tag + ">\n";
  }

  // Code inside an element at `depth`: one line stays on the element's line; several lines
  // are indented one step deeper than the element.
  static std::string CodeText(const std::string& source, int depth) {
    // Trailing newlines are dropped first, so the loop below never writes an empty last line. The
    // whole result, indentation included, goes through EscapeText, so it may become a single CDATA
    // section.
    std::string text = source;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    if (text.find('\n') == std::string::npos) return EscapeText(text);
    std::string indent(2 * depth + 2, ' '), out = "\n";
    size_t start = 0;
    // The loop ends when start reaches size + 1, just past the last line. An empty line inside the
    // code becomes a line of indentation only.
    while (start <= text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      out += indent + text.substr(start, end - start) + "\n";
      start = end + 1;
    }
    // The trailing 2 * depth spaces put the closing tag in line with its element. For example, at
    // depth 1 the lines get 4 spaces and the close gets 2.
    return EscapeText(out + std::string(2 * depth, ' '));
  }
};

}  // namespace

std::string DumpProjectModel(TAuthProject* project) { return TDumper(project).Run(); }

TDumpResult DumpImage(const uint8_t* data, size_t size) {
  TDumpResult result;
  // FindAppendedImage may move data and size onto an image appended to a larger file. It fails
  // only when the mark is found without a whole image.
  if (!FindAppendedImage(&data, &size)) {
    result.Error = "the file ends with the appended-image mark but holds no whole image";
    return result;
  }
  TAuthProject project;
  // ParseImage writes its own message into result.Error. Ok stays false unless the dump is
  // reached.
  if (!ParseImage(data, size, &project, &result.Error)) return result;
  result.Text = DumpProjectModel(&project);
  result.Ok = true;
  return result;
}
