// The window layer in the browser: the page's canvas at the game's resolution (the page scales
// it to fit, aspect kept), a WebGL 2 context, keys and mouse from the page's events into
// KeyState and the mouse position as the desktop layer gives them, the timer from the page's
// clock, the frame loop on animation frames, full screen, and a pause while the tab is hidden.
//
//   state          globals of window.h and of this file
//   page           the JavaScript side: canvas, listeners, status, full screen
//   input          what the listeners call
//   start-up       StartPlatform, key map, fatal errors in the page
//   window         OpenWindow and the frame loop
#include <emscripten.h>
#include <emscripten/html5.h>
#include <emscripten/html5_webgl.h>
#include <GLES3/gl3.h>

#include <cstdlib>
#include <cstring>

#include "platform/es_entry_points.h"
#include "platform/gl_context.h"
#include "platform/signals.h"
#include "platform/system.h"
#include "platform/web_window.h"
#include "platform/window.h"
#include "platform/window_messages.h"

// ---- state

int32_t ScreenWidth = 0;
int32_t ScreenHeight = 0;
uint8_t IsFullscreen = 0;
uint64_t PreviewParent = 0;

namespace {
EMSCRIPTEN_WEBGL_CONTEXT_HANDLE Context = 0;
double TimerStart = 0;
// Milliseconds the page spent hidden: the game's clock does not run while nobody sees it.
double HiddenTotal = 0;
double HiddenSince = -1;
bool LoopRunning = false;
bool (*LoopStep)(void*) = nullptr;
void* LoopContext = nullptr;
void (*LoopEnd)(void*) = nullptr;
void* LoopEndContext = nullptr;
void (*PresentHook)(void*) = nullptr;
void* PresentHookContext = nullptr;
TAudioPump AudioPump = nullptr;
bool FixedAudioSteps = false;
}  // namespace

// ---- page

// Listeners on the page. Keys: the browser's keyCode is the engine's virtual-key number for
// letters, digits, arrows, space, Escape, Enter, F1-F12, the keypad and the punctuation keys.
// Keys the game may read lose their browser meaning (space and the arrows would scroll the
// page); browser shortcuts with Ctrl or Meta keep theirs. F11 asks for full screen.
// Mouse: positions in the canvas's own pixels, wherever the page has scaled it to (the canvas
// is drawn with object-fit: contain, so letterbox bars are outside the picture).
EM_JS(void, OrvaWebListen, (), {
  var canvas = Module['canvas'];
  Module['orvaCanvasPoint'] = function(e) {
    var r = canvas.getBoundingClientRect();
    var s = Math.min(r.width / canvas.width, r.height / canvas.height);
    if (!(s > 0)) s = 1;
    var left = r.left + (r.width - canvas.width * s) / 2;
    var top = r.top + (r.height - canvas.height * s) / 2;
    return [Math.floor((e.clientX - left) / s), Math.floor((e.clientY - top) / s)];
  };
  Module['orvaFullscreen'] = function() {
    if (document.fullscreenElement) document.exitFullscreen();
    else if (canvas.requestFullscreen) canvas.requestFullscreen().catch(function() {});
  };
  // Keys typed into a text field or an editor of the page are that field's, not the game's.
  var typing = function(e) {
    var t = e.target;
    return !!t && (t.isContentEditable || t.tagName == 'INPUT' || t.tagName == 'TEXTAREA' || t.tagName == 'SELECT');
  };
  window.addEventListener('keydown', function(e) {
    if (typing(e)) return;
    if (e.keyCode == 122) { e.preventDefault(); Module['orvaFullscreen'](); return; }
    if (e.ctrlKey || e.metaKey) return;
    if (e.keyCode > 0 && e.keyCode < 256) {
      _OrvaWebKey(e.keyCode, 1);
      if (e.keyCode < 112 || e.keyCode > 123) e.preventDefault();
    }
  });
  window.addEventListener('keyup', function(e) {
    if (typing(e)) return;
    if (e.keyCode > 0 && e.keyCode < 256) _OrvaWebKey(e.keyCode, 0);
  });
  window.addEventListener('mousemove', function(e) {
    var p = Module['orvaCanvasPoint'](e);
    _OrvaWebMouseMove(p[0], p[1]);
  });
  canvas.addEventListener('mousedown', function(e) {
    var p = Module['orvaCanvasPoint'](e);
    _OrvaWebMouseMove(p[0], p[1]);
    _OrvaWebButton(e.button, 1);
    e.preventDefault();
  });
  window.addEventListener('mouseup', function(e) { _OrvaWebButton(e.button, 0); });
  canvas.addEventListener('contextmenu', function(e) { e.preventDefault(); });
  // A key held while the page loses the focus never sends its release.
  window.addEventListener('blur', function() { _OrvaWebReleaseAll(); });
  document.addEventListener('visibilitychange', function() { _OrvaWebVisibility(document.hidden ? 1 : 0); });
  // The sound is topped up between frames too: an animation frame can come late.
  Module['orvaPumpTimer'] = setInterval(function() { _OrvaWebPumpTimer(); }, 10);
});

