// Browser tests of the web runtime in Debian's headless Chromium (WebGL 2 through SwiftShader):
//   node tests/web/web_tests.mjs BUILD SOURCE
// BUILD holds orva and web_runtime/ (scripts/build-web.sh); SOURCE is the source tree. Each case
// packs its game with orva pack --web into a work folder, serves it over HTTP from this process
// and drives the page with real key events. Prints one line per case and "N passed, N failed".
//
//   helpers     PNG and WAV readers, frame comparison, the static server
//   cases       the default demo's frame, Flock's frame (its data file read), Rocks played
//               with keys, the mouse, a hidden page; the page as a site (the start key, a page
//               that starts hidden, ?autostart's sound, data file names that mean something in
//               a URL); the music's samples, a broken game, the single-file page from disk;
//               a page's own text field; the playground (compiles, edits, markers, keys,
//               restarts, links, downloads)
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import { launchBrowser, serveFolder } from "./page_host.mjs";
import os from "node:os";
import path from "node:path";
import zlib from "node:zlib";

const [build, source] = process.argv.slice(2).map((p) => path.resolve(p));
const orva = path.join(build, "orva");
const runtime = path.join(build, "web_runtime");
const work = fs.mkdtempSync(path.join(os.tmpdir(), "orva-web-"));

// ---- helpers

// 8-bit RGB or RGBA, not interlaced: what orva shot writes.
function readPng(file) {
  const data = fs.readFileSync(file);
  let at = 8, width = 0, height = 0, channels = 3;
  const idat = [];
  while (at < data.length) {
    const length = data.readUInt32BE(at), type = data.toString("latin1", at + 4, at + 8);
    const body = data.subarray(at + 8, at + 8 + length);
    if (type === "IHDR") {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || body[12] !== 0) throw new Error(`${file}: not an 8-bit, non-interlaced PNG`);
      channels = body[9] === 6 ? 4 : 3;
    } else if (type === "IDAT") idat.push(body);
    at += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = width * channels, out = new Uint8Array(width * height * 4);
  let previous = new Uint8Array(stride);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)], line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    const row = new Uint8Array(stride);
    for (let x = 0; x < stride; x++) {
      const a = x >= channels ? row[x - channels] : 0, b = previous[x], c = x >= channels ? previous[x - channels] : 0;
      let p = 0;
      if (filter === 1) p = a;
      else if (filter === 2) p = b;
      else if (filter === 3) p = (a + b) >> 1;
      else if (filter === 4) {
        const e = a + b - c, ea = Math.abs(e - a), eb = Math.abs(e - b), ec = Math.abs(e - c);
        p = ea <= eb && ea <= ec ? a : eb <= ec ? b : c;
      }
      row[x] = (line[x] + p) & 255;
    }
    for (let x = 0; x < width; x++)
      for (let k = 0; k < 4; k++) out[(y * width + x) * 4 + k] = k < channels ? row[x * channels + k] : 255;
    previous = row;
  }
  return { width, height, rgba: out };
}

function readWavSamples(file) {
  const data = fs.readFileSync(file);
  let at = 12;
  while (at + 8 <= data.length) {
    const id = data.toString("latin1", at, at + 4), size = data.readUInt32LE(at + 4);
    if (id === "data") return new Int16Array(data.buffer.slice(data.byteOffset + at + 8, data.byteOffset + at + 8 + size));
    at += 8 + size + (size & 1);
  }
  throw new Error(`${file}: no data chunk`);
}

// How far two frames are apart: the share of pixels whose largest channel difference exceeds
// `level`, and the largest difference of all.
function compareFrames(a, b, level) {
  if (a.width !== b.width || a.height !== b.height) return { sizes: `${a.width}x${a.height} vs ${b.width}x${b.height}` };
  let over = 0, largest = 0;
  for (let i = 0; i < a.width * a.height; i++) {
    let d = 0;
    for (let k = 0; k < 3; k++) d = Math.max(d, Math.abs(a.rgba[i * 4 + k] - b.rgba[i * 4 + k]));
    if (d > level) over++;
    if (d > largest) largest = d;
  }
  return { share: over / (a.width * a.height), largest };
}

// Pixels of a rectangle that differ by more than 24 in some channel.
function changedPixels(a, b, x0, y0, x1, y1) {
  let count = 0;
  for (let y = y0; y < y1; y++)
    for (let x = x0; x < x1; x++) {
      const i = (y * a.width + x) * 4;
      if (Math.max(Math.abs(a.rgba[i] - b.rgba[i]), Math.abs(a.rgba[i + 1] - b.rgba[i + 1]), Math.abs(a.rgba[i + 2] - b.rgba[i + 2])) > 24) count++;
    }
  return count;
}

function pack(xml, name, extra = []) {
  const out = path.join(work, name);
  execFileSync(orva, ["pack", "--web", xml, "-o", out, "--player", runtime, ...extra], { stdio: "inherit" });
  return out;
}

function shot(xml, frames, name) {
  const out = path.join(work, `${name}.png`);
  execFileSync(orva, ["shot", xml, "--gl", "es", "--frames", String(frames), "-o", out], {
    stdio: "inherit",
    env: { ...process.env, SDL_VIDEODRIVER: "offscreen" },
  });
  return readPng(out);
}

const { server, base } = await serveFolder(work);

const browser = await launchBrowser();

// A page with its console errors and page errors collected.
async function open(url, viewport = { width: 1000, height: 800 }) {
  const page = await browser.newPage({ viewport });
  const errors = [];
  page.on("console", (m) => { if (m.type() === "error" || m.type() === "warning") errors.push(m.text()); });
  page.on("pageerror", (e) => errors.push(String(e)));
  await page.goto(base + url);
  return { page, errors };
}

