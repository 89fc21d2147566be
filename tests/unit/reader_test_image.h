// Project images made byte by hand for the reader's tests: a main stream and one value stream
// per type, joined with the trailer the way the tool chain writes them; and small helpers
// to read them.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/reader.h"
#include "tests/unit/reader_test_classes.h"

using TBytes = std::vector<uint8_t>;

// Builds project images byte by hand: a main stream and one value stream per type, joined with
// the trailer the way the tool chain writes them.
struct TImage {
  TBytes Main;
  TBytes Values[PropTypeCount];

  TImage& Class(uint8_t id) {
    Main.push_back(id);
    return *this;
  }
  // Presence bits of a record with `stored` stored properties; `present` lists their positions.
  TImage& Bits(int stored, std::initializer_list<int> present) {
    TBytes bytes(static_cast<size_t>((stored + 7) / 8), 0);
    for (int i : present) bytes[static_cast<size_t>(i / 8)] |= static_cast<uint8_t>(1 << (i % 8));
    Main.insert(Main.end(), bytes.begin(), bytes.end());
    return *this;
  }
  TImage& Count(int n) {
    if (n < 255) {
      Main.push_back(static_cast<uint8_t>(n));
    } else {
      Main.push_back(255);
      Main.push_back(static_cast<uint8_t>(n & 0xFF));
      Main.push_back(static_cast<uint8_t>(n >> 8));
    }
    return *this;
  }
  TImage& Byte(uint8_t type, uint8_t value) {
    Values[type].push_back(value);
    return *this;
  }
  TImage& Int(uint8_t type, int32_t value) {
    for (int i = 0; i < 4; ++i) Values[type].push_back(static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i)));
    return *this;
  }
  TImage& Float(uint8_t type, float value) {
    int32_t bits;
    std::memcpy(&bits, &value, 4);
    return Int(type, bits);
  }
  TImage& Text(const std::string& text) {
    Byte(PropString, static_cast<uint8_t>(text.size()));
    Values[PropString].insert(Values[PropString].end(), text.begin(), text.end());
    return *this;
  }
  // A leaf record: RefId when not 0, then its value when given.
  TImage& Leaf(int32_t refId, const float* value = nullptr) {
    Class(ReaderLeafId);
    if (refId && value) Bits(2, {0, 1});
    else if (refId) Bits(2, {0});
    else if (value) Bits(2, {1});
    else Bits(2, {});
    if (refId) Int(PropInteger, refId);
    if (value) Float(PropFloat, *value);
    return *this;
  }
  TImage& LeafValue(float value) { return Leaf(0, &value); }

  // `edit` may change the trailer's sizes before they are written.
  TBytes Bytes(const std::function<void(int32_t*)>& edit = nullptr) const {
    TBytes out = Main;
    int32_t sizes[PropTypeCount] = {};
    for (int t = 0; t < PropTypeCount; ++t) {
      out.insert(out.end(), Values[t].begin(), Values[t].end());
      sizes[t] = static_cast<int32_t>(Values[t].size());
    }
    if (edit) edit(sizes);
    auto put = [&out](int32_t v) {
      for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
    };
    for (int32_t size : sizes) put(size);
    put(static_cast<int32_t>(out.size()));  // the image's length less its last word
    return out;
  }
};

struct TTreeDeleter {
  void operator()(TNuComponent* component) const { component->Destroy(); }
};
using TTree = std::unique_ptr<TNuComponent, TTreeDeleter>;

inline TTree Read(const TBytes& bytes, const TNuClass* rootClass = nullptr) {
  TNuInputStream stream(bytes.data(), static_cast<int32_t>(bytes.size()), false);
  return TTree(ReadProject(&stream, rootClass, "test image"));
}

template <typename T>
T* As(TNuComponent* component) {
  EXPECT_TRUE(IsA(component, &T::Class));
  return static_cast<T*>(component);
}

// Stored positions of TReaderNode's properties (RefId is 0; Time is NotStored).
enum { NRefId, NFloat, NScalar, NRect, NColor, NText, NTarget, NNumber, NLink, NPosition, NChildren, NFlags,
       NNested, NEnabled, NSteps, NBlob, NodeStored };
