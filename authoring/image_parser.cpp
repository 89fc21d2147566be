/*
 * Decodes a project image into a component tree, checking every length and count against the bytes
 * that remain, so a malformed image produces a message instead of a read past the end. ParseImage
 * checks the trailer and carves the typed value streams off the end, working backwards. It hands
 * the leading main stream to TImageParser::Component, which walks it depth first and takes each
 * property's value from the stream of that property's type. Component and property references are
 * only recorded as fix-ups during the walk; Resolve binds them once every RefId is known. After
 * the walk, any unread byte in any stream makes the image invalid.
 */
#include "authoring/image_parser.h"

#include <cstring>
#include <map>
#include <vector>

#include "authoring/diagnostics.h"
#include "core/reader.h"

namespace {

// Bounds the recursion of Component, so a deeply nested image fails with a message instead of
// exhausting the stack.
constexpr int MaxDepth = 1000;

// Little-endian whatever the host order: bytes 01 02 00 00 give 0x201, which is 513.
uint32_t ReadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// A cursor over one slice of the image; Take hands out the next count bytes, or refuses without
// moving.
struct TStream {
  const uint8_t* Data = nullptr;
  size_t Size = 0;
  size_t Position = 0;
  bool Take(size_t count, const uint8_t** out) {
    // The test subtracts from the remaining size, so a huge count cannot overflow Position +
    // count, and Position never passes Size.
    if (count > Size - Position) return false;
    *out = Data + Position;
    Position += count;
    return true;
  }
};

// Holds the whole decoding state; the first failure is kept in Error, and every later step returns
// null or false up the call chain.
class TImageParser {
 public:
  TAuthProject* Project;
  std::string Error;
  TStream Main;
  TStream Streams[PropTypeCount];
  // RefId fix-ups: the values that name a RefId, resolved once the whole tree is read.
  std::vector<std::pair<TAuthValue*, int32_t>> Fixups;
  std::map<int32_t, TAuthNode*> ByRefId;
  // Lets Resolve tell a RefId beyond every registered one, which is an error, from a gap below it,
  // which is left unbound.
  int32_t HighestRefId = 0;

  TAuthNode* Component(TAuthNode* parent, int depth) {
    if (depth > MaxDepth) return Fail("components are nested more than " + std::to_string(MaxDepth) + " deep");
    size_t start = Main.Position;
    const uint8_t* p;
    if (!Main.Take(1, &p)) return Fail("the main stream ends inside a component");
    // The first byte of each component record is its class id; the class decides how many
    // properties and presence bits follow.
    const TClassEntry* entry = FindClassById(*p);
    if (!entry) return Fail("unknown class id " + std::to_string(*p) + " at byte " + std::to_string(start));
    TAuthNode* node = Project->NewNode(entry, parent);
    node->Offset = start;
    const int32_t count = entry->PropertyCount();
    uint8_t bits = 0;
    // Starting at 8 forces a fresh presence byte before the first stored property, so 10 stored
    // properties consume two bytes and a class with none consumes none, as the writer emits them.
    int used = 8;
    for (int32_t id = 0; id < count; ++id) {
      if (entry->Property(id)->NotStored) continue;
      if (used == 8) {
        if (!Main.Take(1, &p)) return Fail("the main stream ends inside the presence bits of " + WithArticle(entry->ElementName));
        bits = *p;
        used = 0;
      }
      // Bits are taken low bit first, and NotStored properties get no bit.
      node->Values[id].Present = (bits >> used++) & 1;
    }
    // All values of this component are read before any of its children, so the value streams are
    // consumed in the same preorder the writer produced.
    for (int32_t id = 0; id < count; ++id) {
      const TNuProperty* property = entry->Property(id);
      if (!node->Values[id].Present || property->NotStored) continue;
      if (!Value(property->PropType, &node->Values[id], entry, property)) return nullptr;
    }
    for (int32_t id = 0; id < count; ++id) {
      const TNuProperty* property = entry->Property(id);
      TAuthValue& value = node->Values[id];
      if (!value.Present || property->NotStored) continue;
      if (property->PropType == PropComponentList || property->PropType == PropExpression) {
        if (!Main.Take(1, &p)) return Fail("the main stream ends at a child count");
        // A count below 255 takes one byte; 255 escapes to a little-endian 16-bit count, so 300 is
        // stored as FF 2C 01.
        size_t children = *p;
        if (children == 255) {
          if (!Main.Take(2, &p)) return Fail("the main stream ends at a child count");
          children = p[0] | p[1] << 8;
        }
        // Every record takes at least two bytes; a larger count cannot be honest.
        if (children > (Main.Size - Main.Position) / 2)
          return Fail(WithArticle(entry->ElementName) + " claims " + std::to_string(children) + " children in " +
                      property->Name + ", more than the image holds");
        for (size_t i = 0; i < children; ++i) {
          TAuthNode* child = Component(node, depth + 1);
          if (!child) return nullptr;
          value.Children.push_back(child);
        }
      } else if (property->PropType == PropComponent) {
        // A single nested component has no count byte; presence alone says that one child follows.
        TAuthNode* child = Component(node, depth + 1);
        if (!child) return nullptr;
        value.Children.push_back(child);
      }
    }
    // Registered after its children, and a later component with the same RefId wins, as the
    // engine's reader does.
    int32_t refId = node->Values[0].Present ? node->Values[0].Integer : 0;
    if (refId > 0) {
      node->RefId = refId;
      ByRefId[refId] = node;
      if (refId > HighestRefId) HighestRefId = refId;
    }
    return node;
  }

