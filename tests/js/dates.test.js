"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const path = require("node:path");
const vm = require("node:vm");
const { spawnSync } = require("node:child_process");

const JOINED = path.join(__dirname, "../lib/joined.js");
const { Core, SOURCE } = require(JOINED);

// Runs a snippet in a fresh Node.js with its own time zone and prints what it returns as JSON.
// FAKE_NOW, when given, is what `new Date()` and Date.now() answer there.
function inZone(tz, fakeNow, body) {
  const script = `
    const Real = Date;
    if (${fakeNow !== null}) {
      const now = ${fakeNow};
      globalThis.Date = class extends Real {
        constructor(...a) { if (a.length) super(...a); else super(now); }
        static now() { return now; }
      };
    }
    const { Core } = require(${JSON.stringify(JOINED)});
    process.stdout.write(JSON.stringify((() => { ${body} })()));`;
  const r = spawnSync(process.execPath, ["-e", script], { env: { ...process.env, TZ: tz }, encoding: "utf8" });
  assert.equal(r.status, 0, r.stderr);
  return JSON.parse(r.stdout);
}

test("dShow writes day.month.year without leading zeros, from the key's text alone", () => {
  const cases = [
    ["", ""],
    ["2026-12-15", "15.12.2026"],
    ["2024-03-05", "5.3.2024"],
    ["2024-01-09", "9.1.2024"],
    ["2024-02-30", "30.2.2024"],
    ["2024-13-01", "1.13.2024"],
    ["0999-10-10", "10.10.0999"]
  ];
  for (const [k, want] of cases) assert.equal(Core.dShow(k), want, k);
});

test("heb writes the Hebrew date in Hebrew letters with geresh and gershayim", () => {
  const cases = [
    ["2026-12-15", "ה׳ בטבת תשפ״ז"],
    ["2024-10-03", "א׳ בתשרי תשפ״ה"],
    ["2024-10-07", "ה׳ בתשרי תשפ״ה"],
    ["2024-10-13", "י״א בתשרי תשפ״ה"],
    ["2024-10-17", "ט״ו בתשרי תשפ״ה"],
    ["2024-10-18", "ט״ז בתשרי תשפ״ה"],
    ["2024-10-22", "כ׳ בתשרי תשפ״ה"],
    ["2024-10-31", "כ״ט בתשרי תשפ״ה"],
    ["2024-11-01", "ל׳ בתשרי תשפ״ה"]
  ];
  for (const [k, want] of cases) assert.equal(Core.heb(k), want, k);
});

test("heb writes years by their hundreds, tens and units, with fifteen and sixteen as ט״ו and ט״ז", () => {
  const year = (k) => Core.heb(k).split(" ").pop();
  const cases = [
    ["2024-11-15", "תשפ״ה"], // 5785
    ["2026-11-15", "תשפ״ז"], // 5787
    ["1939-11-15", "ת״ש"], // 5700
    ["2039-11-15", "ת״ת"], // 5800: 400 repeats
    ["1639-11-15", "ת׳"], // 5400: one letter takes a geresh
    ["1339-11-15", "ק׳"], // 5100
    ["1239-11-15", "׳"], // 5000: nothing left after the thousands
    ["1954-11-15", "תשט״ו"], // 5715
    ["1955-11-15", "תשט״ז"] // 5716
  ];
  for (const [k, want] of cases) assert.equal(year(k), want, k);
});

test("a key for a day that does not exist is carried over to the next days", () => {
  assert.equal(Core.dShow("2024-02-30"), "30.2.2024");
  assert.equal(Core.heb("2024-02-30"), Core.heb("2024-03-01"));
  assert.equal(Core.heb("2024-13-01"), Core.heb("2025-01-01"));
  assert.notEqual(Core.heb("2024-03-01"), "");
});

test("heb reads a year below 100 as that year, not as 19xx", () => {
  assert.notEqual(Core.heb("0050-06-15"), "");
  assert.notEqual(Core.heb("0050-06-15"), Core.heb("1950-06-15"));
  assert.equal(Core.heb("1950-06-15").split(" ").pop(), "תש״י");
});

test("heb gives the empty text when no Hebrew date can be made", () => {
  for (const k of ["", "abcd-ef-gh", "2024-xx-01", "2024-1-1", null, undefined, 5, {}]) {
    assert.equal(Core.heb(k), "", String(k));
  }
});

function loadWithIntl(intl) {
  const ctx = { Intl: intl };
  vm.createContext(ctx);
  vm.runInContext(SOURCE, ctx);
  return ctx.Core;
}

test("heb creates the Hebrew-calendar formatter once and reuses it", () => {
  let made = 0;
  const args = [];
  const C = loadWithIntl({
    DateTimeFormat: function (...a) {
      made++;
      args.push(a);
      return new Intl.DateTimeFormat(...a);
    }
  });
  assert.equal(made, 0, "nothing is made while the script loads");
  for (let i = 1; i <= 28; i++) C.heb("2026-02-" + String(i).padStart(2, "0"));
  assert.equal(C.heb("2026-12-15"), "ה׳ בטבת תשפ״ז");
  assert.equal(made, 1);
  assert.equal(JSON.stringify(args[0]), JSON.stringify(["he-u-ca-hebrew", { day: "numeric", month: "long", year: "numeric" }]));
});

test("heb gives the empty text when the browser has no Hebrew-calendar formatter", () => {
  const C = loadWithIntl({ DateTimeFormat: function () { throw new RangeError("no calendar"); } });
  assert.equal(C.heb("2026-12-15"), "");
  const odd = loadWithIntl({ DateTimeFormat: function () { return { formatToParts: () => [{ type: "literal", value: "?" }] }; } });
  assert.equal(odd.heb("2026-12-15"), "");
});

test("today is the local day just after local midnight, whatever the UTC date is", () => {
  // 00:00:30 on 11 March 2026 in Kiritimati (UTC+14) is still 10 March in UTC.
  const east = inZone("Pacific/Kiritimati", Date.UTC(2026, 2, 10, 10, 0, 30), "return Core.today();");
  assert.equal(east, "2026-03-11");
  // 23:59:30 on 10 March 2026 in Pago Pago (UTC-11) is already 11 March in UTC.
  const west = inZone("Pacific/Pago_Pago", Date.UTC(2026, 2, 11, 10, 59, 30), "return Core.today();");
  assert.equal(west, "2026-03-10");
  // Just after midnight in Jerusalem, on the night the clocks went forward in 2026.
  const il = inZone("Asia/Jerusalem", Date.UTC(2026, 2, 26, 22, 0, 30), "return Core.today();");
  assert.equal(il, "2026-03-27");
});

test("a date key means the same local day in every time zone", () => {
  for (const tz of ["Pacific/Kiritimati", "Pacific/Pago_Pago", "Asia/Jerusalem", "UTC"]) {
    const got = inZone(tz, null, 'return [Core.heb("2026-12-15"), Core.heb("2024-10-17"), Core.dShow("2026-12-15")];');
    assert.deepEqual(got, ["ה׳ בטבת תשפ״ז", "ט״ו בתשרי תשפ״ה", "15.12.2026"], tz);
  }
});

test("the sample is dated by the local day", () => {
  const got = inZone("Pacific/Kiritimati", Date.UTC(2026, 2, 10, 10, 0, 30), "return Core.sample().forms.map((f) => f.date);");
  assert.deepEqual(got, ["2026-03-11", "2026-03-11"]);
});
