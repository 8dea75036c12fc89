// The real program in a temporary home: configuration, cache and Documents inside it, and stand-in
// desktop programs first on PATH that record every call (arguments one per line, one file a call).
import { spawn } from "node:child_process";
import { createRequire } from "node:module";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

export const SRC = process.env.ZEMRILO_SOURCE_DIR || path.resolve(path.dirname(new URL(import.meta.url).pathname), "../..");
export const BIN = process.env.ZEMRILO_BIN || [path.join(SRC, "build", "zemrilo")].find((p) => fs.existsSync(p));
export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export async function until(what, fn, ms = 20000) {
  const end = performance.now() + ms;
  let last;
  for (;;) {
    try {
      last = await fn();
      if (last) return last;
    } catch (e) {
      last = e;
    }
    if (performance.now() > end) throw new Error(`timed out waiting for ${what}` + (last instanceof Error ? `: ${last.message}` : ""));
    await sleep(25);
  }
}

// Shell code for a chromium stand-in: PDF exports go on to the real browser, windows end there.
export const REAL_PDF = 'case "$*" in *--print-to-pdf=*) exec /usr/bin/chromium "$@";; esac';
// The same, and the browser kept running for exports goes on to the real browser too.
export const REAL_WARM_PDF = 'case "$*" in *--print-to-pdf=*|*--remote-debugging-pipe*) exec /usr/bin/chromium "$@";; esac';

// A stand-in records its call; `then` is shell code run afterwards (for instance to exec the real browser).
// It names the tools it needs by their full paths, so it works when PATH holds nothing but the stand-ins.
export function standIn(h, name, then = "exit 0") {
  const p = path.join(h.bin, name);
  fs.writeFileSync(p, [
    "#!/bin/sh",
    `f="${h.log}/${name}-$(/bin/date +%s%N)-$$"`,
    'printf "%s\\n" "$@" > "$f.tmp" && /bin/mv "$f.tmp" "$f"',
    then,
    "",
  ].join("\n"));
  fs.chmodSync(p, 0o755);
}

// What is stored in the configuration folder before the start: `prefs` and `data` (objects, or text
// as it stands) and `backups` ({day: document}). With `pdf`, the chromium stand-in passes PDF
// exports on to the real browser, and with `warm` the browser kept running for them too. With
// `browser: false` there is no browser at all: no chromium stand-in, and PATH holds only the
// stand-ins, so the program finds none elsewhere either.
export function makeHome(prefix = "zemrilo-", { prefs, data, backups, pdf = false, warm = false, browser = true } = {}) {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  const h = {
    root,
    home: path.join(root, "home"),
    config: path.join(root, "home", ".config"),
    cache: path.join(root, "home", ".cache"),
    docs: path.join(root, "home", "Documents"),
    bin: path.join(root, "bin"),
    log: path.join(root, "calls"),
  };
  for (const d of [h.home, h.bin, h.log]) fs.mkdirSync(d, { recursive: true });
  h.app = path.join(h.config, "Lumekrastin");
  h.out = path.join(h.docs, "Zemrilo");
  h.env = {
    HOME: h.home,
    XDG_CONFIG_HOME: h.config,
    XDG_CACHE_HOME: h.cache,
    XDG_DOCUMENTS_DIR: h.docs,
    TMPDIR: h.root,
    PATH: browser ? h.bin + ":/usr/bin:/bin" : h.bin,
    LANG: "C.UTF-8",
  };
  h.browser = browser;
  if (browser) standIn(h, "chromium", warm ? REAL_WARM_PDF : pdf ? REAL_PDF : undefined);
  standIn(h, "xdg-open");
  standIn(h, "gdbus");
  const text = (v) => (typeof v === "string" ? v : JSON.stringify(v));
  const store = (name, v) => {
    fs.mkdirSync(path.dirname(path.join(h.app, name)), { recursive: true });
    fs.writeFileSync(path.join(h.app, name), text(v));
  };
  if (prefs !== undefined) store("prefs.json", prefs);
  if (data !== undefined) store("data.json", data);
  for (const [day, doc] of Object.entries(backups || {})) store(`backups/data-${day}.json`, doc);
  return h;
}

export function removeHome(h) {
  fs.rmSync(h.root, { recursive: true, force: true });
}

// Every recorded call of a stand-in, oldest first: {at: nanoseconds since 1970, args}.
export function calls(h, name) {
  return fs.readdirSync(h.log)
    .filter((f) => f.startsWith(name + "-") && !f.endsWith(".tmp"))
    .map((f) => ({ at: BigInt(f.slice(name.length + 1).split("-")[0]), f }))
    .sort((a, b) => (a.at < b.at ? -1 : a.at > b.at ? 1 : 0))
    .map(({ at, f }) => ({ at, args: fs.readFileSync(path.join(h.log, f), "utf8").replace(/\n$/, "").split("\n") }));
}

