/*
 * Reads data files at run time and names them. A TFileAction reads its File's data file whole,
 * saves the shared reading state (CurrentFileStream, FileReading, CurrentFile), installs a stream
 * over the data, runs the File's OnRead, then restores the saved state. TFileMoveData commands
 * inside that OnRead each take the next value from that stream, decoded by the File's Encoding,
 * and write it into a float property. DataFileName builds the name a File is read under.
 * GameDataFileNames walks a component tree to list every File's name.
 */
#include "app/files.h"

#include <cstring>
#include <string>

#include "core/command.h"
#include "core/integer_text.h"
#include "core/list.h"
#include "core/reader.h"
#include "platform/data_file.h"

ORVA_COMPONENT_DEF(TNuFile, TNuComponent)
ORVA_COMPONENT_DEF(TFileAction, TCommand)
ORVA_COMPONENT_DEF(TFileMoveData, TCommand)


namespace {
// Names under which authors pick a File's Encoding; the values are the TFileEncoding codes that
// TFileMoveData::Run switches on.
const TCodeName EncodingCodes[] = {{"EncodingBytes", FileEncodingBytes}, {"EncodingFloats", FileEncodingFloats}};
}  // namespace

void TNuFile::DescribeProperties(TNuPropertyList* list) {
  TNuComponent::DescribeProperties(list);
  AddProperty(list, this, &FileName, PropString, "FileName");
  AddProperty(list, this, &FileNameFloatRef, PropPropertyRef, "FileNameFloatRef");
  AddProperty(list, this, &Encoding, PropByte, "Encoding")->SetCodes(EncodingCodes);
  AddProperty(list, this, &OnRead, PropComponentList, "OnRead");
}

void TFileAction::DescribeProperties(TNuPropertyList* list) {
  TCommand::DescribeProperties(list);
  AddProperty(list, this, &File, PropComponentRef, "File")->SetRefClass(&TNuFile::Class);
  AddProperty(list, this, &Action, PropByte, "Action");
}

void TFileMoveData::DescribeProperties(TNuPropertyList* list) {
  TCommand::DescribeProperties(list);
  AddProperty(list, this, &Property, PropPropertyRef, "Property");
}

TNuInputStream* CurrentFileStream = nullptr;
uint8_t FileReading = 0;
TNuFile* CurrentFile = nullptr;

// Builds FileName, or an empty text when it is null, then appends IntegerText of the referenced
// float when FileNameFloatRef names a component. The copy includes the terminator, so `out` needs
// DataFileNameMax + 1 bytes; a longer name is fatal before anything is written.
void DataFileName(const TNuFile* file, char* out) {
  std::string name = file->FileName ? file->FileName : "";
  if (file->FileNameFloatRef.Component) {
    char number[IntegerTextSize];
    IntegerText(*ResolvePropertyRef(file->FileNameFloatRef), number);
    name += number;
  }
  if (name.size() > static_cast<size_t>(DataFileNameMax))
    FatalErrorF("Data file \"%.120s...\" (%zu bytes) has a name longer than 255 bytes", name.c_str(), name.size());
  std::memcpy(out, name.c_str(), name.size() + 1);
}

namespace {
// Recurses through stored component lists, expressions and single-component properties. Plain
// component references (PropComponentRef) are not followed, so a File reached only by reference
// from this tree is not listed.
void CollectDataFileNames(TNuComponent* component, std::vector<TDataFileName>* names) {
  if (!component) return;
  if (IsA(component, &TNuFile::Class)) {
    auto* file = static_cast<TNuFile*>(component);
    // A numbered File is listed by its bare FileName, flagged, since the appended digits are known
    // only at run time.
    bool numbered = file->FileNameFloatRef.Component != nullptr;
    // A File without a name reads nothing unless a number is appended to it.
    if (numbered || (file->FileName && file->FileName[0]))
      names->push_back({file->FileName ? file->FileName : "", numbered});
  }
  TNuPropertyList* properties = GetProperties(component);
  for (int32_t id = 0; id < properties->Count; ++id) {
    const TNuProperty* property = properties->At(id);
    // Skipping not-stored properties keeps run-time lists out of the walk, so only what the
    // project holds is listed.
    if (property->NotStored) continue;  // run-time lists, not the project's tree
    void* storage = PropertyStorage(component, property);
    if (property->PropType == PropComponentList || property->PropType == PropExpression) {
      auto* list = *static_cast<TNuComponentList**>(storage);
      for (int32_t i = 0; list && i < list->Count; ++i) CollectDataFileNames(list->At(i), names);
    } else if (property->PropType == PropComponent) {
      CollectDataFileNames(*static_cast<TNuComponent**>(storage), names);
    }
  }
}
}  // namespace

std::vector<TDataFileName> GameDataFileNames(TNuComponent* root) {
  std::vector<TDataFileName> names;
  CollectDataFileNames(root, &names);
  return names;
}

void TFileAction::Run() {
  TNuFile* file = File;
  if (!file) return;
  char name[DataFileNameMax + 1];
  DataFileName(file, name);
  // Refuses a File that is already inside its own OnRead, directly or through nested reads,
  // instead of recursing without end.
  if (file->Reading) FatalErrorF("Data file \"%s\" is read again while its own OnRead runs", name);
  TFileData data = ReadDataFile(name);

  // The outer read's state is saved so that a TFileAction inside another File's OnRead hands the
  // outer stream back when it ends, and the outer read resumes at its position.
  TNuInputStream* outerStream = CurrentFileStream;
  uint8_t outerReading = FileReading;
  TNuFile* outerFile = CurrentFile;
  CurrentFileStream = new TNuInputStream(data.Data, data.Size, true);
  FileReading = 1;
  CurrentFile = file;
  file->Reading = 1;
  RunList(file->OnRead);
  file->Reading = 0;
  // The stream made for this read lives only while OnRead runs.
  delete CurrentFileStream;
  CurrentFileStream = outerStream;
  FileReading = outerReading;
  // CurrentFile is restored only when an outer read was under way; after a top-level read it keeps
  // pointing at this file.
  if (outerReading) CurrentFile = outerFile;
}

void TFileMoveData::Run() {
  // Outside any read, this does nothing and the property keeps its value.
  if (FileReading != 1 || !CurrentFileStream || !CurrentFile) return;
  float value;
  switch (CurrentFile->Encoding) {
    case FileEncodingBytes: {
      uint8_t byte;
      // Past the last byte the read fails and nothing is written, so the property keeps its old
      // value.
      if (!CurrentFileStream->Read(&byte, 1)) return;
      value = byte;
      break;
    }
    case FileEncodingFloats: {
      uint8_t bytes[4];
      if (!CurrentFileStream->Read(bytes, 4)) return;
      // Assembles little-endian bytes whatever the host's byte order. Casting the top byte to
      // uint32_t keeps a byte of 0x80 or more from being shifted into the sign bit of an int.
      uint32_t bits = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
      std::memcpy(&value, &bits, 4);
      break;
    }
    // An Encoding outside the two codes reads nothing and leaves the stream where it was.
    default:
      return;
  }
  // Straight to memory, as expressions write: the component is not marked changed.
  *ResolvePropertyRef(Property) = value;
}
