// The real program in a temporary home: configuration, cache and Documents inside it, and stand-in
// desktop programs first on PATH that record every call (arguments one per line, one file a call).
import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

export const BIN = process.env.ZEMRILO_BIN;
export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export async function until(what, fn, ms = 10000) {
  const end = Date.now() + ms;
  let last;
  for (;;) {
    try {
      last = await fn();
      if (last) return last;
    } catch (e) {
      last = e;
    }
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}` + (last instanceof Error ? `: ${last.message}` : ""));
    await sleep(25);
  }
}

// A stand-in records its call; `then` is shell code run afterwards (for instance to exec the real browser).
export function standIn(h, name, then = "exit 0") {
  const p = path.join(h.bin, name);
  fs.writeFileSync(p, [
    "#!/bin/sh",
    `f="${h.log}/${name}-$(date +%s%N)-$$"`,
    'printf "%s\\n" "$@" > "$f.tmp" && mv "$f.tmp" "$f"',
    then,
    "",
  ].join("\n"));
  fs.chmodSync(p, 0o755);
}

export function makeHome(prefix = "zemrilo-") {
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
    PATH: h.bin + ":/usr/bin:/bin",
    LANG: "C.UTF-8",
  };
  standIn(h, "chromium");
  standIn(h, "xdg-open");
  standIn(h, "gdbus");
  return h;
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

export function launch(h) {
  const proc = spawn(BIN, [], { env: h.env, stdio: ["ignore", "ignore", "pipe"] });
  const run = { proc, stderr: "", startedAt: process.hrtime.bigint(), wallAt: BigInt(Date.now()) * 1000000n };
  proc.stderr.on("data", (b) => { run.stderr += b; });
  run.exited = new Promise((r) => proc.on("exit", (code, signal) => r({ code, signal, at: Date.now() })));
  return run;
}

// Starts the program, waits for its first window and reads the token from its page.
export async function start(h) {
  const before = windows(h).length;
  const run = launch(h);
  h.run = run;
  h.url = await until("the first window", () => windows(h).filter((u) => !u.includes("/kit"))[before] ?? null);
  h.addr = new URL(h.url).host;
  const page = await (await fetch(h.url)).text();
  h.token = /var TOKEN = "([0-9a-f]+)"/.exec(page)[1];
  return h;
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

export async function stop(h) {
  if (h.run && h.run.proc.exitCode === null && h.run.proc.signalCode === null) {
    h.run.proc.kill("SIGKILL");
    await h.run.exited;
  }
}
