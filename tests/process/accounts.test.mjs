// The real program beside another local account on the same machine: that account gets nothing from
// it, cannot take its window by listening first on its port, and cannot read its folder.
import { test, afterEach } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { makeHome, start, api, stop, sleep, calls } from "../lib/program.mjs";
import { makeAccount, unavailable } from "../lib/other_account.mjs";

const PORT = 47958;
const cleanups = [];
afterEach(async () => {
  for (const undo of cleanups.splice(0).reverse()) {
    try { await undo(); } catch {}
  }
});

function home(prefix, options) {
  const h = makeHome(prefix, options);
  cleanups.push(() => fs.rmSync(h.root, { recursive: true, force: true }));
  cleanups.push(() => stop(h));
  return h;
}

function account() {
  const a = makeAccount();
  cleanups.push(() => a.remove());
  return a;
}

const owners = { forms: [{ id: "own", title: "טופס של הבעלים", intro: "רק שלי" }], cur: "own" };

test("another account gets nothing from the program: not the page, not the API with the token, not the heartbeat", { skip: unavailable() ?? false, timeout: 60000 }, async () => {
  const h = home("zemrilo-accounts-", { data: owners });
  await start(h);
  const other = account();
  const json = { "Content-Type": "application/json" };
  const withToken = { ...json, "X-Token": h.token };
  const requests = [
    { path: "/" },
    { path: "/alive" },
    { path: "/gosite" },
    { path: "/api/state", headers: withToken },
    { path: "/api/backups", headers: withToken },
    { method: "POST", path: "/api/backupread", headers: withToken, body: '{"day":"2025-03-01"}' },
    { method: "POST", path: "/api/data", headers: withToken, body: '{"forms":[],"cur":"stolen"}' },
    { method: "POST", path: "/api/link", headers: withToken, body: '{"url":"https://example.com/"}' },
    { method: "POST", path: "/api/csv", headers: withToken, body: '{"name":"x","text":"a,b"}' },
    { method: "POST", path: "/api/print", headers: withToken, body: '{"data":null,"parts":[]}' },
    { method: "POST", path: "/api/quit", headers: withToken, body: "{}" },
  ];
  const got = await other.run("requests", h.addr, JSON.stringify(requests));
  for (const r of got) {
    const refused = r.got.status === 0 || (r.got.status === 403 && r.got.body === "forbidden\n");
    assert.ok(refused, `${r.method || "GET"} ${r.path} as another account answered ${r.got.status}: ${String(r.got.body).slice(0, 80)}`);
    assert.ok(!String(r.got.body ?? "").includes(h.token), `${r.path}: the token went to another account`);
  }
  // Nothing happened on the owner's side.
  await sleep(800);
  assert.equal(h.run.proc.exitCode, null, "the other account ended the program");
  assert.deepEqual(JSON.parse(fs.readFileSync(path.join(h.app, "data.json"), "utf8")), owners);
  assert.deepEqual(calls(h, "xdg-open"), [], "a link or a file was opened for the other account");
  assert.deepEqual(calls(h, "chromium").filter((c) => c.args.some((a) => a.includes("/kit"))), [], "a print window was opened");
  assert.equal(fs.existsSync(h.out) ? fs.readdirSync(h.out).length : 0, 0, "a file was written for the other account");
  // The owner's own connections are served exactly as before.
  assert.deepEqual((await api(h, "/api/state")).json.data, owners);
});

test("another account listening first on the port with the program's marks does not get the window: the program serves on a free port", { skip: unavailable() ?? false, timeout: 60000 }, async () => {
  const other = account();
  const page = `<!DOCTYPE html><html data-app="Lumekrastin" data-version="1.0.0"><script>var TOKEN = "${"ab".repeat(24)}";</script></html>`;
  const squatter = other.spawn("squat", String(PORT), page);
  cleanups.push(async () => { squatter.kill(); await squatter.exited; });
  await squatter.ready;

  const h = home("zemrilo-squat-", { data: owners });
  await start(h);
  assert.notEqual(Number(new URL(h.url).port), PORT, `the window went to the other account: ${h.url}`);
  await sleep(1000);
  assert.equal(h.run.proc.exitCode, null, "the program handed over to the other account and ended");
  // The window shows the owner's own forms.
  const state = await api(h, "/api/state");
  assert.equal(state.status, 200);
  assert.deepEqual(state.json.data, owners);
  assert.ok(state.json.docs.startsWith(h.root + path.sep), state.json.docs);
  const asked = squatter.out.split("\n").slice(1).filter(Boolean).map((l) => JSON.parse(l));
  assert.deepEqual(asked.filter((r) => r.url.startsWith("/api/")), [], "the program talked to the other account's API");
});

test("the configuration folder and everything in it can be read by its owner only", { timeout: 60000 }, async () => {
  const h = home("zemrilo-modes-");
  await start(h);
  const doc = JSON.stringify(owners);
  assert.equal((await api(h, "/api/data", doc)).json.ok, true);
  assert.equal((await api(h, "/api/data", doc)).json.ok, true);
  assert.deepEqual((await api(h, "/api/draft", doc)).json, { ok: true });
  assert.deepEqual((await api(h, "/api/accept", "{}")).json, { ok: true });
  const mode = (p) => (fs.statSync(p).mode & 0o777).toString(8);
  const seen = [];
  const walk = (dir) => {
    seen.push([path.relative(h.config, dir), mode(dir), "700"]);
    for (const name of fs.readdirSync(dir)) {
      const p = path.join(dir, name);
      if (fs.statSync(p).isDirectory()) walk(p);
      else seen.push([path.relative(h.config, p), mode(p), "600"]);
    }
  };
  walk(h.app);
  const names = seen.map(([p]) => p).sort();
  assert.deepEqual(names, ["Lumekrastin", "Lumekrastin/backups", ...fs.readdirSync(path.join(h.app, "backups")).map((n) => "Lumekrastin/backups/" + n),
    "Lumekrastin/data.json", "Lumekrastin/draft.json", "Lumekrastin/prefs.json"].sort());
  for (const [p, got, want] of seen) assert.equal(got, want, `${p} has the mode ${got}`);
});
