// The real program under faults from outside: a configuration folder that cannot be written, a
// browser that crashes in the middle of a PDF export, clients that stall in their request header,
// and clients that leave in the middle of their body.
import { test, afterEach } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import net from "node:net";
import path from "node:path";
import { makeHome, standIn, start, api, stop, until, sleep, calls } from "../lib/program.mjs";

const SAVE_FAILED = "השמירה לא הצליחה";
const PDF_FAILED = 'שמירת ה-PDF לא הצליחה. אפשר להשתמש ב"הדפסה" ולבחור שם "Microsoft Print to PDF".';

const homes = [];
const cleanups = [];
afterEach(async () => {
  for (const h of homes.splice(0)) await stop(h);
  for (const undo of cleanups.splice(0).reverse()) {
    try { undo(); } catch {}
  }
});

function home(prefix) {
  const h = makeHome(prefix);
  homes.push(h);
  cleanups.push(() => fs.rmSync(h.root, { recursive: true, force: true }));
  return h;
}

function document(label, bytes) {
  return JSON.stringify({ forms: [{ id: label, title: "טופס " + label, intro: "א".repeat(Math.max(0, bytes) / 2) }], cur: label });
}

const today = () => {
  const d = new Date();
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
};
const read = (p) => (fs.existsSync(p) ? fs.readFileSync(p, "utf8") : null);
// Documents are long: a mismatch shows where the stored one begins and how long it is.
function sameFile(p, want, what) {
  const got = read(p);
  const show = (x) => (x === null ? "no file" : `${x.length} bytes: ${x.slice(0, 60)}`);
  assert.ok(got === want, `${what}: ${show(got)}, expected ${show(want)}`);
}

// One raw connection to the program. Resolves with what came back and when the server closed it.
function connection(addr) {
  const [host, port] = addr.split(":");
  const sock = net.connect({ host, port: Number(port) });
  const c = { sock, data: "", openedAt: performance.now() };
  sock.setEncoding("utf8");
  sock.on("data", (d) => { c.data += d; });
  sock.on("error", () => {});
  c.ready = new Promise((r) => sock.once("connect", r));
  c.closed = new Promise((r) => sock.once("close", () => r(performance.now())));
  return c;
}

test("a configuration folder that cannot be written gives the endpoint's message and keeps the previous data.json whole", { timeout: 60000 }, async (t) => {
  const h = home("zemrilo-faults-disk-");
  fs.mkdirSync(h.app, { recursive: true });
  const root = process.getuid() === 0;
  // Permission bits do not stop root, so root gets a file system of its own: tiny, and then read-only.
  if (root) {
    try {
      execFileSync("mount", ["-t", "tmpfs", "-o", "size=64k,mode=755", "tmpfs", h.app], { stdio: "pipe" });
    } catch (e) {
      t.skip("root, but no file system of its own can be mounted here: " + String(e.stderr || e.message).trim());
      return;
    }
    cleanups.push(() => execFileSync("umount", ["-l", h.app]));
  }
  await start(h);

  const first = document("first", 8000);
  assert.equal((await api(h, "/api/data", first)).json.ok, true);
  const backup = path.join(h.app, "backups", `data-${today()}.json`);
  sameFile(path.join(h.app, "data.json"), first, "data.json");
  sameFile(backup, first, "the day's backup");

  const unchanged = (what) => {
    sameFile(path.join(h.app, "data.json"), first, "data.json after " + what);
    sameFile(backup, first, "the day's backup after " + what);
    assert.equal(read(path.join(h.app, "draft.json")), null, "draft.json after " + what);
    assert.equal(read(path.join(h.app, "prefs.json")), null, "prefs.json after " + what);
  };

  if (root) {
    // The full disk: a document larger than the whole file system.
    const big = await api(h, "/api/data", document("big", 1 << 20));
    assert.equal(big.status, 400);
    assert.deepEqual(big.json, { error: SAVE_FAILED });
    const draft = await api(h, "/api/draft", document("draft", 1 << 20));
    assert.equal(draft.status, 400);
    assert.equal(typeof draft.json.error, "string");
    assert.ok(draft.json.error.length > 0, "the system's text of the failure");
    unchanged("a full disk");
    execFileSync("mount", ["-o", "remount,ro", h.app]);
  } else {
    fs.chmodSync(h.app, 0o555);
    cleanups.push(() => fs.chmodSync(h.app, 0o755));
    t.diagnostic("not root: the full-disk case needs a file system of its own and is left out");
  }

  // Read-only: small writes that would fit fail as well, each with its own message.
  const small = await api(h, "/api/data", document("small", 100));
  assert.equal(small.status, 400);
  assert.deepEqual(small.json, { error: SAVE_FAILED });
  for (const [route, body] of [["/api/draft", "{}"], ["/api/accept", "{}"]]) {
    const r = await api(h, route, body);
    assert.equal(r.status, 400, route);
    assert.ok(typeof r.json?.error === "string" && r.json.error.length > 0 && r.json.error !== SAVE_FAILED,
      `${route} passes the system's text through: ${r.text}`);
  }
  unchanged("a read-only folder");
  const state = await api(h, "/api/state");
  assert.deepEqual(state.json.data, JSON.parse(first));

  // Once the folder can be written again, saving works again.
  if (root) execFileSync("mount", ["-o", "remount,rw", h.app]);
  else fs.chmodSync(h.app, 0o755);
  const after = document("after", 100);
  assert.equal((await api(h, "/api/data", after)).json.ok, true);
  sameFile(path.join(h.app, "data.json"), after, "data.json once writable again");
  sameFile(backup, first, "the day's backup keeps the first save of the day");
});

