"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const path = require("node:path");
const { Core } = require("../lib/joined.js");

// key, icon, name in the dialog, title of the form, tear-off slip
const LIST = [
  ["trip", "\u{1F68C}", "אישור יציאה לטיול", "אישור הורים ליציאה לטיול", true],
  ["reg", "\u{1F4DD}", "טופס רישום", "טופס רישום", false],
  ["consent", "\u2705", "אישור הורים כללי", "אישור הורים", true],
  ["pay", "\u{1F4B3}", "טופס תשלום", "טופס תשלום", false],
  ["early", "\u{1F550}", "אישור יציאה מוקדמת", "בקשה ליציאה מוקדמת", false],
  ["health", "\u{1FA7A}", "הצהרת בריאות לפעילות", "הצהרת הורים על מצב בריאות", false],
  ["loan", "\u{1F4E6}", "טופס השאלה (גמ״ח)", "טופס השאלה", false],
  ["new", "\u{1F392}", "פרטים לתלמיד חדש", "דף פרטים אישיים", false],
  ["empty", "\u{1F4C4}", "טופס ריק", "טופס חדש", false]
];

// Each field as "type label" with what the template sets: h half, n name, l<N> lines,
// o[...] options, c[...] columns, r<N> rows.
const FIELDS = {
  trip: [
    "line שם התלמיד h n", "line כיתה h", "line שם ההורה h", "line טלפון לשעת חירום h",
    "yesno אני מאשר לבני להשתתף בטיול", "line הערות (רגישויות, תרופות) l2", "sign חתימת ההורה"
  ],
  reg: [
    "heading פרטי התלמיד", "line שם מלא h n", "date תאריך לידה h", "line כיתה h", "line בית ספר / תלמוד תורה h",
    "line כתובת", "heading פרטי ההורים", "line שם האב h", "line טלפון h", "line שם האם h", "line טלפון נוסף h",
    "line דואר אלקטרוני (לא חובה)", "heading חשוב לדעת", "line רגישויות, תרופות או הערות l2",
    "check איך שמעתם עלינו o[חברים|בית הספר|מודעה|אחר]", "sign חתימת ההורה"
  ],
  consent: ["line שם התלמיד h n", "line כיתה h", "yesno אני מאשר", "line שם ההורה h", "sign חתימת ההורה"],
  pay: [
    "line שם התלמיד h n", "line כיתה h", "line סכום ₪ h", "check אופן התשלום o[מזומן|צ׳קים|העברה בנקאית|אשראי]",
    "table פרטי הצ׳קים c[מספר צ׳ק|בנק|תאריך|סכום] r3", "line שם המשלם h", "sign חתימה"
  ],
  early: [
    "line שם התלמיד h n", "line כיתה h", "date בתאריך h", "line בשעה h", "line הסיבה",
    "check איך יוצא o[ההורה יאסוף|מבוגר אחר יאסוף|יוצא לבד באישור ההורה]", "line שם האוסף וטלפון", "sign חתימת ההורה"
  ],
  health: [
    "line שם התלמיד h n", "line כיתה h", "yesno בני בריא ויכול להשתתף בכל הפעילות",
    "line מגבלות, רגישויות או תרופות קבועות l2", "line טלפון לשעת חירום h", "line שם ההורה h", "sign חתימת ההורה"
  ],
  loan: [
    "line שם השואל h n", "line טלפון h", "line כתובת", "table מה הושאל c[פריט|כמות|מצב] r4", "date תאריך השאלה h",
    "date להחזיר עד h", "line פיקדון / ערבות",
    "text אני מתחייב להחזיר את הציוד בזמן ובמצב שקיבלתי אותו, ולשלם על נזק או אובדן.", "sign חתימת השואל"
  ],
  new: [
    "line שם מלא h n", "date תאריך לידה h", "line כתובת", "line שם האב h", "line טלפון h", "line שם האם h",
    "line טלפון h", "line אחים ואחיות (שמות וגילאים) l2", "line מוסד קודם h", "line כיתה קודמת h",
    "line דברים שחשוב שנדע l3", "sign חתימת ההורה"
  ],
  empty: ["line שם h n", "line טלפון h", "sign חתימה"]
};

