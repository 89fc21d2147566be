/*
 * Turns a project image into a component tree. An image is a main stream of component records,
 * then one value stream per property type, then a trailer that gives each stream's size. BeginRead
 * cuts the image into these streams. ReadComponent walks records depth first, taking presence bits
 * and nested records from the main stream and each value from its type's stream. EndRead then
 * resolves references by RefId, once every component exists. The calls must come in that order, as
 * ReadProject makes them. OpenProjectStream decides where the image comes from: appended, embedded
 * or in a file.
 */
#include "core/reader.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/system.h"
#include "platform/text_format.h"

// The project linked into the executable by cmake/embed.cmake. Weak, so that programs without
// one (the tool chain, the tests) link and simply have none.
extern "C" {
extern const uint8_t orva_project_start __attribute__((weak));
extern const uint8_t orva_project_end __attribute__((weak));
}

namespace {

// Every text read from a project; reachable from here until FreeProjectStrings.
TNuArrayList* ProjectStrings = nullptr;
// Set by SetApplicationClass. LoadProject requires it of the root, and ReadRecord refuses it
// anywhere below the root.
const TNuClass* ApplicationClass = nullptr;


// Little-endian: the bytes 01 02 00 00 give 513.
int32_t Int32At(const uint8_t* bytes) {
  return static_cast<int32_t>(static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                              static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24);
}

// The bits are taken as they are, with no numeric conversion.
float FloatAt(const uint8_t* bytes) {
  uint32_t bits = static_cast<uint32_t>(Int32At(bytes));
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// These types have no value stream. Their content is further records in the main stream, read
// after all of the holder's plain values.
bool IsNestedType(uint8_t type) { return type == PropComponentList || type == PropComponent || type == PropExpression; }

// MarkDirty for the reader. While a project loads nothing clears dirty flags, so a list that is
// already MemberDirty has its owner's whole chain marked: the climb can stop there. This keeps
// loading linear in the image however deep the tree is.
void MarkLoadedDirty(TNuComponent* component) {
  while (component) {
    component->Dirty = 1;
    TNuComponentList* list = component->ParentList;
    if (!list || list->MemberDirty) return;
    list->MemberDirty = true;
    component = list->Owner;
  }
}

// Raw copy of width bytes into the instance field or the global location, with no ownership
// handling.
void Store(TNuComponent* component, const TNuProperty* property, const void* value, size_t width) {
  std::memcpy(PropertyStorage(component, property), value, width);
}

}  // namespace

// ---- input stream

TNuInputStream::TNuInputStream(const uint8_t* data, int32_t size, bool ownsData)
    : OwnsData(ownsData), Data(data), Size(size > 0 ? size : 0) {}

// Only streams given their data with ownsData free it. Type streams share the main stream's bytes
// and must not.
TNuInputStream::~TNuInputStream() {
  if (OwnsData) delete[] Data;
}

TNuInputStream* TNuInputStream::FromFile(const char* name, bool relativeToExe) {
  TFileData file = ReadFileToMemory(name, relativeToExe);
  return new TNuInputStream(file.Data, file.Size, true);
}

bool TNuInputStream::Read(void* destination, int32_t count) {
  // All or nothing. A read that would pass Size fails without moving, and the 64-bit sum keeps
  // Position plus count from overflowing.
  if (count < 0 || Position < 0 || static_cast<int64_t>(Position) + count > Size) return false;
  if (count > 0) std::memcpy(destination, Data + Position, static_cast<size_t>(count));
  Position += count;
  return true;
}

int TNuInputStream::ReadBit() {
  // Bits come out low bit first, and a new byte is fetched each time BitCount wraps. ReadRecord
  // has already checked that all presence bytes are there, so this Read does not run short.
  if (++BitCount >= 8) {
    BitCount = 0;
    Read(&BitBuffer, 1);
  }
  return (BitBuffer >> BitCount) & 1;
}

// ---- binary reader

TNuBinaryReader::~TNuBinaryReader() {
  // Unattached holds components read without a parent list that have not been handed over yet.
  // After EndRead it is empty, so the root survives the reader.
  while (!Unattached.empty()) {
    Unattached.back()->Destroy();
    Unattached.pop_back();
  }
  for (TNuInputStream*& stream : TypeStreams) {
    delete stream;
    stream = nullptr;
  }
}

void TNuBinaryReader::Fail(const char* format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  // The message carries the source name and is cut to the buffer's 512 bytes.
  FatalErrorF("%s: %s", SourceName.c_str(), buffer);
}

void TNuBinaryReader::BeginRead() {
  // The image runs from the main stream's current position to its end.
  ImageStart = MainStream->Position;
  ImageEnd = MainStream->Size;
  const int64_t length = static_cast<int64_t>(ImageEnd) - ImageStart;
  if (ImageStart < 0 || length < ProjectTrailerSize)
    Fail("the image is %lld bytes long, too short for its %d-byte trailer", static_cast<long long>(length),
         ProjectTrailerSize);

  // The trailer sits at the end: one 4-byte stream size per type code, then at byte 60 the image
  // length less 4 (a 100-byte image must end in 96).
  const uint8_t* trailer = MainStream->Data + ImageEnd - ProjectTrailerSize;
  const int32_t lastWord = Int32At(trailer + 60);
  if (lastWord != length - 4)
    Fail("the image's last word is %d, but the image is %lld bytes long (the word must be %lld)", lastWord,
         static_cast<long long>(length), static_cast<long long>(length - 4));

  // Streams are cut from the end backwards, so the highest code sits next to the trailer. With a
  // trailer starting at 200, a PropBinary size of 10 and a PropFloat size of 20 (others 0),
  // PropBinary takes 190 to 200, PropFloat 170 to 190, and the main stream ends at 170.
  int64_t p = ImageEnd - ProjectTrailerSize;
  for (int type = PropTypeCount - 1; type >= 0; --type) {
    delete TypeStreams[type];
    TypeStreams[type] = nullptr;
    const int32_t size = Int32At(trailer + 4 * type);
    // Nested types and empty streams get no stream, so any value of such a type later fails in
    // ReadValueBytes.
    if (IsNestedType(static_cast<uint8_t>(type)) || size <= 0) continue;
    if (size > p - ImageStart)
      Fail("the trailer entry at byte offset %lld gives the %s value stream %d bytes, but only %lld bytes of the "
           "image are left for it",
           static_cast<long long>(ImageEnd - ProjectTrailerSize + 4 * type - ImageStart), PropTypes[type].Name, size,
           static_cast<long long>(p - ImageStart));
    p -= size;
    // The stream's Size is its own end, so a read cannot run on into the next stream.
    TypeStreams[type] = new TNuInputStream(MainStream->Data, static_cast<int32_t>(p) + size, false);
    TypeStreams[type]->Position = static_cast<int32_t>(p);
  }
  MainEnd = static_cast<int32_t>(p);
  MainStream->Position = ImageStart;
  // The main stream ends where the first value stream starts, so no record can run into them.
  MainStream->Size = MainEnd;
  // Fixups and RefIds left over from an earlier read are cleared, so each image starts clean.
  ComponentFixups.clear();
  PropertyFixups.clear();
  ByRefId.Clear();
}

TNuComponent* TNuBinaryReader::ReadComponent(TNuComponentList* parentList) {
  // Only a top-level record is checked against RootClass; records in a list are checked against
  // their property's RefClass.
  return ReadRecord(parentList, parentList ? nullptr : RootClass, nullptr, nullptr, 1);
}

// A record is one class id byte, then one presence bit for each stored property in id order, then
// the records of present nested properties.
TNuComponent* TNuBinaryReader::ReadRecord(TNuComponentList* parentList, const TNuClass* requiredClass,
                                          const TNuComponent* holder, const TNuProperty* holderProperty,
                                          int32_t depth) {
  const int32_t offset = ImageOffset(MainStream);
  // The depth cap bounds the recursion through ReadNested whatever the image holds.
  if (depth > MaxComponentNesting)
    Fail("components are nested deeper than %d levels at byte offset %d", MaxComponentNesting, offset);
  uint8_t classId;
  if (!MainStream->Read(&classId, 1))
    Fail("the main stream ends at byte offset %d where a component record should start", offset);
  // The id is a single byte, so an image can name only the first 256 registry entries.
  if (classId >= RegistryCount()) Fail("unknown class id %d at byte offset %d", classId, offset);
  TNuComponentInfo* info = GetInfoById(classId);
  if (!info || !info->ComponentClass) Fail("class id %d at byte offset %d names no component class", classId, offset);
  const TNuClass* componentClass = info->ComponentClass;
  if (!componentClass->New)
    Fail("class id %d at byte offset %d is %s, an abstract class", classId, offset, componentClass->Name);
  if (requiredClass && !ClassIsA(componentClass, requiredClass)) {
    if (holder)
      Fail("%s.%s holds a %s at byte offset %d, but its members must be %s", holder->GetClass()->Name,
           holderProperty->Name, componentClass->Name, offset, requiredClass->Name);
    Fail("the root component at byte offset %d is a %s, but it must be a %s", offset, componentClass->Name,
         requiredClass->Name);
  }
  // The application holds process-wide state (the clock, the Application pointer): a second one
  // anywhere in the tree, or in a model that is copied, would take it over from the root's.
  if (depth > 1 && ApplicationClass && ClassIsA(componentClass, ApplicationClass))
    Fail("a %s at byte offset %d: only the root may be the application", componentClass->Name, offset);

  // CreateComponent supplies the defaults, and the record overwrites only the properties whose bit
  // is set.
  TNuComponent* component = CreateComponent(componentClass, parentList);
  // A component with no list stays in Unattached until ReadNested stores it or EndRead gives it to
  // the caller.
  if (!parentList) Unattached.push_back(component);
  TNuPropertyList* properties = GetProperties(component);
  int32_t storedCount = 0;
  for (int32_t i = 0; i < properties->Count; ++i)
    if (!properties->At(i)->NotStored) ++storedCount;
  const int32_t presenceStart = MainStream->Position;
  // Ten stored properties need (10 + 7) / 8 = 2 presence bytes.
  if (MainStream->Remaining() < (storedCount + 7) / 8)
    Fail("the main stream ends inside the presence bits of a %s at byte offset %d", componentClass->Name, offset);
  CurrentRecord = offset;

  // Values first, in id order; nested parts after all of them.
  bool anyPresent = false;
  // First pass: reads the bits and takes plain values from the type streams, which do not move the
  // main stream past the presence bytes.
  MainStream->StartBits();
  for (int32_t i = 0; i < properties->Count; ++i) {
    const TNuProperty* property = properties->At(i);
    if (property->NotStored || !MainStream->ReadBit()) continue;
    anyPresent = true;
    if (!IsNestedType(property->PropType)) ReadValue(component, property);
  }
  int32_t bit = 0;
  // Second pass: nested records follow the presence bytes in the main stream, so their bits are
  // read again from the saved bytes rather than through the bit reader while those records are
  // consumed.
  for (int32_t i = 0; i < properties->Count; ++i) {
    const TNuProperty* property = properties->At(i);
    if (property->NotStored) continue;
    const bool present = (MainStream->Data[presenceStart + bit / 8] >> (bit % 8)) & 1;
    ++bit;
    if (present && IsNestedType(property->PropType)) ReadNested(component, property, depth);
  }
  // Only a record that set something counts as changed from the defaults.
  if (anyPresent) MarkLoadedDirty(component);
  Register(component, offset);
  return component;
}

void TNuBinaryReader::ReadValueBytes(TNuComponent* component, const TNuProperty* property, void* destination,
                                     int32_t count) {
  // Each type's values are consumed in the order records are read, so properties must be visited
  // in the same order the image was written.
  TNuInputStream* stream = TypeStreams[property->PropType];
  if (!stream)
    Fail("%s.%s of the component at byte offset %d needs %s values, but the image has none",
         component->GetClass()->Name, property->Name, CurrentRecord, PropTypes[property->PropType].Name);
  if (!stream->Read(destination, count))
    Fail("the %s value stream ends at byte offset %d, %d bytes short of %s.%s of the component at byte offset %d",
         PropTypes[property->PropType].Name, stream->Size - ImageStart, count - stream->Remaining(),
         component->GetClass()->Name, property->Name, CurrentRecord);
}

void TNuBinaryReader::ReadValue(TNuComponent* component, const TNuProperty* property) {
  uint8_t bytes[16];
  const uint8_t type = property->PropType;
  switch (type) {
    case PropFloat:
    case PropInteger: {
      ReadValueBytes(component, property, bytes, 4);
      const int32_t value = Int32At(bytes);  // a float keeps its bits
      Store(component, property, &value, sizeof value);
      break;
    }
    case PropScalar: {
      ReadValueBytes(component, property, bytes, 1);
      // One byte spans 0 to 1: 255 gives 1.0 and 128 gives about 0.502.
      const float value = bytes[0] / 255.0f;
      Store(component, property, &value, sizeof value);
      break;
    }
    case PropRect:
    case PropVector3: {
      const int32_t count = type == PropRect ? 4 : 3;
      ReadValueBytes(component, property, bytes, 4 * count);
      float values[4];
      for (int32_t i = 0; i < count; ++i) values[i] = FloatAt(bytes + 4 * i);
      Store(component, property, values, sizeof(float) * static_cast<size_t>(count));
      break;
    }
    case PropColor: {
      ReadValueBytes(component, property, bytes, 4);
      float values[4];
      // Four bytes, one per channel in element order R, G, B, A, each scaled like a scalar.
      for (int32_t i = 0; i < 4; ++i) values[i] = bytes[i] / 255.0f;
      Store(component, property, values, sizeof values);
      break;
    }
    case PropString: {
      ReadValueBytes(component, property, bytes, 1);
      // A single length byte limits text to 255 bytes, which is what the buffer holds. Length 0
      // stores no text.
      const int32_t length = bytes[0];
      char* text = nullptr;
      if (length > 0) {
        char buffer[255];
        ReadValueBytes(component, property, buffer, length);
        text = new char[length + 1];
        std::memcpy(text, buffer, static_cast<size_t>(length));
        text[length] = 0;
        // Texts stay alive in ProjectStrings after the reader ends, until FreeProjectStrings.
        if (!ProjectStrings) ProjectStrings = new TNuArrayList(true);
        ProjectStrings->Add(text);
      }
      Store(component, property, &text, sizeof text);
      break;
    }
    case PropComponentRef:
    case PropPropertyRef:
      ReadReference(component, property);
      break;
    case PropByte:
    case PropBoolean:
      ReadValueBytes(component, property, bytes, 1);
      Store(component, property, bytes, 1);
      break;
    case PropBinary:
      ReadBinary(component, property);
      break;
    default:
      Fail("%s.%s has the unknown property type %d", component->GetClass()->Name, property->Name, type);
  }
}

// A component or property reference: stored as none for now and fixed up by RefId once the
// whole tree exists.
void TNuBinaryReader::ReadReference(TNuComponent* component, const TNuProperty* property) {
  uint8_t bytes[6];
  TNuInputStream* stream = TypeStreams[property->PropType];
  // The position is taken before the read, so messages point at the reference's own bytes.
  const int32_t at = stream ? ImageOffset(stream) : 0;
  if (property->PropType == PropComponentRef) {
    ReadValueBytes(component, property, bytes, 4);
    const int32_t refId = Int32At(bytes);
    TNuComponent* none = nullptr;
    Store(component, property, &none, sizeof none);
    // RefId 0 means no reference, and the field keeps the none just stored.
    if (refId != 0) ComponentFixups.push_back({component, property, refId, 0, 0, at});
    return;
  }
  // A property reference is 6 bytes: the RefId, then the target's property id, then the element
  // index.
  ReadValueBytes(component, property, bytes, 6);
  const int32_t refId = Int32At(bytes);
  const TPropertyRef ref{nullptr, nullptr, bytes[5]};
  Store(component, property, &ref, sizeof ref);
  if (refId != 0) PropertyFixups.push_back({component, property, refId, bytes[4], bytes[5], at});
}

// A binary block: its size, then that many bytes of the same stream.
void TNuBinaryReader::ReadBinary(TNuComponent* component, const TNuProperty* property) {
  uint8_t bytes[4];
  ReadValueBytes(component, property, bytes, 4);
  const int32_t size = Int32At(bytes);
  TBinaryValue value{0, nullptr};
  // The size is checked against what the stream holds before anything is allocated. The stream
  // exists, because ReadValueBytes has just read the size from it.
  if (size > 0) {
    TNuInputStream* stream = TypeStreams[property->PropType];
    if (size > stream->Remaining())
      Fail("%s.%s of the component at byte offset %d holds %d bytes of binary data, but only %d remain in its "
           "value stream at byte offset %d",
           component->GetClass()->Name, property->Name, CurrentRecord, size, stream->Remaining(),
           ImageOffset(stream));
    value.Size = size;
    value.Data = new uint8_t[size];
    ReadValueBytes(component, property, value.Data, size);
  }
  Store(component, property, &value, sizeof value);
}

void TNuBinaryReader::ReadNested(TNuComponent* component, const TNuProperty* property, int32_t depth) {
  const int32_t offset = ImageOffset(MainStream);
  if (property->PropType == PropComponent) {
    // A nested component has no parent list. SetProperty places it in the holder, and it then
    // leaves Unattached because the holder owns it.
    TNuComponent* nested = ReadRecord(nullptr, property->RefClass, component, property, depth + 1);
    TPropertyValue value{};
    value.Component = nested;
    SetProperty(component, property, &value);
    Unattached.pop_back();
    return;
  }
  uint8_t bytes[2];
  if (!MainStream->Read(bytes, 1))
    Fail("the main stream ends at byte offset %d, inside the child count of %s.%s", offset,
         component->GetClass()->Name, property->Name);
  int32_t count = bytes[0];
  // 255 escapes to a two-byte little-endian count: 2C 01 gives 300.
  if (count == 255) {
    if (!MainStream->Read(bytes, 2))
      Fail("the main stream ends at byte offset %d, inside the child count of %s.%s", offset,
           component->GetClass()->Name, property->Name);
    count = bytes[0] | bytes[1] << 8;
  }
  // Every record takes at least one byte.
  if (count > MainStream->Remaining())
    Fail("%s.%s at byte offset %d counts %d children, but only %d bytes of the main stream remain",
         component->GetClass()->Name, property->Name, offset, count, MainStream->Remaining());
  // The list already exists because Create made it, and each record joins it through
  // CreateComponent.
  TNuComponentList* list = *PropertyField<TNuComponentList*>(component, property);
  for (int32_t i = 0; i < count; ++i) ReadRecord(list, property->RefClass, component, property, depth + 1);
}

void TNuBinaryReader::Register(TNuComponent* component, int32_t offset) {
  // A negative RefId may not be referred to, and it is reset to 0 like one that is absent.
  if (component->RefId < 0) {
    component->RefId = 0;  // nothing can refer to it; 0 keeps the invariant deep copies rely on
    return;
  }
  if (component->RefId == 0) return;
  // No image holds more components than its main stream has bytes.
  if (component->RefId > MainEnd - ImageStart)
    Fail("the %s at byte offset %d has RefId %d, more than an image of this size can number",
         component->GetClass()->Name, offset, component->RefId);
  while (ByRefId.Count <= component->RefId) ByRefId.Add(nullptr);
  // A later component with the same RefId replaces the earlier one, which then has none.
  if (auto* earlier = static_cast<TNuComponent*>(ByRefId.Items[component->RefId])) earlier->RefId = 0;
  ByRefId.Items[component->RefId] = component;
}

// A target's class is checked against the property's RefClass, so the engine can rely on the class
// it finds. A null slot passes and gives none.
TNuComponent* TNuBinaryReader::ResolveFixup(const TFixup& fixup) {
  if (fixup.RefId < 0 || fixup.RefId >= ByRefId.Count)
    Fail("%s.%s refers to RefId %d at byte offset %d, but no component has it", fixup.Component->GetClass()->Name,
         fixup.Property->Name, fixup.RefId, fixup.Offset);
  auto* target = static_cast<TNuComponent*>(ByRefId.Items[fixup.RefId]);
  if (target && fixup.Property->RefClass && !IsA(target, fixup.Property->RefClass))
    Fail("%s.%s refers to a %s (RefId %d at byte offset %d), but it must refer to a %s",
         fixup.Component->GetClass()->Name, fixup.Property->Name, target->GetClass()->Name, fixup.RefId,
         fixup.Offset, fixup.Property->RefClass->Name);
  return target;
}

void TNuBinaryReader::EndRead() {
  // Component references are resolved first, then property references.
  for (const TFixup& fixup : ComponentFixups) {
    TNuComponent* target = ResolveFixup(fixup);
    Store(fixup.Component, fixup.Property, &target, sizeof target);
  }
  for (const TFixup& fixup : PropertyFixups) {
    TNuComponent* target = ResolveFixup(fixup);
    TPropertyRef* ref = PropertyField<TPropertyRef>(fixup.Component, fixup.Property);
    ref->Component = target;
    // The property is found by id in the target's table. An id the class lacks leaves Property
    // null, which ResolvePropertyRef turns into the scratch cell.
    ref->Property = target ? FindPropertyById(GetProperties(target), fixup.PropId) : nullptr;
    ref->Index = fixup.Index;
  }
  // RefIds only name components while loading, so each registered one goes back to 0.
  for (int32_t i = 0; i < ByRefId.Count; ++i)
    if (auto* component = static_cast<TNuComponent*>(ByRefId.Items[i])) component->RefId = 0;
  ComponentFixups.clear();
  PropertyFixups.clear();
  ByRefId.Clear();
  // The main stream again covers the whole image, value streams and trailer included.
  MainStream->Size = ImageEnd;
  // The root now belongs to the caller.
  Unattached.clear();
}

// ---- loading

TNuComponent* ReadProject(TNuInputStream* stream, const TNuClass* rootClass, const char* sourceName) {
  // The stream must be positioned at the start of the image; BeginRead takes its position as that
  // start.
  TNuBinaryReader reader(stream);
  reader.RootClass = rootClass;
  if (sourceName) reader.SourceName = sourceName;
  reader.BeginRead();
  TNuComponent* root = reader.ReadComponent(nullptr);
  reader.EndRead();
  return root;
}

TNuInputStream* OpenProjectStream(const char* exePath, const uint8_t* embedded, int32_t embeddedSize,
                                  std::string* sourceName) {
  auto name = [&](const char* text) {
    if (sourceName) *sourceName = text;
  };
  // An image appended by orva pack comes first: it was put on this very file to be run, also
  // onto a player that links a project of its own (the build's `player` and its default demo).
  TFileData exe = TryReadFileToMemory(exePath, false);
  // An appended image is followed by the magic word. A file of at least 8 bytes is needed to hold
  // the magic and the image's last word.
  if (exe.Data && exe.Size >= 8 && static_cast<uint32_t>(Int32At(exe.Data + exe.Size - 4)) == AppendMagic) {
    // The word before the magic is the image's own last word: its length less 4.
    const int32_t lastWord = Int32At(exe.Data + exe.Size - 8);
    // The image is lastWord + 4 bytes long and ends before the magic. For a 1000-byte file with
    // lastWord 196, it spans bytes 796 to 996.
    const int64_t start = static_cast<int64_t>(exe.Size) - 8 - lastWord;
    if (lastWord < ProjectTrailerSize - 4 || start < 0) {
      delete[] exe.Data;
      FatalErrorF("The project appended to %s is damaged: its length word %d does not fit in the file", exePath,
                  lastWord);
    }
    if (sourceName) FormatText(sourceName, "project appended to %s", exePath);
    // The stream ends before the magic, so BeginRead finds the image's own last word at its end.
    auto* stream = new TNuInputStream(exe.Data, exe.Size - 4, true);
    stream->Position = static_cast<int32_t>(start);
    return stream;
  }
  delete[] exe.Data;
  // A 4-byte embedded project is the placeholder of builds that link none.
  if (embedded && embeddedSize > 0 && embeddedSize != 4) {
    name("embedded project");
    return new TNuInputStream(embedded, embeddedSize, false);
  }

  // orva.dat in the program's folder.
  const char* slash = std::strrchr(exePath, '/');
  std::string dataFile;
  // The folder prefix keeps its slash ("/opt/game/run" gives "/opt/game/orva.dat"). A bare name
  // gives plain "orva.dat".
  FormatText(&dataFile, "%.*sorva.dat", slash ? static_cast<int>(slash + 1 - exePath) : 0, exePath);
  TFileData file = TryReadFileToMemory(dataFile.c_str(), false);
  if (file.Data) {
    name(dataFile.c_str());
    return new TNuInputStream(file.Data, file.Size, true);
  }
  // A file that exists but cannot be read gets its own message, apart from one that is missing.
  if (access(dataFile.c_str(), F_OK) == 0) FatalErrorF("Cannot read the project file %s", dataFile.c_str());
  FatalErrorF("No project found: %s has no embedded project and none appended, and %s does not exist", exePath,
              dataFile.c_str());
}

TEmbeddedProject EmbeddedProject() {
  const uint8_t* start = &orva_project_start;
  const uint8_t* end = &orva_project_end;
  // An undefined weak symbol has a null address, which means no project is linked in.
  if (!start || !end) return {nullptr, 0};
  return {start, static_cast<int32_t>(reinterpret_cast<uintptr_t>(end) - reinterpret_cast<uintptr_t>(start))};
}

void SetApplicationClass(const TNuClass* applicationClass) { ApplicationClass = applicationClass; }

TNuComponent* LoadProject() {
  char* exe = ExeFileName();
  const TEmbeddedProject embedded = EmbeddedProject();
  std::string sourceName;
  TNuInputStream* stream = OpenProjectStream(exe, embedded.Data, embedded.Size, &sourceName);
  delete[] exe;
  // The reader copies what it keeps (text into ProjectStrings, binary data into new blocks), so
  // the stream can be deleted as soon as reading ends.
  TNuComponent* root = ReadProject(stream, ApplicationClass, sourceName.c_str());
  delete stream;
  return root;
}

void FreeProjectStrings() {
  if (!ProjectStrings) return;
  // The list only refers to the texts, so each one is freed here. Clear then just forgets the
  // pointers.
  for (int32_t i = 0; i < ProjectStrings->Count; ++i) delete[] static_cast<char*>(ProjectStrings->Items[i]);
  ProjectStrings->Clear();
}
