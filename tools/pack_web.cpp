// orva pack --web GAME.xml -o DIR [--single-file] [--player RUNTIME_DIR]: a game for the browser.
// DIR gets index.html, the web runtime (orva.js, orva.wasm) and game/ with the image (orva.dat)
// and the data files the project reads; any static web server can serve it. --single-file
// writes one HTML file instead, with the runtime and the files inside, that also plays when
// opened from disk.
//
//   data files    which files of the project's folder the game reads
//   page          the HTML page and its loader
//   pack          RunPackWeb
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "authoring/base64.h"
#include "authoring/compiler.h"
#include "platform/data_file.h"
#include "tools/commands.h"
#include "tools/output_folder.h"
#include "tools/pack_web.h"

namespace {

// ---- data files

struct TGameFile {
  std::string Name;  // relative to the game's folder, as the game asks for it
  std::vector<uint8_t> Data;
};

std::string FolderOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// The image and every data file the game reads, gathered by the player's own rule: a name the
// player would refuse (a "..", a link that leads outside the game's folder, not a regular file)
// is an error naming it; a whole name that is not there is left out with a warning.
bool GatherGameFiles(const std::string& xmlPath, const std::vector<uint8_t>& image, std::vector<TGameFile>* files,
                     TDataFiles* data, std::string* error) {
  files->push_back({"orva.dat", image});
  *data = GameDataFiles(xmlPath, image);
  std::vector<TDataFileBytes> found;
  std::vector<std::string> missing;
  if (!GatherDataFiles(*data, &found, &missing, error)) return false;
  for (const std::string& name : missing)
    std::fprintf(stderr, "orva pack: warning: the game reads '%s', which is not there to pack\n", name.c_str());
  for (TDataFileBytes& file : found) files->push_back({file.Name, std::move(file.Data)});
  return true;
}

// ---- page

// The page: the canvas fills the window with its aspect kept, a bar below holds the status line
// and the full-screen button. The loader puts the files into /game, then waits for a click or a
// key ("autostart" in the address skips that; "fixed-step", "frames=N" and "silent" pass the
// runtime's test options on, "capture" keeps the sound blocks for tests).
const char PageHead[] = R"page(<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>@TITLE@</title>
<style>
html, body { margin: 0; height: 100%; background: #000; color: #ccc; font: 15px sans-serif; overflow: hidden; }
#stage { position: absolute; left: 0; top: 0; right: 0; bottom: 2.2em; }
#canvas { display: block; width: 100%; height: 100%; object-fit: contain; outline: none; }
#overlay { position: absolute; left: 0; top: 0; right: 0; bottom: 2.2em; display: flex; align-items: center;
           justify-content: center; font-size: 26px; color: #fff; cursor: pointer; }
#bar { position: absolute; left: 0; right: 0; bottom: 0; height: 2.2em; display: flex; align-items: center;
       gap: 1em; padding: 0 0.7em; }
#status { flex: 1; }
[hidden] { display: none !important; }
#error { position: absolute; left: 10%; right: 10%; top: 30%; padding: 1em; background: #300; color: #fff;
         border: 1px solid #c44; white-space: pre-wrap; font: 16px monospace; }
</style>
</head>
<body>
<div id="stage"><canvas id="canvas" width="@WIDTH@" height="@HEIGHT@"></canvas></div>
<div id="overlay" hidden>click or press a key to start</div>
<div id="bar"><span id="status">Loading...</span><button id="full" type="button">Full screen (F11)</button></div>
<div id="error" hidden></div>
<script>
"use strict";
var ORVA_FILES = @FILES@;
(function() {
  var el = function(id) { return document.getElementById(id); };
  var params = new URLSearchParams(location.search);
  var args = [];
  if (params.has("fixed-step")) args.push("--fixed-step");
  if (params.get("frames")) args.push("--frames", params.get("frames"));
  if (params.has("silent")) args.push("-s");
  var autostart = params.has("autostart") || params.has("fixed-step");
  // Tests: "capture" keeps a copy of every sound block queued (Module.orvaCapture).
  var status = function(text) { el("status").textContent = text; };
  var failed = false;
  var fail = function(text) {
    failed = true;
    var box = el("error");
    box.textContent = text;
    box.hidden = false;
    el("overlay").hidden = true;
    status("");
  };
  window.orvaTimes = {start: performance.now()};
  // [name, bytes] pairs: a file may be called anything the game may read, "__proto__" too.
  var files = [];
  var Module = window.Module = {
    canvas: el("canvas"),
    arguments: args,
    print: function(text) { console.log(text); },
    printErr: function(text) { console.error(text); },
    orvaStatus: status,
    orvaError: fail,
    orvaNeedGesture: function() { status("click or press a key to start the sound"); },
    orvaSoundStarted: function() { status(""); },
    orvaFrameShown: function() { window.orvaTimes.firstFrame = performance.now(); },
    orvaCanvasSized: function() {},
    orvaEnded: function(frames) {
      window.orvaTimes.ended = frames;
      if (!failed) status("The game has ended. Reload the page to play again.");
    },
    onAbort: function(what) { if (!failed) fail("ORVA Error: the runtime stopped (" + what + ")"); },
    preRun: [function() {
      FS.mkdir("/game");
      files.forEach(function(file) {
        var parts = file[0].split("/"), path = "/game";
        for (var i = 0; i + 1 < parts.length; i++) {
          path += "/" + parts[i];
          try { FS.mkdir(path); } catch (e) {}
        }
        FS.writeFile("/game/" + file[0], file[1]);
      });
    }],
    onRuntimeInitialized: function() {
      window.orvaTimes.ready = performance.now();
      status("");
      var start = function() {
        el("overlay").hidden = true;
        window.orvaTimes.main = performance.now();
        Module.callMain(args);
      };
      if (autostart) return start();
      var overlay = el("overlay");
      overlay.hidden = false;
      // The key or button that starts the page is the page's, not the game's: the game's
      // listeners, added while this event is still under way, must not see it, nor its repeats
      // while it is held, nor its release. A fresh press of it (its release was never seen: the
      // page lost the focus) is the game's again.
      var swallow = function(down, up, same) {
        var eat = function(e) {
          if (!same(e)) return;
          var fresh = e.type == down && !e.repeat;
          if (fresh || e.type == up) {
            window.removeEventListener(down, eat, true);
            window.removeEventListener(up, eat, true);
          }
          if (fresh) return;
          e.preventDefault();
          e.stopImmediatePropagation();
        };
        window.addEventListener(down, eat, true);
        window.addEventListener(up, eat, true);
      };
      var once = function(e) {
        window.removeEventListener("keydown", once, true);
        window.removeEventListener("mousedown", once, true);
        e.preventDefault();
        e.stopImmediatePropagation();
        if (e.type == "keydown") swallow("keydown", "keyup", function(k) { return k.keyCode == e.keyCode; });
        else swallow("mousedown", "mouseup", function(m) { return m.button == e.button; });
        start();
      };
      window.addEventListener("keydown", once, true);
      window.addEventListener("mousedown", once, true);
    }
  };
  if (params.has("capture")) Module.orvaCapture = [];
  el("full").addEventListener("click", function() { if (Module.orvaFullscreen) Module.orvaFullscreen(); });
  window.addEventListener("error", function(e) { if (!failed) fail("ORVA Error: " + e.message); });
  var decode = function(text) {
    var raw = atob(text), bytes = new Uint8Array(raw.length);
    for (var i = 0; i < raw.length; i++) bytes[i] = raw.charCodeAt(i);
    return bytes;
  };
  var run = function() {
)page";

// Folder form: the files come from game/ beside the page, each by its name and its address (the
// name with every byte a URL could read otherwise escaped), the runtime from orva.js.
const char PageFolderLoad[] = R"page(    Promise.all(ORVA_FILES.map(function(file) {
      return fetch(file[1]).then(function(r) {
        if (!r.ok) throw new Error("game/" + file[0] + ": " + r.status + " " + r.statusText);
        return r.arrayBuffer();
      }).then(function(data) { files.push([file[0], new Uint8Array(data)]); });
    })).then(function() {
      var script = document.createElement("script");
      script.src = "orva.js";
      script.onerror = function() { fail("ORVA Error: cannot load orva.js"); };
      document.body.appendChild(script);
    }).catch(function(e) {
      fail("ORVA Error: cannot load the game's files (" + e.message + ")." +
           (location.protocol == "file:" ? " Serve this folder with a web server, or pack the game with --single-file." : ""));
    });
  };
  run();
})();
</script>
</body>
</html>
)page";

