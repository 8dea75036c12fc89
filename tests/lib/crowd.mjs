// A crowd of clients, run as a process of its own beside a test so that the test's own requests are
// not held up by its work:   node crowd.mjs ADDR HELD BURST
// It holds HELD connections open: half send nothing, half are a page's pooled connections (one
// refused request for a *.localhost name, then idle); whatever the program drops is opened again
// soon after, as a pool refills. Every two seconds BURST more connections ask for the heartbeat at
// once. It prints "ready" once as many connections as it holds have been made, and runs until it
// is killed.
import net from "node:net";

const [addr, held, burst] = process.argv.slice(2);
const [host, port] = addr.split(":");
let open = 0;
let announced = false;

function hold(kind, i) {
  const sock = net.connect({ host, port: Number(port) });
  sock.on("error", () => {});
  sock.on("connect", () => {
    open++;
    if (kind === "refused") sock.write(`GET /alive HTTP/1.1\r\nHost: h${i % 50}.localhost:${port}\r\n\r\n`);
    if (!announced && open >= Number(held)) {
      announced = true;
      process.stdout.write("ready\n");
    }
  });
  sock.on("close", () => setTimeout(() => hold(kind, i), 200));
}

for (let i = 0; i < Number(held); i++) hold(i % 2 ? "silent" : "refused", i);
setInterval(() => {
  for (let i = 0; i < Number(burst); i++) {
    const sock = net.connect({ host, port: Number(port) });
    sock.on("error", () => {});
    sock.write(`GET /alive HTTP/1.1\r\nHost: ${addr}\r\nConnection: close\r\n\r\n`);
    sock.resume();
    setTimeout(() => sock.destroy(), 5000);
  }
}, 2000);
