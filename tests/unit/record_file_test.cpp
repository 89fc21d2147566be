// The recording format: what the writer writes reads back exactly, a cut-short file reads up to
// its last whole frame, and the reader refuses foreign files, other versions, other projects,
// pipes and damaged records with a clear reason.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/record_file.h"
#include "platform/system.h"

namespace {

std::vector<TRecordFrame> SampleFrames() {
  std::vector<TRecordFrame> frames(3);
  frames[0] = {0.1f, -1.0f, 1.0f, {{32, 1}, {123, 1}}};
  frames[1] = {0.1166667f, 0.25f, -0.5f, {}};
  frames[2] = {0.2f, 0.3f, 0.0f, {{32, 0}, {123, 0}, {38, 1}}};
  return frames;
}

std::vector<uint8_t> WriteSample(const std::string& path, uint32_t hash) {
  TRecordWriter writer;
  std::string error;
  EXPECT_TRUE(writer.Open(path.c_str(), hash, &error)) << error;
  for (const TRecordFrame& frame : SampleFrames()) writer.WriteFrame(frame);
  writer.Finish();
  TFileData file = TryReadFileToMemory(path.c_str(), false);
  std::vector<uint8_t> bytes(file.Data, file.Data + file.Size);
  delete[] file.Data;
  return bytes;
}

class RecordFile : public testing::Test {
 protected:
  std::string Path = testing::TempDir() + "record_file_test_" + std::to_string(getpid()) + ".rec";
  void TearDown() override { std::remove(Path.c_str()); }
};

TEST_F(RecordFile, WhatIsWrittenReadsBackExactly) {
  std::vector<uint8_t> bytes = WriteSample(Path, 0xCAFEF00Du);
  TRecording recording;
  std::string error;
  ASSERT_TRUE(ReadRecording(Path.c_str(), &recording, &error)) << error;
  EXPECT_EQ(recording.ProjectHash, 0xCAFEF00Du);
  std::vector<TRecordFrame> frames = SampleFrames();
  ASSERT_EQ(recording.Frames.size(), frames.size());
  for (size_t i = 0; i < frames.size(); ++i) {
    // Bit for bit: the clock reading decides Time exactly.
    EXPECT_EQ(std::memcmp(&recording.Frames[i].Time, &frames[i].Time, 4), 0) << i;
    EXPECT_EQ(recording.Frames[i].MouseX, frames[i].MouseX) << i;
    EXPECT_EQ(recording.Frames[i].MouseY, frames[i].MouseY) << i;
    ASSERT_EQ(recording.Frames[i].Changes.size(), frames[i].Changes.size()) << i;
    for (size_t c = 0; c < frames[i].Changes.size(); ++c) {
      EXPECT_EQ(recording.Frames[i].Changes[c].Key, frames[i].Changes[c].Key);
      EXPECT_EQ(recording.Frames[i].Changes[c].Down, frames[i].Changes[c].Down);
    }
  }
  // Header, three frames (15 bytes each plus 2 per change) and the end mark.
  EXPECT_EQ(bytes.size(), 16u + 15 * 3 + 2 * 5 + 5);
}

// A run that crashed leaves its recording without an end mark: every cut after the header reads
// as the whole frames before it, marked as cut short; a cut inside the header is refused.
TEST_F(RecordFile, EveryCutReadsUpToItsLastWholeFrame) {
  std::vector<uint8_t> bytes = WriteSample(Path, 7);
  // Where each frame ends in the sample: header 16, frames of 15 bytes plus 2 per change.
  const size_t frameEnds[] = {16 + 19, 16 + 19 + 15, 16 + 19 + 15 + 21};
  for (size_t size = 0; size < bytes.size(); ++size) {
    TRecording recording;
    std::string error;
    bool ok = ParseRecording(bytes.data(), size, &recording, &error);
    if (size < RecordHeaderSize) {
      EXPECT_FALSE(ok) << "cut at " << size;
      continue;
    }
    ASSERT_TRUE(ok) << "cut at " << size << ": " << error;
    EXPECT_TRUE(recording.CutShort) << "cut at " << size;
    size_t whole = 0;
    for (size_t end : frameEnds) whole += size >= end ? 1 : 0;
    EXPECT_EQ(recording.Frames.size(), whole) << "cut at " << size;
  }
  TRecording whole;
  std::string error;
  ASSERT_TRUE(ParseRecording(bytes.data(), bytes.size(), &whole, &error)) << error;
  EXPECT_FALSE(whole.CutShort);
  EXPECT_NE(CutShortWarning("x.rec", TRecording{7, std::vector<TRecordFrame>(2), true}).find("\"x.rec\" is cut short"),
            std::string::npos);
  EXPECT_NE(CutShortWarning("x.rec", TRecording{7, std::vector<TRecordFrame>(2), true}).find("up to frame 2"),
            std::string::npos);
}

// A recording being written is in place from its header on: a run killed after some frames
// leaves a file that replays up to them.
TEST_F(RecordFile, AnUnfinishedRecordingIsAlreadyReadable) {
  TRecordWriter writer;
  std::string error;
  ASSERT_TRUE(writer.Open(Path.c_str(), 9, &error)) << error;
  for (const TRecordFrame& frame : SampleFrames()) writer.WriteFrame(frame);
  TRecording recording;
  ASSERT_TRUE(ReadRecording(Path.c_str(), &recording, &error)) << error;
  EXPECT_TRUE(recording.CutShort);
  EXPECT_EQ(recording.Frames.size(), 3u);
  writer.Finish();
  ASSERT_TRUE(ReadRecording(Path.c_str(), &recording, &error)) << error;
  EXPECT_FALSE(recording.CutShort);
}

TEST_F(RecordFile, ForeignAndDamagedFilesAreRefusedWithTheirReason) {
  const std::vector<uint8_t> good = WriteSample(Path, 7);
  const size_t firstFrame = 16, endMark = good.size() - 5;
  struct TCase {
    const char* What;
    std::vector<uint8_t> Bytes;
    const char* Reason;
  };
  auto with = [&](size_t at, std::vector<uint8_t> replacement) {
    std::vector<uint8_t> bytes = good;
    std::copy(replacement.begin(), replacement.end(), bytes.begin() + static_cast<long>(at));
    return bytes;
  };
  auto nan = [] {
    float value = std::nanf("");
    uint8_t b[4];
    std::memcpy(b, &value, 4);
    return std::vector<uint8_t>(b, b + 4);
  }();
  std::vector<uint8_t> trailing = good;
  trailing.push_back(0);
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0};
  const TCase cases[] = {
      {"empty", {}, "is not an ORVA recording"},
      {"a cut header", std::vector<uint8_t>(good.begin(), good.begin() + 12), "header is incomplete"},
      {"a PNG", png, "is not an ORVA recording"},
      {"a text file", std::vector<uint8_t>(good.size(), 'x'), "is not an ORVA recording"},
      {"another version", with(8, {2, 0, 0, 0}), "has record format 2"},
      {"an unknown record", with(firstFrame, {'Q'}), "unknown record at byte 16"},
      {"a NaN clock reading", with(firstFrame + 1, nan), "not a finite number"},
      {"a key state of 2", with(firstFrame + 15, {32, 2}), "key state 2"},
      {"a wrong frame count", with(endMark + 1, {9, 0, 0, 0}), "counts 9 frames, the file holds 3"},
      {"bytes after the end mark", trailing, "1 bytes follow its end mark"},
  };
  for (const TCase& c : cases) {
    TRecording recording;
    std::string error;
    EXPECT_FALSE(ParseRecording(c.Bytes.data(), c.Bytes.size(), &recording, &error)) << c.What;
    EXPECT_NE(error.find(c.Reason), std::string::npos) << c.What << ": " << error;
  }
}

