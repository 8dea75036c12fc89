// The start sequence of the real binary: first start, hand-over to a running copy, replacing a copy
// of another version, a foreign holder of the port, and the idle exit.
import { test, afterEach } from "node:test";
import assert from "node:assert/strict";
import http from "node:http";
import { makeHome, start, launch, windows, calls, api, stop, until, sleep } from "../lib/program.mjs";

const PORT = 47958;
const homes = [];
// Each test ends its programs, whatever happens, so the next one finds the port free.
afterEach(async () => { for (const h of homes) await stop(h); });

function home() {
  const h = makeHome("zemrilo-start-");
  homes.push(h);
  return h;
}

const windowArgs = (address, profile) => [
  `--app=${address}`,
  `--user-data-dir=${profile}`,
  "--no-first-run",
  "--no-default-browser-check",
  "--disable-features=Translate",
  "--autoplay-policy=no-user-gesture-required",
  "--window-size=1400,900",
  // Chromium will not start as root without it; the program passes it then only.
  ...(process.getuid() === 0 ? ["--no-sandbox"] : []),
];

// A server on the preferred port that answers every request with the given page.
function holder(page, onQuit) {
  const server = http.createServer((req, res) => {
    if (req.url === "/api/quit" && onQuit) return onQuit(req, res, server);
    res.setHeader("Content-Type", "text/html; charset=utf-8");
    res.end(page);
  });
  return new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(PORT, "127.0.0.1", () => resolve(server));
  });
}

test("a fresh start listens on 127.0.0.1:47958 and opens its window with the seven arguments about 150 ms later", async () => {
  const h = home();
  const t0 = BigInt(Date.now()) * 1000000n;
  await start(h);
  assert.equal(h.url, `http://127.0.0.1:${PORT}/`);
  const [first] = calls(h, "chromium");
  assert.deepEqual(first.args, windowArgs(h.url, `${h.cache}/Lumekrastin/window`));
  const delayMs = Number(first.at - t0) / 1e6;
  assert.ok(delayMs >= 150, `window after ${delayMs} ms`);
  assert.ok(delayMs < 3000, `window after ${delayMs} ms`);
  assert.deepEqual((await api(h, "/api/ping")).json, { ok: true });
  await stop(h);
});

test("a second start of the same version opens one more window onto the first and ends at once", async () => {
  const h = home();
  await start(h);
  const second = launch(h);
  const end = await Promise.race([second.exited, sleep(8000).then(() => null)]);
  assert.ok(end, "the second process did not end");
  assert.equal(end.code, 0);
  // The window is started detached, so its record may land just after the second process ended.
  const all = await until("the second window", () => (windows(h).length >= 2 ? windows(h) : null));
  await sleep(300);
  assert.deepEqual(windows(h), [h.url, h.url]);
  assert.deepEqual(all, [h.url, h.url]);
  // The first copy still serves, with its own token.
  assert.deepEqual((await api(h, "/api/ping")).json, { ok: true });
  await stop(h);
});

test("a copy of another version is asked to quit with its token and replaced on the preferred port", async () => {
  const token = "0123456789abcdef0123456789abcdef0123456789abcdef";
  let quitWith = null;
  const old = await holder(
    `<!DOCTYPE html><html data-app="Lumekrastin" data-version="0.9.0"><script>var TOKEN = "${token}";</script></html>`,
    (req, res, server) => {
      quitWith = { method: req.method, token: req.headers["x-token"] };
      res.setHeader("Content-Type", "application/json");
      res.end('{"ok":true}\n');
      setTimeout(() => { server.close(); server.closeAllConnections(); }, 300);
    },
  );
  const h = home();
  try {
    await start(h);
  } finally {
    old.close();
    old.closeAllConnections();
  }
  assert.deepEqual(quitWith, { method: "POST", token });
  assert.equal(h.url, `http://127.0.0.1:${PORT}/`);
  assert.deepEqual((await api(h, "/api/ping")).json, { ok: true });
  await stop(h);
});

test("a foreign holder of the port is left alone and the program serves on a free port", async () => {
  let quitAsked = false;
  const foreign = await holder("<html><body>something else</body></html>", (req, res) => { quitAsked = true; res.end(); });
  const h = home();
  try {
    await start(h);
    const port = Number(new URL(h.url).port);
    assert.notEqual(port, PORT);
    assert.equal(new URL(h.url).hostname, "127.0.0.1");
    assert.deepEqual((await api(h, "/api/ping")).json, { ok: true });
    assert.equal(quitAsked, false);
  } finally {
    foreign.close();
    foreign.closeAllConnections();
    await stop(h);
  }
});

test("without requests the process ends between 45 and 50 seconds after the last one", { timeout: 90000 }, async () => {
  const h = home();
  await start(h);
  // The last request: the program counts it somewhere between sending and answer, so the end is
  // bounded below from the sending and above from the answer.
  const sent = performance.now();
  assert.equal((await fetch(`http://${h.addr}/alive`)).status, 204);
  const answered = performance.now();
  const end = await Promise.race([h.run.exited, sleep(60000).then(() => null)]);
  assert.ok(end, "still running after 60 s");
  assert.equal(end.code, 0);
  assert.ok(end.at - sent >= 45000, `ended ${(end.at - sent) / 1000} s after the last request was sent`);
  assert.ok(end.at - answered < 51000, `ended ${(end.at - answered) / 1000} s after the last answer`);
});

test("/api/quit needs the token, answers at once and ends the process about 300 ms later", async () => {
  const h = home();
  await start(h);
  const wrong = await fetch(`http://${h.addr}/api/quit`, { method: "POST", headers: { "X-Token": "0".repeat(48) }, body: "{}" });
  assert.equal(wrong.status, 403);
  await sleep(600);
  assert.equal(h.run.proc.exitCode, null, "a refused quit ends nothing");
  const asked = performance.now();
  // The answer comes before the end: a process that had ended could not give it.
  assert.deepEqual((await api(h, "/api/quit", {})).json, { ok: true });
  const end = await Promise.race([h.run.exited, sleep(5000).then(() => null)]);
  assert.ok(end, "still running 5 s after the quit");
  assert.equal(end.code, 0);
  const after = end.at - asked;
  assert.ok(after >= 300 && after < 2000, `ended ${after} ms after the request`);
});
