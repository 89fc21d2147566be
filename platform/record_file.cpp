#include "platform/record_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/system.h"
#include "platform/text_format.h"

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

}  // namespace

uint32_t ProjectImageHash(const uint8_t* data, size_t size) {
  uint32_t hash = 2166136261u;
  for (size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 16777619u;
  return hash;
}

bool ParseRecording(const uint8_t* data, size_t size, TRecording* recording, std::string* error) {
  recording->Frames.clear();
  recording->CutShort = false;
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
    FormatText(error, "has record format %u; this ORVA reads format %u", version, RecordVersion);
    return false;
  }
  recording->ProjectHash = U32At(data + 12);
  size_t at = RecordHeaderSize;
  // A run that ended without its end mark (a crash, a kill) is kept up to its last whole frame.
  auto cutShort = [&] {
    recording->CutShort = true;
    return true;
  };
  for (;;) {
    if (at >= size) return cutShort();
    uint8_t tag = data[at];
    if (tag == EndTag) {
      if (size - at < EndSize) return cutShort();
      uint32_t count = U32At(data + at + 1);
      if (count != recording->Frames.size()) {
        FormatText(error, "is damaged: its end mark counts %u frames, the file holds %zu", count,
                   recording->Frames.size());
        return false;
      }
      if (size - at > EndSize) {
        FormatText(error, "is damaged: %zu bytes follow its end mark", size - at - EndSize);
        return false;
      }
      return true;
    }
    if (tag != FrameTag) {
      FormatText(error, "is damaged: unknown record at byte %zu", at);
      return false;
    }
    if (size - at < FrameFixedSize) return cutShort();
    TRecordFrame frame;
    frame.Time = FloatAt(data + at + 1);
    frame.MouseX = FloatAt(data + at + 5);
    frame.MouseY = FloatAt(data + at + 9);
    size_t count = data[at + 13] | data[at + 14] << 8;
    // A clock reading the clock could never give would feed NaNs or jumps into the game.
    if (!std::isfinite(frame.Time) || frame.Time < 0 || !std::isfinite(frame.MouseX) ||
        !std::isfinite(frame.MouseY)) {
      FormatText(error, "is damaged: frame %zu at byte %zu holds a time or mouse position that is not a finite number",
                 recording->Frames.size() + 1, at);
      return false;
    }
    if (size - at - FrameFixedSize < count * 2) return cutShort();
    const uint8_t* pairs = data + at + FrameFixedSize;
    frame.Changes.resize(count);
    for (size_t i = 0; i < count; ++i) {
      if (pairs[2 * i + 1] > 1) {
        FormatText(error, "is damaged: frame %zu at byte %zu gives key state %u (0 or 1 expected)",
                   recording->Frames.size() + 1, at, pairs[2 * i + 1]);
        return false;
      }
      frame.Changes[i] = {pairs[2 * i], pairs[2 * i + 1]};
    }
    recording->Frames.push_back(std::move(frame));
    at += FrameFixedSize + count * 2;
  }
}

