// The playground: the project's text in an editor, compiled in the page by the same compiler as
// `orva build` (orva_compile.wasm) about 300 ms after the last change, the game beside it.
// Each game runs in a frame of its own (frame.html, the page `orva pack --web` writes): a new
// image replaces the frame, and the browser frees the old game's memory and WebGL objects with
// it; the page lends its one AudioContext to every game; a game's fatal error ends only its
// frame; keys typed into the editor never reach a game, which gets keys when its frame has the
// focus.
//
//   editor      the text, its XML colours, line numbers and the compiler's markers
//   project     the text and its files, compiled in the in-memory file system
//   game        the frames, one game at a time
//   share       links that carry the project (#p= and #f=)
//   download    the single-file page and the text
"use strict";
(function() {
  var el = function(id) { return document.getElementById(id); };
  var params = new URLSearchParams(location.search);
  // Links longer than this are cut by some chat programs and sites.
  var ShareWarnLength = 8000;
  var RebuildDelay = 300;
  var OutputRate = 22050;

  var P = window.orvaPlayground = {
    compileTimes: [],    // ms of each compile
    editToFrame: [],     // ms from an edit to the new game's first frame
    restarts: 0,
    grabFirstFrame: false,  // tests: each game's first frame goes to its Module.orvaFrame
    ready: null,         // a promise: the compiler is loaded and the first project shown
  };
  var project = {name: "game.xml", text: "", files: new Map()};  // files: name -> Uint8Array
  var compiler = null;
  var runtimeWasm = null;  // orva.wasm compiled once for every game
  var audio = null;
  var game = null;         // the frame on show
  var started = params.has("autostart");  // after the first start, games start at once
  var editedAt = null;
  var timer = 0;

  var status = function(text) { el("status").textContent = text; };

  // ---- editor

  var source = el("source"), highlight = el("highlight"), gutter = el("gutter");
  var markers = [];  // {line, column, warning, message}

  var escapeHtml = function(s) {
    return s.replace(/[&<>]/g, function(c) { return c == "&" ? "&amp;" : c == "<" ? "&lt;" : "&gt;"; });
  };

  // XML's pieces: comments, CDATA, declarations, tag names and ends, and inside a tag attribute
  // names and values.
  var Token = /<!--[\s\S]*?(?:-->|$)|<!\[CDATA\[[\s\S]*?(?:\]\]>|$)|<[?!][\s\S]*?(?:>|$)|<\/?[A-Za-z_][\w.:-]*|\/?>|"[^"]*"?|'[^']*'?|[A-Za-z_][\w.:-]*(?=\s*=)/g;

  var spans = function(text) {
    var out = [], inTag = false, m;
    Token.lastIndex = 0;
    while ((m = Token.exec(text))) {
      var t = m[0], kind = null;
      if (t.startsWith("<!--")) kind = "c";
      else if (t.startsWith("<![CDATA[") || t.startsWith("<?") || t.startsWith("<!")) kind = "d";
      else if (t[0] == "<") { kind = "t"; inTag = true; }
      else if (t == ">" || t == "/>") { kind = inTag ? "t" : null; inTag = false; }
      else if (inTag) kind = t[0] == '"' || t[0] == "'" ? "v" : "a";
      if (kind) out.push([m.index, m.index + t.length, kind]);
      if (t.length == 0) Token.lastIndex++;
    }
    return out;
  };

  // Lines start after "\n", "\r\n" or a lone "\r"; columns count characters, as the compiler's do.
  var lineStarts = function(text) {
    var starts = [0];
    for (var i = 0; i < text.length; i++) {
      var c = text.charCodeAt(i);
      if (c == 13 && text.charCodeAt(i + 1) == 10) i++;
      if (c == 10 || c == 13) starts.push(i + 1);
    }
    return starts;
  };

  var offsetOf = function(text, starts, line, column) {
    if (line < 1 || line > starts.length) return -1;
    var at = starts[line - 1];
    for (var k = 1; k < column && at < text.length; k++) at += text.codePointAt(at) > 0xffff ? 2 : 1;
    return at;
  };

  var render = function() {
    var text = source.value, starts = lineStarts(text);
    // Each marker covers the word (or the tag's name) it points at, or one character.
    var marks = [];
    markers.forEach(function(m) {
      var at = offsetOf(text, starts, m.line, m.column);
      if (at < 0) return;
      var word = /^<\/?[\w.:-]*|^[\w.:-]+/.exec(text.slice(at, at + 80));
      marks.push([at, at + (word ? word[0].length : 1), m.warning ? "mark-warning" : "mark-error", m.message]);
    });
    var cuts = new Set([0, text.length]);
    var tokens = spans(text);
    tokens.forEach(function(s) { cuts.add(s[0]); cuts.add(s[1]); });
    marks.forEach(function(s) { cuts.add(Math.min(s[0], text.length)); cuts.add(Math.min(s[1], text.length)); });
    var points = Array.from(cuts).sort(function(a, b) { return a - b; });
    var html = "", ti = 0;
    for (var i = 0; i + 1 < points.length; i++) {
      var a = points[i], b = points[i + 1];
      while (ti < tokens.length && tokens[ti][1] <= a) ti++;
      var classes = [];
      if (ti < tokens.length && tokens[ti][0] <= a) classes.push(tokens[ti][2]);
      marks.forEach(function(s) { if (s[0] <= a && a < s[1]) classes.push(s[2]); });
      var piece = escapeHtml(text.slice(a, b));
      html += classes.length ? '<span class="' + classes.join(" ") + '">' + piece + "</span>" : piece;
    }
    // A mark past the end of the text (an error at its end) shows as a space.
    marks.forEach(function(s) { if (s[0] >= text.length) html += '<span class="' + s[2] + '"> </span>'; });
    highlight.innerHTML = html + "\n ";
    var byLine = new Map();
    markers.forEach(function(m) {
      var was = byLine.get(m.line);
      byLine.set(m.line, {warning: (was ? was.warning : true) && m.warning, message: (was ? was.message + "\n" : "") + m.message});
    });
    var lines = [];
    for (var n = 1; n <= starts.length; n++) {
      var m = byLine.get(n);
      lines.push(m ? '<span class="' + (m.warning ? "warning" : "error") + '" title="' + escapeHtml(m.message).replace(/"/g, "&quot;") + '">' + n + "</span>" : String(n));
    }
    gutter.innerHTML = lines.join("\n") + "\n ";
    syncScroll();
  };

  var syncScroll = function() {
    highlight.scrollTop = source.scrollTop;
    highlight.scrollLeft = source.scrollLeft;
    gutter.scrollTop = source.scrollTop;
  };
  source.addEventListener("scroll", syncScroll);

  var showMessages = function() {
    var list = el("messages");
    list.textContent = "";
    markers.forEach(function(m) {
      var item = document.createElement("li");
      item.className = m.warning ? "warning" : "error";
      item.textContent = (m.line ? m.line + ":" + m.column + ": " : "") + (m.warning ? "warning: " : "error: ") + m.message;
      item.addEventListener("click", function() {
        var at = offsetOf(source.value, lineStarts(source.value), m.line, m.column);
        if (at < 0) return;
        source.focus();
        source.setSelectionRange(at, at);
      });
      list.appendChild(item);
    });
  };

  // Tab indents by two spaces (Escape first, and Tab leaves the editor as usual); a new line
  // keeps the indentation of the one before. Both go through the browser's own editing, so
  // that undo takes them back.
  var escaped = false;
  source.addEventListener("keydown", function(e) {
    if (e.key == "Escape") { escaped = true; return; }
    var was = escaped;
    escaped = false;
    if (e.altKey || e.ctrlKey || e.metaKey) return;
    if (e.key == "Tab" && !e.shiftKey && !was) {
      e.preventDefault();
      document.execCommand("insertText", false, "  ");
    } else if (e.key == "Enter" && !e.shiftKey) {
      var text = source.value, start = text.lastIndexOf("\n", source.selectionStart - 1) + 1;
      var indent = /^[ \t]*/.exec(text.slice(start, source.selectionStart))[0];
      e.preventDefault();
      document.execCommand("insertText", false, "\n" + indent);
    }
  });

  // Edits live in the page only: leaving it asks first.
  var edited = false;
  window.addEventListener("beforeunload", function(e) { if (edited) e.preventDefault(); });

  source.addEventListener("input", function() {
    edited = true;
    project.text = source.value;
    editedAt = performance.now();
    render();
    clearTimeout(timer);
    timer = setTimeout(build, RebuildDelay);
  });

  // ---- project

  var FS = function() { return compiler.FS; };

  var removeTree = function(path) {
    var fs = FS();
    if (!fs.analyzePath(path).exists) return;
    fs.readdir(path).forEach(function(name) {
      if (name == "." || name == "..") return;
      var child = path + "/" + name;
      if (fs.isDir(fs.stat(child).mode)) removeTree(child);
      else fs.unlink(child);
    });
    fs.rmdir(path);
  };

  // A name the project may hold: relative, in folders, without "." or ".." parts.
  var acceptableName = function(name) {
    if (!name || name.length > 255 || name.indexOf("\0") >= 0) return false;
    return name.split("/").every(function(part) { return part && part != "." && part != ".."; });
  };

  var writeFile = function(path, data) {
    var parts = path.split("/"), folder = "";
    for (var i = 1; i + 1 < parts.length; i++) {
      folder += "/" + parts[i];
      if (!FS().analyzePath(folder).exists) FS().mkdir(folder);
    }
    FS().writeFile(path, data);
  };

  // Compiles the project as `orva build` would from a folder holding its text and its files.
  var compile = function() {
    removeTree("/project");
    FS().mkdir("/project");
    project.files.forEach(function(data, name) { writeFile("/project/" + name, data); });
    writeFile("/project/" + project.name, project.text);
    var begin = performance.now();
    var size = compiler.ccall("OrvaCompile", "number", ["string"], ["/project/" + project.name]);
    P.compileTimes.push(performance.now() - begin);
    var found = [];
    compiler.UTF8ToString(compiler._OrvaCompileMessages()).split("\n").forEach(function(line) {
      var f = line.split("\t");
      if (f.length < 4) return;
      found.push({warning: f[0] == "W", line: Number(f[1]), column: Number(f[2]), message: f.slice(3).join("\t")});
    });
    found.sort(function(a, b) { return a.line - b.line || a.column - b.column; });
    var image = null;
    if (size > 0) {
      var at = compiler._OrvaCompiledImage();
      image = compiler.HEAPU8.slice(at, at + size);
    }
    return {image: image, messages: found};
  };
  P.compile = function() { return compile(); };

  var sameBytes = function(a, b) {
    if (!a || !b || a.length != b.length) return false;
    for (var i = 0; i < a.length; i++) if (a[i] != b[i]) return false;
    return true;
  };

  // Compiles; a good image that differs from the game's (or a game that has ended) restarts it.
  // On errors the last good game keeps running.
  var build = function() {
    clearTimeout(timer);
    var result = compile();
    markers = result.messages;
    render();
    showMessages();
    var errors = markers.filter(function(m) { return !m.warning; }).length;
    var warnings = markers.length - errors;
    var summary = errors ? errors + (errors == 1 ? " error" : " errors") : warnings ? warnings + (warnings == 1 ? " warning" : " warnings") : "";
    status(summary + (errors && game ? "; the last good game runs on" : ""));
    P.lastImage = result.image;
    if (!result.image) return false;
    if (!game || game.over || !sameBytes(result.image, game.image)) startGame(result.image);
    else editedAt = null;
    return true;
  };
  P.build = build;

  var showProject = function() {
    edited = false;
    source.value = project.text;
    markers = [];
    render();
    showMessages();
    showFiles();
    el("link").hidden = true;
    editedAt = null;
    build();
  };

  var showFiles = function() {
    var list = el("files");
    list.textContent = "";
    var names = Array.from(project.files.keys()).sort();
    el("fileshead").textContent = names.length ? "Files of the project" : "Files of the project: none (Add file adds one)";
    names.forEach(function(name) {
      var item = document.createElement("li");
      item.textContent = name + " (" + project.files.get(name).length + " bytes)";
      var remove = document.createElement("button");
      remove.type = "button";
      remove.textContent = "Remove";
      remove.addEventListener("click", function() {
        project.files.delete(name);
        showFiles();
        build();
      });
      item.appendChild(remove);
      list.appendChild(item);
    });
  };

  var fetchBytes = function(url) {
    return fetch(url).then(function(r) {
      if (!r.ok) throw new Error(url + ": " + r.status + " " + r.statusText);
      return r.arrayBuffer();
    }).then(function(b) { return new Uint8Array(b); });
  };

  var catalogue = [];
  var loadListed = function(entry) {
    var folder = "projects/" + encodeURIComponent(entry.name) + "/";
    var url = function(name) { return folder + name.split("/").map(encodeURIComponent).join("/"); };
    return Promise.all([fetchBytes(url(entry.text))].concat(entry.files.map(function(f) { return fetchBytes(url(f)); })))
      .then(function(all) {
        project = {name: entry.text, text: new TextDecoder().decode(all[0]), files: new Map()};
        entry.files.forEach(function(f, i) { project.files.set(f, all[i + 1]); });
        history.replaceState(null, "", location.pathname + location.search);
        showProject();
      });
  };
  P.load = function(name) {
    var entry = catalogue.find(function(e) { return e.name == name; });
    el("projects").value = name;
    return loadListed(entry);
  };

  el("projects").addEventListener("change", function() {
    P.load(el("projects").value).catch(function(e) { status("cannot load the project: " + e.message); });
  });

  el("add").addEventListener("change", function() {
    var chosen = Array.from(el("add").files);
    Promise.all(chosen.map(function(file) {
      return file.arrayBuffer().then(function(b) { project.files.set(file.name, new Uint8Array(b)); });
    })).then(function() {
      el("add").value = "";
      showFiles();
      build();
    });
  });

  // ---- game

  // The frame's page asks for its files and hands over its Module before the runtime loads.
  P.gameFiles = function(win) {
    return game && game.frame.contentWindow === win ? game.urls : [];
  };

  P.attach = function(win, Module) {
    if (!game || game.frame.contentWindow !== win) return;
    var mine = game;
    mine.module = Module;
    Module.orvaAudioContext = function(make) {
      if (!audio && make) audio = new AudioContext({sampleRate: OutputRate});
      return audio;
    };
    if (runtimeWasm) {
      Module.instantiateWasm = function(imports, done) {
        WebAssembly.instantiate(runtimeWasm, imports).then(function(instance) { done(instance); },
          function(e) { failed(mine, "ORVA Error: cannot start the runtime (" + e.message + ")"); });
        return {};
      };
    }
    if (P.grabFirstFrame) Module.orvaGrab = true;
    var fail = Module.orvaError, abort = Module.onAbort, shown = Module.orvaFrameShown, ended = Module.orvaEnded;
    var ready = Module.onRuntimeInitialized;
    Module.orvaError = function(text) { fail(text); failed(mine, text); };
    Module.onAbort = function(what) { abort(what); failed(mine, "ORVA Error: the runtime stopped (" + what + ")"); };
    Module.orvaEnded = function(frames) {
      ended(frames);
      mine.over = true;
      var line = win.document.getElementById("status");
      if (line && line.textContent) line.textContent = "The game has ended. Restart (above) starts it again.";
    };
    Module.orvaFrameShown = function() {
      shown();
      mine.firstFrame = performance.now();
      if (mine.editedAt != null) P.editToFrame.push(mine.firstFrame - mine.editedAt);
      if (mine === game) setTimeout(retire, 0);
    };
    Module.onRuntimeInitialized = function() {
      var call = Module.callMain;
      Module.callMain = function(args) { started = true; return call(args); };
      ready();
    };
    win.addEventListener("error", function(e) { failed(mine, "ORVA Error: " + e.message); });
    // The game's mouse handlers keep a click from moving the focus; a click on the game still
    // gives it the keys.
    win.addEventListener("mousedown", function() { mine.frame.focus(); }, true);
  };

  var failed = function(which, text) {
    which.over = true;
    if (which !== game) return;
    setTimeout(retire, 0);
    el("error").textContent = text;
    el("error").hidden = false;
  };

  // A replaced game is hidden at once and its sound stops being fed; it is put away once the new
  // game shows its first frame (or fails, or after a while): its WebGL objects go with its
  // context, lost then rather than when the collector finds the frame (losing a context waits
  // for the GPU, which would delay the new game), and its files' addresses are given back.
  var retiring = [];
  var retireTimer = 0;
  var hideGame = function(old) {
    // One replaced game waits at most: one replaced before it showed its successor goes now,
    // so that restarts in quick succession never pile up contexts.
    retire();
    old.frame.style.display = "none";
    try {
      var Module = old.frame.contentWindow && old.frame.contentWindow.Module;
      if (Module) clearInterval(Module.orvaPumpTimer);
    } catch (e) {}
    retiring.push(old);
    clearTimeout(retireTimer);
    retireTimer = setTimeout(retire, 3000);
  };
  var retire = function() {
    clearTimeout(retireTimer);
    retiring.splice(0).forEach(function(old) {
      try {
        var Module = old.frame.contentWindow && old.frame.contentWindow.Module;
        var gl = Module && Module.canvas && Module.canvas.getContext("webgl2");
        var lose = gl && gl.getExtension("WEBGL_lose_context");
        if (lose) lose.loseContext();
      } catch (e) {}
      old.frame.remove();
      old.urls.forEach(function(f) { URL.revokeObjectURL(f[1]); });
    });
  };

  var startGame = function(image) {
    var files = [["orva.dat", image]];
    project.files.forEach(function(data, name) { files.push([name, data]); });
    var next = {image: image, editedAt: editedAt, over: false, frame: document.createElement("iframe")};
    next.urls = files.map(function(f) { return [f[0], URL.createObjectURL(new Blob([f[1]]))]; });
    next.frame.title = "The game";
    next.frame.src = "frame.html" + (started ? "?autostart" : "");
    editedAt = null;
    if (game) hideGame(game);
    game = next;
    P.restarts++;
    P.game = next;
    el("error").hidden = true;
    el("stage").appendChild(next.frame);
  };

  el("run").addEventListener("click", function() { if (P.lastImage) startGame(P.lastImage); });

  // ---- share

  var base64 = function(bytes) {
    var text = "";
    for (var i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(text);
  };
  var base64url = function(bytes) { return base64(bytes).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, ""); };
  var fromBase64url = function(text) {
    var raw = atob(text.replace(/-/g, "+").replace(/_/g, "/"));
    var bytes = new Uint8Array(raw.length);
    for (var i = 0; i < raw.length; i++) bytes[i] = raw.charCodeAt(i);
    return bytes;
  };
  // A link is outside input: what it inflates to is held to LinkLimit bytes (a few kilobytes of
  // link can inflate to gigabytes).
  var LinkLimit = 64 << 20;
  var through = function(bytes, stream) {
    var reader = new Blob([bytes]).stream().pipeThrough(stream).getReader(), chunks = [], total = 0;
    var next = function() {
      return reader.read().then(function(got) {
        if (got.done) {
          var out = new Uint8Array(total), at = 0;
          chunks.forEach(function(c) { out.set(c, at); at += c.length; });
          return out;
        }
        total += got.value.length;
        if (total > LinkLimit) {
          reader.cancel();
          throw new Error("the project is larger than " + (LinkLimit >> 20) + " MB");
        }
        chunks.push(got.value);
        return next();
      });
    };
    return next();
  };

  // One text file: "#p=" and the text, raw deflate, base64url without padding. With files:
  // "#f=" and, compressed the same way, each file as its name, a 0 byte, its length in decimal
  // digits, a 0 byte and its bytes; the project's text comes first.
  P.shareLink = function() {
    var encoder = new TextEncoder(), text = encoder.encode(project.text);
    var form = "p", payload = text;
    if (project.files.size) {
      form = "f";
      var parts = [];
      var add = function(name, data) {
        parts.push(encoder.encode(name + "\0" + data.length + "\0"), data);
      };
      add(project.name, text);
      Array.from(project.files.keys()).sort().forEach(function(name) { add(name, project.files.get(name)); });
      payload = new Uint8Array(parts.reduce(function(n, p) { return n + p.length; }, 0));
      var at = 0;
      parts.forEach(function(p) { payload.set(p, at); at += p.length; });
    }
    return through(payload, new CompressionStream("deflate-raw")).then(function(packed) {
      return location.origin + location.pathname + "#" + form + "=" + base64url(packed);
    });
  };

  var openLink = function(hash) {
    var form = hash.slice(1, 3);
    if (form != "p=" && form != "f=") return null;
    return Promise.resolve().then(function() {
      return through(fromBase64url(hash.slice(3)), new DecompressionStream("deflate-raw"));
    }).then(function(payload) {
      var decoder = new TextDecoder();
      if (form == "p=") return {name: "game.xml", text: decoder.decode(payload), files: new Map()};
      var opened = null, at = 0;
      while (at < payload.length) {
        var nul = payload.indexOf(0, at), nul2 = payload.indexOf(0, nul + 1);
        if (nul < 0 || nul2 < 0) throw new Error("the link's files are cut short");
        var name = decoder.decode(payload.subarray(at, nul));
        var length = Number(decoder.decode(payload.subarray(nul + 1, nul2)));
        if (!(length >= 0) || nul2 + 1 + length > payload.length) throw new Error("the link's files are cut short");
        var data = payload.slice(nul2 + 1, nul2 + 1 + length);
        if (!acceptableName(name)) throw new Error("the link names a file '" + name + "' that a project cannot hold");
        if (!opened) opened = {name: name, text: decoder.decode(data), files: new Map()};
        else opened.files.set(name, data);
        at = nul2 + 1 + length;
      }
      if (!opened) throw new Error("the link holds no project");
      return opened;
    });
  };

  el("share").addEventListener("click", function() {
    P.shareLink().then(function(link) {
      history.replaceState(null, "", link);
      el("link").hidden = false;
      el("linktext").value = link;
      el("linktext").select();
      el("linknote").textContent = link.length > ShareWarnLength
        ? "This link is " + link.length + " characters long: some chat programs and sites cut links longer than " +
          ShareWarnLength + " characters."
        : link.length + " characters";
      if (navigator.clipboard) navigator.clipboard.writeText(link).catch(function() {});
    });
  });

  // ---- download

  // As `orva pack --web --single-file` writes it: a JSON string with "</" written "<\/".
  var jsonString = function(text) {
    var out = '"';
    for (var i = 0; i < text.length; i++) {
      var c = text[i], code = text.charCodeAt(i);
      if (c == '"' || c == "\\") out += "\\" + c;
      else if (c == "/" && i > 0 && text[i - 1] == "<") out += "\\/";
      else if (code < 0x20) out += "\\u" + code.toString(16).padStart(4, "0");
      else out += c;
    }
    return out + '"';
  };
  var htmlEscaped = function(text) {
    return text.replace(/[&<>"]/g, function(c) { return {"&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;"}[c]; });
  };
  // The integer at the start of an attribute, as the packer reads ResolutionIndex.
  var leadingInt = function(text) {
    var m = /^\s*([+-]?)(0[xX][0-9a-fA-F]+|\d+)/.exec(text);
    if (!m) return 0;
    var n = m[2].length > 2 && m[2][1].toLowerCase() == "x" ? parseInt(m[2].slice(2), 16) : parseInt(m[2], 10);
    return m[1] == "-" ? -n : n;
  };
  // Which files the game reads at run time, as the packer finds them.
  var pageDataFiles = function(root) {
    var names = [];
    Array.from(root.ownerDocument.getElementsByTagName("File")).forEach(function(file) {
      var base = file.getAttribute("FileName");
      if (base === null) return;
      if (!file.hasAttribute("FileNameFloatRef")) return names.push(base);
      var slash = base.lastIndexOf("/"), sub = base.slice(0, slash + 1), stem = base.slice(sub.length);
      project.files.forEach(function(data, name) {
        if (!name.startsWith(sub) || name.indexOf("/", sub.length) >= 0) return;
        var number = name.slice(sub.length + stem.length);
        if (name.slice(sub.length).startsWith(stem) && /^-?\d+$/.test(number)) names.push(name);
      });
    });
    names.sort();
    return names.filter(function(n, i) { return i == 0 || n != names[i - 1]; })
      .filter(function(n) { return acceptableName(n) && project.files.has(n); });
  };
  var replaceFirst = function(text, mark, value) {
    var at = text.indexOf(mark);
    return at < 0 ? text : text.slice(0, at) + value + text.slice(at + mark.length);
  };

  P.singleFilePage = function() {
    var image = P.lastImage;
    if (!image) return Promise.reject(new Error("the project has errors"));
    return Promise.all([fetchBytes("single-file.html"), fetchBytes("orva.js"), fetchBytes("orva.wasm")]).then(function(got) {
      var decoder = new TextDecoder();
      var template = decoder.decode(got[0]), script = decoder.decode(got[1]);
      var root = new DOMParser().parseFromString(project.text, "application/xml").documentElement;
      var title = root.getAttribute("Caption") || "ORVA";
      var resolution = root.getAttribute("ResolutionIndex");
      var index = resolution === null ? 1 : leadingInt(resolution);
      var codes = ["Screen640x480", "Screen800x600", "Screen1024x768", "Screen1280x800", "Screen1280x1024"];
      var sizes = [[640, 480], [800, 600], [1024, 768], [1280, 800], [1280, 1024]];
      if (codes.indexOf(resolution) >= 0) index = codes.indexOf(resolution);
      index = Math.max(0, Math.min(4, index));
      var files = [["orva.dat", image]].concat(pageDataFiles(root).map(function(n) { return [n, project.files.get(n)]; }));
      var tailAt = template.indexOf("    ORVA_FILES.forEach(");
      var head = template.slice(0, tailAt), tail = template.slice(tailAt);
      head = replaceFirst(head, "@TITLE@", htmlEscaped(title));
      head = replaceFirst(head, "@WIDTH@", String(sizes[index][0]));
      head = replaceFirst(head, "@HEIGHT@", String(sizes[index][1]));
      var list = "[" + files.map(function(f, i) { return (i ? ",\n[" : "\n[") + jsonString(f[0]) + ', "' + base64(f[1]) + '"]'; }).join("") + "\n]";
      head = replaceFirst(head, "@FILES@", list);
      tail = replaceFirst(tail, "@WASM@", base64(got[2]));
      tail = replaceFirst(tail, "@RUNTIME@", script.split("</script").join("<\\/script"));
      return head + tail;
    });
  };

  var save = function(name, data, type) {
    var a = document.createElement("a");
    a.href = URL.createObjectURL(new Blob([data], {type: type}));
    a.download = name;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(function() { URL.revokeObjectURL(a.href); }, 1000);
  };
  var stem = function() { return project.name.replace(/\.xml$/, "") || "game"; };

  el("page").addEventListener("click", function() {
    P.singleFilePage().then(function(page) { save(stem() + ".html", page, "text/html"); },
                            function(e) { status("no page to download: " + e.message); });
  });
  el("text").addEventListener("click", function() { save(project.name, project.text, "application/xml"); });

  // ---- start

  var runtimeReady = (WebAssembly.compileStreaming ? WebAssembly.compileStreaming(fetch("orva.wasm"))
                      : fetchBytes("orva.wasm").then(WebAssembly.compile))
    .then(function(m) { runtimeWasm = m; }, function() {});

  var openHash = function() {
    var opening = openLink(location.hash);
    if (!opening) return null;
    return opening.then(function(opened) {
      project = opened;
      el("projects").value = "";
      showProject();
    }, function(e) {
      // A damaged link (cut short, mistyped) opens the first demo and says why.
      return P.load("default").then(function() { status("cannot open the link: " + e.message); });
    });
  };
  window.addEventListener("hashchange", function() { if (compiler) openHash(); });

  status("Loading the compiler...");
  P.ready = Promise.all([
    OrvaCompiler({print: function(t) { console.log(t); }, printErr: function(t) { console.error(t); }}),
    fetch("projects/index.json").then(function(r) { return r.json(); }),
    runtimeReady,
  ]).then(function(got) {
    compiler = got[0];
    catalogue = got[1];
    var menu = el("projects"), groups = {};
    var blank = document.createElement("option");
    blank.value = "";
    blank.textContent = "(your project)";
    blank.disabled = true;
    menu.appendChild(blank);
    catalogue.forEach(function(entry) {
      if (!groups[entry.group]) {
        groups[entry.group] = document.createElement("optgroup");
        groups[entry.group].label = entry.group;
        menu.appendChild(groups[entry.group]);
      }
      var option = document.createElement("option");
      option.value = entry.name;
      option.textContent = entry.name;
      groups[entry.group].appendChild(option);
    });
    status("");
    return openHash() || P.load(params.get("project") || "default");
  });
})();
