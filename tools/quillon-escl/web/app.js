// The scanner's page: reads the capabilities, scans through the eSCL resources themselves,
// and shows the passes' progress from /ui/progress.
"use strict";

const SCAN = "http://schemas.hp.com/imaging/escl/2011/05/03";
const PWG = "http://www.pwg.org/schemas/2010/12/sm";
const MM_PER_UNIT = 25.4 / 300;
const state = { maxWidth: 0, maxHeight: 0, job: null, polling: null };

const $ = (id) => document.getElementById(id);

function say(text, isError) {
  $("message").textContent = text;
  $("message").className = isError ? "error" : "";
}

function texts(doc, ns, name) {
  return Array.from(doc.getElementsByTagNameNS(ns, name)).map((e) => e.textContent.trim());
}

function fill(select, values, preferred) {
  select.innerHTML = "";
  for (const v of values) {
    const o = document.createElement("option");
    o.value = o.textContent = v;
    select.appendChild(o);
  }
  if (values.includes(preferred)) select.value = preferred;
}

async function loadCapabilities() {
  const answer = await fetch("/eSCL/ScannerCapabilities");
  const doc = new DOMParser().parseFromString(await answer.text(), "application/xml");
  $("title").textContent = texts(doc, PWG, "MakeAndModel")[0] || "Scanner";
  $("identity").textContent = "Serial " + (texts(doc, PWG, "SerialNumber")[0] || "") + ", UUID " + (texts(doc, SCAN, "UUID")[0] || "");
  fill($("mode"), [...new Set(texts(doc, SCAN, "ColorMode"))], "RGB24");
  fill($("resolution"), [...new Set(texts(doc, SCAN, "XResolution"))].sort((a, b) => a - b), "150");
  fill($("format"), [...new Set(texts(doc, SCAN, "DocumentFormatExt"))], "image/png");
  state.maxWidth = Number(texts(doc, SCAN, "MaxWidth")[0]);
  state.maxHeight = Number(texts(doc, SCAN, "MaxHeight")[0]);
  $("width").value = (state.maxWidth * MM_PER_UNIT).toFixed(1);
  $("height").value = (state.maxHeight * MM_PER_UNIT).toFixed(1);
  $("bed").style.aspectRatio = String(state.maxWidth / state.maxHeight);
}

function units(id, limit) {
  const v = Math.round(Number($(id).value) / MM_PER_UNIT);
  return Math.max(0, Math.min(limit, Number.isFinite(v) ? v : 0));
}

function settingsXml(s) {
  return `<?xml version="1.0" encoding="UTF-8"?>
<scan:ScanSettings xmlns:scan="${SCAN}" xmlns:pwg="${PWG}">
<pwg:Version>2.63</pwg:Version><scan:Intent>${s.intent}</scan:Intent>
<pwg:ScanRegions><pwg:ScanRegion><pwg:ContentRegionUnits>escl:ThreeHundredthsOfInches</pwg:ContentRegionUnits>
<pwg:XOffset>${s.x}</pwg:XOffset><pwg:YOffset>${s.y}</pwg:YOffset><pwg:Width>${s.width}</pwg:Width><pwg:Height>${s.height}</pwg:Height>
</pwg:ScanRegion></pwg:ScanRegions><pwg:InputSource>Platen</pwg:InputSource>
<scan:ColorMode>${s.mode}</scan:ColorMode><scan:XResolution>${s.resolution}</scan:XResolution><scan:YResolution>${s.resolution}</scan:YResolution>
<scan:DocumentFormatExt>${s.format}</scan:DocumentFormatExt></scan:ScanSettings>`;
}

function chosenSettings() {
  const x = units("left", state.maxWidth), y = units("top", state.maxHeight);
  return {
    intent: "Document", mode: $("mode").value, resolution: $("resolution").value, format: $("format").value,
    x, y, width: Math.min(units("width", state.maxWidth), state.maxWidth - x), height: Math.min(units("height", state.maxHeight), state.maxHeight - y),
  };
}

function busy(on) {
  $("scan").disabled = $("preview").disabled = on;
  $("cancel").disabled = !on;
}

async function pollProgress() {
  try {
    const p = await (await fetch("/ui/progress")).json();
    if (p.total > 0) $("progress").value = p.done / p.total;
  } catch (e) { /* the next poll tries again */ }
}

