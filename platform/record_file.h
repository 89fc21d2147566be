// Recordings of a run: per frame, the clock reading, the mouse and the keys that changed, so
// that a replay repeats the run exactly. The format (all numbers little-endian):
//
//   header   8 bytes "ORVAREC\n", uint32 version (1), uint32 hash of the project image
//   frame    'F', float32 clock reading (seconds since start), float32 mouse X, float32 mouse Y
//            (-1..1, Y up, as the project sees them), uint16 count, then count pairs of bytes:
//            key index (the KeyState index: 123 and 125 are the mouse buttons) and its new state
//            (0 up, 1 down)
//   end      'E', uint32 number of frames
//
// The clock reading is stored rather than the step so that Time replays bit for bit; the step is
// its difference from the previous reading, cut as usual. A file cut short (a run that crashed
// or was killed before its end mark) reads up to its last whole frame; the reader refuses
// anything else: a foreign file, another version, another project's recording, a damaged record.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/output_file.h"

constexpr uint32_t RecordVersion = 1;
constexpr size_t RecordHeaderSize = 16;

struct TKeyChange {
  uint8_t Key;
  uint8_t Down;
};

struct TRecordFrame {
  float Time = 0;
  float MouseX = 0;
  float MouseY = 0;
  std::vector<TKeyChange> Changes;
};

struct TRecording {
  uint32_t ProjectHash = 0;
  std::vector<TRecordFrame> Frames;
  bool CutShort = false;  // no end mark: Frames are the whole frames before the cut
};

// The hash that ties a recording to its project: 32-bit FNV-1a over the image bytes.
uint32_t ProjectImageHash(const uint8_t* data, size_t size);

// Parses a whole recording. On failure answers false with the reason in `error` (a sentence
// that follows the file's name: "is not an ORVA recording").
bool ParseRecording(const uint8_t* data, size_t size, TRecording* recording, std::string* error);
// Reads and parses a regular file (a pipe or a device is refused without waiting on it); the
// error then names it. With `projectHash`, a recording of another project is refused from its
// header, before the rest of the file is read. A recording without a frame is refused: there is
// nothing to replay.
bool ReadRecording(const char* path, TRecording* recording, std::string* error, const uint32_t* projectHash = nullptr);
// The one line that tells the user a cut-short recording replays only up to its last frame.
std::string CutShortWarning(const char* path, const TRecording& recording);

// Writes a recording as the run goes: each frame reaches the file when it is written, and
// Finish adds the end mark. Writing never holds up the game: a pipe or a device is written
// without waiting, and a pipe that is full (its reader does not keep up, or nobody reads it)
// stops the recording as a failed write does.
class TRecordWriter {
 public:
  ~TRecordWriter();
  // Creates (or replaces, see output_file.h) the file and writes the header; false with the
  // reason when that fails, except for a full pipe, which only stops the recording.
  bool Open(const char* path, uint32_t projectHash, std::string* error);
  // A failed write is reported once on standard error; the recording then stops, and the file,
  // lacking its end mark, replays up to its last whole frame.
  void WriteFrame(const TRecordFrame& frame);
  void Finish();
  bool IsOpen() const { return Fd >= 0; }
  // True once a write has failed: the recording does not hold the whole run.
  bool Failed() const { return HasFailed; }
  uint32_t FrameCount() const { return Frames; }

 private:
  void Write(const std::vector<uint8_t>& bytes);
  void Stop(int failure);
  TOutputFile Output;
  int Fd = -1;
  uint32_t Frames = 0;
  bool HasFailed = false;
  std::string Path;
};