EM_JS(void, OrvaWebSizeCanvas, (int width, int height, const char* caption), {
  var canvas = Module['canvas'];
  canvas.width = width;
  canvas.height = height;
  if (caption) document.title = UTF8ToString(caption);
  if (Module['orvaCanvasSized']) Module['orvaCanvasSized'](width, height);
});

EM_JS(int, OrvaWebPageHidden, (), { return document.hidden ? 1 : 0; });

EM_JS(void, OrvaWebStatus, (const char* text), {
  if (Module['orvaStatus']) Module['orvaStatus'](UTF8ToString(text));
});

EM_JS(void, OrvaWebShowError, (const char* message), {
  var text = 'ORVA Error: ' + UTF8ToString(message);
  clearInterval(Module['orvaPumpTimer']);
  if (Module['orvaError']) Module['orvaError'](text);
});

// The drawing buffer has alpha, as the desktop's has: frames copied into textures (the glyph
// bitmaps among them) keep what was drawn there. The page must still show the frame opaque, as a
// window does, so the alpha goes to 1 before the browser takes the frame; the state the ES layer
// keeps is put back as it was.
EM_JS(void, OrvaWebOpaqueFrame, (), {
  var gl = GLctx;
  if (!gl) return;
  var mask = gl.getParameter(gl.COLOR_WRITEMASK), clear = gl.getParameter(gl.COLOR_CLEAR_VALUE);
  var scissor = gl.isEnabled(gl.SCISSOR_TEST), framebuffer = gl.getParameter(gl.FRAMEBUFFER_BINDING);
  if (framebuffer) gl.bindFramebuffer(gl.FRAMEBUFFER, null);
  if (scissor) gl.disable(gl.SCISSOR_TEST);
  gl.colorMask(false, false, false, true);
  gl.clearColor(0, 0, 0, 1);
  gl.clear(gl.COLOR_BUFFER_BIT);
  gl.colorMask(mask[0], mask[1], mask[2], mask[3]);
  gl.clearColor(clear[0], clear[1], clear[2], clear[3]);
  if (scissor) gl.enable(gl.SCISSOR_TEST);
  if (framebuffer) gl.bindFramebuffer(gl.FRAMEBUFFER, framebuffer);
});

EM_JS(void, OrvaWebFrameShown, (), {
  if (Module['orvaFrameShown']) Module['orvaFrameShown']();
});

// ---- input