async function frameOf(page) {
  await page.evaluate(() => { Module.orvaFrame = null; Module.orvaGrab = true; });
  await page.waitForFunction(() => Module.orvaFrame, null, { timeout: 20000 });
  return fetchFrame(page, "orvaFrame");
}

// A frame of the page's Module, moved over as base64 (a plain array of its bytes is slow).
async function fetchFrame(page, name) {
  const f = await page.evaluate((name) => {
    const frame = Module[name], bytes = frame.rgba;
    let text = "";
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return { width: frame.width, height: frame.height, data: btoa(text) };
  }, name);
  return { width: f.width, height: f.height, rgba: new Uint8Array(Buffer.from(f.data, "base64")) };
}

// The frame the page keeps at its end; an error the page shows instead ends the wait at once.
async function lastFrame(page) {
  await page.waitForFunction(() => (window.orvaTimes && window.orvaTimes.ended) || !document.getElementById("error").hidden, null,
                             { timeout: 60000 });
  const error = await page.evaluate(() => document.getElementById("error").hidden ? "" : document.getElementById("error").textContent);
  if (error) throw new Error(`the page shows '${error}'`);
  return fetchFrame(page, "orvaLastFrame");
}

// The tests' own frame read-backs make Chromium note a stall; that is theirs, not the game's.
function expectNoErrors(errors) {
  errors = errors.filter((e) => !e.includes("GPU stall due to ReadPixels"));
  if (errors.length) throw new Error(`console errors: ${errors.join(" | ")}`);
}

// Frames of the page and of orva shot --gl es: SwiftShader and Mesa round differently at texel
// and edge boundaries, so a few pixels may differ; more than 1% over 24 levels is a fault.
function expectFrameClose(page, reference, what) {
  if (process.env.ORVA_WEB_KEEP) {
    const header = Buffer.from(`P6 ${page.width} ${page.height} 255\n`), rgb = Buffer.alloc(page.width * page.height * 3);
    for (let i = 0; i < page.width * page.height; i++) for (let k = 0; k < 3; k++) rgb[i * 3 + k] = page.rgba[i * 4 + k];
    fs.writeFileSync(path.join(work, `${what.replace(/ /g, "_")}-page.ppm`), Buffer.concat([header, rgb]));
  }
  const c = compareFrames(page, reference, 24);
  if (c.sizes) throw new Error(`${what}: sizes differ (${c.sizes})`);
  if (c.share > 0.01) throw new Error(`${what}: ${(c.share * 100).toFixed(2)}% of pixels differ by more than 24 (largest ${c.largest})`);
  return `${(c.share * 100).toFixed(3)}% over 24, largest ${c.largest}`;
}

// ---- cases

const cases = [];
const test = (name, run, skip = null) => cases.push({ name, run, skip });

test("default demo: frame 60 in the page against orva shot --gl es", async () => {
  const xml = path.join(source, "demos/default.xml");
  pack(xml, "default");
  const { page, errors } = await open("/default/index.html?fixed-step&frames=60&silent");
  const frame = await lastFrame(page);
  expectNoErrors(errors);
  await page.close();
  return expectFrameClose(frame, shot(xml, 60, "default"), "default demo");
});

test("Flock reads its data file: frame 30 against orva shot --gl es", async () => {
  const xml = path.join(source, "demos/flock.xml");
  const out = pack(xml, "flock");
  if (!fs.existsSync(path.join(out, "game/flock.dat"))) throw new Error("flock.dat was not packed");
  const { page, errors } = await open("/flock/index.html?fixed-step&frames=30&silent");
  const frame = await lastFrame(page);
  expectNoErrors(errors);
  await page.close();
  return expectFrameClose(frame, shot(xml, 30, "flock"), "flock");
});

test("Rocks: started and played with real keys", async () => {
  pack(path.join(source, "demos/rocks.xml"), "rocks");
  const { page, errors } = await open("/rocks/index.html");
  await page.waitForFunction(() => window.orvaTimes && window.orvaTimes.ready, null, { timeout: 30000 });
  const prompt = await page.textContent("#overlay");
  if (!(await page.isVisible("#overlay")) || !prompt.includes("click or press a key to start")) throw new Error(`no start prompt (${prompt})`);
  await page.keyboard.press("Enter");
  await page.waitForFunction(() => window.orvaTimes.firstFrame, null, { timeout: 20000 });
  if (await page.isVisible("#overlay")) throw new Error("the start prompt stayed");
  const title = await frameOf(page);
  await page.keyboard.press(" ");
  await page.waitForTimeout(800);
  const play = await frameOf(page);
  // The title's text goes: the play screen differs over much of the picture.
  if (changedPixels(title, play, 0, 0, play.width, play.height) < 500) throw new Error("Space did not start a game");
  // Shots fly up from the ship at the bottom centre while space is held.
  await page.keyboard.down(" ");
  await page.waitForTimeout(250);
  const firing = await frameOf(page);
  const shots = changedPixels(play, firing, play.width * 0.4, play.height * 0.25, play.width * 0.6, play.height * 0.8);
  if (shots < 10) throw new Error(`no shots above the ship (${shots} changed pixels)`);
  // The score (top left) changes once a shot hits a rock: rocks keep falling, the ship keeps firing
  // and sweeps left and right.
  let scored = false;
  const x1 = Math.round(play.width * 0.45), y1 = Math.round(play.height * 0.07);
  for (let t = 0; t < 30 && !scored; t++) {
    const key = t % 4 < 2 ? "ArrowLeft" : "ArrowRight";
    await page.keyboard.down(key);
    await page.waitForTimeout(500);
    await page.keyboard.up(key);
    const now = await frameOf(page);
    scored = changedPixels(play, now, 0, 0, x1, y1) > 20;
  }
  await page.keyboard.up(" ");
  if (!scored) throw new Error("the score never changed in 15 seconds of firing");
  expectNoErrors(errors);
  await page.close();
  return "started, fired, scored";
});

