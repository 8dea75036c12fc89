// Peak resident memory of the program while it takes large request bodies, each beside the size of
// what was sent: a backup file whose body is 40 MiB of members, three of them at once, a print job
// of 40 MiB with ten million parts (and what stays of it afterwards), and ten 40 MiB bodies sent
// with a wrong Host. Prints one line per case; never fails on a figure.
//   ZEMRILO_BIN=build/zemrilo node bench/bodies_memory.mjs
import fs from "node:fs";
import net from "node:net";
import { makeHome, removeHome, start, stop, sleep } from "../tests/lib/program.mjs";

const MiB = 1 << 20;
const mib = (b) => (b / MiB).toFixed(1) + " MiB";

function kib(pid, field) {
  return Number(new RegExp(`^${field}:\\s+(\\d+)`, "m").exec(fs.readFileSync(`/proc/${pid}/status`, "utf8"))[1]) * 1024;
}
// The peak of resident memory from now on: the kernel's high-water mark, started afresh.
function resetPeak(pid) {
  fs.writeFileSync(`/proc/${pid}/clear_refs`, "5");
}

// A body of about `size` bytes: head, then the unit as often as fits, then tail.
function body(head, unit, tail, size) {
  const count = Math.floor((size - head.length - tail.length) / unit.length);
  return { bytes: Buffer.from(head + unit.repeat(count) + tail), count };
}

// Sends one request on a connection of its own and resolves with the status line, or "" when the
// program closed the connection without answering.
function send(h, route, bytes, host = h.addr) {
  const [addr, port] = h.addr.split(":");
  return new Promise((resolve) => {
    const sock = net.connect({ host: addr, port: Number(port) });
    let answer = "";
    sock.on("data", (d) => { answer += d; });
    sock.on("error", () => {});
    sock.on("close", () => resolve(answer.split("\r\n")[0]));
    sock.write(`POST ${route} HTTP/1.1\r\nHost: ${host}\r\nX-Token: ${h.token}\r\nContent-Type: application/json\r\n` +
      `Content-Length: ${bytes.length}\r\nConnection: close\r\n\r\n`);
    sock.end(bytes);
  });
}

async function measure(h, what, sent, run) {
  const pid = h.run.proc.pid;
  await sleep(1500);
  const before = kib(pid, "VmRSS");
  resetPeak(pid);
  const status = await run();
  const peak = kib(pid, "VmHWM");
  await sleep(6000);
  const after = kib(pid, "VmRSS");
  console.log(`${what}: peak ${mib(peak)} for ${mib(sent)} sent; ${mib(before)} before, ${mib(after)} 6 s after (${status})`);
}

const h = makeHome("zemrilo-bodies-bench-");
try {
  await start(h);
  const members = body('{"name":"b","data":{},', '"k":0,', '"z":0}', 40 * MiB);
  await measure(h, `one /api/backupfile of ${(members.count / 1e6).toFixed(1)} M members`, members.bytes.length,
    () => send(h, "/api/backupfile", members.bytes));
  await measure(h, "three such /api/backupfile at once", 3 * members.bytes.length,
    async () => (await Promise.all([0, 1, 2].map(() => send(h, "/api/backupfile", members.bytes)))).join(", "));
  const parts = body('{"data":null,"parts":[', '"",', '""]}', 40 * MiB);
  await measure(h, `one /api/print of ${(parts.count / 1e6).toFixed(1)} M parts`, parts.bytes.length,
    () => send(h, "/api/print", parts.bytes));
  const doc = body('{"forms":[{"title":"', "a", '"}]}', 40 * MiB);
  await measure(h, "ten 40 MiB bodies with a wrong Host at once", 10 * doc.bytes.length,
    async () => [...new Set(await Promise.all(Array.from({ length: 10 }, () => send(h, "/api/data", doc.bytes, "localhost:1"))))].join(", "));
} finally {
  await stop(h);
  removeHome(h);
}