extern "C" {

EMSCRIPTEN_KEEPALIVE void OrvaWebKey(int keyCode, int down) {
  WindowProcedure({down ? MsgKeyDown : MsgKeyUp, static_cast<uint32_t>(keyCode), 0});
}

// A message carries each coordinate as an unsigned 16-bit half, as on the desktop; a position
// left of or above the canvas (a drag that leaves it) arrives as the canvas's edge.
EMSCRIPTEN_KEEPALIVE void OrvaWebMouseMove(int x, int y) {
  WindowProcedure({MsgMouseMove, 0, PackMousePoint(x < 0 ? 0 : x, y < 0 ? 0 : y)});
}

EMSCRIPTEN_KEEPALIVE void OrvaWebButton(int button, int down) {
  if (button == 0) WindowProcedure({down ? MsgLButtonDown : MsgLButtonUp, 0, 0});
  if (button == 2) WindowProcedure({down ? MsgRButtonDown : MsgRButtonUp, 0, 0});
}

EMSCRIPTEN_KEEPALIVE void OrvaWebReleaseAll() {
  std::memset(KeyState, 0, sizeof KeyState);
}

EMSCRIPTEN_KEEPALIVE void OrvaWebVisibility(int hidden) {
  double now = emscripten_get_now();
  if (hidden && HiddenSince < 0) {
    HiddenSince = now;
    if (LoopRunning) emscripten_pause_main_loop();
  } else if (!hidden && HiddenSince >= 0) {
    HiddenTotal += now - HiddenSince;
    HiddenSince = -1;
    if (LoopRunning) emscripten_resume_main_loop();
  }
}

// The position GetMousePosition gives, x * 65536 + y: the browser tests check the page's mapping.
EMSCRIPTEN_KEEPALIVE int OrvaWebMousePosition() {
  TMousePoint p = GetMousePosition();
  return p.X * 65536 + p.Y;
}

EMSCRIPTEN_KEEPALIVE void OrvaWebPumpTimer() {
  if (LoopRunning && HiddenSince < 0) PumpAudio(-1);
}

}  // extern "C"

// ---- start-up

namespace {
void ShowFatalInPage(const char* message) {
  if (LoopRunning) emscripten_cancel_main_loop();
  LoopRunning = false;
  OrvaWebShowError(message);
}
}  // namespace

void StartPlatform() {
  TimerStart = emscripten_get_now();
  FillKeyMap(KeyMap);
  std::memset(KeyState, 0, sizeof KeyState);
  SetFatalBoxHook(ShowFatalInPage);
  OrvaWebListen();
  // A page opened in a background tab starts hidden, with no event to say so.
  if (OrvaWebPageHidden()) OrvaWebVisibility(1);
}

void StopPlatform() { SetFatalBoxHook(nullptr); }

void ShowPageStatus(const char* text) { OrvaWebStatus(text ? text : ""); }

// ---- timer and input

float GetTime() {
  double hidden = HiddenTotal + (HiddenSince >= 0 ? emscripten_get_now() - HiddenSince : 0);
  return static_cast<float>((emscripten_get_now() - TimerStart - hidden) / 1000.0);
}

// As on the desktop: the last position the page reported, held to the picture.
TMousePoint GetMousePosition() { return ClampToFrame(LastMousePoint); }

// The browser shows the canvas when the animation frame's callback returns.
void PresentFrame() {
  if (PresentHook) PresentHook(PresentHookContext);
  OrvaWebOpaqueFrame();
}

void SetPresentHook(void (*hook)(void* context), void* context) {
  PresentHook = hook;
  PresentHookContext = context;
}

// ---- window

void OpenWindow(int32_t* width, int32_t* height, bool, const char* caption) {
  // The page is the window: full screen is the player's choice (a key or the page's button),
  // never the game's, since a browser grants it only after a click or a key.
  IsFullscreen = 0;
  OrvaWebSizeCanvas(*width, *height, caption);
  EmscriptenWebGLContextAttributes attributes;
  emscripten_webgl_init_context_attributes(&attributes);
  attributes.majorVersion = 2;
  attributes.minorVersion = 0;
  attributes.alpha = true;  // as the desktop's (see OrvaWebOpaqueFrame)
  attributes.depth = true;
  attributes.stencil = true;
  attributes.antialias = false;
  attributes.premultipliedAlpha = false;
  attributes.preserveDrawingBuffer = false;
  Context = emscripten_webgl_create_context("#canvas", &attributes);
  if (Context <= 0) FatalError("Unable to create an OpenGL rendering context (this browser offers no WebGL 2)");
  if (emscripten_webgl_make_context_current(Context) != EMSCRIPTEN_RESULT_SUCCESS)
    FatalError("Unable to activate OpenGL rendering context");
  ScreenWidth = *width;
  ScreenHeight = *height;
}

