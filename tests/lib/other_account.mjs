// A second local account for a test: made with useradd, used through runuser, removed afterwards.
// Its programs are node scripts copied where that account can read them.
import { spawn, execFileSync } from "node:child_process";
import crypto from "node:crypto";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

const HERE = path.dirname(new URL(import.meta.url).pathname);

// Why the test cannot run here, or null: it needs root and the account tools.
export function unavailable() {
  if (process.getuid() !== 0) return "needs root to make a second account";
  for (const tool of ["/usr/sbin/useradd", "/usr/sbin/userdel", "/usr/sbin/runuser"])
    if (!fs.existsSync(tool)) return `${tool} is missing`;
  return null;
}

export function makeAccount() {
  const name = "zmr" + crypto.randomBytes(5).toString("hex");
  execFileSync("/usr/sbin/useradd", ["--no-create-home", "--home-dir", "/nonexistent", "--shell", "/usr/sbin/nologin", "--user-group", name], { stdio: "pipe" });
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "zemrilo-other-"));
  fs.chmodSync(dir, 0o755);
  fs.copyFileSync(path.join(HERE, "foreign_peer.mjs"), path.join(dir, "foreign_peer.mjs"));
  fs.chmodSync(path.join(dir, "foreign_peer.mjs"), 0o644);
  const uid = Number(execFileSync("id", ["-u", name], { encoding: "utf8" }).trim());
  return {
    name,
    uid,
    // Runs the peer script as this account; resolves with its output read as JSON.
    run(...args) {
      return new Promise((resolve, reject) => {
        const p = spawn("/usr/sbin/runuser", ["-u", name, "--", process.execPath, path.join(dir, "foreign_peer.mjs"), ...args], { stdio: ["ignore", "pipe", "pipe"] });
        let out = "", err = "";
        p.stdout.on("data", (b) => { out += b; });
        p.stderr.on("data", (b) => { err += b; });
        p.on("exit", (code) => {
          try { resolve(JSON.parse(out)); } catch { reject(new Error(`the other account's script ended ${code}: ${err || out}`)); }
        });
      });
    },
    // Starts the peer script as this account and leaves it running; its first line of output
    // tells that it is ready.
    // It runs in a process group of its own, which kill() ends as a whole.
    spawn(...args) {
      const p = spawn("/usr/sbin/runuser", ["-u", name, "--", process.execPath, path.join(dir, "foreign_peer.mjs"), ...args], { stdio: ["ignore", "pipe", "pipe"], detached: true });
      const child = { proc: p, out: "", err: "" };
      child.kill = () => { try { process.kill(-p.pid, "SIGKILL"); } catch {} };
      p.stderr.on("data", (b) => { child.err += b; });
      child.ready = new Promise((resolve, reject) => {
        p.stdout.on("data", (b) => { child.out += b; if (child.out.includes("\n")) resolve(); });
        p.on("exit", (code) => reject(new Error(`the other account's script ended ${code}: ${child.err}`)));
      });
      child.exited = new Promise((r) => p.on("exit", r));
      return child;
    },
    remove() {
      fs.rmSync(dir, { recursive: true, force: true });
      try { execFileSync("/usr/sbin/userdel", [name], { stdio: "pipe" }); } catch {}
    },
  };
}
