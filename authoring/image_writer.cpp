/*
 * Serialises a component tree into the layout that ParseImage reads. The main stream gets each
 * component's class id, presence bytes and child counts in preorder, while each present value is
 * appended to the stream of its property's type. WriteImage then concatenates the main stream, the
 * value streams in type order, and a trailer of per-type sizes followed by the image's size less
 * 4. Component must write values before children, because the parser reads them in that order.
 */
#include "authoring/image_writer.h"

#include <cstring>

namespace {

class TImageWriter {
 public:
  std::vector<uint8_t> Main;
  std::vector<uint8_t> Streams[PropTypeCount];

  void Component(const TAuthNode* node) {
    Main.push_back(static_cast<uint8_t>(node->ClassId()));
    // Presence bits: one per stored property, in id order, low bit first.
    uint8_t bits = 0;
    // Counts stored properties only; NotStored ones take no bit, as in the parser.
    int32_t used = 0;
    const int32_t count = node->Entry->PropertyCount();
    for (int32_t id = 0; id < count; ++id) {
      if (node->Property(id)->NotStored) continue;
      if (node->Values[id].Present) bits |= static_cast<uint8_t>(1u << used);
      if (++used == 8) {
        Main.push_back(bits);
        bits = 0;
        used = 0;
      }
    }
    // A partial last byte is flushed, so 10 stored properties give two presence bytes and a class
    // with none gives none.
    if (used > 0) Main.push_back(bits);
    for (int32_t id = 0; id < count; ++id) {
      const TNuProperty* property = node->Property(id);
      if (!property->NotStored && node->Values[id].Present) Value(property->PropType, node->Values[id]);
    }
    for (int32_t id = 0; id < count; ++id) {
      const TNuProperty* property = node->Property(id);
      const TAuthValue& value = node->Values[id];
      if (property->NotStored || !value.Present) continue;
      if (property->PropType == PropComponentList || property->PropType == PropExpression) {
        size_t n = value.Children.size();
        // 255 is reserved as the escape, so a list of exactly 255 already takes the three-byte
        // form FF FF 00.
        if (n < 255) {
          Main.push_back(static_cast<uint8_t>(n));
        } else {
          Main.push_back(255);
          Main.push_back(static_cast<uint8_t>(n & 0xFF));
          Main.push_back(static_cast<uint8_t>(n >> 8));
        }
        for (const TAuthNode* child : value.Children) Component(child);
      } else if (property->PropType == PropComponent) {
        // A present nested component is always written; the compiler never leaves it empty.
        if (!value.Children.empty()) Component(value.Children[0]);
      }
    }
  }

 private:
  static void Put(std::vector<uint8_t>& out, const void* data, size_t size) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    out.insert(out.end(), bytes, bytes + size);
  }
  // Little-endian byte order, the order ReadU32 in the parser expects.
  static void PutInt(std::vector<uint8_t>& out, int32_t value) {
    uint32_t u = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(u >> (8 * i)));
  }
  // Each float goes out as its bit pattern through PutInt.
  static void PutFloats(std::vector<uint8_t>& out, const float* values, int n) {
    for (int i = 0; i < n; ++i) {
      int32_t bits;
      std::memcpy(&bits, &values[i], 4);
      PutInt(out, bits);
    }
  }

  void Value(uint8_t type, const TAuthValue& value) {
    std::vector<uint8_t>& out = Streams[type];
    switch (type) {
      case PropFloat: PutFloats(out, value.Floats, 1); break;
      case PropScalar: out.push_back(value.Bytes[0]); break;
      case PropRect: PutFloats(out, value.Floats, 4); break;
      case PropColor: Put(out, value.Bytes, 4); break;
      case PropString:
        out.push_back(static_cast<uint8_t>(value.Text.size()));
        Put(out, value.Text.data(), value.Text.size());
        break;
      // A missing target is written as RefId 0, which the parser leaves unbound.
      case PropComponentRef: PutInt(out, value.Target ? value.Target->RefId : 0); break;
      case PropInteger: PutInt(out, value.Integer); break;
      case PropPropertyRef:
        PutInt(out, value.Target ? value.Target->RefId : 0);
        // Without a target, the property id and index are zeroed too, so all six bytes are zero.
        out.push_back(value.Target ? value.PropId : 0);
        out.push_back(value.Target ? value.Index : 0);
        break;
      case PropVector3: PutFloats(out, value.Floats, 3); break;
      case PropByte:
      case PropBoolean: out.push_back(value.Bytes[0]); break;
      case PropBinary:
        PutInt(out, static_cast<int32_t>(value.Binary.size()));
        Put(out, value.Binary.data(), value.Binary.size());
        break;
      default: break;  // lists and nested components live in the main stream
    }
  }
};

}  // namespace

std::vector<uint8_t> WriteImage(const TAuthNode* root) {
  TImageWriter writer;
  writer.Component(root);
  std::vector<uint8_t> image = std::move(writer.Main);
  // Streams follow the main stream in ascending type order, which the parser peels off from the
  // end in reverse.
  for (int type = 0; type < PropTypeCount; ++type) image.insert(image.end(), writer.Streams[type].begin(), writer.Streams[type].end());
  auto putInt = [&](uint32_t value) {
    for (int i = 0; i < 4; ++i) image.push_back(static_cast<uint8_t>(value >> (8 * i)));
  };
  // One size word per type, including types whose streams are always empty.
  for (int type = 0; type < PropTypeCount; ++type) putInt(static_cast<uint32_t>(writer.Streams[type].size()));
  putInt(static_cast<uint32_t>(image.size()));  // N - 4: the image is N = this + 4 bytes long
  return image;
}