  // Must run after the whole tree is read, because a reference may name a component that appears
  // later in the main stream.
  bool Resolve() {
    for (auto& [value, refId] : Fixups) {
      // A RefId of 0 or below is how the writer stores a missing target; the value keeps whatever
      // Target it had.
      if (refId <= 0) continue;
      if (refId > HighestRefId) {
        Fail("a reference names RefId " + std::to_string(refId) + ", past the highest RefId " +
             std::to_string(HighestRefId));
        return false;
      }
      auto found = ByRefId.find(refId);
      // A RefId at or below the highest one that no component carries binds to null instead of
      // failing.
      value->Target = found == ByRefId.end() ? nullptr : found->second;
    }
    // Once resolved, a property reference must name an existing property of its component.
    bool ok = true;
    VisitTree(Project->Root, [&](TAuthNode* node) {
      for (int32_t id = 0; id < node->Entry->PropertyCount(); ++id) {
        TAuthValue& value = node->Values[id];
        // After the first failure the visit continues but does nothing more, so only one message
        // is recorded.
        if (!ok || !value.Present || node->Property(id)->PropType != PropPropertyRef || !value.Target) continue;
        if (value.PropId >= value.Target->Entry->PropertyCount()) {
          Fail("a property reference names property id " + std::to_string(value.PropId) + " of " +
               WithArticle(value.Target->Entry->ElementName) + ", which has " +
               std::to_string(value.Target->Entry->PropertyCount()) + " properties");
          ok = false;
        }
      }
    });
    return ok;
  }

 private:
  // Keeps only the first message and returns null, so that Component can fail in a single return
  // statement.
  TAuthNode* Fail(std::string message) {
    if (Error.empty()) Error = std::move(message);
    return nullptr;
  }

  // Reads from the value stream of the property's own type, not from the main stream.
  bool Take(uint8_t type, size_t count, const uint8_t** out, const TNuProperty* property) {
    if (Streams[type].Take(count, out)) return true;
    Fail(std::string("the value stream of type ") + std::to_string(type) + " ends before the value of " + property->Name);
    return false;
  }

  bool Value(uint8_t type, TAuthValue* value, const TClassEntry* entry, const TNuProperty* property) {
    const uint8_t* p;
    // Floats are copied raw, four bytes each, into value->Floats.
    auto floats = [&](int n) {
      if (!Take(type, 4u * n, &p, property)) return false;
      std::memcpy(value->Floats, p, 4u * n);
      return true;
    };
    switch (type) {
      case PropFloat: return floats(1);
      case PropRect: return floats(4);
      case PropVector3: return floats(3);
      case PropScalar:
      case PropByte:
      case PropBoolean:
        if (!Take(type, 1, &p, property)) return false;
        value->Bytes[0] = *p;
        return true;
      case PropColor:
        if (!Take(type, 4, &p, property)) return false;
        std::memcpy(value->Bytes, p, 4);
        return true;
      case PropString: {
        if (!Take(type, 1, &p, property)) return false;
        // The length prefix is one byte, so a string holds at most 255 bytes.
        size_t length = *p;
        if (!Take(type, length, &p, property)) return false;
        value->Text.assign(reinterpret_cast<const char*>(p), length);
        return true;
      }
      case PropInteger:
        if (!Take(type, 4, &p, property)) return false;
        value->Integer = static_cast<int32_t>(ReadU32(p));
        return true;
      case PropComponentRef:
        if (!Take(type, 4, &p, property)) return false;
        // Only the RefId is kept for now; Resolve sets Target once every component is registered.
        // The pointer into node->Values stays valid because NewNode sizes Values once and nodes
        // are owned through unique_ptr.
        Fixups.emplace_back(value, static_cast<int32_t>(ReadU32(p)));
        return true;
      case PropPropertyRef:
        // Six bytes: the RefId word, then the property id and the index, one byte each.
        if (!Take(type, 6, &p, property)) return false;
        Fixups.emplace_back(value, static_cast<int32_t>(ReadU32(p)));
        value->PropId = p[4];
        value->Index = p[5];
        return true;
      case PropBinary: {
        if (!Take(type, 4, &p, property)) return false;
        int32_t size = static_cast<int32_t>(ReadU32(p));
        // A length of zero or below reads nothing further and leaves Binary as it was.
        if (size <= 0) return true;
        if (!Take(type, static_cast<size_t>(size), &p, property)) return false;
        value->Binary.assign(p, p + size);
        return true;
      }
      default:
        (void)entry;
        return true;
    }
  }
};

}  // namespace

