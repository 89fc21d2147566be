// File components: a data file beside the executable, the command that reads it, and the
// command that moves its next value into a property element.
#pragma once
#include "core/component.h"

// Names a data file and holds the commands that consume it while it is open.
class TNuFile : public TNuComponent {
  ORVA_COMPONENT_DECL(TNuFile)
  const char* FileName = nullptr;
  TPropertyRef FileNameFloatRef{};  // optional float whose integer part is appended to FileName
  uint8_t Encoding = 0;             // 0: one unsigned byte per value; 1: little-endian 32-bit floats
  TNuComponentList* OnRead = nullptr;
  void DescribeProperties(TNuPropertyList* list) override;
};

class TFileAction : public TCommand {
  ORVA_COMPONENT_DECL(TFileAction)
  TNuFile* File = nullptr;
  uint8_t Action = 0;  // stored in projects; every run reads the file whatever it holds
  void DescribeProperties(TNuPropertyList* list) override;
  void Run() override {}
};

class TFileMoveData : public TCommand {
  ORVA_COMPONENT_DECL(TFileMoveData)
  TPropertyRef Property{};  // the float element that receives the next value
  void DescribeProperties(TNuPropertyList* list) override;
  void Run() override {}
};