// The windows the program opened, as the addresses given with --app=.
export function windows(h) {
  return calls(h, "chromium").map((c) => c.args.find((a) => a.startsWith("--app="))?.slice(6)).filter(Boolean);
}

// The main windows: application windows, or in a home without a browser the program's addresses
// handed to xdg-open for the default browser.
const mainWindows = (h) => (h.browser === false
  ? calls(h, "xdg-open").map((c) => c.args[0]).filter((a) => a.startsWith("http://"))
  : windows(h).filter((u) => !u.includes("/kit")));

// With h.wrap (a command and its arguments, such as prlimit), the program runs under that command.
export function launch(h) {
  const bin = h.binary || BIN;
  const [command, ...args] = h.wrap ? [...h.wrap, bin] : [bin];
  const proc = spawn(command, args, { env: h.env, stdio: ["ignore", "ignore", "pipe"] });
  const run = { proc, stderr: "", startedAt: process.hrtime.bigint(), wallAt: BigInt(Date.now()) * 1000000n };
  proc.stderr.on("data", (b) => { run.stderr += b; });
  run.exited = new Promise((r) => proc.on("exit", (code, signal) => r({ code, signal, at: performance.now() })));
  return run;
}

// The token of the page at h.url.
async function readToken(h) {
  const res = await fetch(h.url);
  const page = await res.text();
  const token = /var TOKEN = "([0-9a-f]+)"/.exec(page);
  if (res.status !== 200 || !token) throw new Error(`the window's page ${h.url} answered ${res.status} without a token`);
  return token[1];
}

// Whether the copy answering at h.url is the one of this home: its output folder lies inside it.
async function servesThisHome(h) {
  const state = await api(h, "/api/state");
  return state.status === 200 && typeof state.json?.docs === "string" && state.json.docs.startsWith(h.root + path.sep);
}

// Starts the program, waits for its first window and reads the token from its page. It sets h.url
// (the window's address), h.addr (host and port), h.base (the address to put paths after) and h.token.
//
// With `own`, the test must talk to its own copy. Another copy of the same version already on the
// preferred port (another run on this machine) would get the window, and this one would end: then
// the calls of that attempt are forgotten and the program is started again once the port is free.
export async function start(h, { own = false } = {}) {
  const end = performance.now() + 180000;
  for (;;) {
    const before = mainWindows(h).length;
    const run = launch(h);
    h.run = run;
    h.url = await until("the first window", () => mainWindows(h)[before] ?? null, 15000);
    h.addr = new URL(h.url).host;
    h.base = `http://${h.addr}`;
    if (!own) {
      h.token = await readToken(h);
      return h;
    }
    const ours = await (async () => {
      try {
        h.token = await readToken(h);
        return await servesThisHome(h);
      } catch {
        return false;
      }
    })();
    if (ours) return h;
    // Ours hands over and ends; one that keeps running while another answers is no hand-over.
    if (!(await Promise.race([run.exited, sleep(3000).then(() => null)]))) {
      await stop(h);
      throw new Error(`the program runs, but ${h.url} is not its own page`);
    }
    for (const c of fs.readdirSync(h.log)) {
      const at = /-(\d+)-\d+$/.exec(c);
      if (at && BigInt(at[1]) >= run.wallAt) fs.rmSync(path.join(h.log, c), { force: true });
    }
    if (performance.now() > end) throw new Error("another copy of the program keeps the preferred port");
    await sleep(1000 + Math.random() * 1500);
  }
}

export async function api(h, p, body) {
  const res = await fetch(`http://${h.addr}${p}`, {
    method: body === undefined ? "GET" : "POST",
    headers: { "X-Token": h.token, "Content-Type": "application/json" },
    body: body === undefined ? undefined : typeof body === "string" ? body : JSON.stringify(body),
  });
  const text = await res.text();
  let json = null;
  try { json = JSON.parse(text); } catch {}
  return { status: res.status, text, json };
}

// Ends the program: at once by default; with SIGTERM, it gets three seconds to end by itself.
export async function stop(h, signal = "SIGKILL") {
  const proc = h.run?.proc;
  if (!proc || proc.exitCode !== null || proc.signalCode !== null) return;
  proc.kill(signal);
  if (signal !== "SIGKILL" && !(await Promise.race([h.run.exited, sleep(3000).then(() => null)]))) proc.kill("SIGKILL");
  await h.run.exited;
}

// Real Chromium, driven by Playwright; loaded only by the tests that drive a browser.
export function openBrowser() {
  const { chromium } = createRequire(path.join(SRC, "package.json"))("playwright-core");
  return chromium.launch({ executablePath: "/usr/bin/chromium", headless: true, args: ["--no-sandbox"] });
}
