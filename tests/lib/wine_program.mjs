// The real zemrilo.exe under Wine, in the fresh prefix that tests/lib/wine_prefix.sh made for this
// test: the prefix's per-user folders, a stand-in Edge at the third place the program looks for it
// (%LocalAppData%), and a stand-in for the xdg-open that Wine hands links and files on to.
import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { until } from "./program.mjs";

export const EXE = process.env.ZEMRILO_EXE;
export const PORT = 47958;
const prefix = process.env.WINEPREFIX;
const user = path.join(prefix || "", "drive_c", "users", os.userInfo().username);

// The folders as the program names them, and where they lie on this machine.
export const win = {
  user: `C:\\users\\${os.userInfo().username}`,
  roaming: path.join(user, "AppData", "Roaming", "Lumekrastin"),
  local: path.join(user, "AppData", "Local"),
  out: path.join(user, "Documents", "Zemrilo"),
};
const edgeFolder = path.join(win.local, "Microsoft", "Edge", "Application");
// Beside the prefix, so that it goes when the prefix goes.
const bin = path.join(path.dirname(prefix || os.tmpdir()), "bin");
fs.mkdirSync(bin, { recursive: true });

export function installEdge() {
  fs.mkdirSync(edgeFolder, { recursive: true });
  fs.copyFileSync(process.env.ZEMRILO_EDGE_STAND_IN, path.join(edgeFolder, "msedge.exe"));
}

// Wine opens links and files with the machine's xdg-open: this one records them instead.
fs.writeFileSync(path.join(bin, "xdg-open"),
  `#!/bin/sh\nf="${bin}/opened-$(date +%s%N)"\nprintf '%s\\n' "$@" > "$f.tmp" && mv "$f.tmp" "$f"\n`);
fs.chmodSync(path.join(bin, "xdg-open"), 0o755);

export function opened() {
  return fs.readdirSync(bin).filter((f) => f.startsWith("opened-") && !f.endsWith(".tmp")).sort()
    .map((f) => fs.readFileSync(path.join(bin, f), "utf8").trimEnd());
}

// Every call of the stand-in Edge, oldest first, as its list of arguments.
export function edgeCalls() {
  const dir = path.join(edgeFolder, "calls");
  if (!fs.existsSync(dir)) return [];
  return fs.readdirSync(dir).filter((f) => f.endsWith(".txt"))
    .sort((a, b) => Number(a.split("-")[0]) - Number(b.split("-")[0]))
    .map((f) => fs.readFileSync(path.join(dir, f), "utf8").replace(/\n$/, "").split("\n"));
}

// Wine's own services inherit the output of the first program: a pipe there would never close.
export function launch(exe = EXE) {
  const proc = spawn("wine", [exe], { env: { ...process.env, PATH: `${bin}:${process.env.PATH}` }, stdio: "ignore" });
  const run = { proc };
  run.exited = new Promise((r) => proc.on("exit", (code) => r({ code, at: performance.now() })));
  return run;
}

export async function page() {
  const res = await fetch(`http://127.0.0.1:${PORT}/`);
  return { status: res.status, text: await res.text() };
}

// Starts the program and waits until it serves its page; gives the run and the page's token.
export async function start(exe = EXE) {
  const run = launch(exe);
  const { text } = await until("the program's page", () => page().catch(() => null), 60000);
  return { run, token: /var TOKEN = "([0-9a-f]+)"/.exec(text)[1] };
}

export async function api(token, p, body) {
  const res = await fetch(`http://127.0.0.1:${PORT}${p}`, {
    method: body === undefined ? "GET" : "POST",
    headers: { "X-Token": token, "Content-Type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await res.text();
  let json = null;
  try { json = JSON.parse(text); } catch {}
  return { status: res.status, text, json };
}

// The promise's value, or null when ms pass first; the timer does not keep the test alive.
export function within(promise, ms) {
  return Promise.race([promise, new Promise((r) => setTimeout(r, ms, null).unref())]);
}

export async function stop(run) {
  if (run.proc.exitCode === null && run.proc.signalCode === null) run.proc.kill("SIGKILL");
  await within(run.exited, 5000);
}

// The path on this machine of a path the program gave under C:.
export function unixPath(windowsPath) {
  if (!windowsPath.startsWith("C:\\")) throw new Error(`not a path under C: ${windowsPath}`);
  return path.join(prefix, "drive_c", ...windowsPath.slice(3).split("\\"));
}
