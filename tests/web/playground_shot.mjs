// The README's screenshot of the playground in Debian's headless Chromium: Rocks beside its
// text, one line broken on purpose so that the marker shows while the last good game runs on.
//   node tests/web/playground_shot.mjs BUILD OUT.png
import { launchBrowser, serveFolder } from "./page_host.mjs";
import path from "node:path";

const [build, out] = process.argv.slice(2).map((p) => path.resolve(p));
const { server, base } = await serveFolder(path.join(build, "web"));
const browser = await launchBrowser();
const page = await browser.newPage({ viewport: { width: 1100, height: 620 } });
await page.goto(base + "/playground/index.html?autostart&silent&project=rocks");
await page.waitForFunction(() => window.orvaPlayground && orvaPlayground.game && orvaPlayground.game.firstFrame, null, { timeout: 60000 });
await page.waitForTimeout(1500);
await page.evaluate(() => {
  const s = document.getElementById("source");
  s.value = s.value.replace('SpawnStyle="SpawnSelf"', 'SpawnStyle="SpawnSelff"');
  s.dispatchEvent(new Event("input"));
});
await page.waitForSelector("#messages li.error", { timeout: 10000 });
await page.evaluate(() => { document.getElementById("source").scrollTop = 0; document.getElementById("source").dispatchEvent(new Event("scroll")); });
await page.waitForTimeout(1000);
await page.screenshot({ path: out });
await browser.close();
server.close();
