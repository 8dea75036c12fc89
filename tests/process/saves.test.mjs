// The real program taking large saves one after another on one connection, as a window that saves
// a document of megabytes while the user works: each is stored byte for byte, whatever came before.
import { test, afterEach } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import http from "node:http";
import net from "node:net";
import path from "node:path";
import { makeHome, start, stop, until } from "../lib/program.mjs";

const KiB = 1024, MiB = 1024 * KiB;
const homes = [];
afterEach(async () => {
  for (const h of homes.splice(0)) {
    await stop(h);
    fs.rmSync(h.root, { recursive: true, force: true });
  }
});

// A document of about `bytes` bytes whose every byte depends on its serial, so that a stale byte
// left from an earlier save cannot pass for a right one.
function document(serial, bytes) {
  const head = JSON.stringify({ forms: [{ id: "f" + serial, title: "טופס " + serial, intro: "" }], cur: "f" + serial });
  const fill = [];
  for (let i = 0; fill.length * 8 < bytes - head.length; i++) fill.push(`ש${(serial * 7919 + i) % 1000}`.padEnd(6, "x"));
  return Buffer.from(head.replace('"intro":""', `"intro":"${fill.join(" ")}"`));
}

function post(h, agent, bytes) {
  const [host, port] = h.addr.split(":");
  return new Promise((resolve, reject) => {
    const req = http.request({ host, port: Number(port), method: "POST", path: "/api/data", agent,
      headers: { Host: h.addr, "X-Token": h.token, "Content-Type": "application/json", "Content-Length": bytes.length } }, (res) => {
      const chunks = [];
      res.on("data", (c) => chunks.push(c));
      res.on("end", () => resolve({ status: res.statusCode, body: Buffer.concat(chunks).toString(), socket: req.socket }));
    });
    req.on("error", reject);
    req.end(bytes);
  });
}

test("large saves in a row on one connection, growing and shrinking, are each stored byte for byte", { timeout: 120000 }, async () => {
  const h = makeHome("zemrilo-saves-");
  homes.push(h);
  await start(h);
  const agent = new http.Agent({ keepAlive: true, maxSockets: 1 });
  const data = path.join(h.app, "data.json");
  let socket = null;
  try {
    const sizes = [2 * MiB, 300 * KiB, 2 * MiB + 5, 1 * MiB, 8 * MiB, 260 * KiB, 10 * KiB, 3 * MiB];
    for (const [serial, size] of sizes.entries()) {
      const doc = document(serial, size);
      const r = await post(h, agent, doc);
      assert.equal(r.status, 200, `save ${serial} of ${doc.length} bytes: ${r.body}`);
      if (socket) assert.equal(r.socket, socket, "the saves share one connection");
      socket = r.socket;
      assert.ok(fs.readFileSync(data).equals(doc), `save ${serial} of ${doc.length} bytes is stored as sent`);
    }
  } finally {
    agent.destroy();
  }

  // A client that announces more than it sends, after all those, leaves the stored document as it was.
  const before = fs.readFileSync(data);
  const [host, port] = h.addr.split(":");
  const sock = net.connect({ host, port: Number(port) });
  await new Promise((r) => sock.on("connect", r));
  sock.write(`POST /api/data HTTP/1.1\r\nHost: ${h.addr}\r\nX-Token: ${h.token}\r\nContent-Type: application/json\r\n` +
    `Content-Length: ${4 * MiB}\r\n\r\n` + '{"forms":[],"cur":""}');
  sock.destroy();
  const ping = await fetch(`http://${h.addr}/api/ping`, { headers: { "X-Token": h.token } });
  assert.equal(ping.status, 200);
  assert.ok(fs.readFileSync(data).equals(before), "the cut body changed the stored document");

  const doc = document(99, 400 * KiB);
  const agent2 = new http.Agent({ keepAlive: false });
  try {
    await until("the next save", async () => (await post(h, agent2, doc)).status === 200);
  } finally {
    agent2.destroy();
  }
  assert.ok(fs.readFileSync(data).equals(doc), "the save after the cut one is stored as sent");
});