// What the crashing browser does once it has been handed the temporary file.
const crashes = [
  { name: "exits 1 without writing", code: "exit 1" },
  { name: "exits 1 after half a file", code: `printf '%%PDF-1.7\\n%%%s\\n' "$(head -c 200 /dev/zero | tr '\\0' x)" > "$out"; exit 1` },
  { name: "is killed by SIGSEGV after half a file", code: `printf '%%PDF-1.7\\n' > "$out"; kill -SEGV $$` },
  // A renderer left behind by the crash that writes the whole file later must find nobody to take it.
  { name: "exits 1 leaving a child that writes later", code: `(sleep 1; head -c 4000 /dev/zero > "$out") & exit 1` },
];

test("a browser that crashes during a PDF export leaves no file behind and the busy count falls back: the idle exit still comes", { timeout: 120000 }, async () => {
  const h = home("zemrilo-faults-pdf-");
  const mode = path.join(h.root, "crash-mode");
  const lines = [
    'case "$*" in *--print-to-pdf=*) ;; *) exit 0;; esac',
    'for a in "$@"; do case "$a" in --print-to-pdf=*) out="${a#--print-to-pdf=}";; esac; done',
    `. "${mode}"`,
  ];
  standIn(h, "chromium", lines.join("\n"));
  await start(h);

  // The program counts a request as seen when it arrives, so the idle time is bounded below from the
  // moment the last one was sent and above from its answer.
  let lastSent = 0;
  let lastAnswered = 0;
  for (const crash of crashes) {
    fs.writeFileSync(mode, crash.code + "\n");
    lastSent = performance.now();
    const r = await api(h, "/api/pdf", { name: "טופס", data: { form: { title: "טופס" }, copies: 1 }, parts: [] });
    lastAnswered = performance.now();
    assert.equal(r.status, 400, crash.name);
    assert.deepEqual(r.json, { error: PDF_FAILED }, crash.name);
    const left = fs.existsSync(h.out) ? fs.readdirSync(h.out) : [];
    assert.deepEqual(left, [], `the browser ${crash.name}: nothing may stay in the output folder`);
  }
  const runs = calls(h, "chromium").filter((c) => c.args.some((a) => a.startsWith("--print-to-pdf=")));
  assert.equal(runs.length, crashes.length, "every export reached the browser");
  await sleep(1500);
  assert.deepEqual(fs.readdirSync(h.out), [], "a late write of a left-behind child");

  // The last request was the last export; only a count back at zero lets the process end by itself.
  const end = await Promise.race([h.run.exited, sleep(60000).then(() => null)]);
  assert.ok(end, "still running 60 s after the last export: the busy count stayed raised");
  assert.equal(end.code, 0);
  const sinceSent = (end.at - lastSent) / 1000;
  const sinceAnswer = (end.at - lastAnswered) / 1000;
  assert.ok(sinceSent > 45 && sinceAnswer < 51, `ended ${sinceSent} s after the last request was sent, ${sinceAnswer} s after its answer`);
});

