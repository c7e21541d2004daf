// quillon-escl's web page in headless Chromium (Debian's): the page loads the scanner's
// offer, scans a preview, takes an area drawn on it, scans, and offers the image for
// download; a busy scanner and a refused setting are said plainly. A screenshot of the page
// after the scan goes into the output folder.
//   node page_test.mjs SERVER OUTPUT_DIR
import { spawn, execFileSync } from "node:child_process";
import { mkdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { chromium } from "playwright-core";

const [server, out] = process.argv.slice(2);
mkdirSync(out, { recursive: true });

function fail(message) {
  console.error("FAIL: " + message);
  process.exitCode = 1;
}

function browserPath() {
  if (process.env.QUILLON_CHROMIUM) return process.env.QUILLON_CHROMIUM;
  for (const name of ["chromium", "chromium-browser", "google-chrome"]) {
    try {
      return execFileSync("sh", ["-c", `command -v ${name}`]).toString().trim();
    } catch (e) { /* the next name */ }
  }
  return null;
}

function pngSize(bytes) {
  const signature = "89504e470d0a1a0a";
  if (bytes.subarray(0, 8).toString("hex") !== signature) return null;
  return { width: bytes.readUInt32BE(16), height: bytes.readUInt32BE(20) };
}

const executable = browserPath();
if (!executable) {
  console.log("page test skipped: no Chromium on PATH");
  process.exit(77);
}

const child = spawn(server, ["--listen", "127.0.0.1:0", "--no-announce"], { stdio: ["ignore", "pipe", "inherit"] });
const base = await new Promise((resolve, reject) => {
  let said = "";
  child.stdout.on("data", (d) => {
    said += d;
    const m = said.match(/(http:\/\/[0-9.]+:[0-9]+\/)/);
    if (m) resolve(m[1]);
  });
  child.on("exit", () => reject(new Error("the server ended: " + said)));
});

const browser = await chromium.launch({
  executablePath: executable,
  headless: true,
  args: ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
    "--disable-component-update", "--disable-sync"],
});
try {
  const page = await browser.newPage({ acceptDownloads: true, viewport: { width: 1100, height: 900 } });
  const message = page.locator("#message");
  await page.goto(base);
  await page.waitForFunction(() => document.getElementById("message").textContent === "Ready.");
  if (!(await page.locator("#title").textContent()).includes("Quillon")) fail("the title names no scanner");

  // A preview, then an area drawn on it.
  await page.click("#preview");
  await page.waitForFunction(() => document.getElementById("message").textContent.startsWith("Preview ready"), null, { timeout: 30000 });
  const bed = await page.locator("#bed").boundingBox();
  await page.mouse.move(bed.x + bed.width * 0.1, bed.y + bed.height * 0.1);
  await page.mouse.down();
  await page.mouse.move(bed.x + bed.width * 0.5, bed.y + bed.height * 0.3, { steps: 5 });
  await page.mouse.up();
  const width = Number(await page.inputValue("#width"));
  const height = Number(await page.inputValue("#height"));
  if (!(width > 50 && height > 40)) fail(`the drawn area gave ${width} x ${height} mm`);

  await page.selectOption("#mode", "Grayscale8");
  await page.selectOption("#resolution", "100");
  await page.selectOption("#format", "image/png");
  await page.click("#scan");
  await page.waitForFunction(() => document.getElementById("message").textContent.startsWith("Done"), null, { timeout: 30000 });
  if (Number(await page.locator("#progress").getAttribute("value") ?? (await page.evaluate(() => document.getElementById("progress").value))) !== 1)
    fail("the progress bar did not reach its end");
  const [download] = await Promise.all([page.waitForEvent("download"), page.click("#download")]);
  const saved = join(out, "scan.png");
  await download.saveAs(saved);
  const size = pngSize(readFileSync(saved));
  // The area in pixels at 100 dpi, give or take the rounding of the drawn millimetres and
  // the 1 % the scanner's own resolution steps make of 100 dpi (it scans 99).
  const expectWidth = Math.round((width / 25.4) * 100), expectHeight = Math.round((height / 25.4) * 100);
  if (!size) fail("the download is no PNG");
  else if (Math.abs(size.width - expectWidth) > 2 + expectWidth / 50 || Math.abs(size.height - expectHeight) > 2 + expectHeight / 50)
    fail(`the image is ${size.width} x ${size.height}, the area ${expectWidth} x ${expectHeight} pixels`);
  await page.screenshot({ path: join(out, "page.png"), fullPage: true });

  // Another client holds the scanner: the page says so.
  const settings = '<scan:ScanSettings xmlns:scan="http://schemas.hp.com/imaging/escl/2011/05/03"/>';
  const held = await fetch(base + "eSCL/ScanJobs", { method: "POST", body: settings });
  if (held.status !== 201) fail("the other client's job was not created: " + held.status);
  await page.click("#scan");
  await page.waitForFunction(() => document.getElementById("message").className === "error");
  if (!(await message.textContent()).includes("busy")) fail("busy said as: " + (await message.textContent()));
  await fetch(new URL(held.headers.get("Location")), { method: "DELETE" });

  // A setting the scanner refuses: its reason is shown.
  await page.evaluate(() => {
    const o = document.createElement("option");
    o.value = o.textContent = "9999";
    document.getElementById("resolution").appendChild(o);
  });
  await page.selectOption("#resolution", "9999");
  await page.click("#scan");
  await page.waitForFunction(() => document.getElementById("message").className === "error");
  if (!(await message.textContent()).includes("9999 dpi is not offered")) fail("refusal said as: " + (await message.textContent()));
} finally {
  await browser.close();
  child.kill("SIGTERM");
}
