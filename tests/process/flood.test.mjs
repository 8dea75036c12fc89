// The real program against floods of connections and requests that are refused, malformed or never
// finish: it keeps serving its own windows, answers refusals from the header alone and never waits
// for ever on a body.
import { test, afterEach } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import fs from "node:fs";
import net from "node:net";
import path from "node:path";
import { makeHome, start, api, stop, sleep, SRC } from "../lib/program.mjs";

const MiB = 1 << 20;
const homes = [];
afterEach(async () => {
  for (const h of homes.splice(0)) {
    await stop(h);
    fs.rmSync(h.root, { recursive: true, force: true });
  }
});

function home(prefix) {
  const h = makeHome(prefix);
  homes.push(h);
  return h;
}

// One raw connection. Collects what comes back and when the server closed it.
function connection(addr) {
  const [host, port] = addr.split(":");
  const sock = net.connect({ host, port: Number(port) });
  const c = { sock, data: "", openedAt: performance.now(), closedAt: null };
  sock.setEncoding("latin1");
  sock.on("data", (d) => { c.data += d; });
  sock.on("error", () => {});
  c.ready = new Promise((r) => { sock.once("connect", r); sock.once("error", r); });
  c.closed = new Promise((r) => sock.once("close", () => { c.closedAt = performance.now(); r(c.closedAt); }));
  return c;
}

const within = (p, ms) => Promise.race([p, sleep(ms).then(() => null)]);
const statusOf = (c) => Number(/^HTTP\/1\.1 (\d{3})/.exec(c.data)?.[1] ?? 0);

// A fresh connection asking for the heartbeat, as a browser does: the request goes out as soon as
// the connection stands. Gives its status and how long the answer took.
async function heartbeat(h) {
  const t0 = performance.now();
  const c = connection(h.addr);
  c.sock.write(`GET /alive HTTP/1.1\r\nHost: ${h.addr}\r\nConnection: close\r\n\r\n`);
  await within(c.closed, 5000);
  c.sock.destroy();
  return { status: statusOf(c), ms: performance.now() - t0 };
}

// A save from a fresh connection, as a window's is once the server has let its idle one go (the
// browser sends a request again when a kept connection closes before any answer; a test client
// would not).
async function save(h, doc) {
  const c = connection(h.addr);
  c.sock.write(`POST /api/data HTTP/1.1\r\nHost: ${h.addr}\r\nX-Token: ${h.token}\r\nContent-Type: application/json\r\n` +
    `Content-Length: ${Buffer.byteLength(doc)}\r\nConnection: close\r\n\r\n`);
  c.sock.write(doc);
  await within(c.closed, 10000);
  c.sock.destroy();
  return { status: statusOf(c), text: c.data };
}

function document(label, bytes) {
  return JSON.stringify({ forms: [{ id: label, title: "טופס " + label, intro: "א".repeat(bytes / 2) }], cur: label });
}

test("under an open-files limit of 1024, 600 held connections and a burst on top: /alive answers within a second and saves still work", { timeout: 120000 }, async (t) => {
  const h = home("zemrilo-flood-");
  h.wrap = ["prlimit", "--nofile=1024", "--"];
  await start(h);
  // The crowd runs in a process of its own, as a page's browser would.
  const crowd = spawn(process.execPath, [path.join(SRC, "tests/lib/crowd.mjs"), h.addr, "600", "300"], { stdio: ["ignore", "pipe", "inherit"] });
  const crowdEnded = new Promise((r) => crowd.on("exit", r));
  await within(new Promise((r) => crowd.stdout.once("data", r)), 20000);
  // Once the crowd holds its connections (opening 600 at once is a burst of its own).
  await sleep(1000);

  // The aim is a second; three times that is the margin for a machine busy with other work (a
  // program that stops serving misses every heartbeat, not a few by a second).
  const slow = [];
  const failed = [];
  const times = [];
  const checkBeat = async (what) => {
    const b = await heartbeat(h);
    times.push(b.ms);
    if (b.status !== 204) failed.push(`${what}: status ${b.status} after ${b.ms} ms`);
    else if (b.ms > 3000) slow.push(`${what}: ${b.ms} ms`);
  };
  let saved = null;
  const endAt = performance.now() + 15000;
  for (let round = 1; performance.now() < endAt; round++) {
    await checkBeat(`heartbeat ${round}`);
    if (round % 3 === 0) {
      const doc = document("r" + round, 200000);
      const r = await save(h, doc);
      if (r.status !== 200) failed.push(`save ${round}: ${r.status} ${r.text.slice(0, 100)}`);
      else saved = doc;
    }
    await sleep(150);
  }
  crowd.kill("SIGKILL");
  await crowdEnded;
  times.sort((a, b) => a - b);
  t.diagnostic(`heartbeats under the crowd: median ${times[times.length >> 1]} ms, slowest ${times[times.length - 1]} ms of ${times.length}`);
  assert.equal(h.run.proc.exitCode, null, `the program ended (signal ${h.run.proc.signalCode}): ${h.run.stderr.slice(-300)}`);
  assert.equal(h.run.proc.signalCode, null, `the program was ended by ${h.run.proc.signalCode}: ${h.run.stderr.slice(-300)}`);
  assert.deepEqual(failed, [], "requests of the program's own windows went unanswered");
  assert.deepEqual(slow, [], "heartbeats far slower than a second");
  assert.ok(saved, "no save was answered");
  assert.equal(fs.readFileSync(path.join(h.app, "data.json"), "utf8"), saved);
  assert.deepEqual((await api(h, "/api/ping")).json, { ok: true });
});

