#include "platform/record_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/system.h"

namespace {

const char Magic[8] = {'O', 'R', 'V', 'A', 'R', 'E', 'C', '\n'};
constexpr uint8_t FrameTag = 'F';
constexpr uint8_t EndTag = 'E';
constexpr size_t FrameFixedSize = 1 + 4 * 3 + 2;
constexpr size_t EndSize = 1 + 4;

uint32_t U32At(const uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

float FloatAt(const uint8_t* p) {
  uint32_t bits = U32At(p);
  float value;
  std::memcpy(&value, &bits, 4);
  return value;
}

void PutU32(std::vector<uint8_t>* out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void PutFloat(std::vector<uint8_t>* out, float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  PutU32(out, bits);
}

std::string At(size_t offset) { return " at byte " + std::to_string(offset); }

}  // namespace

uint32_t ProjectImageHash(const uint8_t* data, size_t size) {
  uint32_t hash = 2166136261u;
  for (size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 16777619u;
  return hash;
}

bool ParseRecording(const uint8_t* data, size_t size, TRecording* recording, std::string* error) {
  recording->Frames.clear();
  if (size < sizeof Magic || std::memcmp(data, Magic, sizeof Magic) != 0) {
    *error = "is not an ORVA recording";
    return false;
  }
  if (size < RecordHeaderSize) {
    *error = "is cut short: its header is incomplete";
    return false;
  }
  uint32_t version = U32At(data + 8);
  if (version != RecordVersion) {
    *error = "has record format " + std::to_string(version) + "; this ORVA reads format " +
             std::to_string(RecordVersion);
    return false;
  }
  recording->ProjectHash = U32At(data + 12);
  size_t at = RecordHeaderSize;
  for (;;) {
    if (at >= size) {
      *error = "is cut short: it ends after " + std::to_string(recording->Frames.size()) +
               " frames without its end mark";
      return false;
    }
    uint8_t tag = data[at];
    if (tag == EndTag) {
      if (size - at < EndSize) {
        *error = "is cut short in its end mark" + At(at);
        return false;
      }
      uint32_t count = U32At(data + at + 1);
      if (count != recording->Frames.size()) {
        *error = "is damaged: its end mark counts " + std::to_string(count) + " frames, the file holds " +
                 std::to_string(recording->Frames.size());
        return false;
      }
      if (size - at > EndSize) {
        *error = "is damaged: " + std::to_string(size - at - EndSize) + " bytes follow its end mark";
        return false;
      }
      return true;
    }
    if (tag != FrameTag) {
      *error = "is damaged: unknown record" + At(at);
      return false;
    }
    if (size - at < FrameFixedSize) {
      *error = "is cut short in frame " + std::to_string(recording->Frames.size() + 1) + At(at);
      return false;
    }
    TRecordFrame frame;
    frame.Time = FloatAt(data + at + 1);
    frame.MouseX = FloatAt(data + at + 5);
    frame.MouseY = FloatAt(data + at + 9);
    size_t count = data[at + 13] | data[at + 14] << 8;
    // A clock reading the clock could never give would feed NaNs or jumps into the game.
    if (!std::isfinite(frame.Time) || frame.Time < 0 || !std::isfinite(frame.MouseX) ||
        !std::isfinite(frame.MouseY)) {
      *error = "is damaged: frame " + std::to_string(recording->Frames.size() + 1) + At(at) +
               " holds a time or mouse position that is not a finite number";
      return false;
    }
    if (size - at - FrameFixedSize < count * 2) {
      *error = "is cut short in frame " + std::to_string(recording->Frames.size() + 1) + At(at);
      return false;
    }
    const uint8_t* pairs = data + at + FrameFixedSize;
    frame.Changes.resize(count);
    for (size_t i = 0; i < count; ++i) {
      if (pairs[2 * i + 1] > 1) {
        *error = "is damaged: frame " + std::to_string(recording->Frames.size() + 1) + At(at) +
                 " gives key state " + std::to_string(pairs[2 * i + 1]) + " (0 or 1 expected)";
        return false;
      }
      frame.Changes[i] = {pairs[2 * i], pairs[2 * i + 1]};
    }
    recording->Frames.push_back(std::move(frame));
    at += FrameFixedSize + count * 2;
  }
}

bool ReadRecording(const char* path, TRecording* recording, std::string* error) {
  TFileData file = TryReadFileToMemory(path, false);
  if (!file.Data) {
    *error = std::string("Cannot read the recording \"") + path + "\"";
    return false;
  }
  std::string why;
  bool ok = ParseRecording(file.Data, static_cast<size_t>(file.Size), recording, &why);
  delete[] file.Data;
  if (!ok) *error = std::string("The recording \"") + path + "\" " + why;
  return ok;
}

// ---- writer

TRecordWriter::~TRecordWriter() {
  if (Fd >= 0) close(Fd);
}

bool TRecordWriter::Open(const char* path, uint32_t projectHash, std::string* error) {
  Path = path;
  Fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (Fd < 0) {
    *error = std::string("Cannot write the recording \"") + path + "\": " + std::strerror(errno);
    return false;
  }
  std::vector<uint8_t> header(Magic, Magic + sizeof Magic);
  PutU32(&header, RecordVersion);
  PutU32(&header, projectHash);
  Write(header);
  if (Fd < 0) {
    *error = std::string("Cannot write the recording \"") + path + "\"";
    return false;
  }
  return true;
}

void TRecordWriter::Write(const std::vector<uint8_t>& bytes) {
  if (Fd < 0) return;
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(Fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      std::fprintf(stderr, "Cannot write the recording \"%s\" (%s): recording stopped\n", Path.c_str(),
                   n < 0 ? std::strerror(errno) : "nothing written");
      close(Fd);
      Fd = -1;
      return;
    }
    done += static_cast<size_t>(n);
  }
}

void TRecordWriter::WriteFrame(const TRecordFrame& frame) {
  if (Fd < 0) return;
  std::vector<uint8_t> bytes;
  bytes.reserve(FrameFixedSize + frame.Changes.size() * 2);
  bytes.push_back(FrameTag);
  PutFloat(&bytes, frame.Time);
  PutFloat(&bytes, frame.MouseX);
  PutFloat(&bytes, frame.MouseY);
  size_t count = frame.Changes.size() > 0xFFFF ? 0xFFFF : frame.Changes.size();
  bytes.push_back(static_cast<uint8_t>(count));
  bytes.push_back(static_cast<uint8_t>(count >> 8));
  for (size_t i = 0; i < count; ++i) {
    bytes.push_back(frame.Changes[i].Key);
    bytes.push_back(frame.Changes[i].Down ? 1 : 0);
  }
  Write(bytes);
  if (Fd >= 0) ++Frames;
}

void TRecordWriter::Finish() {
  if (Fd < 0) return;
  std::vector<uint8_t> end{EndTag};
  PutU32(&end, Frames);
  Write(end);
  if (Fd >= 0) close(Fd);
  Fd = -1;
}