function describe(fd) {
  let s = fd.type + " " + fd.label;
  if (fd.half) s += " h";
  if (fd.name) s += " n";
  if (fd.type === "line" && fd.lines !== 1) s += " l" + fd.lines;
  if (fd.type === "check") s += " o[" + fd.options.join("|") + "]";
  if (fd.type === "table") s += " c[" + fd.cols.join("|") + "] r" + fd.rows;
  return s;
}

const runs = (t) => (t.match(/_+/g) || []).map((r) => r.length);

test("TEMPLATES lists the nine templates in dialog order with icon and name", () => {
  assert.deepEqual(Object.keys(Core.TEMPLATES), LIST.map((r) => r[0]));
  for (const [key, icon, name] of LIST) {
    assert.equal(Core.TEMPLATES[key].icon, icon, key);
    assert.equal(Core.TEMPLATES[key].name, name, key);
    assert.equal(typeof Core.TEMPLATES[key].make, "function", key);
  }
});

test("each make gives the template's title, kind, tear flag and defaults", () => {
  for (const [key, , , title, tear] of LIST) {
    const before = Date.now();
    const f = Core.TEMPLATES[key].make();
    assert.equal(f.kind, key);
    assert.equal(f.title, title, key);
    assert.equal(f.tear, tear, key);
    assert.equal(f.half, false, key);
    assert.equal(f.date, "", key);
    assert.equal(f.names, "", key);
    assert.ok(f.updated >= before && f.updated <= Date.now(), key);
    assert.equal(f.tearText === "", !tear, key + " has a slip sentence only with a slip");
    assert.deepEqual(Core.form(f), f, key + " is within the bounds of a form");
  }
});

test("each make gives the template's fields in order with their settings", () => {
  for (const key of Object.keys(FIELDS)) {
    const f = Core.TEMPLATES[key].make();
    assert.deepEqual(f.fields.map(describe), FIELDS[key], key);
    for (const fd of f.fields) assert.equal(fd.value, "", key + " " + fd.label);
  }
});

test("in every template exactly one field, the first line field, is filled from the names list", () => {
  for (const key of Object.keys(Core.TEMPLATES)) {
    const fields = Core.TEMPLATES[key].make().fields;
    const named = fields.filter((fd) => fd.name);
    assert.equal(named.length, 1, key);
    assert.equal(named[0], fields.find((fd) => fd.type === "line"), key);
  }
});

test("every make builds new records with new identifiers", () => {
  for (const key of Object.keys(Core.TEMPLATES)) {
    const a = Core.TEMPLATES[key].make();
    const b = Core.TEMPLATES[key].make();
    const ids = [a.id, b.id, ...a.fields.map((x) => x.id), ...b.fields.map((x) => x.id)];
    assert.equal(new Set(ids).size, ids.length, key + " ids are all different");
    a.fields[0].label = "changed";
    if (a.fields[0].options) a.fields[0].options.push("x");
    assert.notEqual(Core.TEMPLATES[key].make().fields[0].label, "changed", key);
  }
  const p1 = Core.TEMPLATES.pay.make();
  p1.fields[3].options.push("עוד");
  p1.fields[4].cols.push("עוד");
  const p2 = Core.TEMPLATES.pay.make();
  assert.equal(p2.fields[3].options.length, 4);
  assert.equal(p2.fields[4].cols.length, 4);
});