// The mouse as the game reads it (GetMousePosition), with the canvas scaled into the page
// (aspect kept, bars beside it): canvas pixels, held to the picture as on the desktop. The
// browser reports whole page pixels, so a scaled picture's pixels are met within one.
test("mouse: positions in the picture's pixels through the page's scaling", async () => {
  pack(path.join(source, "demos/flock.xml"), "mouse");
  const { page, errors } = await open("/mouse/index.html?autostart&silent", { width: 1200, height: 700 });
  await page.waitForFunction(() => window.orvaTimes && window.orvaTimes.firstFrame, null, { timeout: 30000 });
  const box = await page.locator("#canvas").boundingBox();
  const [w, h] = await page.evaluate(() => [Module.canvas.width, Module.canvas.height]);
  const scale = Math.min(box.width / w, box.height / h);
  const left = box.x + (box.width - w * scale) / 2, top = box.y + (box.height - h * scale) / 2;
  // x, y in the picture's pixels; then what the game must read, when the mouse is beside it.
  const cases = [[100, 50], [w - 1, h - 1], [w / 2, h / 3], [0, 0], [-60, 40, 0, 40], [w + 60, h / 2, w - 1, h / 2]];
  const wrong = [];
  for (const [x, y, ex = x, ey = y] of cases) {
    await page.mouse.move(left + (x + 0.5) * scale, top + (y + 0.5) * scale);
    await page.waitForTimeout(50);
    const p = await page.evaluate(() => Module._OrvaWebMousePosition());
    const got = [Math.floor(p / 65536), p % 65536];
    if (Math.abs(got[0] - ex) > 1 || Math.abs(got[1] - ey) > 1) wrong.push(`(${x}, ${y}) read as (${got}), not (${ex}, ${ey})`);
  }
  expectNoErrors(errors);
  await page.close();
  if (wrong.length) throw new Error(wrong.join("; "));
  return `${cases.length} positions at scale ${scale.toFixed(3)}`;
});

// No tap is lost: a keydown and its keyup dispatched in one task both reach the game between two
// animation frames, and the game still sees the key down for one frame. It counts presses into
// the red of its background (0.05 each): 20 taps show red 255.
test("an instant key tap is seen every time", async () => {
  pack(path.join(source, "tests/web/taps.xml"), "taps");
  const { page, errors } = await open("/taps/index.html?autostart&silent");
  await page.waitForFunction(() => window.orvaTimes && Module.orvaFrames > 3, null, { timeout: 30000 });
  const reds = [];
  for (let i = 1; i <= 20; i++) {
    const frames = await page.evaluate(() => {
      for (const type of ["keydown", "keyup"])
        window.dispatchEvent(new KeyboardEvent(type, { key: " ", code: "Space", keyCode: 32, bubbles: true }));
      return Module.orvaFrames;
    });
    await page.waitForFunction((n) => Module.orvaFrames > n + 2, frames, { timeout: 20000 });
    if (i % 5 === 0) reds.push((await frameOf(page)).rgba[0]);
  }
  expectNoErrors(errors);
  await page.close();
  // 5, 10, 15 and 20 taps: 0.25, 0.5, 0.75 and 1 of red, within a level.
  const wanted = [64, 128, 191, 255];
  if (reds.some((r, k) => Math.abs(r - wanted[k]) > 1)) throw new Error(`red after 5, 10, 15, 20 taps: ${reds}, not ${wanted}`);
  return "20 taps of 20";
});

// A hidden tab stops the frames and the game's clock; showing it again goes on from there.
test("a hidden page pauses the game", async () => {
  pack(path.join(source, "demos/rocks.xml"), "hidden");
  const { page, errors } = await open("/hidden/index.html?autostart&silent");
  await page.waitForFunction(() => window.orvaTimes && Module.orvaFrames > 3, null, { timeout: 30000 });
  const setHidden = (hidden) => page.evaluate((hidden) => {
    Object.defineProperty(document, "hidden", { value: hidden, configurable: true });
    document.dispatchEvent(new Event("visibilitychange"));
  }, hidden);
  await setHidden(true);
  await page.waitForTimeout(300);
  const before = await page.evaluate(() => Module.orvaFrames);
  await page.waitForTimeout(1500);
  const after = await page.evaluate(() => Module.orvaFrames);
  await setHidden(false);
  await page.waitForFunction((n) => Module.orvaFrames > n + 2, after, { timeout: 20000 });
  expectNoErrors(errors);
  await page.close();
  if (after !== before) throw new Error(`${after - before} frames ran while the page was hidden`);
  return "no frames while hidden, frames again after";
});

// The page as a site: what reaches the game, and when its clock runs.

// The key that starts the page is the page's: Escape at the prompt, held (a repeat follows) and
// let go, must neither end the game nor reach it.
test("start prompt: the key that starts the page does not reach the game", async () => {
  pack(path.join(source, "demos/default.xml"), "start-key");
  const { page, errors } = await open("/start-key/index.html?silent");
  await page.waitForSelector("#overlay", { state: "visible", timeout: 30000 });
  await page.keyboard.down("Escape");
  await page.waitForFunction(() => window.orvaTimes.firstFrame, null, { timeout: 20000 });
  await page.keyboard.down("Escape");  // the browser's repeat while the key is held
  await page.waitForTimeout(200);
  await page.keyboard.up("Escape");
  await page.waitForFunction(() => Module.orvaFrames > 20, null, { timeout: 20000 });
  const ended = await page.evaluate(() => window.orvaTimes.ended);
  expectNoErrors(errors);
  await page.close();
  if (ended) throw new Error(`the game ended after ${ended} frames: the Escape that started the page reached it`);
  return "Escape started the page, the game runs";
});

