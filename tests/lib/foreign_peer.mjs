// What another local account runs against the program:
//   node foreign_peer.mjs requests ADDR JSON   sends each request of the list; prints what came back
//   node foreign_peer.mjs squat PORT PAGE      serves PAGE on 127.0.0.1:PORT; prints "ready" and then
//                                              the requests it receives, one JSON line each
import http from "node:http";

const [mode, ...args] = process.argv.slice(2);

function send(addr, { method = "GET", path = "/", headers = {}, body }) {
  const [host, port] = addr.split(":");
  return new Promise((resolve) => {
    const req = http.request({ host, port: Number(port), method, path, headers: { Host: addr, ...headers }, agent: false }, (res) => {
      const chunks = [];
      res.on("data", (c) => chunks.push(c));
      res.on("end", () => resolve({ status: res.statusCode, body: Buffer.concat(chunks).toString("utf8") }));
      res.on("error", (e) => resolve({ status: 0, error: e.code || e.message }));
    });
    req.on("error", (e) => resolve({ status: 0, error: e.code || e.message }));
    req.setTimeout(5000, () => req.destroy(new Error("timeout")));
    req.end(body);
  });
}

if (mode === "requests") {
  const [addr, list] = args;
  const out = [];
  for (const r of JSON.parse(list)) out.push({ ...r, got: await send(addr, r) });
  process.stdout.write(JSON.stringify(out));
} else if (mode === "squat") {
  const [port, page] = args;
  const server = http.createServer((req, res) => {
    process.stdout.write(JSON.stringify({ method: req.method, url: req.url, token: req.headers["x-token"] || "" }) + "\n");
    res.setHeader("Content-Type", "text/html; charset=utf-8");
    res.end(page);
  });
  server.listen(Number(port), "127.0.0.1", () => process.stdout.write("ready\n"));
} else {
  process.stderr.write("unknown mode " + mode + "\n");
  process.exit(2);
}