test("clients that stall in their request header are dropped after 10 seconds while others are served", { timeout: 60000 }, async () => {
  const h = home("zemrilo-faults-slow-");
  await start(h);
  const head = `GET /alive HTTP/1.1\r\nHost: ${h.addr}\r\n`;
  const stalls = [
    { name: "sends nothing", send: async () => {} },
    { name: "sends half a header", send: async (c) => c.sock.write(head) },
    {
      name: "trickles one header byte a second",
      send: async (c) => {
        c.sock.write(head + "X-Slow: ");
        c.trickle = setInterval(() => c.sock.writable && c.sock.write("a"), 1000);
      },
    },
    {
      name: "stalls in the header of its second request",
      send: async (c) => {
        c.sock.write(head + "\r\n");
        await until("the first answer", () => c.data.includes("204"));
        c.sentAt = performance.now();
        c.sock.write(head);
      },
    },
  ];
  const crowd = [];
  for (const s of stalls) {
    for (let i = 0; i < 5; i++) {
      const c = connection(h.addr);
      c.stall = s;
      crowd.push(c);
    }
  }
  await Promise.all(crowd.map((c) => c.ready));
  await Promise.all(crowd.map(async (c) => { await c.stall.send(c); c.sentAt ??= performance.now(); }));

  // Meanwhile every other client is answered at once.
  let served = 0;
  const others = (async () => {
    const endAt = performance.now() + 9000;
    while (performance.now() < endAt) {
      const t0 = performance.now();
      const r = await api(h, "/api/ping");
      assert.deepEqual(r.json, { ok: true });
      assert.ok(performance.now() - t0 < 2000, `a ping took ${performance.now() - t0} ms beside the stalled clients`);
      served++;
      await sleep(200);
    }
  })();

  const closedAt = await Promise.all(crowd.map((c) => Promise.race([c.closed, sleep(20000).then(() => null)])));
  await others;
  for (const c of crowd) clearInterval(c.trickle);
  assert.ok(served >= 20, `only ${served} pings answered`);
  crowd.forEach((c, i) => {
    assert.ok(closedAt[i], `a client that ${c.stall.name} was never dropped`);
    const held = (closedAt[i] - c.sentAt) / 1000;
    const fromOpen = (closedAt[i] - c.openedAt) / 1000;
    const since = c.stall.name.includes("second") ? held : fromOpen;
    assert.ok(since >= 9.5 && since < 12.5, `a client that ${c.stall.name} was dropped after ${since} s`);
  });
  // Nothing in the way of the program afterwards.
  assert.deepEqual((await api(h, "/api/ping")).json, { ok: true });
});

test("a client that leaves in the middle of its body changes nothing", { timeout: 60000 }, async () => {
  const h = home("zemrilo-faults-cut-");
  await start(h);
  const saved = document("saved", 20000);
  assert.equal((await api(h, "/api/data", saved)).json.ok, true);
  const backup = path.join(h.app, "backups", `data-${today()}.json`);
  const headers = (route, extra) =>
    `POST ${route} HTTP/1.1\r\nHost: ${h.addr}\r\nX-Token: ${h.token}\r\nContent-Type: application/json\r\n${extra}\r\n`;
  const whole = JSON.stringify({ forms: [], cur: "cut" });
  const cuts = [
    { name: "half of a 1 MiB body", route: "/api/data", bytes: headers("/api/data", `Content-Length: ${1 << 20}\r\n`) + document("lost", 1 << 19) },
    // What arrived is one whole JSON value, but the request itself never ended.
    { name: "a whole value short of its length", route: "/api/data", bytes: headers("/api/data", `Content-Length: ${whole.length + 50}\r\n`) + whole },
    { name: "a chunked body without its last chunk", route: "/api/data", bytes: headers("/api/data", "Transfer-Encoding: chunked\r\n") + whole.length.toString(16) + "\r\n" + whole + "\r\n" },
    { name: "a draft short of its length", route: "/api/draft", bytes: headers("/api/draft", `Content-Length: ${whole.length + 50}\r\n`) + whole },
  ];
  for (const cut of cuts) {
    const c = connection(h.addr);
    await c.ready;
    await new Promise((r) => c.sock.write(cut.bytes, r));
    await sleep(300);
    c.sock.destroy();
    await c.closed;
    assert.equal(c.data, "", `${cut.name}: no answer before the body was complete`);
  }
  await sleep(1000);
  sameFile(path.join(h.app, "data.json"), saved, "data.json");
  sameFile(backup, saved, "the day's backup");
  assert.equal(read(path.join(h.app, "draft.json")), null);
  assert.deepEqual(fs.readdirSync(h.app).sort(), ["backups", "data.json"]);
  assert.deepEqual((await api(h, "/api/state")).json.data, JSON.parse(saved));
});
