// Figures of the web runtime in Debian's headless Chromium (SwiftShader):
//   node tests/web/measure.mjs BUILD [SECONDS]
// For each demo page in BUILD/web (scripts/build-web.sh): milliseconds from navigation to the
// first frame, and frames per second over SECONDS (default 10) after a 3-second warm-up, on the
// page's own clock and animation frames. Then the playground's figures with Rocks: its compile
// in the page (median of 20, after the first), and from an edit of its clear colour to the new
// game's first frame (median of 20; the page waits 300 ms after the last change).
import { launchBrowser, serveFolder } from "./page_host.mjs";
import path from "node:path";

const build = path.resolve(process.argv[2] || "build");
const seconds = Number(process.argv[3] || 10);
const root = path.join(build, "web");
const { server, base } = await serveFolder(root);
const browser = await launchBrowser();
for (const demo of ["default", "blobs", "rocks"]) {
  const page = await browser.newPage({ viewport: { width: 1000, height: 800 } });
  await page.goto(`${base}/${demo}/index.html?autostart&silent`);
  await page.waitForFunction(() => window.orvaTimes && window.orvaTimes.firstFrame, null, { timeout: 60000 });
  const first = await page.evaluate(() => window.orvaTimes.firstFrame);
  await page.waitForTimeout(3000);
  const a = await page.evaluate(() => [Module.orvaFrames, performance.now()]);
  await page.waitForTimeout(seconds * 1000);
  const b = await page.evaluate(() => [Module.orvaFrames, performance.now()]);
  const fps = ((b[0] - a[0]) * 1000) / (b[1] - a[1]);
  console.log(`${demo}: first frame ${first.toFixed(0)} ms after navigation, ${fps.toFixed(1)} frames/s`);
  await page.close();
}
{
  const page = await browser.newPage({ viewport: { width: 1200, height: 800 } });
  await page.goto(`${base}/playground/index.html?autostart&silent&project=rocks`);
  await page.waitForFunction(() => window.orvaPlayground && orvaPlayground.game && orvaPlayground.game.firstFrame, null, { timeout: 60000 });
  const first = await page.evaluate(() => orvaPlayground.compileTimes[0]);
  const compile = await page.evaluate(() => { const t = []; for (let i = 0; i < 20; i++) { const b = performance.now(); orvaPlayground.compile(); t.push(performance.now() - b); } return t; });
  for (let i = 1; i <= 20; i++) {
    await page.evaluate((i) => {
      const s = document.getElementById("source");
      s.value = s.value.replace(/ClearColor="[^"]*"/, `ClearColor="0.01 0.01 ${(i % 2) * 0.5} 1"`);
      s.dispatchEvent(new Event("input"));
    }, i);
    await page.waitForFunction((n) => orvaPlayground.restarts >= n && orvaPlayground.game.firstFrame, i + 1, { timeout: 60000 });
  }
  const edits = await page.evaluate(() => orvaPlayground.editToFrame);
  const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
  console.log(`playground, Rocks: first compile ${first.toFixed(0)} ms, then ${median(compile).toFixed(1)} ms (median of 20); ` +
              `edit to first frame ${median(edits).toFixed(0)} ms (median of ${edits.length}, min ${Math.min(...edits).toFixed(0)}, max ${Math.max(...edits).toFixed(0)})`);
  await page.close();
}
await browser.close();
server.close();
