// The real program killed with SIGKILL at random moments of its exports (PDF through the real
// headless browser, Word, CSV and backup files): a file under an export's name is always the whole
// export, the browser never outlives the program, and the next exports leave nothing else behind.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import crypto from "node:crypto";
import fs from "node:fs";
import http from "node:http";
import path from "node:path";
import { makeHome, removeHome, start, stop, sleep, until, api, SRC } from "../lib/program.mjs";

const ROUNDS = 30;
const MiB = 1 << 20;

// What one export sends, its final names, and whether a file under such a name is whole.
const csvText = "שם,כיתה\n" + Array.from({ length: 400000 }, (_, i) => `תלמיד ${i},ה${i % 7}`).join("\n");
const backupData = JSON.stringify({ forms: Array.from({ length: 2000 }, (_, i) => ({ id: "f" + i, title: "טופס " + i, intro: "מ".repeat(4000) })), cur: "f0" });
const docxRequest = (() => {
  const base = JSON.parse(fs.readFileSync(path.join(SRC, "tests/fixtures/docx/trip.json"), "utf8"));
  base.name = "letter";
  // Enough paragraphs that building and writing the package takes a while.
  const blocks = base.doc.blocks;
  for (let i = 0; i < 60; i++) base.doc.blocks = base.doc.blocks.concat(blocks);
  return JSON.stringify(base);
})();
const kinds = {
  pdf: {
    route: "/api/pdf",
    body: JSON.stringify({ name: "report", data: { form: { title: "דוח", intro: "שלום" }, personal: false, copies: 2 }, parts: [] }),
    name: /^report( \(\d+\))?\.pdf$/,
    whole: (p) => {
      const b = fs.readFileSync(p);
      if (b.subarray(0, 5).toString() !== "%PDF-" || !/%%EOF\s*$/.test(b.subarray(-32).toString("latin1"))) return false;
      try { execFileSync("pdfinfo", [p], { stdio: "pipe" }); return true; } catch { return false; }
    },
    wait: 1200,
  },
  docx: {
    route: "/api/docx",
    body: docxRequest,
    name: /^letter( \(\d+\))?\.docx$/,
    // Every entry of the reference package, each passing its checksum, and the archive's end record
    // exactly at the end of the file (the package carries its time of making, so bytes differ).
    whole: (p, ref) => {
      const b = fs.readFileSync(p);
      if (b.length < 22 || b.readUInt32LE(b.length - 22) !== 0x06054b50) return false;
      try {
        execFileSync("unzip", ["-tqq", p], { stdio: "pipe" });
        return execFileSync("zipinfo", ["-1", p], { encoding: "utf8" }) === ref.docx;
      } catch { return false; }
    },
    wait: 150,
  },
  csv: {
    route: "/api/csv",
    body: JSON.stringify({ name: "list", text: csvText }),
    name: /^list( \(\d+\))?\.csv$/,
    whole: (p) => fs.readFileSync(p).equals(Buffer.concat([Buffer.from([0xef, 0xbb, 0xbf]), Buffer.from(csvText)])),
    wait: 80,
  },
  backup: {
    route: "/api/backupfile",
    body: JSON.stringify({ name: "backup", data: JSON.parse(backupData) }),
    name: /^backup( \(\d+\))?\.velto$/,
    whole: (p) => fs.readFileSync(p, "utf8") === backupData,
    wait: 80,
  },
};

// Resolves once the whole body is handed to the system, and again (through .answer) with the answer.
function send(h, route, body) {
  const [host, port] = h.addr.split(":");
  let sent;
  const r = { sent: new Promise((res) => { sent = res; }) };
  r.answer = new Promise((resolve) => {
    const req = http.request({ host, port: Number(port), method: "POST", path: route, agent: false,
      headers: { Host: h.addr, "X-Token": h.token, "Content-Type": "application/json", "Content-Length": Buffer.byteLength(body) } }, (res) => {
      const chunks = [];
      res.on("data", (c) => chunks.push(c));
      res.on("end", () => resolve({ status: res.statusCode, body: Buffer.concat(chunks).toString("utf8") }));
      res.on("error", () => resolve({ status: 0 }));
    });
    req.on("error", () => { sent(); resolve({ status: 0 }); });
    req.on("finish", () => sent());
    req.end(body);
  });
  return r;
}

// The processes that carry this run's mark in their environment: the program and all it started.
function marked(mark, width = 120) {
  const found = [];
  for (const pid of fs.readdirSync("/proc").filter((d) => /^\d+$/.test(d))) {
    try {
      if (fs.readFileSync(`/proc/${pid}/environ`, "latin1").split("\0").includes(mark)) {
        const status = fs.readFileSync(`/proc/${pid}/status`, "latin1");
        const state = /^State:\s*(\S+)/m.exec(status)?.[1] ?? "?";
        const ppid = /^PPid:\s*(\d+)/m.exec(status)?.[1] ?? "?";
        found.push(`${pid} (${state}, parent ${ppid}) ${fs.readFileSync(`/proc/${pid}/cmdline`, "latin1").split("\0").join(" ").slice(0, width)}`);
      }
    } catch {}
  }
  return found;
}

