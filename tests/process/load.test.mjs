// The real program under load: 200 connections at once on the heartbeat and the ping, 20 clients
// saving 1 MiB documents in a loop and a real PDF export, all together on loopback.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { createRequire } from "node:module";
import fs from "node:fs";
import http from "node:http";
import path from "node:path";
import { makeHome, standIn, start, stop, sleep } from "../lib/program.mjs";

const require = createRequire(import.meta.url);
const SRC = process.env.ZEMRILO_SOURCE_DIR || path.resolve(path.dirname(new URL(import.meta.url).pathname), "../..");
const { Core } = require(path.join(SRC, "tests/lib/joined.js"));

const CONNECTIONS = 200;
const SAVERS = 20;
const MiB = 1 << 20;
// Freed memory need not go back to the system at once, but what stays must be small beside the
// 20 MiB of documents in flight, and nothing may grow with the number of requests served.
const SLACK = 16 * MiB;

const homes = [];
after(async () => {
  for (const h of homes) {
    await stop(h);
    fs.rmSync(h.root, { recursive: true, force: true });
  }
});

// The sanitizer build keeps shadow memory beside the heap, at fixed addresses; it describes the
// heap rather than adding to it, so resident memory is counted without it. Elsewhere this is VmRSS.
const SHADOW = [0x7fff8000n, 0x10007fff8000n];
function resident(pid) {
  let total = 0, inShadow = false;
  for (const line of fs.readFileSync(`/proc/${pid}/smaps`, "utf8").split("\n")) {
    const range = /^([0-9a-f]+)-([0-9a-f]+) /.exec(line);
    if (range) inShadow = BigInt("0x" + range[1]) >= SHADOW[0] && BigInt("0x" + range[2]) <= SHADOW[1];
    else if (!inShadow && line.startsWith("Rss:")) total += Number(line.split(/\s+/)[1]) * 1024;
  }
  return total;
}
function status(pid) {
  const text = fs.readFileSync(`/proc/${pid}/status`, "utf8");
  return { rss: resident(pid), threads: Number(/^Threads:\s+(\d+)/m.exec(text)[1]) };
}
const mib = (b) => (b / MiB).toFixed(1) + " MiB";

function request(h, agent, method, route, body) {
  return new Promise((resolve, reject) => {
    const [host, port] = h.addr.split(":");
    const headers = { Host: h.addr };
    if (route.startsWith("/api/")) headers["X-Token"] = h.token;
    if (body !== undefined) {
      headers["Content-Type"] = "application/json";
      headers["Content-Length"] = Buffer.byteLength(body);
    }
    const req = http.request({ host, port: Number(port), method, path: route, headers, agent }, (res) => {
      const chunks = [];
      res.on("data", (c) => chunks.push(c));
      res.on("end", () => resolve({ status: res.statusCode, type: res.headers["content-type"], body: Buffer.concat(chunks).toString("utf8") }));
      res.on("error", reject);
    });
    req.on("error", reject);
    req.end(body);
  });
}

// A document of about `bytes` bytes that names its client and its place in that client's loop.
function document(client, serial, bytes) {
  const doc = { forms: [{ id: `c${client}s${serial}`, title: `טופס ${client}/${serial}`, intro: "" }], cur: `c${client}s${serial}` };
  const bare = JSON.stringify(doc).length;
  doc.forms[0].intro = "ש".repeat(Math.max(0, bytes - bare) / 2);
  return JSON.stringify(doc);
}

