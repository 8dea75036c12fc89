// The real program killed with SIGKILL at random moments while windows keep saving: every time,
// data.json (and the day's backup) must be one whole document that was sent, byte for byte.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import http from "node:http";
import path from "node:path";
import { BIN, makeHome, removeHome, start, sleep } from "../lib/program.mjs";

const ROUNDS = 40;

function request(port, method, pathname, { token, body } = {}) {
  return new Promise((resolve, reject) => {
    const headers = { Host: "127.0.0.1:" + port };
    if (token) headers["X-Token"] = token;
    if (body !== undefined) headers["Content-Type"] = "application/json";
    const req = http.request({ host: "127.0.0.1", port, method, path: pathname, headers, agent: false }, (res) => {
      const chunks = [];
      res.on("data", (c) => chunks.push(c));
      res.on("end", () => resolve({ status: res.statusCode, body: Buffer.concat(chunks).toString("utf8") }));
      res.on("error", reject);
    });
    req.on("error", reject);
    req.end(body);
  });
}

let serial = 0;
function newDocument() {
  serial += 1;
  // Sizes up to about 1.5 MB, so a kill often lands in the middle of writing one.
  const size = Math.floor(Math.random() * 1500000);
  return JSON.stringify({ forms: [{ title: "טופס " + serial, body: "א".repeat(size / 2) }], cur: serial });
}

// Must be one whole document from the sent ones, or no file at all when nothing was saved yet.
function checkStored(file, sent, what) {
  if (!fs.existsSync(file)) return null;
  const bytes = fs.readFileSync(file, "utf8");
  assert.doesNotThrow(() => JSON.parse(bytes), what + " is valid JSON (" + bytes.length + " bytes)");
  assert.ok(sent.has(bytes), what + " equals one of the sent documents");
  return bytes;
}

// Starts the program in this home, as the copy that answers (the window opened onto its own
// address), and reads what it serves.
async function startServing(h) {
  await start(h, { own: true });
  assert.match(h.url, /^http:\/\/127\.0\.0\.1:\d+\/$/, "window opened with its address");
  assert.match(h.token, /^[0-9a-f]{48}$/, "the page carries its token");
  const port = Number(new URL(h.url).port);
  const state = await request(port, "GET", "/api/state", { token: h.token });
  assert.equal(state.status, 200);
  return { run: h.run, port, token: h.token, state: JSON.parse(state.body) };
}

test("kill -9 during a stream of saves always leaves a whole sent data.json", { timeout: 600000 }, async () => {
  assert.ok(BIN, "ZEMRILO_BIN names the built program");
  const h = makeHome("zemrilo-crash-");
  const sent = new Set();
  let kills = 0;
  try {
    for (let round = 0; round < ROUNDS; round++) {
      const { run, port, token, state } = await startServing(h);

      // What the last life left behind is what the new one serves.
      const before = checkStored(path.join(h.app, "data.json"), sent, "data.json at start");
      assert.deepEqual(state.data, before === null ? null : JSON.parse(before));

      let stop = false;
      let firstSaved;
      const saved = new Promise((r) => (firstSaved = r));
      const saver = async () => {
        while (!stop) {
          const doc = newDocument();
          sent.add(doc);
          try {
            const got = await request(port, "POST", "/api/data", { token, body: doc });
            if (got.status === 200) firstSaved();
            else assert.fail("save answered " + got.status + " " + got.body);
          } catch {
            return; // the process is gone
          }
        }
      };
      const savers = [saver(), saver(), saver()];
      await saved;
      await sleep(Math.random() * 300);
      run.proc.kill("SIGKILL");
      const end = await run.exited;
      stop = true;
      await Promise.all(savers);
      assert.equal(end.signal, "SIGKILL", "the program was killed, not ended by itself");
      kills++;

      checkStored(path.join(h.app, "data.json"), sent, "data.json after kill " + kills);
      const backups = path.join(h.app, "backups");
      for (const name of fs.existsSync(backups) ? fs.readdirSync(backups) : []) {
        if (name.endsWith(".json")) checkStored(path.join(backups, name), sent, "backup " + name);
      }
    }
    assert.equal(kills, ROUNDS);
    assert.ok(fs.existsSync(path.join(h.app, "data.json")));
  } finally {
    removeHome(h);
  }
});
