// File components: a data file beside the executable, the command that reads it, and the
// command that moves its next value into a property element.
#pragma once
#include <vector>

#include "core/component.h"
#include "platform/data_file.h"

class TNuInputStream;

// Names a data file and holds the commands that consume it while it is open.
class TNuFile : public TNuComponent {
  ORVA_COMPONENT_DECL(TNuFile)
  const char* FileName = nullptr;
  TPropertyRef FileNameFloatRef{};  // optional float whose integer part is appended to FileName
  uint8_t Encoding = 0;             // 0: one unsigned byte per value; 1: little-endian 32-bit floats
  TNuComponentList* OnRead = nullptr;
  // Run-time: set while this file's OnRead runs, so that a file read again from within its own
  // reading is refused instead of recursing without end.
  uint8_t Reading = 0;
  void DescribeProperties(TNuPropertyList* list) override;
};

enum TFileEncoding : uint8_t {
  FileEncodingBytes = 0,   // each value one unsigned byte
  FileEncodingFloats = 1,  // each value a 32-bit IEEE float, little-endian
};

// Reads its file whole and runs the file's OnRead over it.
class TFileAction : public TCommand {
  ORVA_COMPONENT_DECL(TFileAction)
  TNuFile* File = nullptr;
  uint8_t Action = 0;  // stored in projects; every run reads the file whatever it holds
  void DescribeProperties(TNuPropertyList* list) override;
  void Run() override;
};

// Moves the next value of the file being read into a float element; does nothing outside a
// file's OnRead, with an unknown encoding, or past the file's last value.
class TFileMoveData : public TCommand {
  ORVA_COMPONENT_DECL(TFileMoveData)
  TPropertyRef Property{};  // the float element that receives the next value
  void DescribeProperties(TNuPropertyList* list) override;
  void Run() override;
};

// The reading state, set while a TFileAction runs its file's OnRead. A read nested in another
// restores the outer one's state when it ends, so the outer read goes on where it was.
extern TNuInputStream* CurrentFileStream;
extern uint8_t FileReading;
extern TNuFile* CurrentFile;  // the file read last; not cleared afterwards

// The name a file is read under: FileName, followed by the integer text of the float that
// FileNameFloatRef names when that has a component. `out` holds 256 bytes; a longer name is a
// fatal error naming it.
void DataFileName(const TNuFile* file, char* out);

// The data-file names of every File component in the tree under `root`: what the game may read
// at run time, for the output checks of the programs and tools and for packing.
std::vector<TDataFileName> GameDataFileNames(TNuComponent* root);