// Single-file form: the files and the runtime's wasm are base64 in the page, its script inline.
const char PageSingleLoad[] = R"page(    ORVA_FILES.forEach(function(file) { files.push([file[0], decode(file[1])]); });
    Module.wasmBinary = decode(document.getElementById("orva-wasm").textContent);
  };
  window.orvaRun = run;
})();
</script>
<script id="orva-wasm" type="application/octet-stream">@WASM@</script>
<script>orvaRun();</script>
<script>
@RUNTIME@
</script>
</body>
</html>
)page";

std::string HtmlEscaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else if (c == '"') out += "&quot;";
    else out += c;
  }
  return out;
}

// A JSON string; "</" is written "<\/" so that no text can end the script early.
std::string JsonString(const std::string& text) {
  std::string out = "\"";
  char escape[8];
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '/' && i > 0 && text[i - 1] == '<') {
      out += "\\/";
    } else if (c < 0x20) {
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// A relative URL for a file of the site: every byte but letters, digits, "-._~" and the
// folder separator is percent-escaped, so "#", "?", "%", "\" and spaces stay part of the name and
// the server finds the file by its exact bytes.
std::string UrlPath(const std::string& path) {
  static const char Hex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : path) {
    unsigned char b = static_cast<unsigned char>(c);
    if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') ||
        (b != 0 && std::strchr("-._~/", b) != nullptr)) {
      out += c;
    } else {
      out += '%';
      out += Hex[b >> 4];
      out += Hex[b & 15];
    }
  }
  return out;
}