// A page opened in a background tab starts hidden. Debian's headless shell shows every page
// (neither a background target, a minimised window, focus emulation nor a frozen life-cycle
// state hides one), so the page's visibility is emulated from before its first script, and
// shown later as the browser does, with a visibilitychange event.
test("a page that starts hidden counts no hidden time", async () => {
  pack(path.join(source, "demos/default.xml"), "start-hidden");
  const page = await browser.newPage({ viewport: { width: 1000, height: 800 } });
  const errors = [];
  page.on("console", (m) => { if (m.type() === "error" || m.type() === "warning") errors.push(m.text()); });
  page.on("pageerror", (e) => errors.push(String(e)));
  await page.addInitScript(() => {
    window.orvaHidden = true;
    Object.defineProperty(document, "hidden", { get: () => window.orvaHidden, configurable: true });
    Object.defineProperty(document, "visibilityState", { get: () => (window.orvaHidden ? "hidden" : "visible"), configurable: true });
  });
  await page.goto(`${base}/start-hidden/index.html?autostart&silent`);
  await page.waitForFunction(() => window.orvaTimes && window.orvaTimes.main, null, { timeout: 30000 });
  await page.waitForTimeout(3000);
  const framesHidden = await page.evaluate(() => Module.orvaFrames || 0);
  await page.evaluate(() => { window.orvaHidden = false; document.dispatchEvent(new Event("visibilitychange")); });
  await page.waitForFunction(() => Module.orvaFrames > 10, null, { timeout: 20000 });
  const time = await page.evaluate(() => Module._OrvaWebAppTime());
  expectNoErrors(errors);
  await page.close();
  if (framesHidden > 1) throw new Error(`${framesHidden} frames ran while the page was hidden`);
  if (!(time < 2)) throw new Error(`App.Time is ${time.toFixed(2)} s after 10 frames: the 3 s hidden were counted`);
  return `App.Time ${time.toFixed(2)} s after 3 s hidden and 10 frames`;
});

// ?autostart starts the game without a gesture; the sound waits for one without the browser's
// warnings, and starts on the first key. Playwright's evaluations count as a user gesture, so
// the page is watched through plain CDP evaluations until the key.
test("?autostart: no audio warnings, the sound starts on a key", async () => {
  pack(path.join(source, "tests/web/music.xml"), "autostart-audio");
  const { page, errors } = await open("/autostart-audio/index.html?autostart");
  const cdp = await page.context().newCDPSession(page);
  const peek = async (expression) => (await cdp.send("Runtime.evaluate", { expression, returnByValue: true })).result.value;
  for (let t = 0; t < 300 && !(await peek("window.Module && Module.orvaFrames > 30")); t++) await page.waitForTimeout(100);
  const waiting = await peek("document.getElementById('status').textContent");
  const activated = await peek("navigator.userActivation.hasBeenActive");
  expectNoErrors(errors);
  await page.keyboard.press("Enter");
  await page.waitForFunction(() => Module.orvaAudio && Module.orvaAudio.context.state === "running", null, { timeout: 10000 });
  await page.waitForFunction(() => Module.orvaAudio.context.currentTime > 0.2, null, { timeout: 10000 });
  const status = await page.textContent("#status");
  expectNoErrors(errors);
  await page.close();
  if (activated) throw new Error("the test gave the page a gesture before the key");
  if (!waiting.includes("click or press a key to start the sound")) throw new Error(`no request for a gesture (${waiting})`);
  if (status) throw new Error(`the status line still says '${status}'`);
  return "no warnings; sound running after Enter";
});

// The folder page fetches data files by URL: names the native player reads, with characters
// that mean something in a URL, play as they do in orva shot.
test("data files named with # ? % \\ and spaces play in the folder page", async () => {
  const dir = path.join(work, "names-src"), name = "data #1/lvl#1 ?%41\\ é.dat";
  fs.mkdirSync(path.join(dir, "data #1"), { recursive: true });
  fs.copyFileSync(path.join(source, "demos/flock.dat"), path.join(dir, name));
  const xml = path.join(dir, "names.xml");
  fs.writeFileSync(xml, fs.readFileSync(path.join(source, "demos/flock.xml"), "utf8").replace('FileName="flock.dat"', `FileName="${name}"`));
  const out = pack(xml, "names");
  if (!fs.existsSync(path.join(out, "game", name))) throw new Error(`'${name}' was not packed`);
  const { page, errors } = await open("/names/index.html?fixed-step&frames=30&silent");
  const frame = await lastFrame(page);
  expectNoErrors(errors);
  await page.close();
  return expectFrameClose(frame, shot(xml, 30, "names"), "names");
});

test("music: the samples the page queues against orva audio", async () => {
  const xml = path.join(source, "tests/web/music.xml");
  pack(xml, "music");
  const frames = 180;
  const { page, errors } = await open(`/music/index.html?fixed-step&frames=${frames}&capture`);
  await page.waitForFunction(() => window.orvaTimes && window.orvaTimes.ended, null, { timeout: 60000 });
  const queued = await page.evaluate(() => {
    const blocks = Module.orvaCapture, total = blocks.reduce((n, b) => n + b.length, 0), all = new Int16Array(total);
    let at = 0;
    for (const b of blocks) { all.set(b, at); at += b.length; }
    return Array.from(all);
  });
  expectNoErrors(errors);
  await page.close();
  const wav = path.join(work, "music.wav");
  execFileSync(orva, ["audio", xml, "--music", "Tune", "--seconds", String(frames / 60), "-o", wav], { stdio: "inherit" });
  const offline = readWavSamples(wav);
  if (queued.length !== offline.length) throw new Error(`${queued.length} samples queued, orva audio wrote ${offline.length}`);
  let loud = 0;
  for (let i = 0; i < offline.length; i++) {
    if (queued[i] !== offline[i]) throw new Error(`sample ${i} (frame ${i >> 1}) differs: ${queued[i]} against ${offline[i]}`);
    if (Math.abs(offline[i]) > 1000) loud++;
  }
  if (loud < 1000) throw new Error("the music is silent");
  return `${offline.length} samples identical`;
});

