// The real program against input meant to mislead it: a link planted where a save writes its
// temporary file, bodies that are not UTF-8, titles with direction controls, a page that calls
// "/gosite" in a loop, and folder variables that are relative or missing.
import { test, afterEach } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { makeHome, start, api, stop, sleep, calls, windows, until } from "../lib/program.mjs";

const BAD_BODY = "המידע שנשלח לא תקין";
const homes = [];
afterEach(async () => {
  for (const h of homes.splice(0)) {
    await stop(h);
    fs.rmSync(h.root, { recursive: true, force: true });
  }
});

function home(prefix, options) {
  const h = makeHome(prefix, options);
  homes.push(h);
  return h;
}

const today = () => {
  const d = new Date();
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
};

// A POST whose body is given as bytes, so that it can carry what no JavaScript text can.
function post(h, route, bytes) {
  const [host, port] = h.addr.split(":");
  return new Promise((resolve, reject) => {
    const req = http.request({ host, port: Number(port), method: "POST", path: route, agent: false,
      headers: { Host: h.addr, "X-Token": h.token, "Content-Type": "application/json", "Content-Length": bytes.length } }, (res) => {
      const chunks = [];
      res.on("data", (c) => chunks.push(c));
      res.on("end", () => resolve({ status: res.statusCode, body: Buffer.concat(chunks) }));
    });
    req.on("error", reject);
    req.end(bytes);
  });
}

test("a link planted as the temporary file of a save is not followed: its target stays, data.json and the backup are plain files", async () => {
  const h = home("zemrilo-planted-");
  const victim = path.join(h.root, "victim.txt");
  fs.writeFileSync(victim, "not yours");
  fs.mkdirSync(path.join(h.app, "backups"), { recursive: true });
  fs.symlinkSync(victim, path.join(h.app, "data.json.tmp"));
  fs.symlinkSync(victim, path.join(h.app, "backups", `data-${today()}.json.tmp`));
  await start(h);
  const doc = JSON.stringify({ forms: [{ id: "a", title: "טופס" }], cur: "a" });
  assert.equal((await api(h, "/api/data", doc)).json.ok, true);
  assert.equal(fs.readFileSync(victim, "utf8"), "not yours", "the save wrote through the link");
  for (const p of [path.join(h.app, "data.json"), path.join(h.app, "backups", `data-${today()}.json`)]) {
    const st = fs.lstatSync(p);
    assert.ok(st.isFile() && !st.isSymbolicLink(), `${path.basename(p)} is not a plain file`);
    assert.equal(fs.readFileSync(p, "utf8"), doc);
  }
});

test("bodies that are not UTF-8 are refused everywhere and nothing of them is stored or handed out", async () => {
  const h = home("zemrilo-utf8-");
  await start(h);
  const saved = JSON.stringify({ forms: [{ id: "a", title: "שמור" }], cur: "a" });
  assert.equal((await api(h, "/api/data", saved)).json.ok, true);
  const bad = {
    "two bytes that never begin UTF-8": [0xff, 0xfe],
    "an encoded surrogate": [0xed, 0xa0, 0x80],
    "an encoded low surrogate": [0xed, 0xbf, 0xbf],
    "an overlong zero": [0xc0, 0x80],
    "an overlong slash": [0xe0, 0x80, 0xaf],
    "a code point past U+10FFFF": [0xf4, 0x90, 0x80, 0x80],
    "a lone continuation byte": [0x80],
    "a sequence cut short": [0xe2, 0x82],
  };
  const routes = [
    ["/api/data", (s) => [`{"forms":[{"title":"`, s, `"}],"cur":"x"}`]],
    ["/api/draft", (s) => [`"`, s, `"`]],
    ["/api/backupfile", (s) => [`{"name":"b","data":{"t":"`, s, `"}}`]],
    ["/api/csv", (s) => [`{"name":"c","text":"`, s, `"}`]],
    ["/api/print", (s) => [`{"data":{"t":"`, s, `"},"parts":[]}`]],
  ];
  for (const [what, bytes] of Object.entries(bad)) {
    for (const [route, wrap] of routes) {
      const [a, , b] = wrap("");
      const r = await post(h, route, Buffer.concat([Buffer.from(a), Buffer.from(bytes), Buffer.from(b)]));
      assert.equal(r.status, 400, `${route} with ${what}: ${r.body}`);
      assert.deepEqual(JSON.parse(r.body.toString("utf8")), { error: BAD_BODY }, `${route} with ${what}`);
    }
  }
  assert.equal(fs.readFileSync(path.join(h.app, "data.json"), "utf8"), saved);
  assert.equal(fs.existsSync(path.join(h.app, "draft.json")), false);
  assert.deepEqual(fs.existsSync(h.out) ? fs.readdirSync(h.out) : [], []);
  assert.deepEqual(windows(h).filter((u) => u.includes("/kit")), []);
  // What the program hands out is UTF-8 throughout.
  const state = await api(h, "/api/state");
  assert.equal(state.status, 200);
  assert.doesNotThrow(() => new TextDecoder("utf-8", { fatal: true }).decode(Buffer.from(state.text)));
  // Text that is UTF-8, four-byte characters included, still goes through.
  const fine = JSON.stringify({ forms: [{ id: "a", title: "שלום 😀 €" }], cur: "a" });
  assert.equal((await api(h, "/api/data", fine)).json.ok, true);
  assert.equal(fs.readFileSync(path.join(h.app, "data.json"), "utf8"), fine);
});