TEST_F(RecordFile, ReadErrorsNameTheFile) {
  TRecording recording;
  std::string error;
  EXPECT_FALSE(ReadRecording("/nonexistent/run.rec", &recording, &error));
  EXPECT_NE(error.find("\"/nonexistent/run.rec\""), std::string::npos) << error;
  FILE* file = std::fopen(Path.c_str(), "wb");
  std::fputs("hello", file);
  std::fclose(file);
  EXPECT_FALSE(ReadRecording(Path.c_str(), &recording, &error));
  EXPECT_EQ(error, "The recording \"" + Path + "\" is not an ORVA recording");
}

// A run that ended before its first frame leaves nothing to replay: refused by the reader every
// replay goes through, with or without the end mark.
TEST_F(RecordFile, ARecordingWithoutAFrameIsRefused) {
  const std::vector<uint8_t> good = WriteSample(Path, 7);
  std::vector<uint8_t> endMark = {'E', 0, 0, 0, 0};
  std::vector<uint8_t> headerOnly(good.begin(), good.begin() + RecordHeaderSize);
  std::vector<uint8_t> headerAndEnd = headerOnly;
  headerAndEnd.insert(headerAndEnd.end(), endMark.begin(), endMark.end());
  for (const std::vector<uint8_t>* bytes : {&headerOnly, &headerAndEnd}) {
    FILE* file = std::fopen(Path.c_str(), "wb");
    std::fwrite(bytes->data(), 1, bytes->size(), file);
    std::fclose(file);
    TRecording recording;
    std::string error;
    uint32_t hash = 7;
    EXPECT_FALSE(ReadRecording(Path.c_str(), &recording, &error, &hash)) << bytes->size();
    EXPECT_EQ(error, "The recording \"" + Path + "\" holds no frame: there is nothing to replay");
  }
}

