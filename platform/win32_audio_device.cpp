// The sound device on Windows: DirectSound, loaded at run time from "dsound.dll", with a primary
// buffer set to the output format and one small looping secondary buffer (4,408 bytes, 50 ms)
// that is refilled just behind its play cursor. A machine without a sound device (or Wine without
// a sound card) answers DirectSoundCreate with an error: the game then runs silent.
#include <windows.h>

#include <mmreg.h>
#include <mmsystem.h>
#include <dsound.h>

#include <cstdio>
#include <cstring>

#include "platform/audio_device.h"
#include "platform/system.h"
#include "platform/win32_window.h"

namespace {
constexpr DWORD BufferBytes = 4408;

using TDirectSoundCreate = HRESULT(WINAPI*)(LPCGUID, LPDIRECTSOUND*, LPUNKNOWN);

HMODULE Library = nullptr;
IDirectSound* Device = nullptr;
IDirectSoundBuffer* Primary = nullptr;
IDirectSoundBuffer* Output = nullptr;
DWORD WritePosition = 0;
char LastError[256];

bool AudioFailed(const char* what, HRESULT result) {
  std::snprintf(LastError, sizeof LastError, "%s (0x%08lX)", what, static_cast<unsigned long>(result));
  CloseAudioDevice();
  return false;
}

WAVEFORMATEX OutputFormat(int32_t rate) {
  WAVEFORMATEX format = {};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = 2;
  format.nSamplesPerSec = DWORD(rate);
  format.nAvgBytesPerSec = DWORD(rate) * 4;
  format.nBlockAlign = 4;
  format.wBitsPerSample = 16;
  return format;
}
}  // namespace

bool OpenAudioDevice(int32_t rate) {
  LastError[0] = 0;
  Library = LoadLibraryA("dsound.dll");
  if (!Library) return AudioFailed("could not load dsound.dll", HRESULT(GetLastError()));
  auto create = reinterpret_cast<TDirectSoundCreate>(reinterpret_cast<void*>(GetProcAddress(Library, "DirectSoundCreate")));
  if (!create) return AudioFailed("dsound.dll has no DirectSoundCreate", HRESULT(GetLastError()));
  HRESULT result = create(nullptr, &Device, nullptr);
  if (result != DS_OK) {
    Device = nullptr;
    return AudioFailed("DirectSoundCreate failed: no sound device", result);
  }
  HWND window = MainWindowHandle();
  result = Device->SetCooperativeLevel(window ? window : GetDesktopWindow(), DSSCL_PRIORITY);
  if (result != DS_OK) return AudioFailed("dsound.setcooplevel failed", result);
  WAVEFORMATEX format = OutputFormat(rate);
  DSBUFFERDESC primary = {};
  primary.dwSize = sizeof primary;
  primary.dwFlags = DSBCAPS_PRIMARYBUFFER;
  result = Device->CreateSoundBuffer(&primary, &Primary, nullptr);
  if (result != DS_OK) return AudioFailed("dsound.createSoundBuffer failed", result);
  result = Primary->SetFormat(&format);
  if (result != DS_OK) return AudioFailed("setprimary format failed", result);
  DSBUFFERDESC output = {};
  output.dwSize = sizeof output;
  output.dwFlags = DSBCAPS_GLOBALFOCUS | DSBCAPS_GETCURRENTPOSITION2;
  output.dwBufferBytes = BufferBytes;
  output.lpwfxFormat = &format;
  result = Device->CreateSoundBuffer(&output, &Output, nullptr);
  if (result != DS_OK) return AudioFailed("dsound.createSoundBuffer failed", result);
  WritePosition = 0;
  Output->Play(0, 0, DSBPLAY_LOOPING);
  return true;
}

const char* AudioDeviceError() { return LastError; }

void CloseAudioDevice() {
  if (Output) {
    Output->Stop();
    Output->Release();
  }
  Output = nullptr;
  if (Primary) Primary->Release();
  Primary = nullptr;
  if (Device) Device->Release();
  Device = nullptr;
  if (Library) FreeLibrary(Library);
  Library = nullptr;
}

// What lies from the play cursor up to the last written byte; right after a write that reached
// the play cursor, the whole buffer.
uint32_t QueuedAudioBytes() {
  if (!Output) return 0;
  DWORD play = 0, write = 0;
  if (Output->GetCurrentPosition(&play, &write) != DS_OK) return BufferBytes;
  DWORD free = WritePosition <= play ? play - WritePosition : BufferBytes - WritePosition + play;
  return BufferBytes - free;
}

void QueueAudio(const void* samples, uint32_t bytes) {
  if (!Output || bytes == 0 || bytes > BufferBytes) return;
  void* first = nullptr;
  void* second = nullptr;
  DWORD firstBytes = 0, secondBytes = 0;
  if (Output->Lock(WritePosition, bytes, &first, &firstBytes, &second, &secondBytes, 0) != DS_OK) return;
  std::memcpy(first, samples, firstBytes);
  if (second) std::memcpy(second, static_cast<const uint8_t*>(samples) + firstBytes, secondBytes);
  Output->Unlock(first, firstBytes, second, secondBytes);
  WritePosition = (WritePosition + bytes) % BufferBytes;
}

// ---- the feed: a thread of its own, every 6 ms, with the system timer at 1 ms while it runs

namespace {
HANDLE FeedThread = nullptr;
volatile LONG StopFlag = 0;
TAudioPump Pump = nullptr;
void (*OnFeedStart)() = nullptr;

DWORD WINAPI FeedLoop(void*) {
  if (OnFeedStart) OnFeedStart();
  while (!InterlockedCompareExchange(&StopFlag, 0, 0)) {
    Sleep(6);
    Pump(-1);
  }
  return 0;
}
}  // namespace

void StartAudioFeed(TAudioPump pump, void (*onStart)()) {
  Pump = pump;
  OnFeedStart = onStart;
  StopFlag = 0;
  timeBeginPeriod(1);
  FeedThread = CreateThread(nullptr, 0, FeedLoop, nullptr, 0, nullptr);
  if (!FeedThread) FatalErrorF("could not start the audio mixing thread (error %lu)", static_cast<unsigned long>(GetLastError()));
  SetThreadPriority(FeedThread, THREAD_PRIORITY_ABOVE_NORMAL);
}

void StopAudioFeed() {
  if (!FeedThread) return;
  InterlockedExchange(&StopFlag, 1);
  WaitForSingleObject(FeedThread, INFINITE);
  CloseHandle(FeedThread);
  FeedThread = nullptr;
  timeEndPeriod(1);
}