test("a refused request is answered from its header alone, without waiting for its body", { timeout: 60000 }, async () => {
  const h = home("zemrilo-refuse-");
  await start(h);
  const port = h.addr.split(":")[1];
  const big = `Content-Type: application/json\r\nContent-Length: ${40 * MiB}\r\n`;
  const cases = [
    { name: "a wrong Host", head: `POST /api/data HTTP/1.1\r\nHost: localhost:${port}\r\nX-Token: ${h.token}\r\n${big}`, status: 403 },
    { name: "a rebinding name on the page", head: `POST / HTTP/1.1\r\nHost: h7.localhost:${port}\r\n${big}`, status: 403 },
    { name: "no token", head: `POST /api/data HTTP/1.1\r\nHost: ${h.addr}\r\n${big}`, status: 403 },
    { name: "a wrong token", head: `POST /api/backupfile HTTP/1.1\r\nHost: ${h.addr}\r\nX-Token: ${"0".repeat(48)}\r\n${big}`, status: 403 },
    { name: "the token in capitals", head: `POST /api/print HTTP/1.1\r\nHost: ${h.addr}\r\nX-Token: ${h.token.toUpperCase()}\r\n${big}`, status: 403 },
    { name: "two Host headers, both right", head: `POST /api/data HTTP/1.1\r\nHost: ${h.addr}\r\nHost: ${h.addr}\r\nX-Token: ${h.token}\r\n${big}`, status: 403 },
    { name: "two Host headers, the wrong one first", head: `POST /api/data HTTP/1.1\r\nHost: evil.example\r\nHost: ${h.addr}\r\nX-Token: ${h.token}\r\n${big}`, status: 403 },
    { name: "a method other than GET and POST", head: `PUT /api/data HTTP/1.1\r\nHost: ${h.addr}\r\nX-Token: ${h.token}\r\n${big}`, status: 405 },
  ];
  for (const c of cases) {
    const conn = connection(h.addr);
    await conn.ready;
    conn.sock.write(c.head + "\r\n");
    const closed = await within(conn.closed, 5000);
    conn.sock.destroy();
    assert.equal(statusOf(conn), c.status, `${c.name}: ${JSON.stringify(conn.data.slice(0, 120))}`);
    assert.ok(closed, `${c.name}: the connection stays open, waiting for a body that is not needed`);
  }
  // A request without a body is refused just the same when it carries two Host headers.
  for (const hosts of [[h.addr, h.addr], [h.addr, "evil.example"]]) {
    const conn = connection(h.addr);
    await conn.ready;
    conn.sock.write(`GET /api/ping HTTP/1.1\r\n${hosts.map((x) => `Host: ${x}\r\n`).join("")}X-Token: ${h.token}\r\nConnection: close\r\n\r\n`);
    await within(conn.closed, 5000);
    conn.sock.destroy();
    assert.equal(statusOf(conn), 403, `Host ${hosts.join(", ")}: ${JSON.stringify(conn.data.slice(0, 120))}`);
    assert.ok(!conn.data.includes('"ok"'), "the ping itself must not answer");
  }
  assert.deepEqual((await api(h, "/api/ping")).json, { ok: true });
  assert.equal(fs.existsSync(path.join(h.app, "data.json")), false);
});

test("a body that never completes is dropped after its deadline, and the program goes on saving", { timeout: 120000 }, async () => {
  const h = home("zemrilo-bodies-");
  await start(h);
  const saved = document("saved", 2000);
  assert.equal((await api(h, "/api/data", saved)).json.ok, true);
  const head = (length) =>
    `POST /api/data HTTP/1.1\r\nHost: ${h.addr}\r\nX-Token: ${h.token}\r\nContent-Type: application/json\r\nContent-Length: ${length}\r\n\r\n`;
  const stalled = [];
  for (let i = 0; i < 60; i++) {
    const c = connection(h.addr);
    c.kind = i % 3 === 0 ? "trickles a byte every half second" : i % 3 === 1 ? "stops after half" : "sends nothing after the header";
    stalled.push(c);
  }
  await Promise.all(stalled.map((c) => c.ready));
  for (const c of stalled) {
    const body = document("lost", MiB);
    c.sock.write(head(Buffer.byteLength(body)));
    c.sentAt = performance.now();
    if (c.kind.startsWith("stops")) c.sock.write(body.slice(0, body.length >> 1));
    if (c.kind.startsWith("trickles")) {
      let at = 0;
      c.trickle = setInterval(() => c.sock.writable && c.sock.write(body[at++]), 500);
    }
  }
  // Meanwhile the windows save as usual.
  const later = document("later", 2000);
  await sleep(2000);
  assert.equal((await api(h, "/api/data", later)).json.ok, true);

  const closed = await Promise.all(stalled.map((c) => within(c.closed, 70000)));
  for (const c of stalled) clearInterval(c.trickle);
  stalled.forEach((c, i) => {
    assert.ok(closed[i], `a client that ${c.kind} is still connected after 70 s`);
    const after = (closed[i] - c.sentAt) / 1000;
    assert.ok(after >= 15 && after <= 45, `a client that ${c.kind} was dropped ${after} s after its header`);
    assert.ok(!/^HTTP\/1\.1 200/.test(c.data), `a client that ${c.kind} got an answer of success`);
  });
  assert.equal(fs.readFileSync(path.join(h.app, "data.json"), "utf8"), later);
  assert.deepEqual(fs.readdirSync(h.app).sort(), ["backups", "data.json"]);
});
