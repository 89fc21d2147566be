/*
 * Renders the author-facing reference for one class from its property table. Output is a header
 * with element name, id and description, then one line per property giving its kind, its default
 * when nonzero and whether it is stored. Indented lines follow each property for its info text,
 * its unit and its named codes. `PropertyKind` and `DefaultText` supply the per-property words and
 * are also used on their own.
 */
#include "authoring/class_reference.h"

#include <cmath>
#include <cstdio>

#include "authoring/property_units.h"

namespace {

// `%g` gives at most six significant digits: 0.5 prints "0.5" and 1000000 prints "1e+06", so long
// defaults may appear rounded.
std::string Number(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
  return text;
}

// A null reference class means the property accepts any component.
std::string ClassWord(const TNuClass* refClass) { return refClass ? ElementNameOf(refClass) : "any component"; }

}  // namespace

std::string PropertyKind(const TNuProperty* property) {
  switch (property->PropType) {
    case PropFloat: return "number";
    case PropScalar: return "number from 0 to 1";
    case PropRect: return "4 numbers";
    case PropColor: return "colour: 3 or 4 numbers from 0 to 1 (R G B A)";
    case PropString: return "text of at most 255 bytes";
    case PropComponentRef: return "name of a " + ClassWord(property->RefClass);
    case PropInteger: return "whole number";
    case PropPropertyRef: return "property reference (Name.Property.Element)";
    case PropVector3: return "3 numbers (X Y Z)";
    case PropComponentList: return "list of " + ClassWord(property->RefClass);
    // A byte with named codes takes a name or a number; without codes it is a plain 0–255 value.
    case PropByte: return property->CodeCount ? "code, by name or number" : "whole number from 0 to 255";
    case PropComponent: return "one " + ClassWord(property->RefClass);
    case PropBoolean: return "true or false";
    case PropExpression: return "code";
    case PropBinary: return "binary data (base64, or File=)";
    default: return "?";
  }
}

std::string DefaultText(const TNuProperty* property) {
  const TPropertyValue& d = property->Default;
  // A default whose first word is zero is never applied: the value starts at zero.
  if (d.Integer == 0) return "";
  switch (property->PropType) {
    case PropFloat:
    case PropScalar: return Number(d.Floats[0]);
    case PropRect:
    case PropColor:
      return Number(d.Floats[0]) + " " + Number(d.Floats[1]) + " " + Number(d.Floats[2]) + " " + Number(d.Floats[3]);
    case PropVector3: return Number(d.Floats[0]) + " " + Number(d.Floats[1]) + " " + Number(d.Floats[2]);
    case PropInteger: return std::to_string(d.Integer);
    case PropByte: {
      const char* name = CodeName(property, d.Byte);
      // Falls back to the number when `CodeName` has no name for the default byte.
      return name ? name : std::to_string(d.Byte);
    }
    // A false boolean shows no default.
    case PropBoolean: return d.Byte ? "true" : "";
    default: return "";
  }
}

std::string ClassReference(const TClassEntry* entry) {
  std::string text = entry->ElementName + " (class " + std::to_string(entry->ClassId) + ")";
  if (entry->Info) text += ": " + std::string(entry->Info);
  text += "\n";
  // Id 0 is the reference id the tool chain assigns; authors give a Name instead.
  for (int32_t id = 1; id < entry->PropertyCount(); ++id) {
    const TNuProperty* property = entry->Property(id);
    char line[160];
    // Two spaces plus an 18-wide padded name plus one space make 21 columns, matching `indent`
    // below, so info lines align under the kind. Longer names push the kind right, and `snprintf`
    // truncates the line at 159 characters.
    std::snprintf(line, sizeof line, "  %-18s %s", property->Name, PropertyKind(property).c_str());
    text += line;
    const std::string fallback = DefaultText(property);
    if (!fallback.empty()) text += "; default " + fallback;
    if (property->NotStored) text += "; set while the game runs, not in the project";
    text += "\n";
    const std::string indent(21, ' ');
    if (property->Info) text += indent + property->Info + "\n";
    // `PropertyUnit` is keyed by element and property name, and answers nullptr when that property
    // has no unit.
    if (const char* unit = PropertyUnit(entry->ElementName, property->Name)) text += indent + unit + "\n";
    if (property->CodeCount) {
      std::string codes;
      for (int32_t i = 0; i < property->CodeCount; ++i)
        codes += (i ? ", " : "") + std::string(property->Codes[i].Name) + " " + std::to_string(property->Codes[i].Value);
      text += indent + codes + "\n";
    }
  }
  return text;
}
