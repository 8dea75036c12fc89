var Core = (function () {
  "use strict";

  // ---- Text and numbers -------------------------------------------------

  var ESC = { "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&#39;" };
  function esc(s) {
    if (s === null || s === undefined) return "";
    return String(s).replace(/[&<>"']/g, function (c) { return ESC[c]; });
  }

  // Controls other than tab, line feed and carriage return, and the marks that flip text direction:
  // pasted from word processors they turn a Hebrew line inside out on paper.
  var STR_DROP = /[\u0000-\u0008\u000B\u000C\u000E-\u001F\u200E\u200F\u202A-\u202E]/g;
  function str(v, max) {
    if (typeof v !== "string") return "";
    return v.replace(STR_DROP, "").slice(0, max || 200);
  }

  var CLEAN_BLANK = /[\u0000-\u001F\u200E\u200F\u202A-\u202E]/g;
  var WS_RUN = /[\t\n\u000B\f\r \u00A0\u1680\u2000-\u200A\u2028\u2029\u202F\u205F\u3000\uFEFF]+/g;
  var WS_ENDS = /^[\t\n\u000B\f\r \u00A0\u1680\u2000-\u200A\u2028\u2029\u202F\u205F\u3000\uFEFF]+|[\t\n\u000B\f\r \u00A0\u1680\u2000-\u200A\u2028\u2029\u202F\u205F\u3000\uFEFF]+$/g;
  function clean(s, max) {
    var t = s === null || s === undefined ? "" : String(s);
    t = t.replace(CLEAN_BLANK, " ").replace(WS_RUN, " ").replace(WS_ENDS, "");
    return t.slice(0, max || 80);
  }

  function num(v, lo, hi, def) {
    var n;
    try { n = Number(v); } catch (e) { return def; } // symbols and odd objects do not convert
    if (!isFinite(n)) return def;
    return n < lo ? lo : n > hi ? hi : n;
  }

  function bool(v, def) {
    return typeof v === "boolean" ? v : def;
  }

  function uid() {
    return Date.now().toString(36) + Math.random().toString(36).slice(2, 8);
  }

  function byId(a, id) {
    if (!Array.isArray(a)) return null;
    for (var i = 0; i < a.length; i++) {
      if (a[i] && a[i].id === id) return a[i];
    }
    return null;
  }

  function own(o, k) {
    return Object.prototype.hasOwnProperty.call(o, k);
  }

  // Only a record's own keys count: a text given in place of a record would otherwise answer
  // "sub" or "link" with String.prototype's methods.
  function at(x, k) {
    return x !== null && typeof x === "object" && own(x, k) ? x[k] : undefined;
  }

  // Holes of a sparse list count as non-strings, which Array.prototype.map would skip.
  function strList(v, count, max) {
    var out = [];
    var n = Math.min(v.length, count);
    for (var i = 0; i < n; i++) out.push(str(v[i], max));
    return out;
  }

  // ---- Records ----------------------------------------------------------

  var FT = {
    line: ["\u270F\uFE0F", "שדה למילוי"],
    date: ["\uD83D\uDCC5", "תאריך"],
    check: ["\u2611\uFE0F", "תיבות סימון"],
    yesno: ["\uD83D\uDC4D", "מאשר / לא מאשר"],
    text: ["\uD83D\uDCC3", "טקסט"],
    heading: ["\uD83D\uDD20", "כותרת משנה"],
    table: ["\u25A6", "טבלה"],
    sign: ["\uD83D\uDD8A\uFE0F", "חתימה"]
  };
  Object.keys(FT).forEach(function (k) { Object.freeze(FT[k]); });
  Object.freeze(FT);

  function field(x) {
    var t = at(x, "type");
    var type = typeof t === "string" && own(FT, t) ? t : "line";
    var r = {
      id: str(at(x, "id"), 30) || uid(),
      type: type,
      label: str(at(x, "label"), 400),
      half: bool(at(x, "half"), false),
      value: str(at(x, "value"), 200),
      name: bool(at(x, "name"), false)
    };
    if (type === "check") {
      var options = at(x, "options");
      r.options = Array.isArray(options) ? strList(options, 10, 80) : ["", ""];
    } else if (type === "table") {
      var cols = at(x, "cols");
      r.cols = Array.isArray(cols) ? strList(cols, 6, 40) : ["", ""];
      r.rows = Math.round(num(at(x, "rows"), 1, 30, 4));
    } else if (type === "line") {
      r.lines = Math.round(num(at(x, "lines"), 1, 10, 1));
    }
    return r;
  }

  function isDateKey(v) {
    if (typeof v !== "string" || v.length !== 10) return false;
    for (var i = 0; i < 10; i++) {
      var c = v.charCodeAt(i);
      if (i === 4 || i === 7) {
        if (c !== 45) return false;
      } else if (c < 48 || c > 57) {
        return false;
      }
    }
    return true;
  }

  function form(x) {
    var list = at(x, "fields"), fields = [];
    if (Array.isArray(list)) {
      var n = Math.min(list.length, 80);
      for (var i = 0; i < n; i++) fields.push(field(list[i]));
    }
    var date = at(x, "date");
    return {
      id: str(at(x, "id"), 30) || uid(),
      title: clean(at(x, "title"), 120) || "טופס",
      kind: str(at(x, "kind"), 30),
      intro: str(at(x, "intro"), 2000),
      fields: fields,
      tear: bool(at(x, "tear"), false),
      tearText: str(at(x, "tearText"), 600),
      half: bool(at(x, "half"), false),
      names: str(at(x, "names"), 20000),
      date: isDateKey(date) ? date : "",
      updated: Math.round(num(at(x, "updated"), 0, 9e15, Date.now()))
    };
  }

  function blank() {
    return {
      forms: [],
      cur: "",
      settings: { org: "", sub: "", phone: "", address: "", logo: "", signer: "" }
    };
  }

  function logoOf(v) {
    if (typeof v !== "string" || v.length >= 400000) return "";
    if (v.indexOf("data:image/png;base64,") === 0 || v.indexOf("data:image/jpeg;base64,") === 0) return v;
    return "";
  }

  function normalize(x) {
    var d = blank();
    if (x === null || typeof x !== "object") return d;
    var list = at(x, "forms");
    if (Array.isArray(list)) {
      var n = Math.min(list.length, 2000);
      for (var i = 0; i < n; i++) d.forms.push(form(list[i]));
    }
    var cur = at(x, "cur");
    d.cur = byId(d.forms, cur) ? cur : d.forms.length ? d.forms[0].id : "";
    var s = at(x, "settings");
    d.settings = {
      org: clean(at(s, "org"), 80),
      sub: clean(at(s, "sub"), 120),
      phone: clean(at(s, "phone"), 40),
      address: clean(at(s, "address"), 120),
      logo: logoOf(at(s, "logo")),
      signer: clean(at(s, "signer"), 60)
    };
    return d;
  }

  // ---- Dates ------------------------------------------------------------

  function pad(n) {
    var t = String(n);
    while (t.length < 2) t = "0" + t;
    return t;
  }

  function key(d) {
    return d.getFullYear() + "-" + pad(d.getMonth() + 1) + "-" + pad(d.getDate());
  }

  function today() {
    return key(new Date());
  }

  function parse(k) {
    var y = Number(k.slice(0, 4)), m = Number(k.slice(5, 7)), day = Number(k.slice(8, 10));
    var d = new Date(y, m - 1, day);
    // The Date constructor takes the years 0 to 99 for 1900 to 1999.
    if (y >= 0 && y < 100) d.setFullYear(y, m - 1, day);
    return d;
  }

  function dShow(k) {
    if (typeof k !== "string" || !k) return "";
    return Number(k.slice(8, 10)) + "." + Number(k.slice(5, 7)) + "." + k.slice(0, 4);
  }

  var GEM = [
    [400, "ת"], [300, "ש"], [200, "ר"], [100, "ק"], [90, "צ"], [80, "פ"], [70, "ע"], [60, "ס"],
    [50, "נ"], [40, "מ"], [30, "ל"], [20, "כ"], [10, "י"], [9, "ט"], [8, "ח"], [7, "ז"], [6, "ו"],
    [5, "ה"], [4, "ד"], [3, "ג"], [2, "ב"], [1, "א"]
  ];
  function gem(n) {
    var r = n % 1000, out = "";
    for (var i = 0; i < GEM.length && r > 0; i++) {
      while (r >= GEM[i][0]) {
        // Fifteen and sixteen are never written with the letters of the divine name.
        if (r === 15) { out += "טו"; r = 0; break; }
        if (r === 16) { out += "טז"; r = 0; break; }
        out += GEM[i][1];
        r -= GEM[i][0];
      }
    }
    if (out.length >= 2) return out.slice(0, -1) + "\u05F4" + out.slice(-1);
    return out + "\u05F3";
  }

  var HEBF = null;
  function hebParts(k) {
    if (!HEBF) {
      HEBF = new Intl.DateTimeFormat("he-u-ca-hebrew", { day: "numeric", month: "long", year: "numeric" });
    }
    var parts = HEBF.formatToParts(parse(k));
    var r = { day: NaN, month: "", year: NaN };
    for (var i = 0; i < parts.length; i++) {
      var p = parts[i];
      if (p.type === "day") r.day = parseInt(p.value, 10);
      else if (p.type === "month") r.month = p.value;
      else if (p.type === "year") r.year = parseInt(p.value, 10);
    }
    return r;
  }

  function heb(k) {
    if (!isDateKey(k)) return ""; // the empty text would read as a day of year 0
    try {
      var p = hebParts(k);
      if (!isFinite(p.day) || !isFinite(p.year) || !p.month) return "";
      return gem(p.day) + " ב" + p.month + " " + gem(p.year);
    } catch (e) {
      return "";
    }
  }

  // ---- Templates --------------------------------------------------------

  function F(type, label, o) {
    o = o || {};
    o.type = type;
    o.label = label;
    return field(o);
  }

  // Fresh settings on every use, since F writes the type and label into them.
  function hn() { return { half: true, name: true }; }
  function h() { return { half: true }; }

  function tpl(icon, name, build) {
    return { icon: icon, name: name, make: function () { return form(build()); } };
  }

  var TEMPLATES = {
    trip: tpl("\uD83D\uDE8C", "אישור יציאה לטיול", function () {
      return {
        kind: "trip",
        title: "אישור הורים ליציאה לטיול",
        intro: "הורים יקרים,\n" +
          "ביום ___________ נצא לטיול ל___________. היציאה בשעה _______ והחזרה משוערת בשעה _______.\n" +
          "נא למלא את הספח ולהחזיר עד ___________.",
        tear: true,
        tearText: "אני מאשר לבני להשתתף בטיול.",
        fields: [
          F("line", "שם התלמיד", hn()),
          F("line", "כיתה", h()),
          F("line", "שם ההורה", h()),
          F("line", "טלפון לשעת חירום", h()),
          F("yesno", "אני מאשר לבני להשתתף בטיול"),
          F("line", "הערות (רגישויות, תרופות)", { lines: 2 }),
          F("sign", "חתימת ההורה")
        ]
      };
    }),
    reg: tpl("\uD83D\uDCDD", "טופס רישום", function () {
      return {
        kind: "reg",
        title: "טופס רישום",
        intro: "נא למלא את כל הפרטים בכתב ברור.",
        fields: [
          F("heading", "פרטי התלמיד"),
          F("line", "שם מלא", hn()),
          F("date", "תאריך לידה", h()),
          F("line", "כיתה", h()),
          F("line", "בית ספר / תלמוד תורה", h()),
          F("line", "כתובת"),
          F("heading", "פרטי ההורים"),
          F("line", "שם האב", h()),
          F("line", "טלפון", h()),
          F("line", "שם האם", h()),
          F("line", "טלפון נוסף", h()),
          F("line", "דואר אלקטרוני (לא חובה)"),
          F("heading", "חשוב לדעת"),
          F("line", "רגישויות, תרופות או הערות", { lines: 2 }),
          F("check", "איך שמעתם עלינו", { options: ["חברים", "בית הספר", "מודעה", "אחר"] }),
          F("sign", "חתימת ההורה")
        ]
      };
    }),
    consent: tpl("\u2705", "אישור הורים כללי", function () {
      return {
        kind: "consent",
        title: "אישור הורים",
        intro: "הורים יקרים,\nאנו מבקשים את אישורכם ל___________________________.\nתודה על שיתוף הפעולה.",
        tear: true,
        tearText: "קראתי את המכתב ואני מאשר.",
        fields: [
          F("line", "שם התלמיד", hn()),
          F("line", "כיתה", h()),
          F("yesno", "אני מאשר"),
          F("line", "שם ההורה", h()),
          F("sign", "חתימת ההורה")
        ]
      };
    }),
    pay: tpl("\uD83D\uDCB3", "טופס תשלום", function () {
      return {
        kind: "pay",
        title: "טופס תשלום",
        intro: "התשלום עבור ___________ הוא ______ ₪.",
        fields: [
          F("line", "שם התלמיד", hn()),
          F("line", "כיתה", h()),
          F("line", "סכום ₪", h()),
          F("check", "אופן התשלום", { options: ["מזומן", "צ׳קים", "העברה בנקאית", "אשראי"] }),
          F("table", "פרטי הצ׳קים", { cols: ["מספר צ׳ק", "בנק", "תאריך", "סכום"], rows: 3 }),
          F("line", "שם המשלם", h()),
          F("sign", "חתימה")
        ]
      };
    }),
    early: tpl("\uD83D\uDD50", "אישור יציאה מוקדמת", function () {
      return {
        kind: "early",
        title: "בקשה ליציאה מוקדמת",
        intro: "",
        fields: [
          F("line", "שם התלמיד", hn()),
          F("line", "כיתה", h()),
          F("date", "בתאריך", h()),
          F("line", "בשעה", h()),
          F("line", "הסיבה"),
          F("check", "איך יוצא", { options: ["ההורה יאסוף", "מבוגר אחר יאסוף", "יוצא לבד באישור ההורה"] }),
          F("line", "שם האוסף וטלפון"),
          F("sign", "חתימת ההורה")
        ]
      };
    }),
    health: tpl("\uD83E\uDE7A", "הצהרת בריאות לפעילות", function () {
      return {
        kind: "health",
        title: "הצהרת הורים על מצב בריאות",
        intro: "לקראת ___________ נבקש למלא את ההצהרה.",
        fields: [
          F("line", "שם התלמיד", hn()),
          F("line", "כיתה", h()),
          F("yesno", "בני בריא ויכול להשתתף בכל הפעילות"),
          F("line", "מגבלות, רגישויות או תרופות קבועות", { lines: 2 }),
          F("line", "טלפון לשעת חירום", h()),
          F("line", "שם ההורה", h()),
          F("sign", "חתימת ההורה")
        ]
      };
    }),
    loan: tpl("\uD83D\uDCE6", "טופס השאלה (גמ״ח)", function () {
      return {
        kind: "loan",
        title: "טופס השאלה",
        intro: "הציוד מושאל בחינם ויש להחזירו שלם ונקי עד התאריך שנקבע.",
        fields: [
          F("line", "שם השואל", hn()),
          F("line", "טלפון", h()),
          F("line", "כתובת"),
          F("table", "מה הושאל", { cols: ["פריט", "כמות", "מצב"], rows: 4 }),
          F("date", "תאריך השאלה", h()),
          F("date", "להחזיר עד", h()),
          F("line", "פיקדון / ערבות"),
          F("text", "אני מתחייב להחזיר את הציוד בזמן ובמצב שקיבלתי אותו, ולשלם על נזק או אובדן."),
          F("sign", "חתימת השואל")
        ]
      };
    }),
    "new": tpl("\uD83C\uDF92", "פרטים לתלמיד חדש", function () {
      return {
        kind: "new",
        title: "דף פרטים אישיים",
        intro: "",
        fields: [
          F("line", "שם מלא", hn()),
          F("date", "תאריך לידה", h()),
          F("line", "כתובת"),
          F("line", "שם האב", h()),
          F("line", "טלפון", h()),
          F("line", "שם האם", h()),
          F("line", "טלפון", h()),
          F("line", "אחים ואחיות (שמות וגילאים)", { lines: 2 }),
          F("line", "מוסד קודם", h()),
          F("line", "כיתה קודמת", h()),
          F("line", "דברים שחשוב שנדע", { lines: 3 }),
          F("sign", "חתימת ההורה")
        ]
      };
    }),
    empty: tpl("\uD83D\uDCC4", "טופס ריק", function () {
      return {
        kind: "empty",
        title: "טופס חדש",
        intro: "",
        fields: [
          F("line", "שם", hn()),
          F("line", "טלפון", h()),
          F("sign", "חתימה")
        ]
      };
    })
  };

  var SAMPLE_NAMES = ["יוסף כהנוביץ", "משה אלבז", "אהרן פרידמן", "דוד טננבאום", "שמואל עזרא", "יעקב רוזנטל"];

  function sample() {
    var d = blank();
    d.settings.org = "תלמוד תורה ״נטעי אורה״";
    d.settings.sub = "הנהלת המוסד";
    d.settings.phone = "02-5371846";
    d.settings.address = "רחוב הרקפות 17";
    d.settings.signer = "הנהלת התלמוד תורה";
    var trip = TEMPLATES.trip.make();
    trip.intro = "הורים יקרים,\n" +
      "ביום שלישי, י״ז בטבת, נצא עם כיתה ה׳ לטיול לגן לאומי עין חמד. היציאה בשעה 8:30 והחזרה משוערת בשעה 14:00.\n" +
      "יש להצטייד בכובע, בבקבוק מים ובארוחת צהריים.\n" +
      "נא למלא את הספח ולהחזיר עד יום ראשון.";
    trip.date = today();
    trip.names = SAMPLE_NAMES.join("\n");
    d.forms.push(trip);
    var reg = TEMPLATES.reg.make();
    reg.title = "טופס רישום לחוג משניות";
    reg.date = today();
    d.forms.push(reg);
    d.cur = trip.id;
    return d;
  }

  // ---- Printable copies -------------------------------------------------

  var CREDIT = "הופק בתוכנה החינמית \"Zemrilo\" של Quorvell · quorvell.example";

  var CSS = [
    // Chromium paints a fixed element only inside the page area: the credit pushed 9 mm below it
    // lands at the top of the next sheet (and adds a sheet after a single copy). On paper it is
    // therefore a page-margin box at the same place, and the element is for the screen only.
    "@page{size:A4 portrait;margin:12mm 14mm 14mm;@bottom-center{content:'" + CREDIT.replace(/[\\']/g, "\\$&") +
      "';direction:rtl;vertical-align:top;padding-top:4.8mm;font-family:'Segoe UI',Arial,sans-serif;font-size:8pt;line-height:1.5;color:#8a93ab}}",
    "*{box-sizing:border-box}",
    "html,body{margin:0;background:#fff;color:#141c35;font-family:'Segoe UI',Arial,sans-serif;font-size:11.5pt;line-height:1.5;-webkit-print-color-adjust:exact;print-color-adjust:exact}",
    ".pg+.pg{break-before:page}",
    ".sheet{display:flex;flex-direction:column}",
    ".half .copy{height:128mm;overflow:hidden}",
    ".half .copy+.copy{border-top:1.5px dashed #8a93ab;padding-top:6mm;margin-top:5mm}",
    ".lh{display:flex;align-items:center;gap:4mm;border-bottom:2.5px solid #0b1d49;padding-bottom:2.5mm;margin-bottom:4mm}",
    ".lh img{max-height:16mm;max-width:30mm}",
    ".lh .o{flex:1}",
    ".lh .o b{display:block;font-size:14pt;color:#0b1d49}",
    ".lh .o span{color:#5a6788;font-size:9.5pt}",
    ".lh .dt{color:#5a6788;font-size:9.5pt;text-align:left}",
    "h1{margin:0 0 3mm;font-size:17pt;color:#0b1d49;text-align:center}",
    ".half h1{font-size:14pt;margin-bottom:2mm}",
    ".intro{margin:0 0 4mm;white-space:pre-line}",
    ".half .intro{margin-bottom:2.5mm;font-size:10.5pt}",
    ".flds{display:grid;grid-template-columns:1fr 1fr;gap:3.2mm 8mm}",
    ".half .flds{gap:2mm 7mm}",
    ".f{grid-column:1/-1}",
    ".f.h{grid-column:auto}",
    ".ln{display:flex;gap:2mm;align-items:flex-end}",
    ".ln b{white-space:nowrap;font-weight:600}",
    ".ln span{flex:1;border-bottom:1.2px solid #5a6788;min-height:6.5mm;padding:0 1mm;font-family:inherit;color:#0b1d49}",
    ".ln2{border-bottom:1.2px solid #5a6788;height:8mm}",
    ".hd2{font-size:12.5pt;font-weight:800;color:#0b1d49;border-bottom:1px solid #c9d0e0;padding-bottom:1mm;margin-top:1mm}",
    ".ck{display:flex;flex-wrap:wrap;gap:2mm 7mm;align-items:center}",
    ".ck i{display:inline-block;width:4.4mm;height:4.4mm;border:1.3px solid #5a6788;border-radius:1mm;margin-left:1.5mm;vertical-align:-.6mm}",
    "table{width:100%;border-collapse:collapse;margin-top:1mm}",
    "th{background:#eef1f8;border:1px solid #b9c1d6;padding:1mm 2mm;font-weight:600;text-align:right;font-size:10pt}",
    "td{border:1px solid #b9c1d6;height:8mm}",
    ".sg{display:flex;justify-content:space-between;gap:10mm;margin-top:2mm}",
    ".sg div{flex:1;display:flex;gap:2mm;align-items:flex-end}",
    ".sg span{flex:1;border-bottom:1.2px solid #5a6788;height:8mm}",
    ".tear{margin-top:6mm;border-top:2px dashed #5a6788;padding-top:4mm;position:relative}",
    ".tear:before{content:'\u2702';position:absolute;top:-4.2mm;right:6mm;background:#fff;padding:0 1.5mm;font-size:12pt;color:#5a6788}",
    ".tear h2{margin:0 0 2mm;font-size:12pt;color:#0b1d49}",
    ".cr{position:fixed;bottom:-9mm;left:0;right:0;text-align:center;color:#8a93ab;font-size:8pt}",
    "@media print{.cr{display:none}}"
  ].join("");

  // Runs in the page that holds the copies, never at load time here.
  var FIT = "var cs=document.querySelectorAll('.half .copy');" +
    "for(var i=0;i<cs.length;i++){" +
    "var c=cs[i],b=c.firstElementChild;if(!b)continue;" +
    "b.style.zoom='1';" +
    "var st=getComputedStyle(c);" +
    "var av=c.clientHeight-parseFloat(st.paddingTop)-parseFloat(st.paddingBottom)-2;" +
    "var s=Math.min(1,av/b.scrollHeight);" +
    "if(s<1&&s>0)b.style.zoom=s.toFixed(3);" +
    "}";

  function names(f) {
    var t = at(f, "names");
    if (typeof t !== "string") t = "";
    var out = [];
    var lines = t.split("\n");
    for (var i = 0; i < lines.length && out.length < 500; i++) {
      var nm = lines[i].replace(/[\u0000-\u001F]/g, "").replace(WS_ENDS, "");
      if (nm) out.push(nm);
    }
    return out;
  }

  function unpack(x) {
    return x;
  }

  // Whole tenths: 2.2 times a count in floating point would print as 6.6000000000000005.
  function blankWidth(n) {
    return n >= 28 ? 60 : (n * 22) / 10;
  }

  function introHtml(intro) {
    var t = esc(intro), out = "", i = 0;
    while (i < t.length) {
      var j = t.indexOf("_", i);
      if (j < 0) { out += t.slice(i); break; }
      var e = j;
      while (e < t.length && t.charCodeAt(e) === 95) e++;
      out += t.slice(i, j);
      var run = e - j;
      out += run >= 3
        ? '<span style="display:inline-block;min-width:' + blankWidth(run) + 'mm;border-bottom:1.2px solid #5a6788"></span>'
        : t.slice(j, e);
      i = e;
    }
    return out;
  }

  function shown(list) {
    var out = [];
    for (var i = 0; i < list.length; i++) {
      if (typeof list[i] === "string" && list[i].trim()) out.push(list[i]);
    }
    return out;
  }

  function fieldHtml(fd, nm) {
    var o = fd.half ? '<div class="f h">' : '<div class="f">';
    var lb = esc(fd.label), i;
    switch (fd.type) {
      case "line":
      case "date": {
        var fill = fd.name && nm ? nm : fd.value;
        o += '<div class="ln"><b>' + lb + ':</b><span>' + esc(fill) + "</span></div>";
        if (fd.type === "line") for (i = 1; i < fd.lines; i++) o += '<div class="ln2"></div>';
        break;
      }
      case "check": {
        var opts = shown(fd.options || []);
        o += '<div class="ck"><b>' + lb + ":</b>";
        for (i = 0; i < opts.length; i++) o += "<span><i></i>" + esc(opts[i]) + "</span>";
        o += "</div>";
        break;
      }
      case "yesno":
        o += '<div class="ck"><b>' + lb + ":</b><span><i></i>כן</span><span><i></i>לא</span></div>";
        break;
      case "text":
        o += "<div>" + lb.split("\n").join("<br>") + "</div>";
        break;
      case "heading":
        o += '<div class="hd2">' + lb + "</div>";
        break;
      case "table": {
        var cols = shown(fd.cols || []);
        var n = cols.length || 1;
        if (fd.label) o += "<b>" + lb + ":</b>";
        o += "<table><thead><tr>";
        if (cols.length) for (i = 0; i < cols.length; i++) o += "<th>" + esc(cols[i]) + "</th>";
        else o += "<th></th>";
        o += "</tr></thead><tbody>";
        var row = "<tr>" + new Array(n + 1).join("<td></td>") + "</tr>";
        for (i = 0; i < fd.rows; i++) o += row;
        o += "</tbody></table>";
        break;
      }
      case "sign":
        o += '<div class="sg"><div><b>תאריך:</b><span></span></div><div><b>' +
          (fd.label ? lb : "חתימה") + ":</b><span></span></div></div>";
        break;
    }
    return o + "</div>";
  }

  function letterhead(s, f) {
    if (!s.org && !s.logo && !s.phone) return "";
    var o = '<div class="lh">';
    if (s.logo) o += '<img src="' + esc(s.logo) + '" alt="">';
    var under = [s.sub, s.address, s.phone].filter(function (v) { return !!v; }).join(" · ");
    o += '<div class="o"><b>' + esc(s.org) + "</b><span>" + esc(under) + "</span></div>";
    o += '<div class="dt">' + (f.date ? esc(dShow(f.date)) + "<br>" + esc(heb(f.date)) : "") + "</div>";
    return o + "</div>";
  }

  // lh may carry the letterhead already made: it is the same for every copy of a job, and
  // with a logo it is hundreds of kilobytes to escape.
  function copyHtml(d, f, nm, lh) {
    var s = d.settings, i;
    var o = '<div class="copy"><div class="in">';
    o += lh === undefined ? letterhead(s, f) : lh;
    o += "<h1>" + esc(f.title) + "</h1>";
    if (f.intro) o += '<div class="intro">' + introHtml(f.intro) + "</div>";
    var flds = '<div class="flds">';
    for (i = 0; i < f.fields.length; i++) flds += fieldHtml(f.fields[i], nm);
    flds += "</div>";
    if (f.tear) {
      if (s.signer) o += '<p style="text-align:left;margin:2mm 0 0">בברכה,<br><b>' + esc(s.signer) + "</b></p>";
      o += '<div class="tear"><h2>\u2702 ' + esc(f.title) + " · ספח להחזרה</h2>";
      if (f.tearText) o += '<p style="margin:0 0 2mm">' + esc(f.tearText) + "</p>";
      o += flds + "</div>";
    } else {
      o += flds;
      if (s.signer) o += '<p style="text-align:left;margin:4mm 0 0">' + esc(s.signer) + "</p>";
    }
    return o + "</div></div>";
  }

  function personal(p) {
    return !(p === false || p === 0 || p === "" || p === null || p === undefined);
  }

  function kitParts(job) {
    var d = normalize(at(job, "data"));
    var f = form(at(job, "form"));
    var list = personal(at(job, "personal")) ? names(f) : [];
    if (!list.length) {
      var copies = Math.round(num(at(job, "copies"), 1, 500, 1));
      for (var c = 0; c < copies; c++) list.push("");
    }
    var lh = letterhead(d.settings, f);
    var per = f.half ? 2 : 1;
    var open = f.half ? '<div class="pg sheet half">' : '<div class="pg sheet">';
    var out = [];
    var same = null; // copies without a name are all alike
    for (var i = 0; i < list.length; i += per) {
      var sheet = open;
      for (var j = i; j < i + per && j < list.length; j++) {
        if (list[j]) sheet += copyHtml(d, f, list[j], lh);
        else sheet += same === null ? (same = copyHtml(d, f, "", lh)) : same;
      }
      out.push(sheet + "</div>");
    }
    out.push('<div class="cr">' + esc(CREDIT) + "</div>");
    return { title: f.title, css: CSS, body: out.join("") };
  }

  // ---- Word export ------------------------------------------------------

  var CUT = "\u2702" + new Array(49).join(" -");
  var U14 = "______________", U22 = "______________________";
  var U38 = "______________________________________";
  var U61 = "_____________________________________________________________";

  function docx(d, f) {
    var s = (d && d.settings) || {};
    var blocks = [];
    if (s.org) {
      var under = [s.sub, s.address, s.phone].filter(function (v) { return !!v; }).join(" · ");
      blocks.push({
        t: "p", space: 10, runs: [
          { text: s.org, b: true, size: 14, color: "0B1D49" },
          { text: under ? "   " + under : "", color: "5A6788", size: 10 }
        ]
      });
    }
    blocks.push({ t: "h1", runs: [{ text: f.title }], align: "center" });
    if (f.intro) {
      f.intro.split("\n").forEach(function (line) { blocks.push({ t: "p", runs: [{ text: line }] }); });
    }
    if (f.tear) {
      if (s.signer) blocks.push({ t: "p", runs: [{ text: "בברכה, " + s.signer }] });
      blocks.push({ t: "p", space: 8, runs: [{ text: CUT, color: "5A6788" }] });
      blocks.push({ t: "h2", runs: [{ text: f.title + " · ספח להחזרה" }] });
      if (f.tearText) blocks.push({ t: "p", runs: [{ text: f.tearText }] });
    }
    var fields = f.fields || [];
    for (var i = 0; i < fields.length; i++) {
      var fd = fields[i], k;
      switch (fd.type) {
        case "line":
        case "date":
          blocks.push({ t: "p", runs: [{ text: fd.label + ": ", b: true }, { text: fd.value || U38 }] });
          if (fd.type === "line") for (k = 1; k < fd.lines; k++) blocks.push({ t: "p", runs: [{ text: U61 }] });
          break;
        case "check":
          blocks.push({
            t: "p", runs: [
              { text: fd.label + ":   ", b: true },
              { text: shown(fd.options || []).map(function (o) { return "\u2610 " + o; }).join("     ") }
            ]
          });
          break;
        case "yesno":
          blocks.push({ t: "p", runs: [{ text: fd.label + ":   ", b: true }, { text: "\u2610 כן      \u2610 לא" }] });
          break;
        case "text":
          blocks.push({ t: "p", runs: [{ text: fd.label }] });
          break;
        case "heading":
          blocks.push({ t: "h2", runs: [{ text: fd.label }] });
          break;
        case "table": {
          var cols = shown(fd.cols || []);
          if (!cols.length) cols = [""];
          if (fd.label) blocks.push({ t: "p", keep: true, runs: [{ text: fd.label + ":", b: true }] });
          var rows = [cols.map(function (c) { return { paras: [[{ text: c, b: true }]], shade: "EEF1F8" }; })];
          for (k = 0; k < fd.rows; k++) {
            rows.push(cols.map(function () { return { paras: [[{ text: "" }]] }; }));
          }
          blocks.push({ t: "table", head: true, height: 22, rows: rows });
          break;
        }
        case "sign":
          blocks.push({
            t: "p", space: 10,
            runs: [{ text: "תאריך: " + U14 + "          " + (fd.label || "חתימה") + ": " + U22 }]
          });
          break;
      }
    }
    return { title: f.title, credit: CREDIT, blocks: blocks };
  }

  return {
    esc: esc,
    clean: clean,
    num: num,
    uid: uid,
    byId: byId,
    FT: FT,
    field: field,
    form: form,
    blank: blank,
    normalize: normalize,
    TEMPLATES: TEMPLATES,
    sample: sample,
    today: today,
    dShow: dShow,
    heb: heb,
    names: names,
    kitParts: kitParts,
    FIT: FIT,
    CREDIT: CREDIT,
    unpack: unpack,
    docx: docx
  };
})();
if (typeof module === "object" && module) module.exports = Core;
