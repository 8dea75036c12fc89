// A one-copy PDF as the user gets it: from the press of "📄 שמירה כ-PDF" in the print dialog to
// the page's word that the file is saved, in a real Chromium against the real program. Beside it,
// a plain headless print of the same copies page by the same browser with the export's arguments:
// the run that every export made before. Prints figures; never fails.
//   ZEMRILO_BIN=build/zemrilo node bench/pdf_button.mjs [runs]
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { REAL_WARM_PDF, api, sleep, standIn, stop, windows } from "../tests/lib/program.mjs";
import { openBrowser, openEditor, savedData, until } from "../tests/e2e/editor_harness.mjs";

const RUNS = Number(process.argv[2]) || 7;
const median = (t) => [...t].sort((a, b) => a - b)[t.length >> 1];

// The copies page of a job posted as a print would post it, without auto=1.
async function kitAddress(h, job) {
  const before = windows(h).length;
  const res = await api(h, "/api/print", { data: job, parts: [] });
  if (res.status !== 200) throw new Error("print answered " + res.status);
  const kit = await until("the copies window", () => windows(h).slice(before).find((u) => u.includes("/kit?")));
  return `http://${h.addr}/kit?job=` + new URL(kit).searchParams.get("job");
}

function plainPrint(h, url) {
  const out = path.join(h.root, "plain.pdf");
  const args = ["--headless=new", "--disable-gpu", "--no-first-run", "--no-pdf-header-footer",
    "--user-data-dir=" + path.join(h.root, "plain-profile"), "--run-all-compositor-stages-before-draw",
    "--virtual-time-budget=8000", "--print-to-pdf=" + out, url];
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  const a = Date.now();
  spawnSync("/usr/bin/chromium", args, { stdio: "ignore", env: h.env, timeout: 120000 });
  const ms = Date.now() - a;
  if (!fs.existsSync(out)) throw new Error("the plain print wrote nothing");
  fs.rmSync(out);
  return ms;
}

async function main() {
  if (!process.env.ZEMRILO_BIN) {
    console.log("set ZEMRILO_BIN to the built program");
    return;
  }
  const browser = await openBrowser();
  const h = await openEditor(browser);
  // The program looks its browser up at each use: from now on the one kept running is the real one too.
  standIn(h, "chromium", REAL_WARM_PDF);
  try {
    const page = h.page;
    await until("the empty state", () => page.isVisible("#e2"));
    await page.click("#e2");
    const d = await savedData(h, (x) => x.forms && x.forms.length === 2);
    const form = d.forms.find((f) => f.id === d.cur);
    const url = await kitAddress(h, { data: d, form, personal: false, copies: 1 });
    plainPrint(h, url);  // the plain profile's first start makes its folder

    const button = [], plain = [];
    for (let i = 0; i < RUNS; i++) {
      await page.click("#prBtn");
      await page.check('input[name="pm"][value="n"]');
      await page.fill("#prC", "1");
      // A person takes a moment between opening the dialog and choosing.
      await sleep(1000);
      const ms = await page.evaluate(() => new Promise((resolve, reject) => {
        const toast = document.getElementById("toast");
        toast.hidden = true;
        const t0 = performance.now();
        document.getElementById("prPdf").click();
        const iv = setInterval(() => {
          if (toast.hidden) return;
          clearInterval(iv);
          if (toast.classList.contains("bad")) reject(new Error(document.getElementById("toastText").textContent));
          else resolve(performance.now() - t0);
        }, 1);
      }));
      button.push(ms);
      plain.push(plainPrint(h, url));
    }
    const b = median(button), p = median(plain);
    console.log(`one-copy PDF from the button: median ${b.toFixed(0)} ms   plain headless print median ${p.toFixed(0)} ms   ratio ${(b / p).toFixed(2)}   (${RUNS} runs)`);
  } finally {
    // The browser kept running ends with the program, a moment after it: then its profile can go.
    await stop(h, "SIGTERM");
    await sleep(1500);
    await h.done();
    await browser.close();
  }
}

main().catch((e) => console.log("benchmark could not run: " + (e && e.message ? e.message : e)));
