// zemrilo.exe under Wine ends by itself once no request has come for more than 45 seconds.
import { test } from "node:test";
import assert from "node:assert/strict";
import { installEdge, start, api, stop } from "../lib/wine_program.mjs";

test("with no request for more than 45 seconds it ends by itself, with status 0, within the next 5-second tick", async () => {
  installEdge();
  const { run, token } = await start();
  try {
    assert.equal((await api(token, "/api/ping")).status, 200);
    const last = performance.now();
    const { code, at } = await run.exited;
    const idle = (at - last) / 1000;
    assert.equal(code, 0);
    // 45 to 50 seconds by the ticks of 5, and a moment more for Wine to end the process.
    assert.ok(idle > 45 && idle < 52, `ended ${idle} s after the last request`);
  } finally {
    await stop(run);
  }
});