test("direction controls are dropped from export names, so a name cannot hide its real ending", async () => {
  const h = home("zemrilo-bidi-");
  await start(h);
  const cases = [
    ["invoice\u202Efdp.exe", "invoicefdp.exe.csv"],
    ["a\u202Ab\u202Bc\u202Cd\u202De\u202Ef\u2066g\u2067h\u2068i\u2069j", "abcdefghij.csv"],
    ["\u202E\u2066 \u2069", "Zemrilo.csv"],
    ["טופס \u202Bשנתי\u202C", "טופס שנתי.csv"],
  ];
  for (const [title, want] of cases) {
    const r = await api(h, "/api/csv", { name: title, text: "a,b" });
    assert.equal(r.status, 200, r.text);
    assert.equal(path.basename(r.json.path), want, JSON.stringify(title));
    fs.rmSync(r.json.path);
  }
});

test('"/gosite" opens the site at most once in two seconds, however often a page calls it', { timeout: 30000 }, async () => {
  const h = home("zemrilo-gosite-");
  await start(h);
  const site = () => calls(h, "xdg-open").filter((c) => c.args[0] === "https://quorvell.example/");
  const call = () => fetch(`${h.base}/gosite`).then((r) => r.status);
  const statuses = [];
  const began = process.hrtime.bigint();
  for (let i = 0; i < 10; i++) statuses.push(...(await Promise.all(Array.from({ length: 20 }, call))));
  const spent = Number(process.hrtime.bigint() - began) / 1e6;
  assert.deepEqual([...new Set(statuses)], [204]);
  // However slow the burst was, the openings it caused are two seconds apart: at most one for each
  // two seconds it lasted. The stand-in notes each opening when it starts, a little after the program
  // decided, so the gaps are read with some slack.
  const burst = await until("the site to open", () => (site().length ? site() : null));
  const gaps = burst.slice(1).map((c, i) => Number(c.at - burst[i].at) / 1e6);
  assert.ok(gaps.every((ms) => ms > 1500), `${burst.length} openings, ${gaps.slice(0, 5).join(", ")}... ms apart, in a burst of ${spent} ms`);
  assert.ok(burst.length <= 1 + Math.floor(spent / 2000), `${burst.length} openings in a burst of ${spent} ms`);
  // A call more than two seconds after the burst opens the site again.
  await sleep(2300);
  const before = site().length;
  assert.equal(await call(), 204);
  await until("the site to open again", () => site().length === before + 1);
  await sleep(500);
  assert.equal(site().length, before + 1, "one call, one opening");
});

test("the browser profiles follow the same folder rules as the configuration: relative variables are ignored, the account's home serves without HOME", async () => {
  const passwdHome = os.userInfo().homedir;
  const cases = [
    { name: "a relative XDG_CACHE_HOME", env: { XDG_CACHE_HOME: "relative/cache" }, profile: (h) => path.join(h.home, ".cache", "Lumekrastin", "window") },
    { name: "no XDG_CACHE_HOME", env: { XDG_CACHE_HOME: undefined }, profile: (h) => path.join(h.home, ".cache", "Lumekrastin", "window") },
    { name: "neither HOME nor XDG_CACHE_HOME", env: { HOME: undefined, XDG_CACHE_HOME: undefined }, profile: () => path.join(passwdHome, ".cache", "Lumekrastin", "window") },
    { name: "a relative XDG_CONFIG_HOME", env: { XDG_CONFIG_HOME: "relative/config" }, config: (h) => path.join(h.home, ".config", "Lumekrastin") },
    { name: "a relative XDG_DOCUMENTS_DIR", env: { XDG_DOCUMENTS_DIR: "relative/docs" }, docs: (h) => path.join(h.home, "Documents", "Zemrilo") },
  ];
  for (const c of cases) {
    const h = home("zemrilo-folders-");
    for (const [k, v] of Object.entries(c.env)) {
      if (v === undefined) delete h.env[k];
      else h.env[k] = v;
    }
    await start(h);
    if (c.profile) {
      const [first] = calls(h, "chromium");
      assert.ok(first.args.includes(`--user-data-dir=${c.profile(h)}`), `${c.name}: ${first.args.find((a) => a.startsWith("--user-data-dir="))}`);
    }
    if (c.config) {
      assert.deepEqual((await api(h, "/api/accept", "{}")).json, { ok: true });
      assert.ok(fs.existsSync(path.join(c.config(h), "prefs.json")), `${c.name}: no prefs.json in ${c.config(h)}`);
    }
    if (c.docs) assert.equal((await api(h, "/api/state")).json.docs, c.docs(h), c.name);
    await stop(h);
  }
});