std::string Base64Encode(const std::vector<uint8_t>& data) {
  std::string text = EncodeBase64(data, static_cast<size_t>(-1), "");
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

void Replace(std::string* text, const std::string& mark, const std::string& value) {
  size_t at = text->find(mark);
  if (at != std::string::npos) text->replace(at, mark.size(), value);
}

// A page names its files in UTF-8 text: a name that is not cannot reach the game in the page.
bool IsUtf8(const std::string& text) {
  size_t i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    size_t more = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : 4;
    if (more == 4 || i + more >= text.size()) return false;
    uint32_t code = more == 0 ? c : c & (0x3F >> more);
    for (size_t k = 1; k <= more; ++k) {
      unsigned char next = static_cast<unsigned char>(text[i + k]);
      if ((next >> 6) != 2) return false;
      code = code << 6 | (next & 0x3F);
    }
    // No overlong forms, no surrogates, nothing past U+10FFFF.
    static const uint32_t Least[] = {0, 0x80, 0x800, 0x10000};
    if (code < Least[more] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return false;
    i += more + 1;
  }
  return true;
}

// The name with every byte that is not printable ASCII written as \xHH, for a message.
std::string Printable(const std::string& text) {
  std::string out;
  char hex[8];
  for (char c : text) {
    unsigned char b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b < 0x7F) {
      out += c;
    } else {
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      out += hex;
    }
  }
  return out;
}

// A single-file page carries its files as base64 text inside the HTML, which a browser must
// load, parse and decode at once: beyond this the page takes minutes or never starts.
constexpr size_t SingleFileLimit = 32000000;

// ---- pack

std::string RuntimeBesideThisProgram() {
  char path[4096];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "web_runtime";
  std::string self(path, static_cast<size_t>(n));
  return FolderOf(self) + "/web_runtime";
}

int Failed(const std::string& message) {
  std::fprintf(stderr, "orva pack: %s\n", message.c_str());
  return ExitInputError;
}

}  // namespace