// One job through the eSCL flow; resolves to the image as a blob.
async function runJob(settings) {
  const created = await fetch("/eSCL/ScanJobs", { method: "POST", headers: { "Content-Type": "text/xml" }, body: settingsXml(settings) });
  if (created.status === 503) throw new Error("The scanner is busy with another scan. Try again in a moment.");
  if (created.status !== 201) throw new Error("The scanner refused these settings: " + (await created.text()).trim());
  state.job = new URL(created.headers.get("Location"), location.href).pathname;
  $("progress").value = 0;
  state.polling = setInterval(pollProgress, 250);
  try {
    const doc = await fetch(state.job + "/NextDocument");
    if (!doc.ok) throw new Error("The scan failed: " + (await doc.text()).trim());
    const blob = await doc.blob();
    $("progress").value = 1;
    return blob;
  } finally {
    clearInterval(state.polling);
    state.job = null;
  }
}

async function scan() {
  busy(true);
  say("Scanning…");
  const settings = chosenSettings();
  try {
    const blob = await runJob(settings);
    const url = URL.createObjectURL(blob);
    const shown = settings.format === "image/png" || settings.format === "image/jpeg";
    $("result-image").hidden = !shown;
    if (shown) $("result-image").src = url;
    const extension = { "image/png": "png", "image/jpeg": "jpg", "image/tiff": "tif", "application/pdf": "pdf" }[settings.format];
    $("download").href = url;
    $("download").download = "scan." + extension;
    $("result").hidden = false;
    say("Done: " + Math.round(blob.size / 1024) + " KiB.");
  } catch (e) {
    say(e.message, true);
  } finally {
    busy(false);
  }
}

async function preview() {
  busy(true);
  say("Scanning a preview…");
  const resolutions = Array.from($("resolution").options).map((o) => Number(o.value));
  const low = resolutions.find((r) => r >= 50) || resolutions[0];
  const colour = Array.from($("mode").options).some((o) => o.value === "RGB24");
  try {
    const blob = await runJob({ intent: "Preview", mode: colour ? "RGB24" : "Grayscale8", resolution: low, format: "image/png", x: 0, y: 0, width: state.maxWidth, height: state.maxHeight });
    $("preview-image").src = URL.createObjectURL(blob);
    say("Preview ready: drag on it to choose the area.");
  } catch (e) {
    say(e.message, true);
  } finally {
    busy(false);
  }
}

async function cancel() {
  if (state.job) await fetch(state.job, { method: "DELETE" });
  say("Canceled.");
}

function dragArea() {
  const bed = $("bed"), box = $("selection");
  let start = null;
  const at = (e) => {
    const r = bed.getBoundingClientRect();
    return { x: Math.max(0, Math.min(1, (e.clientX - r.left) / r.width)), y: Math.max(0, Math.min(1, (e.clientY - r.top) / r.height)) };
  };
  const show = (a, b) => {
    const left = Math.min(a.x, b.x), top = Math.min(a.y, b.y), w = Math.abs(a.x - b.x), h = Math.abs(a.y - b.y);
    Object.assign(box.style, { display: "block", left: left * 100 + "%", top: top * 100 + "%", width: w * 100 + "%", height: h * 100 + "%" });
    $("left").value = (left * state.maxWidth * MM_PER_UNIT).toFixed(1);
    $("top").value = (top * state.maxHeight * MM_PER_UNIT).toFixed(1);
    $("width").value = (w * state.maxWidth * MM_PER_UNIT).toFixed(1);
    $("height").value = (h * state.maxHeight * MM_PER_UNIT).toFixed(1);
  };
  bed.addEventListener("pointerdown", (e) => { e.preventDefault(); start = at(e); bed.setPointerCapture(e.pointerId); });
  bed.addEventListener("pointermove", (e) => { if (start) show(start, at(e)); });
  bed.addEventListener("pointerup", (e) => { if (start) show(start, at(e)); start = null; });
}

$("scan").addEventListener("click", scan);
$("preview").addEventListener("click", preview);
$("cancel").addEventListener("click", cancel);
dragArea();
loadCapabilities().then(() => say("Ready.")).catch((e) => say("The scanner does not answer: " + e.message, true));