function checkFolder(h, ref, what, { onlyFinal = false } = {}) {
  const names = fs.existsSync(h.out) ? fs.readdirSync(h.out) : [];
  for (const name of names) {
    const kind = Object.entries(kinds).find(([, k]) => k.name.test(name));
    if (!kind) {
      if (onlyFinal) assert.fail(`${what}: ${name} is left in the output folder`);
      continue;
    }
    const file = path.join(h.out, name);
    assert.ok(kind[1].whole(file, ref), `${what}: ${name} (${fs.statSync(file).size} bytes) is not a whole ${kind[0]} export`);
  }
  return names;
}

test("SIGKILL at random moments of PDF, Word, CSV and backup-file exports: final names hold whole files only, the browser dies with the program, nothing else stays", { timeout: 900000 }, async (t) => {
  const h = makeHome("zemrilo-export-kill-", { pdf: true });
  const mark = "ZEMRILO_TEST_RUN=" + crypto.randomBytes(8).toString("hex");
  h.env[mark.split("=")[0]] = mark.split("=")[1];
  const ref = {};
  const order = Object.keys(kinds);
  const landed = {};
  try {
    // The entries of a whole Word package, from one export left to finish.
    await start(h, { own: true });
    const first = await send(h, kinds.docx.route, kinds.docx.body).answer;
    assert.equal(first.status, 200, first.body);
    ref.docx = execFileSync("zipinfo", ["-1", JSON.parse(first.body).path], { encoding: "utf8" });
    fs.rmSync(JSON.parse(first.body).path);
    await stop(h);

    for (let round = 0; round < ROUNDS; round++) {
      await start(h, { own: true });
      const kind = order[round % order.length];
      const k = kinds[kind];
      const r = send(h, k.route, k.body);
      await r.sent;
      await sleep(Math.random() * k.wait);
      h.run.proc.kill("SIGKILL");
      await h.run.exited;
      const answer = await r.answer;
      if (answer.status === 200) landed[kind] = (landed[kind] || 0) + 1;

      // The browser and whatever it started end with the program.
      let left = marked(mark).filter((p) => !/xdg-open|gdbus/.test(p));
      for (let waited = 0; left.length && waited < 5000; waited += 100) {
        await sleep(100);
        left = marked(mark).filter((p) => !/xdg-open|gdbus/.test(p));
      }
      assert.deepEqual(left, [], `round ${round + 1} (${kind}): processes of the program outlived it`);
      checkFolder(h, ref, `after kill ${round + 1} during a ${kind} export`);
    }
    t.diagnostic(`exports finished just before their kill: ${JSON.stringify(landed)}`);

    // One export of each kind to the end: each gives a whole file and clears what killed runs left.
    await start(h, { own: true });
    for (const [kind, k] of Object.entries(kinds)) {
      const answer = await send(h, k.route, k.body).answer;
      assert.equal(answer.status, 200, `${kind}: ${answer.body}`);
      const file = JSON.parse(answer.body).path;
      assert.equal(path.dirname(file), h.out);
      assert.match(path.basename(file), k.name);
      assert.ok(k.whole(file, ref), `${kind}: the export after the kills is not whole`);
    }
    await stop(h);
    const names = checkFolder(h, ref, "at the end", { onlyFinal: true });
    t.diagnostic(`${names.length} whole exports in the output folder`);
  } finally {
    await stop(h);
    removeHome(h);
  }
});

test("the browser kept running between PDF exports is killed with a killed program", { timeout: 120000 }, async () => {
  const h = makeHome("zemrilo-warm-kill-", { warm: true });
  const mark = "ZEMRILO_TEST_RUN=" + crypto.randomBytes(8).toString("hex");
  h.env[mark.split("=")[0]] = mark.split("=")[1];
  const browsers = () => marked(mark).filter((p) => /chromium|crashpad/.test(p));
  try {
    await start(h, { own: true });
    assert.equal((await api(h, "/api/pdfwarm", {})).status, 200);
    // Warm once it has answered through its pipes: the pipes of a browser still starting are not
    // what this asks about.
    await until("the warm browser", () => marked(mark, Infinity).some((p) => p.includes("--remote-debugging-pipe")), 60000);
    await sleep(2000);
    h.run.proc.kill("SIGKILL");
    await h.run.exited;
    // Its pipes close with the program, and a browser driven through them ends when they do.
    let left = browsers();
    for (let waited = 0; left.length && waited < 10000; waited += 100) {
      await sleep(100);
      left = browsers();
    }
    assert.deepEqual(left, [], "the warm browser outlived the program");
  } finally {
    for (const p of browsers()) try { process.kill(Number(p.split(" ")[0]), "SIGKILL"); } catch {}
    await stop(h);
    removeHome(h);
  }
});
