// player --trace: values of the running game printed on standard error whenever they change,
// with the game time. orva run turns the project's names into places in the image (which keeps
// no names) and hands them over as "Label@component:property:element,...".
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class TNuComponent;
struct TNuProperty;

class TTracer {
 public:
  // False with a message when `text` is not in the form orva run writes.
  bool Parse(const std::string& text, std::string* error);
  // Finds the traced values in a freshly loaded project; a FatalError when they are not there.
  void Attach(TNuComponent* root);
  // Prints the values that changed since the last call, every value on the first call. A value
  // that changes on every frame would flood the terminal: each name prints at most
  // TraceLinesPerSecond lines per second of game time; the changes left out are counted on the
  // next line printed for it, which shows the latest value (within a second of the last one).
  void Report(float time);
  static constexpr uint32_t TraceLinesPerSecond = 20;
  // When the game ends: the latest value of each name whose last changes were left out.
  void Finish(float time);
  bool Active() const { return !Entries.empty(); }

 private:
  struct TEntry {
    std::string Label;
    int32_t Component = 0, PropId = 0, Index = 0;
    float* Value = nullptr;
    uint32_t LastBits = 0;
    bool Printed = false;
    float WindowStart = 0;  // game time when the current second of lines began
    uint32_t Lines = 0;     // printed in it
    uint32_t LeftOut = 0;   // changes not printed since the last line
  };
  std::vector<TEntry> Entries;
};