test("a broken game shows its error in the page", async () => {
  const out = pack(path.join(source, "demos/default.xml"), "broken");
  fs.writeFileSync(path.join(out, "game/orva.dat"), Buffer.from("not a project image at all"));
  const { page, errors } = await open("/broken/index.html?autostart");
  await page.waitForSelector("#error", { state: "visible", timeout: 30000 });
  const text = await page.textContent("#error");
  await page.close();
  if (!text.startsWith("ORVA Error: ")) throw new Error(`the page says '${text}'`);
  if (!errors.some((e) => e.includes("ORVA Error: "))) throw new Error(`the console did not get the error (${errors.join(" | ")})`);
  return text.slice(0, 100);
});

test("single-file page: the runtime, the image and the data file inside one HTML file", async () => {
  const xml = path.join(source, "demos/flock.xml");
  const file = path.join(work, "single.html");
  execFileSync(orva, ["pack", "--web", "--single-file", xml, "-o", file, "--player", runtime], { stdio: "inherit" });
  // From disk, as a player opens a downloaded page.
  const page = await browser.newPage({ viewport: { width: 1000, height: 800 } });
  const errors = [];
  page.on("console", (m) => { if (m.type() === "error") errors.push(m.text()); });
  page.on("pageerror", (e) => errors.push(String(e)));
  await page.goto(`file://${file}?fixed-step&frames=10&silent`);
  const frame = await lastFrame(page);
  expectNoErrors(errors);
  await page.close();
  return expectFrameClose(frame, shot(xml, 10, "single"), "single file");
});

// ---- the playground (build/web/playground, copied into the served folder)

fs.cpSync(path.join(build, "web/playground"), path.join(work, "playground"), { recursive: true });

// A project that turns the picture red while K is held, and one with an unknown element on its
// line 3, column 5.
const keysProject = `<Application Caption="Keys" ClearColor="0 0 0 1">
  <!-- typed here -->
  <OnUpdate>
    <KeyPress Keys="K">
      <OnPressed>
        <Expression>App.ClearColor.R = 1;</Expression>
      </OnPressed>
    </KeyPress>
  </OnUpdate>
</Application>
`;

// The one-file link form other tools write: raw deflate, base64url without padding.
const linkOf = (text) => "#p=" + zlib.deflateRawSync(Buffer.from(text)).toString("base64url");

async function openPlayground(query = "?autostart", init = null) {
  const context = await browser.newContext({ viewport: { width: 1200, height: 800 } });
  if (init) await context.addInitScript(init);
  const page = await context.newPage();
  const errors = [];
  page.on("console", (m) => { if (m.type() === "error" || m.type() === "warning") errors.push(m.text()); });
  page.on("pageerror", (e) => errors.push(String(e)));
  await page.goto(base + "/playground/index.html" + query);
  await page.waitForFunction(() => window.orvaPlayground && window.orvaPlayground.ready, null, { timeout: 30000 });
  await page.evaluate(() => window.orvaPlayground.ready);
  return { page, errors, close: () => context.close() };
}

// Waits until the game of restart `n` (or a later one) has shown its first frame.
async function gameShown(page, n) {
  await page.waitForFunction((n) => orvaPlayground.restarts >= n && orvaPlayground.game.firstFrame, n, { timeout: 30000 });
}

// A pixel of the game's next frame (or, with `first`, of the first frame it grabbed).
async function gamePixel(page, x, y, first = false) {
  if (!first) await page.evaluate(() => { const M = orvaPlayground.game.module; M.orvaFrame = null; M.orvaGrab = true; });
  await page.waitForFunction(() => orvaPlayground.game.module && orvaPlayground.game.module.orvaFrame, null, { timeout: 20000 });
  return page.evaluate(([x, y]) => {
    const f = orvaPlayground.game.module.orvaFrame, i = (y * f.width + x) * 4;
    return [f.rgba[i], f.rgba[i + 1], f.rgba[i + 2]];
  }, [x, y]);
}