void CloseWindow() {
  if (Context > 0) emscripten_webgl_destroy_context(Context);
  Context = 0;
}

bool OpenHiddenContext(int32_t, int32_t) { return false; }
void CloseHiddenContext() {}

void ReuseWindow(int32_t* width, int32_t* height, const char* caption) {
  OrvaWebSizeCanvas(*width, *height, caption);
  ScreenWidth = *width;
  ScreenHeight = *height;
}

// A page's only OpenGL is WebGL 2, which the engine's OpenGL 1.1 layer on ES 3.0 drives; there
// is no system OpenGL 1.1 to bind.
const char* const OpenGLLibraryName = "";
void UseOpenGLES(bool) {}
bool UsesOpenGLES() { return true; }
bool OpenGLESClientArrays() { return false; }
// The entry points the ES layer looks up, by name. Asking emscripten for any name would bring
// every WebGL function's glue into the page.
namespace {
struct TEsEntry {
  const char* Name;
  void* Address;
};
#define ORVA_ES(ret, name, params) {"gl" #name, reinterpret_cast<void*>(&gl##name)},
const TEsEntry EsEntries[] = {ORVA_ES_ENTRY_POINTS(ORVA_ES)};
#undef ORVA_ES
}  // namespace

void* OpenGLESEntryPoint(const char* name) {
  for (const TEsEntry& entry : EsEntries)
    if (std::strcmp(entry.Name, name) == 0) return entry.Address;
  return nullptr;
}

// A page has no host windows.
const uint64_t LargestWindowId = 0;
void UseHeadlessVideo() {}
void UseHostWindow(uint64_t) {}
bool UsesHostWindow() { return false; }
// A page is never asked to end by a signal.
void EndOnTermSignals() {}
bool TermSignalled() { return false; }

// ---- frame loop

void SetLoopEndHandler(void (*handler)(void*), void* context) {
  LoopEnd = handler;
  LoopEndContext = context;
}

void SetAudioPump(TAudioPump pump) { AudioPump = pump; }

void PumpAudio(int32_t frames) {
  if (AudioPump && (frames >= 0 || !FixedAudioSteps)) AudioPump(frames);
}

void SetFixedAudioSteps(bool on) { FixedAudioSteps = on; }

namespace {
void EndLoop() {
  emscripten_cancel_main_loop();
  LoopRunning = false;
  if (LoopEnd) LoopEnd(LoopEndContext);
}

bool FirstFrameShown = false;

void OnAnimationFrame(void*) {
  if (TakeQuitMessage()) return EndLoop();
  // A loop started while the page was hidden waits for it to be shown.
  if (HiddenSince >= 0) return emscripten_pause_main_loop();
  PumpAudio(-1);
  if (!LoopStep(LoopContext)) return EndLoop();
  if (!FirstFrameShown) {
    FirstFrameShown = true;
    OrvaWebFrameShown();
  }
}
}  // namespace

// The page's loop is inverted: each animation frame runs one step, and this call does not
// return to its caller (the browser unwinds the stack and calls back); the loop's end goes to
// the handler of SetLoopEndHandler.
void MessageLoop(bool (*step)(void*), void* context) {
  LoopStep = step;
  LoopContext = context;
  LoopRunning = true;
  emscripten_set_main_loop_arg(OnAnimationFrame, nullptr, 0, 1);
}