test("200 connections on the heartbeat and the ping, 20 clients saving 1 MiB and a PDF export at once: every answer right, nothing lost, memory back to rest", { timeout: 240000 }, async (t) => {
  const h = makeHome("zemrilo-load-");
  homes.push(h);
  standIn(h, "chromium", 'case "$*" in *--print-to-pdf=*) exec /usr/bin/chromium "$@";; esac');
  // Memory is a matter of the allocator the users get: the sanitizers bring one of their own, which
  // keeps freed memory by its own rules, so this test runs the plain build when the test command made one.
  if (process.env.ZEMRILO_PLAIN_BIN) h.binary = process.env.ZEMRILO_PLAIN_BIN;
  // In the sanitizer build the allocator holds freed memory back on purpose, to catch late uses;
  // the memory check is about the program's own habits, so that hold is switched off here.
  h.env.ASAN_OPTIONS = [process.env.ASAN_OPTIONS, "quarantine_size_mb=0", "allocator_release_to_os_interval_ms=100"].filter(Boolean).join(":");
  await start(h);
  const pid = h.run.proc.pid;
  const wrong = [];
  const check = (what, ok, got) => { if (!ok && wrong.length < 20) wrong.push(`${what}: ${JSON.stringify(got).slice(0, 200)}`); };

  // At rest: the page served, one save of the size used below, then a quiet moment.
  const calm = new http.Agent({ keepAlive: false });
  const warm = await request(h, calm, "POST", "/api/data", document(-1, 0, MiB));
  assert.equal(warm.status, 200, warm.body);
  await sleep(6000);
  const rest = status(pid).rss;

  let stopping = false;
  let peak = { rss: 0, threads: 0 };
  const sampler = setInterval(() => {
    const s = status(pid);
    peak = { rss: Math.max(peak.rss, s.rss), threads: Math.max(peak.threads, s.threads) };
  }, 100);

  // The heartbeat and the ping, each of 200 clients on a connection of its own, kept open.
  const beats = new http.Agent({ keepAlive: true, maxSockets: CONNECTIONS });
  let answered = 0;
  const beaters = Array.from({ length: CONNECTIONS }, async () => {
    while (!stopping) {
      const a = await request(h, beats, "GET", "/alive");
      check("/alive", a.status === 204 && a.body === "", a);
      const p = await request(h, beats, "GET", "/api/ping");
      check("/api/ping", p.status === 200 && p.body === '{"ok":true}\n' && p.type === "application/json; charset=utf-8", p);
      answered += 2;
    }
  });

  // Each saver sends its next document only after the last one was answered, so what stays on disk
  // must be the last answered document of one of them.
  const sent = new Set();
  const lastAnswered = new Array(SAVERS).fill(null);
  const saves = new Array(SAVERS).fill(0);
  const saveAgent = new http.Agent({ keepAlive: true, maxSockets: SAVERS });
  const savers = Array.from({ length: SAVERS }, async (_, client) => {
    for (let serial = 1; !stopping; serial++) {
      const doc = document(client, serial, MiB);
      sent.add(doc);
      const r = await request(h, saveAgent, "POST", "/api/data", doc);
      check("/api/data", r.status === 200 && /^\{"ok":true,"rev":\d+\}\n$/.test(r.body), r);
      if (r.status === 200) lastAnswered[client] = doc;
      saves[client]++;
    }
  });

  // One real export from the same job the editor would send: the sample's trip form, six names.
  const sample = Core.sample();
  const form = sample.forms[0];
  const pdfAgent = new http.Agent({ keepAlive: false });
  const began = performance.now();
  const pdf = await request(h, pdfAgent, "POST", "/api/pdf", JSON.stringify({ name: form.title, data: { data: sample, form, personal: true, copies: 1 }, parts: [] }));
  const pdfSeconds = (performance.now() - began) / 1000;
  // Keep the load on for a while after the export, bounded.
  const endAt = performance.now() + 4000;
  while (performance.now() < endAt || (Math.min(...saves) < 5 && performance.now() < began + 90000)) await sleep(100);
  stopping = true;
  await Promise.all([...beaters, ...savers]);
  clearInterval(sampler);
  beats.destroy();
  saveAgent.destroy();

  t.diagnostic(`PDF export under load: ${pdfSeconds.toFixed(1)} s; ${answered} heartbeat and ping answers; saves per client ${Math.min(...saves)} to ${Math.max(...saves)}`);
  assert.deepEqual(wrong, [], "wrong answers");
  assert.ok(peak.threads >= CONNECTIONS, `only ${peak.threads} threads at the busiest moment: the connections were not open at once`);
  assert.ok(Math.min(...saves) >= 5, `a saver got only ${Math.min(...saves)} answers`);

  // The export: one whole PDF of six pages under the form's title, nothing else in the folder.
  assert.equal(pdf.status, 200, pdf.body);
  const file = path.join(h.out, form.title + ".pdf");
  assert.deepEqual(JSON.parse(pdf.body), { path: file });
  assert.deepEqual(fs.readdirSync(h.out), [form.title + ".pdf"]);
  assert.equal(fs.readFileSync(file).subarray(0, 5).toString(), "%PDF-");
  const info = execFileSync("pdfinfo", [file], { encoding: "utf8" });
  assert.equal(Number(/Pages:\s+(\d+)/.exec(info)[1]), 6);

  // Nothing lost: the stored document is one client's last answered save, whole.
  const stored = fs.readFileSync(path.join(h.app, "data.json"), "utf8");
  assert.ok(lastAnswered.includes(stored), `data.json (${stored.length} bytes) is not the last answered save of any client`);
  const backups = fs.readdirSync(path.join(h.app, "backups"));
  assert.equal(backups.length, 1);
  const backup = fs.readFileSync(path.join(h.app, "backups", backups[0]), "utf8");
  assert.ok(backup === document(-1, 0, MiB), "the day's backup holds the first save of the day");
  assert.deepEqual(fs.readdirSync(h.app).sort(), ["backups", "data.json"], "no temporary file stays behind");
  const state = await request(h, calm, "GET", "/api/state");
  assert.equal(JSON.parse(state.body).data.cur, JSON.parse(stored).cur);

  // Memory: back near rest once things are quiet (the idle watcher's tick comes every 5 s).
  let now = status(pid).rss;
  for (let waited = 0; waited < 15000 && now > rest + SLACK; waited += 500) {
    await sleep(500);
    now = status(pid).rss;
  }
  t.diagnostic(`resident memory: at rest ${mib(rest)}, at the busiest ${mib(peak.rss)} with ${peak.threads} threads, afterwards ${mib(now)}`);
  assert.ok(now <= rest + SLACK, `resident memory ${mib(now)} after the load, ${mib(rest)} at rest`);
});
