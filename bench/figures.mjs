// One table of the program's figures, each measured beside its reference in the same run. It prints
// figures and ratios and never fails on a time. scripts/figures.sh builds the release program and the
// benchmarks, installs wrk and nginx, and calls this:
//   node bench/figures.mjs BUILD_FOLDER [SECTION...]   (sections: start saves throughput word pdf button copies editor bodies)
// The raw output of every benchmark it runs goes to BUILD_FOLDER/figures-raw.txt.
import { spawn, spawnSync } from "node:child_process";
import { createRequire } from "node:module";
import crypto from "node:crypto";
import fs from "node:fs";
import http from "node:http";
import net from "node:net";
import os from "node:os";
import path from "node:path";

const require = createRequire(import.meta.url);
const SRC = path.resolve(path.dirname(new URL(import.meta.url).pathname), "..");
const BUILD = path.resolve(process.argv[2] || path.join(SRC, "build-bench"));
const BIN = path.join(BUILD, "zemrilo");
const ONLY = process.argv.slice(3);
// The harness takes the program from the environment when it is loaded.
process.env.ZEMRILO_BIN = BIN;
const { makeHome, standIn, start, launch, stop, sleep } = await import("../tests/lib/program.mjs");
const PORT = 47958;
const ADDR = `127.0.0.1:${PORT}`;
const MiB = 1 << 20;
const { Core } = require(path.join(SRC, "tests/lib/joined.js"));
const RAW = path.join(BUILD, "figures-raw.txt");
fs.writeFileSync(RAW, "");

const rows = [];
const note = (text) => process.stderr.write(`figures: ${text}\n`);
const raw = (title, text) => fs.appendFileSync(RAW, `==== ${title}\n${text}\n`);
const median = (xs) => [...xs].sort((a, b) => a - b)[xs.length >> 1];
const msText = (x) => (x >= 100 ? x.toFixed(0) : x >= 10 ? x.toFixed(1) : x.toFixed(2)) + " ms";
const mibText = (b) => (b / MiB).toFixed(1) + " MiB";
const rate = (x) => Math.round(x).toLocaleString("en-US") + " req/s";

// A row: what was measured, its value, and the reference measured beside it. Lower is better for
// times and memory, higher for throughput; the ratio is always measured over reference.
function row(figure, value, text, reference, refValue, refText) {
  rows.push({ figure, text, reference: reference ? `${reference}: ${refText}` : "", ratio: refValue ? (value / refValue).toFixed(2) : "" });
}
function missing(figure, why) {
  rows.push({ figure, text: "not measured", reference: why, ratio: "" });
}

async function section(name, fn) {
  if (ONLY.length && !ONLY.includes(name.split(" ")[0].toLowerCase())) return;
  note(name);
  try {
    await fn();
  } catch (e) {
    missing(name, String(e && e.message ? e.message : e).split("\n")[0].slice(0, 90));
  }
}

function vmRSS(pid) {
  const m = /^VmRSS:\s+(\d+)/m.exec(fs.readFileSync(`/proc/${pid}/status`, "utf8"));
  return Number(m[1]) * 1024;
}
// A process and all its children (nginx's workers).
function treeRSS(pid) {
  let total = vmRSS(pid);
  for (const p of fs.readdirSync("/proc").filter((d) => /^\d+$/.test(d))) {
    try {
      const stat = fs.readFileSync(`/proc/${p}/stat`, "utf8");
      if (Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]) === pid) total += vmRSS(Number(p));
    } catch {}
  }
  return total;
}

function get(addr, route, agent = false, headers = {}) {
  return new Promise((resolve, reject) => {
    const [host, port] = addr.split(":");
    const req = http.request({ host, port: Number(port), path: route, method: "GET", agent, headers: { Host: addr, ...headers } }, (res) => {
      const chunks = [];
      res.on("data", (c) => chunks.push(c));
      res.on("end", () => resolve({ status: res.statusCode, body: Buffer.concat(chunks) }));
      res.on("error", reject);
    });
    req.on("error", reject);
    req.end();
  });
}

