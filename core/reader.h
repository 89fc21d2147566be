// The project reader: where the binary project image comes from, and how its main stream (the
// tree's shape) and its per-type value streams become a component tree.
//
// A project is outside input. Every read is bounded by the image and by the value streams, and
// every fault in an image ends through FatalError with a message that says what is wrong and at
// which byte offset of the image.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/component.h"

// The int32 that ends an image appended to the executable file (a packed game).
constexpr uint32_t AppendMagic = 0x01020304;
// The 60-byte table of stream sizes plus the image's last word.
constexpr int32_t ProjectTrailerSize = 64;
// Nesting deeper than this is taken as a damaged image: reading, copying and destroying a tree
// all recurse once per level.
constexpr int32_t MaxComponentNesting = 2000;

// A byte stream over memory. Positions are offsets from Data; the readable bytes are those
// before Size.
class TNuInputStream {
 public:
  bool OwnsData = false;         // Data is a new[] block freed with the stream
  const uint8_t* Data = nullptr;
  int32_t BitCount = 0;          // last bit read from BitBuffer, 0-7
  uint8_t BitBuffer = 0;         // the presence byte being consumed
  int32_t Size = 0;
  int32_t Position = 0;

  TNuInputStream(const uint8_t* data, int32_t size, bool ownsData);
  ~TNuInputStream();
  TNuInputStream(const TNuInputStream&) = delete;
  TNuInputStream& operator=(const TNuInputStream&) = delete;

  // A stream that owns the whole file; a file that cannot be read is a fatal error naming it.
  static TNuInputStream* FromFile(const char* name, bool relativeToExe);

  int32_t Remaining() const { return Size > Position ? Size - Position : 0; }
  // Copies `count` bytes and advances, or, when fewer remain, copies nothing and answers false.
  bool Read(void* destination, int32_t count);
  // Next presence bit; a fresh byte is read after every eighth bit (and after StartBits).
  int ReadBit();
  void StartBits() { BitCount = 7; }
};

class TNuReader {
 public:
  virtual ~TNuReader() = default;
  virtual TNuComponent* ReadComponent(TNuComponentList* parentList) = 0;
  virtual void BeginRead() = 0;
  virtual void EndRead() = 0;
};

class TNuBinaryReader : public TNuReader {
 public:
  TNuInputStream* TypeStreams[PropTypeCount] = {};  // none where a type has no stream
  TNuInputStream* MainStream;
  // When set, the root (a ReadComponent without parent list) must be of this class.
  const TNuClass* RootClass = nullptr;
  // Names the image in error messages.
  std::string SourceName = "project image";

  // The image runs from the stream's Position to its Size.
  explicit TNuBinaryReader(TNuInputStream* mainStream) : MainStream(mainStream) {}
  ~TNuBinaryReader() override;

  TNuComponent* ReadComponent(TNuComponentList* parentList) override;
  void BeginRead() override;
  void EndRead() override;

 private:
  // A reference read before its target may exist; resolved by EndRead.
  struct TFixup {
    TNuComponent* Component;
    const TNuProperty* Property;
    int32_t RefId;
    uint8_t PropId;   // property references: the raw property id
    uint8_t Index;    // property references: the element
    int32_t Offset;   // where the RefId lies in the image, for messages
  };

  TNuComponent* ReadRecord(TNuComponentList* parentList, const TNuClass* requiredClass, const TNuComponent* holder,
                           const TNuProperty* holderProperty, int32_t depth);
  void ReadValue(TNuComponent* component, const TNuProperty* property);
  void ReadReference(TNuComponent* component, const TNuProperty* property);
  void ReadBinary(TNuComponent* component, const TNuProperty* property);
  void ReadNested(TNuComponent* component, const TNuProperty* property, int32_t depth);
  void ReadValueBytes(TNuComponent* component, const TNuProperty* property, void* destination, int32_t count);
  void Register(TNuComponent* component, int32_t offset);
  [[noreturn]] void Fail(const char* format, ...) __attribute__((format(printf, 2, 3)));
  TNuComponent* ResolveFixup(const TFixup& fixup);
  int32_t ImageOffset(const TNuInputStream* stream) const { return stream->Position - ImageStart; }

  int32_t ImageStart = 0;
  int32_t ImageEnd = 0;   // the stream's Size when BeginRead ran; restored by EndRead
  int32_t MainEnd = 0;    // where the first value stream starts
  int32_t CurrentRecord = 0;  // offset of the record whose values are being read
  // Components that no list holds yet: the root until EndRead, nested components while they are
  // read. A reader given up before it finished (a fuzz target's fatal handler) destroys them.
  std::vector<TNuComponent*> Unattached;
  std::vector<TFixup> ComponentFixups;
  std::vector<TFixup> PropertyFixups;
  TNuArrayList ByRefId{true};
};

// Reads a whole image from `stream` (BeginRead, the root, EndRead) and returns the root.
// `rootClass`, when given, is the class the root must be; `sourceName` names the image in
// error messages.
TNuComponent* ReadProject(TNuInputStream* stream, const TNuClass* rootClass, const char* sourceName = nullptr);

// The first project source that exists: an image appended to the executable `exePath` (by orva
// pack), the embedded image unless it is the 4-byte placeholder, then "orva.dat" beside it. None
// is fatal.
// `sourceName`, when given, receives a name of the source for messages.
TNuInputStream* OpenProjectStream(const char* exePath, const uint8_t* embedded, int32_t embeddedSize,
                                  std::string* sourceName = nullptr);

struct TEmbeddedProject {
  const uint8_t* Data;  // none when the executable links no project
  int32_t Size;
};
// The project linked into this executable (see cmake/embed.cmake).
TEmbeddedProject EmbeddedProject();

// The application class, handed down by the start-up table: the application lives in a layer
// above the reader. Only the root of a project may be of this class, and LoadProject requires it
// of the root.
void SetApplicationClass(const TNuClass* applicationClass);

// Reads the project of this executable; its root is always the application.
TNuComponent* LoadProject();

// Texts read from projects are shared and never owned by components; they live until this is
// called (fuzz targets call it between inputs, once the trees that use them are gone).
void FreeProjectStrings();