bool FindAppendedImage(const uint8_t** data, size_t* size) {
  // A file that does not end in the magic, or is too short to hold it, is left as it is and
  // accepted.
  if (*size < 8 || ReadU32(*data + *size - 4) != static_cast<uint32_t>(AppendMagic)) return true;
  // The word in front of the magic is the image's own last word, N - 4.
  uint64_t imageSize = static_cast<uint64_t>(ReadU32(*data + *size - 8)) + 4;
  // At least 64 bytes covers the trailer, and the image must fit before the magic.
  if (imageSize < 64 || imageSize > *size - 4) return false;
  *data = *data + (*size - 4 - imageSize);
  *size = static_cast<size_t>(imageSize);
  return true;
}

bool ParseImage(const uint8_t* data, size_t size, TAuthProject* project, std::string* error) {
  // The 64-byte trailer plus at least the root's class id byte.
  if (size < 65) {
    *error = "not a project image: " + std::to_string(size) + " bytes is too short";
    return false;
  }
  if (ReadU32(data + size - 4) != size - 4) {
    *error = "not a project image: its last word is not its size less 4";
    return false;
  }
  TImageParser parser;
  parser.Project = project;
  // Value streams, found from the trailer backwards.
  uint64_t end = size - 64;
  uint32_t sizes[PropTypeCount];
  for (int type = 0; type < PropTypeCount; ++type) sizes[type] = ReadU32(data + size - 64 + 4 * type);
  for (int type = PropTypeCount - 1; type >= 0; --type) {
    // These types keep their data in the main stream, so any size the trailer gives them is
    // ignored.
    if (type == PropComponentList || type == PropComponent || type == PropExpression) continue;
    int32_t streamSize = static_cast<int32_t>(sizes[type]);
    // A size of zero, or one that reads as negative, means that type has no stream.
    if (streamSize <= 0) continue;
    if (static_cast<uint64_t>(streamSize) > end) {
      *error = "the trailer gives value streams larger than the image";
      return false;
    }
    // With size 200, end starts at 136; a 10-byte type-3 stream takes bytes 126 to 135, then a
    // 6-byte type-1 stream takes 120 to 125, leaving bytes 0 to 119 as the main stream.
    end -= streamSize;
    parser.Streams[type] = {data + end, static_cast<size_t>(streamSize), 0};
  }
  parser.Main = {data, static_cast<size_t>(end), 0};
  project->Root = parser.Component(nullptr, 0);
  if (!project->Root) {
    *error = parser.Error;
    return false;
  }
  // Leftover bytes in the main stream, or unread bytes in any value stream, are rejected rather
  // than ignored.
  if (parser.Main.Position != parser.Main.Size) {
    *error = "the main stream has " + std::to_string(parser.Main.Size - parser.Main.Position) +
             " bytes after the root component";
    return false;
  }
  for (int type = 0; type < PropTypeCount; ++type) {
    if (parser.Streams[type].Position != parser.Streams[type].Size) {
      *error = "the value stream of type " + std::to_string(type) + " has bytes that no property uses";
      return false;
    }
  }
  // References are resolved only after the byte counts have been checked.
  if (!parser.Resolve()) {
    *error = parser.Error;
    return false;
  }
  return true;
}