// Writing never waits: a pipe that nobody reads stops the recording once it is full, with one
// message; a device that refuses the header is refused at once.
TEST_F(RecordFile, AWriteThatCannotGoOnStopsTheRecordingWithoutWaiting) {
  std::string fifo = Path + ".fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  TRecordWriter writer;
  std::string error;
  ASSERT_TRUE(writer.Open(fifo.c_str(), 7, &error)) << error;
  testing::internal::CaptureStderr();
  TRecordFrame frame = SampleFrames()[0];
  for (int i = 0; i < 100000 && !writer.Failed(); ++i) writer.WriteFrame(frame);
  writer.WriteFrame(frame);
  writer.Finish();
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(writer.Failed());
  EXPECT_LT(writer.FrameCount(), 100000u);
  EXPECT_NE(said.find("the pipe is full"), std::string::npos) << said;
  EXPECT_EQ(said.find("Cannot write"), said.rfind("Cannot write")) << said;
  unlink(fifo.c_str());

  TRecordWriter full;
  EXPECT_FALSE(full.Open("/dev/full", 7, &error));
  EXPECT_EQ(error, "Cannot write the recording \"/dev/full\": No space left on device");
}

// Refused from what it is or from its header alone, without waiting on a pipe and without
// reading the rest of another project's recording.
TEST_F(RecordFile, PipesFoldersAndOtherProjectsAreRefusedBeforeReading) {
  WriteSample(Path, 7);
  TRecording recording;
  std::string error;
  uint32_t other = 8, same = 7;
  EXPECT_FALSE(ReadRecording(Path.c_str(), &recording, &error, &other));
  EXPECT_NE(error.find("was made with another project (project hash 00000007, this one is 00000008)"), std::string::npos)
      << error;
  EXPECT_TRUE(ReadRecording(Path.c_str(), &recording, &error, &same)) << error;
  std::string fifo = Path + ".fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(ReadRecording(fifo.c_str(), &recording, &error));  // would hang if it waited for a writer
  EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
  unlink(fifo.c_str());
  EXPECT_FALSE(ReadRecording(testing::TempDir().c_str(), &recording, &error));
  EXPECT_NE(error.find("folder"), std::string::npos) << error;
}

TEST(ProjectImageHash, IsFnv1aOfTheBytes) {
  EXPECT_EQ(ProjectImageHash(nullptr, 0), 2166136261u);
  const uint8_t a[] = {'a'};
  EXPECT_EQ(ProjectImageHash(a, 1), 0xE40C292Cu);
}

}  // namespace