// The text as if typed: the editor's input event starts the rebuild.
async function setText(page, text) {
  await page.evaluate((t) => {
    const s = document.getElementById("source");
    s.value = t;
    s.dispatchEvent(new Event("input"));
  }, text);
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

test("playground: every demo and example compiled in the page is orva build's image, byte for byte", async () => {
  const { page, errors, close } = await openPlayground("?autostart&silent");
  const names = await page.evaluate(() => Array.from(document.querySelectorAll("#projects option")).map((o) => o.value).filter(Boolean));
  const wrong = [];
  for (const name of names) {
    await page.evaluate((n) => orvaPlayground.load(n), name);
    const image = Buffer.from(await page.evaluate(() => btoa(String.fromCharCode.apply(null, orvaPlayground.lastImage || []))), "base64");
    const xml = ["default", "rocks", "flock", "blobs"].includes(name) ? `demos/${name}.xml` : `demos/examples/${name}.xml`;
    const out = path.join(work, `${name}.orva`);
    execFileSync(orva, ["build", path.join(source, xml), "-o", out]);
    if (!image.equals(fs.readFileSync(out))) wrong.push(`${name} (${image.length} bytes against ${fs.statSync(out).size})`);
  }
  if (wrong.length) throw new Error(`images differ: ${wrong.join(", ")}`);
  const onDisk = [...fs.readdirSync(path.join(source, "demos")), ...fs.readdirSync(path.join(source, "demos/examples"))].filter((n) => n.endsWith(".xml"));
  if (names.length !== onDisk.length) throw new Error(`the menu lists ${names.length} projects, demos/ holds ${onDisk.length}`);
  // Rocks again, ten times: the compile's time once the compiler has started.
  await page.evaluate(() => orvaPlayground.load("rocks"));
  const times = await page.evaluate(() => { const t = []; for (let i = 0; i < 10; i++) { const b = performance.now(); orvaPlayground.compile(); t.push(performance.now() - b); } return t; });
  await gameShown(page, 1);
  expectNoErrors(errors);
  await close();
  return `${names.length} projects identical; Rocks compiles in ${median(times).toFixed(1)} ms (median of 10)`;
});

test("playground: a colour edit shows in the new game's first frame; a broken line is marked and the old game runs on", async () => {
  const { page, errors, close } = await openPlayground("?autostart&silent" + linkOf(keysProject));
  await gameShown(page, 1);
  await page.evaluate(() => { orvaPlayground.grabFirstFrame = true; });
  const before = await page.evaluate(() => orvaPlayground.restarts);
  await setText(page, keysProject.replace('ClearColor="0 0 0 1"', 'ClearColor="0 0 1 1"'));
  await gameShown(page, before + 1);
  const first = await gamePixel(page, 5, 5, true);
  if (!(first[2] > 240 && first[0] < 16)) throw new Error(`the first frame of the edited game is ${first}, not blue`);
  // An unknown element: the marker sits where orva check puts the error; no restart.
  const broken = keysProject.replace("<KeyPress", "<Bogus/>\n    <KeyPress");
  fs.writeFileSync(path.join(work, "broken.xml"), broken);
  let expected = "";
  try { execFileSync(orva, ["check", path.join(work, "broken.xml")], { stdio: "pipe" }); } catch (e) { expected = e.stderr.toString(); }
  const where = /broken\.xml:(\d+):(\d+): error: (.*)/.exec(expected);
  if (!where) throw new Error(`orva check gave no error: ${expected}`);
  const frames = await page.evaluate(() => orvaPlayground.game.module.orvaFrames);
  await setText(page, broken);
  await page.waitForSelector("#messages li.error", { timeout: 5000 });
  const shown = await page.textContent("#messages li.error");
  if (!shown.startsWith(`${where[1]}:${where[2]}: error: ${where[3]}`)) throw new Error(`the page says '${shown}', orva check '${where[0]}'`);
  const gutter = await page.evaluate(() => Array.from(document.querySelectorAll("#gutter .error")).map((e) => e.textContent));
  const marked = await page.evaluate(() => Array.from(document.querySelectorAll("#highlight .mark-error")).map((e) => e.textContent).join(""));
  if (gutter.join() !== where[1] || marked !== "<Bogus") throw new Error(`gutter marks line ${gutter}, the text marks '${marked}'`);
  await page.waitForTimeout(500);
  const still = await page.evaluate(() => [orvaPlayground.restarts, orvaPlayground.game.module.orvaFrames]);
  if (still[0] !== before + 1 || !(still[1] > frames)) throw new Error(`the old game did not run on (restarts ${still[0]}, frames ${frames} -> ${still[1]})`);
  const pixel = await gamePixel(page, 5, 5);
  if (!(pixel[2] > 240)) throw new Error(`the old game's picture is ${pixel}`);
  expectNoErrors(errors);
  await close();
  return `marker at ${where[1]}:${where[2]}; first frame ${first}`;
});

test("playground: click to start; keys typed in the editor stay there, keys on the game reach it", async () => {
  const { page, errors, close } = await openPlayground(linkOf(keysProject));
  const frame = page.frameLocator("#stage iframe");
  await frame.locator("#overlay").waitFor({ state: "visible", timeout: 30000 });
  const prompt = await frame.locator("#overlay").textContent();
  if (!prompt.includes("click or press a key to start")) throw new Error(`the game's prompt is '${prompt}'`);
  await frame.locator("#overlay").click();
  await gameShown(page, 1);
  // Typed into the comment: the image stays the same, so the game is not restarted.
  const at = keysProject.indexOf("typed here") + 6;
  await page.evaluate((at) => { const s = document.getElementById("source"); s.focus(); s.setSelectionRange(at, at); }, at);
  await page.keyboard.down("k");
  await page.waitForTimeout(300);
  const whileTyping = await gamePixel(page, 5, 5);
  await page.keyboard.up("k");
  await page.keyboard.type("KK");
  const text = await page.inputValue("#source");
  if (!text.includes("typed kKKhere")) throw new Error(`the editor holds '${text.slice(0, 80)}'`);
  if (whileTyping[0] > 16) throw new Error(`a key typed into the editor reached the game (${whileTyping})`);
  await page.waitForTimeout(600);
  if ((await page.evaluate(() => orvaPlayground.restarts)) !== 1) throw new Error("a comment's edit restarted the game");
  await frame.locator("#canvas").click();
  await page.keyboard.down("k");
  await page.waitForTimeout(300);
  const pressed = await gamePixel(page, 5, 5);
  await page.keyboard.up("k");
  if (pressed[0] < 240) throw new Error(`K on the game did not reach it (${pressed})`);
  expectNoErrors(errors);
  await close();
  return `editor kept its keys; the game read K (${pressed})`;
});

// Every frame (the page and each game's) counts sound contexts made and WebGL objects alive
// per context; wasm memories are kept as weak references to see them go. The weak references
// are the page's own: one made in a game's frame would keep that frame alive.
const countingScript = `(() => {
  const top = window.top;
  if (window === top) window.__counts = { audio: 0, contexts: [], memories: [] };
  const A = window.AudioContext;
  window.AudioContext = class extends A { constructor(...a) { super(...a); top.__counts.audio++; } };
  const get = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function(type, ...rest) {
    const gl = get.call(this, type, ...rest);
    if (gl && type === "webgl2" && !gl.__live) { gl.__live = { n: 0 }; top.__counts.contexts.push(new top.WeakRef(gl)); }
    return gl;
  };
  const P = WebGL2RenderingContext.prototype;
  for (const kind of ["Buffer", "Texture", "Framebuffer", "Renderbuffer", "Program", "Shader", "VertexArray", "Query", "Sampler"]) {
    const make = P["create" + kind], drop = P["delete" + kind];
    P["create" + kind] = function(...a) { const o = make.apply(this, a); if (o && this.__live) this.__live.n++; return o; };
    P["delete" + kind] = function(o) { if (o && this.__live) this.__live.n--; return drop.call(this, o); };
  }
})();`;

test("a game page's own text field keeps the keys typed into it", async () => {
  const dir = path.join(work, "field");
  fs.mkdirSync(dir, { recursive: true });
  fs.writeFileSync(path.join(dir, "keys.xml"), keysProject);
  pack(path.join(dir, "keys.xml"), "field-site");
  const { page, errors } = await open("/field-site/index.html?autostart&silent");
  await page.waitForFunction(() => window.orvaTimes && window.orvaTimes.firstFrame, null, { timeout: 30000 });
  await page.evaluate(() => { const f = document.createElement("input"); f.id = "field"; document.body.appendChild(f); f.focus(); });
  const red = async () => { const f = await frameOf(page); return f.rgba[(5 * f.width + 5) * 4]; };
  await page.keyboard.down("k");
  await page.waitForTimeout(300);
  const typed = await red();
  await page.keyboard.up("k");
  const value = await page.inputValue("#field");
  await page.evaluate(() => document.getElementById("field").blur());
  await page.keyboard.down("k");
  await page.waitForTimeout(300);
  const pressed = await red();
  await page.keyboard.up("k");
  expectNoErrors(errors);
  await page.close();
  if (value !== "k" || typed > 16) throw new Error(`the field holds '${value}', the game's red is ${typed}`);
  if (pressed < 240) throw new Error(`K outside the field did not reach the game (${pressed})`);
  return "the field kept k; the game read K after";
});

test("playground: 20 restarts keep memory, WebGL objects and the sound context flat; edit to first frame", async () => {
  const { page, errors, close } = await openPlayground("?autostart" + linkOf(keysProject), countingScript);
  const cdp = await page.context().newCDPSession(page);
  await gameShown(page, 1);
  // A click gives the page its gesture: the game starts the page's sound context.
  await page.frameLocator("#stage iframe").locator("#canvas").click();
  await page.waitForFunction(() => window.__counts.audio === 1, null, { timeout: 10000 });
  const sample = async () => {
    await page.evaluate(() => window.__counts.memories.push(new WeakRef(orvaPlayground.game.module.HEAPU8.buffer)));
    await cdp.send("HeapProfiler.collectGarbage");
    const heap = await cdp.send("Runtime.getHeapUsage");
    const dom = await cdp.send("Memory.getDOMCounters");
    const gl = await page.evaluate(() => {
      const alive = window.__counts.contexts.map((w) => w.deref()).filter((c) => c && !c.isContextLost());
      return { contexts: alive.length, objects: alive.map((c) => c.__live.n) };
    });
    const memories = await page.evaluate(() => window.__counts.memories.filter((w) => w.deref()).length);
    return { heap: heap.usedSize + (heap.backingStorageSize || 0), documents: dom.documents, memories, ...gl };
  };
  const samples = [];
  for (let i = 1; i <= 20; i++) {
    await setText(page, keysProject.replace('ClearColor="0 0 0 1"', `ClearColor="0 ${(i % 2) * 0.5} 0 1"`));
    await gameShown(page, i + 1);
    await page.waitForTimeout(100);
    if (i === 5 || i === 20) samples.push(await sample());
  }
  const [early, late] = samples;
  const sound = await page.evaluate(() => [window.__counts.audio, orvaPlayground.game.module.orvaAudio && orvaPlayground.game.module.orvaAudio.context.state]);
  const times = await page.evaluate(() => orvaPlayground.editToFrame.slice(-20));
  expectNoErrors(errors);
  await close();
  const facts = `after 5: ${JSON.stringify(early)}; after 20: ${JSON.stringify(late)}`;
  if (late.contexts !== 1 || late.objects[0] !== early.objects[0]) throw new Error(`WebGL contexts or objects grew: ${facts}`);
  if (late.documents > early.documents || late.memories > 2) throw new Error(`frames or wasm memories stay: ${facts}`);
  if (late.heap > early.heap + 1e6) throw new Error(`the heap grew: ${facts}`);
  if (sound[0] !== 1 || sound[1] !== "running") throw new Error(`sound contexts made: ${sound[0]}, the game's is ${sound[1]}`);
  return `${facts}; edit to first frame ${median(times).toFixed(0)} ms (median of ${times.length}, with the ${300} ms wait)`;
});

test("playground: shared links reopen the project (#p= for one text, #f= with files)", async () => {
  const { page, errors, close } = await openPlayground("?autostart&silent");
  await page.evaluate(() => orvaPlayground.load("default"));
  const text = await page.inputValue("#source");
  const one = await page.evaluate(() => orvaPlayground.shareLink());
  const fragment = one.slice(one.indexOf("#"));
  if (!fragment.startsWith("#p=") || /[+/=]/.test(fragment.slice(3))) throw new Error(`the link is ${fragment.slice(0, 20)}...`);
  if (zlib.inflateRawSync(Buffer.from(fragment.slice(3), "base64url")).toString() !== text) throw new Error("#p= does not inflate to the text");
  // A file added from disk joins the project and its link.
  await page.setInputFiles("#add", path.join(source, "demos/examples/bars.dat"));
  await page.waitForSelector("#files li", { timeout: 5000 });
  const added = await page.evaluate(() => orvaPlayground.shareLink());
  if (!added.includes("#f=") || !(await page.textContent("#files li")).startsWith("bars.dat (")) throw new Error("the added file is not in the project");
  await page.evaluate(() => orvaPlayground.load("rocks"));
  const rocks = await page.evaluate(() => [document.getElementById("source").value, btoa(String.fromCharCode.apply(null, orvaPlayground.lastImage))]);
  const link = await page.evaluate(() => orvaPlayground.shareLink());
  await page.click("#share");
  await page.waitForSelector("#link", { state: "visible" });
  const note = await page.textContent("#linknote");
  await close();
  if (!link.includes("#f=")) throw new Error("Rocks with its PNGs has no #f= link");
  if (!note.includes("characters long")) throw new Error(`no size warning for a ${link.length}-character link: '${note}'`);
  const again = await openPlayground("?autostart&silent" + link.slice(link.indexOf("#")));
  await again.page.waitForFunction(() => orvaPlayground.lastImage, null, { timeout: 20000 });
  const reopened = await again.page.evaluate(() => [document.getElementById("source").value, btoa(String.fromCharCode.apply(null, orvaPlayground.lastImage)),
                                                    Array.from(document.querySelectorAll("#files li")).length]);
  expectNoErrors(errors.concat(again.errors));
  await again.close();
  if (reopened[0] !== rocks[0] || reopened[1] !== rocks[1] || reopened[2] !== 2) throw new Error("the link did not reopen Rocks with its two files");
  // A link cut short or mistyped: the page says so and opens the first demo.
  for (const bad of ["#p=!!!", link.slice(link.indexOf("#"), link.indexOf("#") + 200)]) {
    const broken = await openPlayground("?autostart&silent" + bad);
    const said = await broken.page.textContent("#status");
    await gameShown(broken.page, 1);
    expectNoErrors(broken.errors);
    await broken.close();
    if (!said.startsWith("cannot open the link: ")) throw new Error(`a broken link (${bad.slice(0, 12)}...) gives '${said}'`);
  }
  return `default ${one.length} characters, Rocks with its PNGs ${link.length}`;
});

test("playground: a game with a fatal error, then a working one; the page's download is pack --web --single-file's", async () => {
  const { page, errors, close } = await openPlayground("?autostart&silent");
  await page.evaluate(() => orvaPlayground.load("files"));
  await gameShown(page, 1);
  const good = await page.inputValue("#source");
  const fatal = good.replace('<FileMoveData Property="BarCount"/>', '<FileMoveData Property="BarCount"/><FileAction File="Bars"/>');
  if (fatal === good) throw new Error("the files example changed");
  await setText(page, fatal);
  await page.waitForSelector("#error", { state: "visible", timeout: 20000 });
  const shown = await page.textContent("#error");
  if (!shown.startsWith("ORVA Error: ")) throw new Error(`the page says '${shown}'`);
  await setText(page, good);
  await gameShown(page, 3);
  await page.waitForTimeout(300);
  if (await page.isVisible("#error")) throw new Error("the error stayed after a working game started");
  const frames = await page.evaluate(() => orvaPlayground.game.module.orvaFrames);
  if (!(frames > 1)) throw new Error("the working game does not run");
  // The download of Flock, with its data file: what orva pack --web --single-file writes.
  await page.evaluate(() => orvaPlayground.load("flock"));
  const downloaded = await page.evaluate(() => orvaPlayground.singleFilePage());
  const file = path.join(work, "flock-single.html");
  execFileSync(orva, ["pack", "--web", "--single-file", path.join(source, "demos/flock.xml"), "-o", file, "--player", runtime]);
  // The fatal game's error is on the console, as game pages report it; nothing else is.
  expectNoErrors(errors.filter((e) => !e.startsWith("ORVA Error: ")));
  await close();
  if (downloaded !== fs.readFileSync(file, "utf8")) throw new Error("the downloaded page differs from pack --web --single-file's");
  return `'${shown.slice(0, 70)}...'; download identical (${downloaded.length} bytes)`;
});

let passed = 0, failed = 0, skipped = 0;
const only = process.env.ORVA_WEB_TESTS;
for (const c of cases) {
  if (only && !c.name.includes(only)) continue;
  if (c.skip) {
    skipped++;
    console.log(`SKIP ${c.name}: ${c.skip}`);
    continue;
  }
  const started = Date.now();
  try {
    const note = await c.run();
    passed++;
    console.log(`PASS ${c.name} (${((Date.now() - started) / 1000).toFixed(1)} s)${note ? ": " + note : ""}`);
  } catch (e) {
    failed++;
    console.log(`FAIL ${c.name}: ${e.message}`);
  }
}
await browser.close();
server.close();
if (!process.env.ORVA_WEB_KEEP) fs.rmSync(work, { recursive: true, force: true });
console.log(`${passed} passed, ${failed} failed, ${skipped} skipped`);
process.exit(failed ? 1 : 0);