function post(addr, route, token, body, agent) {
  return new Promise((resolve, reject) => {
    const [host, port] = addr.split(":");
    const headers = { Host: addr, "X-Token": token, "Content-Type": "application/json", "Content-Length": Buffer.byteLength(body) };
    const req = http.request({ host, port: Number(port), path: route, method: "POST", agent, headers }, (res) => {
      const chunks = [];
      res.on("data", (c) => chunks.push(c));
      res.on("end", () => resolve({ status: res.statusCode, body: Buffer.concat(chunks).toString() }));
      res.on("error", reject);
    });
    req.on("error", reject);
    req.end(body);
  });
}

// Time from starting a process to the whole first answer of "/" on its port.
async function firstAnswer(begin, addr, route = "/") {
  for (;;) {
    try {
      const r = await get(addr, route);
      if (r.status === 200) return Number(process.hrtime.bigint() - begin) / 1e6;
    } catch {}
    if (Number(process.hrtime.bigint() - begin) > 20e9) throw new Error(`no answer on ${addr} within 20 s`);
    await sleep(1);
  }
}

function freePort() {
  return new Promise((resolve) => {
    const s = net.createServer().listen(0, "127.0.0.1", () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

// A plain static file server from Debian, serving given bytes at given paths.
async function staticServer(files) {
  const nginx = ["/usr/sbin/nginx", "/usr/bin/nginx"].find((p) => fs.existsSync(p));
  if (!nginx) throw new Error("nginx is not installed");
  const root = fs.mkdtempSync(path.join(os.tmpdir(), "zemrilo-nginx-"));
  fs.chmodSync(root, 0o755);
  const www = path.join(root, "www");
  fs.mkdirSync(www);
  fs.mkdirSync(path.join(root, "tmp"));
  const locations = files.map((f, i) => {
    fs.writeFileSync(path.join(www, `f${i}`), f.bytes);
    return `    location = ${f.route} { default_type "${f.type}"; add_header Cache-Control no-store; rewrite ^ /f${i} break; }`;
  });
  const port = await freePort();
  const temp = ["client_body", "proxy", "fastcgi", "uwsgi", "scgi"].map((k) => `  ${k}_temp_path ${root}/tmp/${k};`);
  fs.writeFileSync(path.join(root, "nginx.conf"), [
    "worker_processes auto;",
    ...(process.getuid() === 0 ? ["user root;"] : []),
    `error_log ${root}/error.log;`,
    `pid ${root}/nginx.pid;`,
    "events { worker_connections 4096; }",
    "http {",
    "  access_log off;",
    "  sendfile on;",
    "  tcp_nopush on;",
    ...temp,
    "  server {",
    `    listen 127.0.0.1:${port};`,
    `    root ${www};`,
    ...locations,
    "  }",
    "}",
    "",
  ].join("\n"));
  const begin = process.hrtime.bigint();
  const proc = spawn(nginx, ["-p", root, "-c", path.join(root, "nginx.conf"), "-g", "daemon off;"], { stdio: "ignore" });
  const exited = new Promise((r) => proc.on("exit", r));
  const started = await firstAnswer(begin, `127.0.0.1:${port}`, files[0].route);
  return {
    addr: `127.0.0.1:${port}`, pid: proc.pid, started,
    async stop() {
      proc.kill("SIGTERM");
      await exited;
      fs.rmSync(root, { recursive: true, force: true });
    },
  };
}

function home() {
  const h = makeHome("zemrilo-figures-");
  standIn(h, "chromium", 'case "$*" in *--print-to-pdf=*) exec /usr/bin/chromium "$@";; esac');
  h.env.ZEMRILO_BIN = BIN;
  return h;
}
async function done(h) {
  await stop(h);
  fs.rmSync(h.root, { recursive: true, force: true });
}

// A document of about `bytes` bytes, different for every serial.
function document(serial, bytes) {
  const d = { forms: [{ id: "f" + serial, title: "טופס " + serial, intro: "" }], cur: "f" + serial };
  d.forms[0].intro = "ש".repeat(Math.max(0, bytes - JSON.stringify(d).length) / 2);
  return JSON.stringify(d);
}
// The sample document with a logo of about 390 KB, as a user's saved forms look.
function sampleDocument() {
  const d = Core.sample();
  d.settings.logo = "data:image/png;base64," + crypto.randomBytes(292480).toString("base64");
  return JSON.stringify(d);
}

function run(title, cmd, args, env = {}) {
  const r = spawnSync(cmd, args, { encoding: "utf8", env: { ...process.env, ...env }, timeout: 900000, maxBuffer: 64 * MiB });
  raw(title, (r.stdout || "") + (r.stderr ? "\n-- stderr --\n" + r.stderr : ""));
  if (r.error) throw r.error;
  return r.stdout || "";
}

function wrk(url, headers = []) {
  const args = ["-t4", "-c64", "-d5s", ...headers.flatMap((x) => ["-H", x]), url];
  const out = run("wrk " + args.join(" "), "wrk", args);
  const m = /Requests\/sec:\s+([\d.]+)/.exec(out);
  if (!m) throw new Error("wrk printed no rate");
  const bad = /Non-2xx or 3xx responses:\s+(\d+)/.exec(out);
  const errors = /Socket errors:([^\n]+)/.exec(out);
  return { rate: Number(m[1]), note: (bad ? ` (${bad[1]} not 2xx)` : "") + (errors ? ` (socket errors:${errors[1]})` : "") };
}

if (!fs.existsSync(BIN)) {
  console.log(`figures: ${BIN} is not built`);
  process.exit(0);
}
const page = { bytes: null };

// The C floor for serving a page: started on a free port, answering every request with the bytes.
async function floorServer(bytes) {
  const bin = path.join(BUILD, "bench", "serve_floor");
  if (!fs.existsSync(bin)) throw new Error("serve_floor is not built (ZEMRILO_BENCH=ON)");
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "zemrilo-floor-"));
  fs.writeFileSync(path.join(dir, "page.html"), bytes);
  const port = await freePort();
  const begin = process.hrtime.bigint();
  const proc = spawn(bin, [String(port), path.join(dir, "page.html")], { stdio: "ignore" });
  const exited = new Promise((r) => proc.on("exit", r));
  const started = await firstAnswer(begin, `127.0.0.1:${port}`);
  return {
    pid: proc.pid, started,
    async stop() {
      proc.kill("SIGKILL");
      await exited;
      fs.rmSync(dir, { recursive: true, force: true });
    },
  };
}

await section("start and memory", async () => {
  const h = home();
  try {
    await start(h);
    if (h.addr !== ADDR) throw new Error(`the program served on ${h.addr}: another copy holds ${ADDR}`);
    page.bytes = (await get(ADDR, "/")).body;
    await stop(h);
    // Side by side, one start of each in turn, so that the machine's load falls on both alike.
    const times = [], refs = [];
    let atRestRef = 0;
    for (let i = 0; i < 15; i++) {
      const begin = process.hrtime.bigint();
      h.run = launch(h);
      times.push(await firstAnswer(begin, ADDR));
      await stop(h);
      const s = await floorServer(page.bytes);
      refs.push(s.started);
      if (i === 0) {
        await sleep(300);
        atRestRef = vmRSS(s.pid);
      }
      await s.stop();
    }
    row('start to first answer of "/" (median of 15)', median(times), msText(median(times)), "a minimal C server, the same page", median(refs), msText(median(refs)));

    await start(h);
    await sleep(1000);
    const rest = vmRSS(h.run.proc.pid);
    row("resident memory at rest", rest, mibText(rest), "the minimal C server at rest", atRestRef, mibText(atRestRef));
    const doc = sampleDocument();
    const agent = new http.Agent({ keepAlive: true, maxSockets: 1 });
    for (let i = 0; i < 100; i++) {
      const r = await post(ADDR, "/api/data", h.token, doc, agent);
      if (r.status !== 200) throw new Error("a save failed: " + r.body);
    }
    agent.destroy();
    const right = vmRSS(h.run.proc.pid);
    await sleep(6000);  // one tick of the idle watcher
    const later = vmRSS(h.run.proc.pid);
    row(`resident memory after 100 saves of ${(doc.length / 1e3).toFixed(0)} KB`, later, `${mibText(later)} (${mibText(right)} at once)`, "at rest", rest, mibText(rest));
  } finally {
    await done(h);
  }
});

// The disk's floor: the C program doing the safe write's system calls on the same bytes, in the
// same folder, once; it times itself, so starting it costs nothing here.
function saveFloor(folder, bytesFile) {
  const bin = path.join(BUILD, "bench", "save_floor");
  if (!fs.existsSync(bin)) throw new Error("save_floor is not built (ZEMRILO_BENCH=ON)");
  const r = spawnSync(bin, [folder, bytesFile, "1"], { encoding: "utf8" });
  if (r.status !== 0) throw new Error("save_floor failed: " + r.stderr);
  return Number(r.stdout.trim());
}

await section("saves", async () => {
  const h = home();
  try {
    await start(h);
    const agent = new http.Agent({ keepAlive: true, maxSockets: 1 });
    const today = () => {
      const d = new Date();
      return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
    };
    const bytesFile = path.join(h.root, "floor-bytes.json");
    for (const [label, bytes, times] of [["10 KiB", 10 << 10, 30], ["1 MiB", MiB, 20], ["40 MiB", 40 * MiB - 64, 7]]) {
      for (const firstOfDay of [false, true]) {
        if (firstOfDay && bytes < MiB) continue;
        const api = [], floor = [], wayIn = [];
        for (let i = 0; i < times; i++) {
          // Encoded before the clock starts: turning a 40 MiB text into bytes is the client's work.
          const doc = Buffer.from(document(i, bytes));
          if (!firstOfDay) {
            // The same bytes made no JSON by their first: sent, read whole and refused, nothing written.
            const bad = Buffer.from(doc);
            bad[0] = 0x78;
            const t = process.hrtime.bigint();
            const r = await post(h.addr, "/api/data", h.token, bad, agent);
            wayIn.push(Number(process.hrtime.bigint() - t) / 1e6);
            if (r.status !== 400) throw new Error(`a body of ${label} that is no JSON was answered ${r.status}`);
          }
          // With the day's backup gone, every save is the first of its day and writes it again.
          if (firstOfDay) fs.rmSync(path.join(h.app, "backups", `data-${today()}.json`), { force: true });
          const t = process.hrtime.bigint();
          const r = await post(h.addr, "/api/data", h.token, doc, agent);
          api.push(Number(process.hrtime.bigint() - t) / 1e6);
          if (r.status !== 200) throw new Error(`a save of ${label} failed: ${r.body}`);
          fs.writeFileSync(bytesFile, doc);
          floor.push(saveFloor(h.app, bytesFile));
        }
        const what = firstOfDay ? `first save of a day, ${label} (with its backup)` : `a ${label} document`;
        row(`"/api/data", ${what} (median of ${times})`, median(api), msText(median(api)),
          "C: write, fsync, rename, folder fsync", median(floor), msText(median(floor)));
        // What of a save the floor leaves out: the request, the body's way over the loopback, its read.
        if (wayIn.length) {
          row(`  its way in: the same bytes sent, read and refused, nothing written`, median(wayIn), msText(median(wayIn)),
            "the save", median(api), msText(median(api)));
        }
      }
    }
    agent.destroy();
  } finally {
    await done(h);
  }
});

await section("throughput", async () => {
  const h = home();
  let s;
  try {
    await start(h);
    if (h.addr !== ADDR) throw new Error(`the program served on ${h.addr}`);
    const ping = Buffer.from('{"ok":true}\n');
    s = await staticServer([
      { route: "/", type: "text/html; charset=utf-8", bytes: page.bytes || (await get(ADDR, "/")).body },
      { route: "/api/ping", type: "application/json; charset=utf-8", bytes: ping },
    ]);
    const kb = ((page.bytes || []).length / 1e3).toFixed(0);
    const a = wrk(`http://${ADDR}/`), b = wrk(`http://${s.addr}/`);
    row(`"/" throughput (${kb} KB page; wrk, 64 connections)`, a.rate, rate(a.rate) + a.note, "nginx, the same bytes", b.rate, rate(b.rate) + b.note);
    const c = wrk(`http://${ADDR}/api/ping`, [`X-Token: ${h.token}`]), d = wrk(`http://${s.addr}/api/ping`);
    row('"/api/ping" throughput (wrk, 64 connections)', c.rate, rate(c.rate) + c.note, "nginx, the same bytes", d.rate, rate(d.rate) + d.note);
  } finally {
    if (s) await s.stop();
    await done(h);
  }
});

await section("word packages", async () => {
  const bench = path.join(BUILD, "bench", "docx_bench");
  if (!fs.existsSync(bench)) throw new Error("docx_bench is not built (ZEMRILO_BENCH=ON)");
  const personalBody = path.join(BUILD, "personal-500.json");
  const personal = run("docx_personal", "node", [path.join(SRC, "bench/docx_personal.mjs"), personalBody, "5"]);
  const out = JSON.parse(run("docx_bench", bench, ["--benchmark_format=json", "--benchmark_min_time=0.5"],
    { ZEMRILO_PERSONAL_BODY: personalBody }));
  const ms = {};
  for (const b of out.benchmarks) ms[b.name] = b.real_time * { ns: 1e-6, us: 1e-3, ms: 1, s: 1e3 }[b.time_unit];
  const npm = {};
  for (const line of run("docx_npm_templates", "node", [path.join(SRC, "bench/docx_npm_templates.mjs"), "50"]).split("\n")) {
    const m = /template (\w+): ([\d.]+) ms/.exec(line);
    if (m) npm[m[1]] = Number(m[2]);
  }
  for (const [name, v] of Object.entries(ms)) {
    if (!name.startsWith("BM_Template/")) continue;
    const key = name.slice("BM_Template/".length);
    row(`Word package of the template "${key}"`, v, msText(v), 'npm "docx", the same description', npm[key], npm[key] ? msText(npm[key]) : "not measured");
  }
  const long = /([\d.]+) ms per build/.exec(run("docx_npm", "node", [path.join(SRC, "bench/docx_npm.mjs"), "30"]));
  const v = ms.BM_LongDocument;
  row("Word package of a 2000-paragraph document", v, msText(v), 'npm "docx", the same document', long && Number(long[1]), long ? msText(Number(long[1])) : "not measured");
  const npmPersonal = /npm docx: 500 personal copies: ([\d.]+) ms/.exec(personal);
  const pagePersonal = /Core\.docx of 500 personal copies: ([\d.]+) ms/.exec(personal);
  if (ms.BM_PersonalCopies500) {
    const v5 = ms.BM_PersonalCopies500 + (pagePersonal ? Number(pagePersonal[1]) : 0);
    row("Word file of 500 personal copies with the logo (page's description, body read, package)", v5, msText(v5),
      'npm "docx", the same document', npmPersonal && Number(npmPersonal[1]), npmPersonal ? msText(Number(npmPersonal[1])) : "not measured");
  }
  if (ms.BM_LongDocumentFromBody) {
    row("  the same, read from the posted body first", ms.BM_LongDocumentFromBody, msText(ms.BM_LongDocumentFromBody), 'npm "docx"', long && Number(long[1]), long ? msText(Number(long[1])) : "");
  }
});

await section("pdf exports", async () => {
  const script = path.join(SRC, "bench/pdf_bench.mjs");
  if (!fs.existsSync(script)) throw new Error("bench/pdf_bench.mjs is not in the tree");
  const out = run("pdf_bench", "node", [script], { ZEMRILO_BIN: BIN });
  let found = 0;
  for (const line of out.split("\n")) {
    const m = /^\s*(\d+) cop(?:y|ies)\s*(, 390 KB logo)?\s*: export median\s+([\d.]+) s\s+plain headless print median\s+([\d.]+) s.*\((\d+) pages/.exec(line);
    if (!m) continue;
    found++;
    const e = Number(m[3]) * 1000, p = Number(m[4]) * 1000;
    row(`PDF of ${m[1]} cop${m[1] === "1" ? "y" : "ies"}${m[2] || ""} (${m[5]} page${m[5] === "1" ? "" : "s"})`, e, msText(e), "a plain headless print of the same page", p, msText(p));
  }
  if (!found) throw new Error("pdf_bench printed no figures");
});

await section("button PDF, from the press", async () => {
  const out = run("pdf_button", "node", [path.join(SRC, "bench/pdf_button.mjs"), "7"], { ZEMRILO_BIN: BIN, NODE_PATH: path.join(SRC, "node_modules") });
  const m = /from the button: median ([\d.]+) ms\s+plain headless print median ([\d.]+) ms/.exec(out);
  if (!m) throw new Error(out.trim().split("\n").pop() || "pdf_button printed nothing");
  row("one-copy PDF, from the button to the saved file", Number(m[1]), msText(Number(m[1])), "a plain headless print of the same page", Number(m[2]), msText(Number(m[2])));
});

await section("copies", async () => {
  const out = run("core_bench", "node", [path.join(SRC, "bench/core_bench.js")]);
  const fig = (label) => {
    const m = new RegExp(label.replace(/[.,]/g, "\\$&") + "\\s+median\\s+([\\d.]+) ms").exec(out);
    return m ? Number(m[1]) : null;
  };
  const withLogo = fig("kitParts, 500 personal copies, 390 KB logo");
  const noLogo = fig("kitParts, 500 personal copies, no logo");
  if (withLogo === null) throw new Error("core_bench printed no kitParts figure");
  row("kitParts, 500 personal copies, 390 KB logo (Node.js)", withLogo, msText(withLogo), "the same without a logo", noLogo, noLogo === null ? "not measured" : msText(noLogo));
  const ready = (label) => {
    const m = new RegExp("copies page ready in Chromium, 500 personal copies, " + label + "\\s+([\\d.]+) ms").exec(out);
    return m ? Number(m[1]) : null;
  };
  const pageLogo = ready("390 KB logo"), pagePlain = ready("no logo");
  if (pageLogo !== null) {
    row("copies page of 500, 390 KB logo, ready in Chromium", pageLogo, msText(pageLogo), "the same without a logo", pagePlain, pagePlain === null ? "not measured" : msText(pagePlain));
  }
});

await section("editor", async () => {
  const out = run("editor_preview", "node", [path.join(SRC, "bench/editor_preview.mjs"), "20"], { ZEMRILO_BIN: BIN, NODE_PATH: path.join(SRC, "node_modules") });
  const pause = /typing pause\s+([\d.]+) ms/.exec(out);
  const re = /^(.+?) \((\d+) fields, ([^)]*)\), \d+ keystrokes:\n\s+keystroke -> preview loaded\s+median\s+([\d.]+) ms.*\n\s+keystroke -> preview painted\s+median\s+([\d.]+) ms/gm;
  let m, found = 0;
  while ((m = re.exec(out))) {
    found++;
    const painted = Number(m[5]);
    row(`keystroke to painted preview, ${m[1]} (${m[2]} fields)`, painted, msText(painted), "the typing pause it waits for", pause && Number(pause[1]), pause ? msText(Number(pause[1])) : "");
  }
  const frame = (label) => {
    const m = new RegExp("title keystroke, " + label + " \\((\\d+) forms listed\\).*\\n\\s+keystroke -> next frame\\s+median\\s+([\\d.]+) ms").exec(out);
    return m ? Number(m[2]) : null;
  };
  const many = frame("2000 forms"), few = frame("the sample");
  if (many !== null) {
    found++;
    row("title keystroke to next frame, 2000 forms", many, msText(many), "the same with the sample", few, few === null ? "not measured" : msText(few));
  }
  if (!found) throw new Error(out.trim().split("\n").pop() || "editor_preview printed nothing");
});

await section("bodies", async () => {
  const out = run("bodies_memory", "node", [path.join(SRC, "bench/bodies_memory.mjs")], { ZEMRILO_BIN: BIN });
  const re = /^(.+?): peak ([\d.]+) MiB for ([\d.]+) MiB sent; .*?, ([\d.]+) MiB 6 s after/gm;
  let m, found = 0;
  while ((m = re.exec(out))) {
    found++;
    const [peak, sent, after] = [Number(m[2]), Number(m[3]), Number(m[4])];
    row(`peak memory, ${m[1]}`, peak, `${peak.toFixed(1)} MiB (${after.toFixed(1)} MiB after)`, "what was sent", sent, `${sent.toFixed(1)} MiB`);
  }
  if (!found) throw new Error(out.trim().split("\n").pop() || "bodies_memory printed nothing");
});

const cols = [["figure", "figure"], ["measured", "text"], ["reference", "reference"], ["ratio", "ratio"]];
const w = cols.map(([head, key]) => Math.max(head.length, ...rows.map((r) => r[key].length)));
const line = (cells) => cells.map((c, i) => (i === 3 ? c.padStart(w[i]) : c.padEnd(w[i]))).join("  ").trimEnd();
console.log(`Zemrilo figures, release build, ${os.cpus().length} cores, ${new Date().toISOString().slice(0, 16)}`);
console.log(line(cols.map(([head]) => head)));
console.log(line(w.map((n) => "-".repeat(n))));
for (const r of rows) console.log(line(cols.map(([, key]) => r[key])));
console.log(`ratio = measured / reference (throughput: below 1 means slower than the reference). Raw output: ${RAW}`);