bool ReadRecording(const char* path, TRecording* recording, std::string* error, const uint32_t* projectHash) {
  // Not blocking on a pipe or a device: a recording is a regular file, checked before it is read.
  int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    FormatText(error, "Cannot read the recording \"%s\": %s", path, std::strerror(errno));
    return false;
  }
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    FormatText(error, "Cannot read the recording \"%s\": %s", path,
               S_ISDIR(info.st_mode) ? "it is a folder" : "it is not a regular file");
    return false;
  }
  // The header first: a foreign file, another version or another project's recording is refused
  // before the rest is read.
  std::vector<uint8_t> data(RecordHeaderSize);
  size_t got = 0;
  while (got < data.size()) {
    ssize_t n = read(fd, data.data() + got, data.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  data.resize(got);
  std::string why;
  bool ok = true;
  if (got < sizeof Magic || std::memcmp(data.data(), Magic, sizeof Magic) != 0) {
    why = "is not an ORVA recording";
    ok = false;
  } else if (got == RecordHeaderSize && U32At(data.data() + 8) != RecordVersion) {
    FormatText(&why, "has record format %u; this ORVA reads format %u", U32At(data.data() + 8), RecordVersion);
    ok = false;
  } else if (got == RecordHeaderSize && projectHash && U32At(data.data() + 12) != *projectHash) {
    FormatText(&why, "was made with another project (project hash %08x, this one is %08x)", U32At(data.data() + 12),
               *projectHash);
    ok = false;
  }
  if (ok) {
    uint8_t chunk[65536];
    for (;;) {
      ssize_t n = read(fd, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        close(fd);
        FormatText(error, "Cannot read the recording \"%s\": %s", path, std::strerror(errno));
        return false;
      }
      if (n == 0) break;
      data.insert(data.end(), chunk, chunk + n);
    }
    ok = ParseRecording(data.data(), data.size(), recording, &why);
    // A run that ended (or was cut off) before its first frame leaves nothing to replay.
    if (ok && recording->Frames.empty()) {
      why = "holds no frame: there is nothing to replay";
      ok = false;
    }
  }
  close(fd);
  if (!ok) FormatText(error, "The recording \"%s\" %s", path, why.c_str());
  return ok;
}

std::string CutShortWarning(const char* path, const TRecording& recording) {
  std::string warning;
  FormatText(&warning, "warning: the recording \"%s\" is cut short (no end mark): it replays up to frame %zu, its last whole one",
             path, recording.Frames.size());
  return warning;
}

// ---- writer

TRecordWriter::~TRecordWriter() = default;

namespace {
// Writes all of `bytes` unless the descriptor refuses: 0, or the reason (EAGAIN: a pipe that is
// full, which is never waited on).
int WriteAll(int fd, const uint8_t* bytes, size_t size) {
  for (size_t done = 0; done < size;) {
    ssize_t n = write(fd, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : ENOSPC;
    done += static_cast<size_t>(n);
  }
  return 0;
}
}  // namespace

bool TRecordWriter::Open(const char* path, uint32_t projectHash, std::string* error) {
  Path = path;
  Frames = 0;
  HasFailed = false;
  // The file is in place from its header on, and each frame reaches it when it is written: a
  // run that crashes or is killed leaves a recording that replays up to its last frame.
  if (!Output.Open(path, TOutputOptions{}, error)) return false;
  Fd = Output.Descriptor();
  if (Output.Direct()) {
    // A pipe or a device never makes the game wait, and a reader that goes away stops the
    // recording, not the game.
    fcntl(Fd, F_SETFL, fcntl(Fd, F_GETFL) | O_NONBLOCK);
    signal(SIGPIPE, SIG_IGN);
  }
  std::vector<uint8_t> header(Magic, Magic + sizeof Magic);
  PutU32(&header, RecordVersion);
  PutU32(&header, projectHash);
  int failure = WriteAll(Fd, header.data(), header.size());
  if (failure && failure != EAGAIN) {
    FormatText(error, "Cannot write the recording \"%s\": %s", path, std::strerror(failure));
    Output.Abandon();
    Fd = -1;
    return false;
  }
  if (!Output.CommitAndKeepOpen(error)) {
    Output.Abandon();
    Fd = -1;
    return false;
  }
  // A pipe that is full already stops the recording at once, as it would later.
  if (failure) Stop(failure);
  return true;
}

void TRecordWriter::Write(const std::vector<uint8_t>& bytes) {
  if (Fd < 0) return;
  if (int failure = WriteAll(Fd, bytes.data(), bytes.size())) Stop(failure);
}

void TRecordWriter::Stop(int failure) {
  const char* why = failure == EAGAIN  ? "the pipe is full: nobody reads it, or its reader does not keep up"
                    : failure == EPIPE ? "nobody reads the pipe any more"
                                       : std::strerror(failure);
  std::fprintf(stderr,
               "Cannot write the recording \"%s\" (%s): recording stopped after frame %u; the run will end with "
               "status 1\n",
               Path.c_str(), why, Frames);
  std::fflush(stderr);
  HasFailed = true;
  // What was written stays: without its end mark, it replays up to its last whole frame.
  std::string ignored;
  Output.Commit(&ignored);
  Fd = -1;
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
  if (Fd < 0) return;
  Fd = -1;
  std::string error;
  if (!Output.Commit(&error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    HasFailed = true;
  }
}