test("the letters of the templates carry the exact texts and blanks", () => {
  const intro = (k) => Core.TEMPLATES[k].make().intro;
  const trip = intro("trip").split("\n");
  assert.equal(trip.length, 3);
  assert.equal(trip[0], "הורים יקרים,");
  assert.equal(trip[1], "ביום ___________ נצא לטיול ל___________. היציאה בשעה _______ והחזרה משוערת בשעה _______.");
  assert.equal(trip[2], "נא למלא את הספח ולהחזיר עד ___________.");
  assert.deepEqual(runs(intro("trip")), [11, 11, 7, 7, 11]);
  assert.equal(intro("consent"), "הורים יקרים,\nאנו מבקשים את אישורכם ל___________________________.\nתודה על שיתוף הפעולה.");
  assert.deepEqual(runs(intro("consent")), [27]);
  assert.equal(intro("pay"), "התשלום עבור ___________ הוא ______ ₪.");
  assert.deepEqual(runs(intro("pay")), [11, 6]);
  assert.equal(intro("health"), "לקראת ___________ נבקש למלא את ההצהרה.");
  assert.deepEqual(runs(intro("health")), [11]);
  assert.equal(intro("reg"), "נא למלא את כל הפרטים בכתב ברור.");
  assert.equal(intro("loan"), "הציוד מושאל בחינם ויש להחזירו שלם ונקי עד התאריך שנקבע.");
  for (const k of ["early", "new", "empty"]) assert.equal(intro(k), "", k);
  assert.equal(Core.TEMPLATES.trip.make().tearText, "אני מאשר לבני להשתתף בטיול.");
  assert.equal(Core.TEMPLATES.consent.make().tearText, "קראתי את המכתב ואני מאשר.");
});

test("the sample holds a filled trip letter with six pupils and a registration form, both dated today", () => {
  const d = Core.sample();
  assert.equal(d.forms.length, 2);
  const [trip, reg] = d.forms;
  assert.equal(d.cur, trip.id);
  assert.equal(trip.kind, "trip");
  assert.equal(trip.title, "אישור הורים ליציאה לטיול");
  assert.equal(trip.intro, [
    "הורים יקרים,",
    "ביום שלישי, י״ז בטבת, נצא עם כיתה ה׳ לטיול לגן לאומי עין חמד. היציאה בשעה 8:30 והחזרה משוערת בשעה 14:00.",
    "יש להצטייד בכובע, בבקבוק מים ובארוחת צהריים.",
    "נא למלא את הספח ולהחזיר עד יום ראשון."
  ].join("\n"));
  assert.equal(trip.date, Core.today());
  const pupils = trip.names.split("\n");
  assert.equal(pupils.length, 6);
  assert.equal(new Set(pupils).size, 6);
  for (const p of pupils) assert.match(p, /^[\u05D0-\u05EA]+ [\u05D0-\u05EA]+$/, p);
  assert.deepEqual(Core.names(trip), pupils);
  assert.equal(reg.kind, "reg");
  assert.equal(reg.title, "טופס רישום לחוג משניות");
  assert.equal(reg.date, Core.today());
  assert.equal(reg.fields.length, 16);
  assert.notEqual(trip.id, reg.id);
});

test("the sample's institution is a made-up Talmud Torah with a landline and a street address", () => {
  const s = Core.sample().settings;
  assert.deepEqual(Object.keys(s), ["org", "sub", "phone", "address", "logo", "signer"]);
  assert.match(s.org, /^תלמוד תורה ״[\u05D0-\u05EA ]+״$/);
  assert.equal(s.sub, "הנהלת המוסד");
  assert.match(s.phone, /^0\d-\d{7}$/);
  assert.match(s.address, /^רחוב [\u05D0-\u05EA ]+ \d+$/);
  assert.equal(s.logo, "");
  assert.equal(s.signer, "הנהלת התלמוד תורה");
});

test("the sample is within the bounds of a data document and new on every call", () => {
  const a = Core.sample();
  assert.deepEqual(Core.normalize(JSON.parse(JSON.stringify(a))), a);
  const b = Core.sample();
  assert.notEqual(a.forms[0].id, b.forms[0].id);
  a.settings.org = "x";
  assert.notEqual(Core.sample().settings.org, "x");
});
