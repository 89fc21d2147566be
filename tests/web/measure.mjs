// Figures of the web runtime in Debian's headless Chromium (SwiftShader):
//   node tests/web/measure.mjs BUILD [SECONDS]
// For each demo page in BUILD/web (scripts/build-web.sh): milliseconds from navigation to the
// first frame, and frames per second over SECONDS (default 10) after a 3-second warm-up, on the
// page's own clock and animation frames.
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
await browser.close();
server.close();