int RunPackWeb(const TCommandLine& line, bool singleFile) {
  const std::string& xmlPath = line.Inputs[0];
  TCompileResult result = CompileProjectFile(xmlPath, true, line.WarningsAreErrors);
  if (ReportResult(result) != ExitOk) return ExitInputError;

  std::string error;
  std::string runtime = line.Player.empty() ? RuntimeBesideThisProgram() : line.Player;
  std::vector<uint8_t> runtimeJs, runtimeWasm;
  if (!ReadWholeFile(runtime + "/orva.js", &runtimeJs, &error) || !ReadWholeFile(runtime + "/orva.wasm", &runtimeWasm, &error))
    return Failed(error + " (build the web runtime with 'make web', or give its folder with --player)");

  std::vector<TGameFile> files;
  TDataFiles data;
  if (!GatherGameFiles(xmlPath, result.Image, &files, &data, &error)) return Failed(error);
  std::string folder = FolderOf(xmlPath);

  // What only a page needs of its files: names it can write down, and, in one file, a size a
  // browser can load.
  for (const TGameFile& file : files)
    if (!IsUtf8(file.Name))
      return Failed("the data file name '" + Printable(file.Name) +
                    "' is not UTF-8 text, which a web page cannot hand to the game; rename the file and its FileName");
  if (singleFile) {
    size_t total = 0;
    for (const TGameFile& file : files) total += file.Data.size();
    if (total > SingleFileLimit) {
      char sizes[160];
      std::snprintf(sizes, sizeof sizes, "the game's image and data files come to %.1f MB, more than the %zu MB a single-file page carries",
                    static_cast<double>(total) / 1e6, SingleFileLimit / 1000000);
      return Failed(std::string(sizes) + "; pack the site as a folder instead: orva pack --web " + xmlPath + " -o FOLDER");
    }
  }

  // Nothing is written over what the packing reads: the project and its files, the data files,
  // the runtime, orva itself. Every output is checked before the first one is written.
  std::vector<TNamedInput> inputs = ProjectInputs(xmlPath);
  inputs.push_back({runtime + "/orva.js", "the web runtime"});
  inputs.push_back({runtime + "/orva.wasm", "the web runtime"});
  inputs.push_back({OwnProgramPath(), "orva itself"});
  for (size_t i = 1; i < files.size(); ++i) inputs.push_back({folder + "/" + files[i].Name, "a data file the game reads"});
  std::vector<std::string> outputs;
  if (singleFile) {
    outputs.push_back(line.Output);
  } else {
    for (const TGameFile& file : files) outputs.push_back(line.Output + "/game/" + file.Name);
    for (const char* name : {"/orva.js", "/orva.wasm", "/index.html"}) outputs.push_back(line.Output + name);
  }
  for (const std::string& output : outputs)
    if (!OutputIsNoInput("pack", output, inputs, &data)) return ExitInputError;

  pugi::xml_document document;
  document.load_file(xmlPath.c_str());
  pugi::xml_node root = document.first_child();
  std::string title = root.attribute("Caption").value();
  if (title.empty()) title = "ORVA";
  // The canvas's size before the game sets it: the project's resolution, as the player opens it.
  int index = root.attribute("ResolutionIndex").as_int(1);
  std::string resolution = root.attribute("ResolutionIndex").value();
  static const char* const Codes[] = {"Screen640x480", "Screen800x600", "Screen1024x768", "Screen1280x800", "Screen1280x1024"};
  static const int Sizes[][2] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 800}, {1280, 1024}};
  for (int i = 0; i < 5; ++i)
    if (resolution == Codes[i]) index = i;
  index = std::clamp(index, 0, 4);

  std::string page = PageHead;
  Replace(&page, "@TITLE@", HtmlEscaped(title));
  Replace(&page, "@WIDTH@", std::to_string(Sizes[index][0]));
  Replace(&page, "@HEIGHT@", std::to_string(Sizes[index][1]));
  if (singleFile) {
    std::string list = "[";
    for (size_t i = 0; i < files.size(); ++i)
      list += (i ? ",\n[" : "\n[") + JsonString(files[i].Name) + ", \"" + Base64Encode(files[i].Data) + "\"]";
    Replace(&page, "@FILES@", list + "\n]");
    std::string tail = PageSingleLoad;
    Replace(&tail, "@WASM@", Base64Encode(runtimeWasm));
    std::string script(runtimeJs.begin(), runtimeJs.end());
    // Inline script text must not hold its own end tag.
    for (size_t at = 0; (at = script.find("</script", at)) != std::string::npos; at += 2) script.replace(at, 2, "<\\/");
    Replace(&tail, "@RUNTIME@", script);
    page += tail;
    if (!WriteWholeFile(line.Output, std::vector<uint8_t>(page.begin(), page.end()), 0644, &error)) return Failed(error);
    return ExitOk;
  }

  std::string list = "[";
  for (size_t i = 0; i < files.size(); ++i)
    list += (i ? ",\n[" : "\n[") + JsonString(files[i].Name) + ", " + JsonString(UrlPath("game/" + files[i].Name)) + "]";
  Replace(&page, "@FILES@", list + "\n]");
  page += PageFolderLoad;
  // The whole site is written beside its folder and put in its place at once: a pack that fails
  // leaves the old site as it was, and files an earlier pack wrote and this one does not are gone.
  TOutputFolder site;
  if (!site.Open(line.Output, {"index.html", "orva.js", "orva.wasm", "game"}, inputs, &error)) return Failed(error);
  const std::string& out = site.Path();
  // A failed write names the file by its place in the site.
  auto failedWrite = [&](std::string message) {
    for (size_t at = 0; (at = message.find(out, at)) != std::string::npos; at += line.Output.size())
      message.replace(at, out.size(), line.Output);
    return Failed(message + " (the folder '" + line.Output + "' is left as it was)");
  };
  if (!MakeFolderPath(out + "/game", &error)) return failedWrite(error);
  for (const TGameFile& file : files) {
    std::string path = out + "/game/" + file.Name;
    if (!MakeFolderPath(FolderOf(path), &error) || !WriteWholeFile(path, file.Data, 0644, &error)) return failedWrite(error);
  }
  if (!WriteWholeFile(out + "/orva.js", runtimeJs, 0644, &error) || !WriteWholeFile(out + "/orva.wasm", runtimeWasm, 0644, &error) ||
      !WriteWholeFile(out + "/index.html", std::vector<uint8_t>(page.begin(), page.end()), 0644, &error))
    return failedWrite(error);
  if (!site.Commit(&error)) return failedWrite(error);
  if (!error.empty()) std::fprintf(stderr, "orva pack: warning: %s\n", error.c_str());
  return ExitOk;
}
