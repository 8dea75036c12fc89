(function () {
  "use strict";
  var $ = Base.$, esc = Core.esc;
  var ABOUT = "Zemrilo: בוחרים טופס מוכן (אישור יציאה לטיול, טופס רישום, טופס תשלום, יציאה מוקדמת, הצהרת בריאות, טופס השאלה ועוד), משנים בו מה שרוצים, ומדפיסים. אפשר להדביק רשימת שמות ולקבל עותק אישי לכל אחד, עם ספח להחזרה.";
  var TYPES = Object.keys(Core.FT);  // in the order the editor offers them
  // The data model keeps 80 fields per form; more would vanish from the copies and at the next start.
  var MAXF = 80;
  // A logo data address this long or longer is dropped when the document is next brought into bounds.
  var MAXLOGO = 400000;
  // Requests started while the page goes away survive only with keepalive, which caps the body.
  var KEEPALIVE_MAX = 60000;
  var PAGE_W = 794;
  // Shortcuts shown in a button's title, and the same keys as assistive technology names them.
  var KEY_UP = ["Alt+↑", "Alt+ArrowUp"], KEY_DOWN = ["Alt+↓", "Alt+ArrowDown"];

  var UNDO = "↩️ ביטול";
  var LOAD_FAILED = "הטפסים לא נטענו", LOAD_KEPT = "הטפסים השמורים במחשב לא השתנו.";
  var CONFLICT = "הטפסים שונו בחלון אחר של התוכנה, ולכן נטענו כאן מחדש. השינוי האחרון בחלון הזה לא נשמר: כדאי לבדוק אותו.";
  // Warnings for the choices that print the names; blank copies carry none.
  var TOO_MANY = "רק " + Core.NAMES_MAX + " השמות הראשונים יודפסו";
  var NO_NAME_FIELD = "בטופס אין שדה שמסומן ״למלא מהרשימה״, ולכן השמות לא ייכתבו בעותקים.";
  // A half-page copy shrunk further than this is hard to read on paper.
  var SMALL_SCALE = 0.8;
  // Entries of the forms list in one group.
  var LIST_GROUP = 50;

  var D = Core.blank();
  var saveT = null, pvT = null, pvScale = 1;
  // The revision of D as the program handed it out; every save says which document it was made from.
  var rev = 0, sending = false, again = false, keep = null, waiting = [];
  // "wait" until the stored document is here, "failed" when it could not be read, then "ready".
  // Only a ready page saves: the blank document drawn meanwhile would replace every stored form.
  var phase = "wait", slowLoad = false, loadError = "";
  // The id of the field whose card had the focus last, where a new field goes.
  var lastCard = null;
  // Every window of the program shares one origin, so a save in one reaches the others at once.
  var channel = typeof BroadcastChannel === "function" ? new BroadcastChannel("zemrilo-data") : null;

  function cur() { return Core.byId(D.forms, D.cur); }

  // A form's kind is the key of the template it was made from.
  function templateOf(key) {
    return Object.prototype.hasOwnProperty.call(Core.TEMPLATES, key) ? Core.TEMPLATES[key] : null;
  }
  // A field type as the type menus and the add buttons show it: its icon and its name.
  function typeLabel(type) {
    return Core.FT[type][0] + " " + Core.FT[type][1];
  }

  // What a field's card offers, by type: `area` edits the label as a paragraph in place of the one-line
  // input, `placeholder` is that input's hint, `label` a new field's caption, `extras` the controls
  // under the card's header.
  var CARDS = {
    line: {
      extras: function (fd) {
        return halfBox(fd) +
          '<label class="num">שורות: <input type="number" data-k="lines" min="1" max="10"' + attr("value", fd.lines) + "></label>" +
          checkBox("name", fd.name, "למלא מהרשימה של השמות") +
          '<label class="txt">מילוי קבוע: <input type="text" data-k="value" maxlength="200"' + attr("value", fd.value) + "></label>";
      }
    },
    date: { extras: halfBox },
    check: {
      extras: function (fd) {
        return halfBox(fd) + "<span>אפשרויות:</span>" + fd.options.map(function (o, k) {
          return '<input type="text" data-o="' + k + '" maxlength="80" aria-label="אפשרות ' + (k + 1) + '"' + attr("value", o) + ">";
        }).join("") + (fd.options.length < 10 ? ib("data-oadd", "עוד אפשרות", "➕", false) : "");
      }
    },
    yesno: { extras: halfBox },
    text: { area: true },
    heading: {},
    table: {
      extras: function (fd) {
        return "<span>עמודות:</span>" + fd.cols.map(function (c, k) {
          return '<input type="text" data-c="' + k + '" maxlength="40" aria-label="עמודה ' + (k + 1) + '"' + attr("value", c) + ">";
        }).join("") + (fd.cols.length < 6 ? ib("data-cadd", "עוד עמודה", "➕", false) : "") +
          '<label class="num">שורות: <input type="number" data-k="rows" min="1" max="30"' + attr("value", fd.rows) + "></label>";
      }
    },
    sign: { placeholder: "חתימת ההורה", label: "חתימה" }
  };

  function err(e) {
    Base.busy("");
    Base.toast(e && e.message ? e.message : String(e), [], true);
  }
  function folder() { Base.api("/api/folder", {}).catch(function () {}); }
  function folderBtn() { return [{ label: "📁 לתיקייה", run: folder }]; }

  // ---- saving ----

  function saveFailed(e) { Base.toast("השמירה לא הצליחה: " + (e && e.message ? e.message : String(e)), [], true); }
  function dataPath(from, keepOld) { return "/api/data" + (from ? "?rev=" + from + (keepOld ? "&keep=1" : "") : keepOld ? "?keep=1" : ""); }

  // One save at a time: the next one must carry the revision the last one was given. Resolves with
  // whether the document was saved; a save asked for while one is under way goes after it.
  function send() {
    saveT = null;
    if (phase !== "ready") return Promise.resolve(false);
    if (sending) {
      again = true;
      return new Promise(function (r) { waiting.push(r); });
    }
    sending = true;
    // The text saved is the text the other windows take.
    var k = keep, text = Base.bodyText(D);
    keep = null;
    return Base.api(dataPath(rev, !!k), D, text).then(function (a) {
      sending = false;
      // A newer document taken from another window meanwhile keeps its own, higher revision.
      if (a && typeof a.rev === "number" && a.rev > rev) {
        rev = a.rev;
        if (channel) channel.postMessage({ rev: rev, data: text });
      }
      return next(true);
    }, function (e) {
      sending = false;
      if (e && e.status === 409) {
        again = false;
        reload();
        return next(false);
      }
      if (k && k.failed) k.failed();
      saveFailed(e);
      return next(false);
    });
  }
  function next(ok) {
    var w = waiting;
    waiting = [];
    var later = again ? (again = false, send()) : Promise.resolve(ok);
    return later.then(function (r) { w.forEach(function (f) { f(r); }); return ok; });
  }
  // opts.keep: the program first keeps the stored document as a backup of its own; opts.failed runs
  // when that save fails.
  function save(now, opts) {
    if (saveT) { clearTimeout(saveT); saveT = null; }
    if (opts && opts.keep) keep = opts;
    var f = cur();
    if (f) f.updated = Date.now();
    if (now) send(); else saveT = setTimeout(send, 400);
  }

  // The program refused a save made from an older document: take the one it holds.
  function reload() {
    sending = true;
    Base.api("/api/state").then(function (st) {
      sending = false;
      take(st ? st.data : null, st ? st.rev : 0);
      Base.toast(CONFLICT, [], true);
    }, function (e) {
      sending = false;
      saveFailed(e);
    });
  }

  // Takes a newer document; the form this window shows stays open where it still exists. Changes not
  // yet sent were made from the older document and go with it.
  function take(data, r) {
    var mine = D.cur;
    if (saveT) { clearTimeout(saveT); saveT = null; }
    keep = null;
    D = Core.normalize(data);
    if (Core.byId(D.forms, mine)) D.cur = mine;
    rev = typeof r === "number" ? r : 0;
    redraw();
  }

  if (channel) {
    channel.onmessage = function (ev) {
      var m = ev.data;
      if (!m || typeof m.rev !== "number" || m.rev <= rev || typeof m.data !== "string") return;
      var lost = !!saveT;
      var doc;
      try { doc = JSON.parse(m.data); } catch (e) { return; }
      take(doc, m.rev);
      if (lost) Base.toast(CONFLICT, [], true);
    };
  }

  // Redraws a document that changed under the user, with the focus and the caret where they were.
  function redraw() {
    var el = document.activeElement, sel = null, from = null, to = null;
    if (el && $("editor").contains(el)) {
      sel = focusSel(el);
      try { from = el.selectionStart; to = el.selectionEnd; } catch (e) { /* not a text input */ }
    }
    drawAll();
    if (!$("oDlg").hidden) drawOrg();
    var back = sel && $("editor").querySelector(sel);
    if (!back) return;
    back.focus();
    try { if (from !== null) back.setSelectionRange(from, to); } catch (e) { /* not a text input */ }
  }
  function focusSel(el) {
    var k = ["data-f", "data-k", "data-o", "data-c"].filter(function (a) { return el.hasAttribute(a); })[0];
    if (!k) return null;
    var own = "[" + k + '="' + CSS.escape(el.getAttribute(k)) + '"]';
    var c = el.closest(".fc");
    return c ? '.fc[data-id="' + CSS.escape(c.getAttribute("data-id")) + '"] ' + own : own;
  }
  // An ordinary request is cancelled with the page; keepalive carries it past the close.
  function sendLeaving() {
    if (phase !== "ready") return;
    var body = JSON.stringify(D);
    // A lone surrogate needs the mending that the ordinary call does.
    if (body.indexOf("\\ud") >= 0 || new TextEncoder().encode(body).length > KEEPALIVE_MAX) { send(); return; }
    saveT = null;
    // A save still on its way will have moved the revision on by one.
    var from = rev ? rev + (sending ? 1 : 0) : 0;
    try {
      fetch(dataPath(from, false), { method: "POST", keepalive: true, body: body,
        headers: { "X-Token": TOKEN, "Content-Type": "application/json" } }).catch(function () {});
    } catch (e) { send(); }
  }
  addEventListener("pagehide", function () {
    if (!saveT) return;
    clearTimeout(saveT);
    var f = cur();
    if (f) f.updated = Date.now();
    sendLeaving();
  });

  // ---- drawing ----

  function drawAll() {
    drawList();
    drawEditor();
    renderPv();
    // Printing and Word work on the open form; without one they could only do nothing.
    $("prBtn").disabled = $("wordBtn").disabled = !cur();
  }

  function drawList() {
    // Before the stored forms are here, "no forms" would be a frightening untruth.
    if (phase !== "ready") { $("eList").innerHTML = ""; return; }
    var q = $("eQ").value.trim();
    var order = D.forms.map(function (f, i) { return { f: f, i: i }; });
    order.sort(function (a, b) { return (b.f.updated - a.f.updated) || (a.i - b.i); });
    var h = "", n = 0;
    order.forEach(function (x) {
      var f = x.f;
      if (q && f.title.indexOf(q) < 0) return;
      // Entries go in groups, so that laying out a changed entry walks its group and the groups,
      // not thousands of entries.
      if (n % LIST_GROUP === 0) h += (n ? "</div>" : "") + '<div class="eg">';
      n++;
      h += '<button type="button" class="ent' + (f.id === D.cur ? ' on" aria-current="true' : "") + '" data-e="' + esc(f.id) + '">' +
        entryHtml(f) + "</button>";
    });
    $("eList").innerHTML = n ? h + "</div>" : '<p class="mini">אין טפסים.</p>';
  }

  function entryHtml(f) {
    var t = templateOf(f.kind), n = Core.names(f).length;
    var parts = [f.fields.length + " שדות"];
    if (n) parts.push(n + " שמות");
    if (f.date) parts.push(Core.dShow(f.date));
    return "<b>" + esc((t ? t.icon + " " : "") + f.title) + "</b><span>" + esc(parts.join(" · ")) + "</span>";
  }

  // Typing changes the current form only, and its save puts it at the top of the list: with
  // thousands of forms, only its entry is drawn again. A search may hide or show it: then all are.
  function drawEntry(f) {
    var list = $("eList"), el = list.querySelector('[data-e="' + CSS.escape(f.id) + '"]');
    if ($("eQ").value.trim() || !el) { drawList(); return; }
    el.innerHTML = entryHtml(f);
    var first = list.firstElementChild;
    if (first.firstElementChild !== el) first.insertBefore(el, first.firstElementChild);
  }

  function attr(name, v) { return " " + name + '="' + esc(v) + '"'; }

  function drawEditor() {
    var f = cur(), ed = $("editor");
    if (phase !== "ready") { ed.innerHTML = notLoaded(); return; }
    if (!f) {
      ed.innerHTML = '<section class="box"><div class="empty"><b>עוד אין טפסים</b>' +
        "בוחרים טופס מוכן (אישור יציאה לטיול, טופס רישום, טופס תשלום ועוד), או רואים קודם דוגמה." +
        '<div class="foot"><button type="button" id="e1" class="btn btn--gold">➕ טופס חדש</button>' +
        '<button type="button" id="e2" class="btn">🧪 לראות דוגמה</button></div></div></section>';
      nCount();
      return;
    }
    var n = f.fields.length, full = n >= MAXF;
    var h = '<section class="box">' +
      '<div class="row hd"><h2>📝 הטופס</h2><span class="sp"></span>' +
      // Every change is saved by itself; the button is where the key is found, and says that it was.
      '<button type="button" id="eSave" class="btn sbtn" title="שמירה (Ctrl+S)" aria-keyshortcuts="Control+S">💾 שמירה</button>' +
      '<button type="button" id="eDup" class="btn sbtn">📑 שכפול</button>' +
      '<button type="button" id="eDel" class="btn sbtn">🗑 מחיקה</button></div>' +
      '<div class="grid2">' +
      '<label class="field"><span class="lbl">כותרת</span><input type="text" data-f="title" maxlength="120"' + attr("value", f.title) + "></label>" +
      '<label class="field"><span class="lbl">תאריך בראש הדף</span><input type="date" data-f="date"' + attr("value", f.date) + "></label></div>" +
      '<label class="field mt"><span class="lbl">מכתב / הסבר (לא חובה). ___ יוצא קו למילוי.</span>' +
      '<textarea data-f="intro" rows="4" maxlength="2000">' + esc(f.intro) + "</textarea></label>" +
      '<div class="checks">' +
      '<label class="check"><input type="checkbox" data-f="tear"' + (f.tear ? " checked" : "") + "><span>ספח להחזרה (✂ בין המכתב לשדות)</span></label>" +
      '<label class="check"><input type="checkbox" data-f="half"' + (f.half ? " checked" : "") + "><span>שני טפסים בדף (חצי דף כל אחד)</span></label></div>" +
      (f.tear ? '<label class="field mt"><span class="lbl">טקסט בספח</span><input type="text" data-f="tearText" maxlength="600"' + attr("value", f.tearText) + "></label>" : "") +
      "</section>";

    h += '<section class="box mt"><h2>🧩 השדות <small>' + n + " שדות</small></h2>" +
      '<div class="fs">' + f.fields.map(function (fd, i) { return fCard(fd, i, n, full); }).join("") + "</div>" +
      '<div class="addf"><b>➕ להוסיף:</b>' +
      TYPES.map(function (t) {
        return '<button type="button" class="btn sbtn" data-add="' + t + '"' + (full ? " disabled" : "") + ">" + esc(typeLabel(t)) + "</button>";
      }).join("") +
      (full ? '<span class="mini">אפשר עד ' + MAXF + " שדות בטופס.</span>" : "") + "</div></section>";

    h += '<section class="box mt"><h2>👥 עותק אישי לכל שם</h2>' +
      '<p class="mini">מדביקים רשימת שמות (שם בכל שורה, אפשר להעתיק מאקסל). בכל עותק השם כבר כתוב בשדה שמסומן ״למלא מהרשימה״.</p>' +
      listChoice() +
      '<textarea class="mt" data-f="names" rows="5" maxlength="20000" aria-label="רשימת שמות" placeholder="ישראל ישראלי&#10;שרה כהן&#10;...">' + esc(f.names) + "</textarea>" +
      '<p id="nCount" class="mini mt"></p></section>';
    ed.innerHTML = h;
    nCount();
  }

  // A quick load shows nothing in its place; a slow one says it is on its way, and a failed one
  // what went wrong, with a way to try again.
  function notLoaded() {
    if (phase === "failed") {
      return '<section class="box"><div class="empty"><b>' + esc(LOAD_FAILED) + "</b>" + esc(loadError) + " " +
        esc(LOAD_KEPT) + '<div class="foot"><button type="button" id="eRetry" class="btn btn--gold">🔄 לנסות שוב</button></div></div></section>';
    }
    return slowLoad ? '<section class="box"><div class="empty"><b>טוענים את הטפסים...</b></div></section>' : "";
  }

  // Filling the names from a class list copies them: the form keeps what it printed.
  function listChoice() {
    return '<div class="row nlist"><select data-f="list" aria-label="מילוי השמות מרשימת כיתה"><option value="">📋 רשימה</option>' +
      D.lists.map(function (l) {
        return '<option value="' + esc(l.id) + '">' + esc(l.name + " (" + Core.names(l).length + ")") + "</option>";
      }).join("") + '<option value="+">⚙️ עריכת הרשימות</option></select></div>';
  }

  // Arrow keys on the closed choice change it at once, entry by entry; filling on each would reach
  // only the first list. The keyboard goes through the entries and fills with Enter.
  var listBrowsed = false;
  function listKey(ev) {
    var el = ev.target;
    if (!el.matches || !el.matches('[data-f="list"]')) return;
    if (ev.key === "Enter") {
      listBrowsed = false;
      if (el.value && cur()) { ev.preventDefault(); fillFromList(cur(), el); }
      return;
    }
    listBrowsed = !ev.altKey && !ev.ctrlKey && ((ev.key.length === 1 && ev.key !== " ") || /^(Arrow|Page|Home|End)/.test(ev.key));
  }
  // A choice gone through but not taken goes back to its caption.
  function listLeft(ev) {
    var el = ev.target;
    if (el.matches && el.matches('[data-f="list"]') && el.value) el.value = "";
    listBrowsed = false;
  }

  function drawListChoice() {
    var row = $("editor").querySelector(".nlist");
    if (row) row.outerHTML = listChoice();
  }

  function fillFromList(f, el) {
    var id = el.value;
    el.value = "";
    if (id === "+") { openLists(); return; }
    var l = Core.byId(D.lists, id);
    if (!l) return;
    var list = Core.names(l), had = Core.names(f);
    if (!list.length) { Base.toast("ברשימה ״" + l.name + "״ עוד אין שמות.", [], true); return; }
    var put = function () {
      f.names = list.join("\n");
      save();
      drawEditor();
      refocus('[data-f="list"]');
      preview();
      drawList();
    };
    if (!had.length || had.join("\n") === list.join("\n")) { put(); return; }
    Base.ask("להחליף את השמות?", "בטופס יש כבר " + had.length + " שמות. במקומם יבואו " + list.length + " השמות של ״" + l.name + "״.",
      "🔁 להחליף", put);
  }

  function fCard(fd, i, n, full) {
    var t = fd.type, card = CARDS[t];
    var opts = TYPES.map(function (k) {
      return '<option value="' + k + '"' + (k === t ? " selected" : "") + ">" + esc(typeLabel(k)) + "</option>";
    }).join("");
    var h = '<div class="fc" role="group"' + attr("aria-label", cardName(fd, i)) + ' data-id="' + esc(fd.id) + '"><div class="fh">' +
      '<select data-k="type" aria-label="סוג השדה">' + opts + "</select>";
    if (card.area) h += '<span class="sp"></span>';
    else h += '<input type="text" class="lb" data-k="label" maxlength="400"' +
      attr("placeholder", card.placeholder || "הכותרת של השדה") + attr("value", fd.label) + ' aria-label="הכותרת של השדה">';
    h += ib('data-mv="-1"', "למעלה", "▲", i === 0, KEY_UP) + ib('data-mv="1"', "למטה", "▼", i === n - 1, KEY_DOWN) +
      ib("data-dup", "שכפול", "📑", full) + ib("data-del", "מחיקה", "🗑", false) +
      ib("data-ins", "שדה חדש אחרי זה", "➕", full) + "</div>";
    if (card.area) h += '<textarea data-k="label" rows="2" maxlength="400" aria-label="הטקסט">' + esc(fd.label) + "</textarea>";
    var m = card.extras ? card.extras(fd) : "";
    if (m) h += '<div class="more">' + m + "</div>";
    return h + "</div>";
  }
  function ib(a, label, glyph, off, key) {
    return '<button type="button" class="ib" ' + a + attr("aria-label", label) + attr("title", key ? label + " (" + key[0] + ")" : label) +
      (key ? attr("aria-keyshortcuts", key[1]) : "") + (off ? " disabled" : "") + ">" + glyph + "</button>";
  }
  // A screen reader tells the cards apart by their place and their label.
  function cardName(fd, i) { return "שדה " + (i + 1) + ": " + (fd.label || Core.FT[fd.type][1]); }
  function checkBox(k, on, text) {
    return '<label class="check"><input type="checkbox" data-k="' + k + '"' + (on ? " checked" : "") + "><span>" + esc(text) + "</span></label>";
  }
  function halfBox(fd) { return checkBox("half", fd.half, "חצי רוחב (שניים בשורה)"); }

  // The card's place is the field's place; the id decides only when the two disagree.
  function fdOf(el) {
    var f = cur(), c = el && el.closest ? el.closest(".fc") : null;
    if (!f || !c) return null;
    var id = c.getAttribute("data-id");
    var cards = $("editor").querySelectorAll(".fc");
    var i = Array.prototype.indexOf.call(cards, c);
    if (i >= 0 && f.fields[i] && f.fields[i].id === id) return f.fields[i];
    return Core.byId(f.fields, id);
  }

  // Only a line or a date field writes the copy's name.
  function nameField(f) {
    return f.fields.some(function (fd) { return fd.name && (fd.type === "line" || fd.type === "date"); });
  }

  function nCount() {
    var el = $("nCount"), f = cur();
    if (!el) return;
    var n = f ? Core.names(f, Infinity).length : 0;
    if (!n) { el.textContent = ""; return; }
    el.textContent = n + " שמות" + (n > Core.NAMES_MAX ? " · " + TOO_MANY : "") +
      (nameField(f) ? "" : " · אין שדה שמסומן ״למלא מהרשימה״");
  }

  // After a rebuild the element that had the focus is gone; give it to its new copy.
  function refocus(sel) {
    var el = sel && $("editor").querySelector(sel);
    if (el && !el.disabled) el.focus();
  }
  function cardSel(fd, inner) { return '.fc[data-id="' + CSS.escape(fd.id) + '"] ' + inner; }

  // A rebuilt page has lost the element that had the focus; these give it a place to be.
  function focusTitle(whole) {
    var t = $("editor").querySelector('[data-f="title"]');
    if (!t) return;
    t.focus();
    // A new form's title is the template's name: what is typed next replaces it.
    if (whole) t.select();
  }
  function focusEntry() {
    var e = $("eList").querySelector(".on") || $("e1") || $("eNew");
    if (e) e.focus();
  }

  // ---- preview ----

  function preview() {
    if (pvT) clearTimeout(pvT);
    pvT = setTimeout(renderPv, 160);
  }

  function firstSheet(body) {
    var open = '<div class="pg', s = body.indexOf(open);
    if (s < 0) return "";
    var e = body.indexOf(open, s + open.length);
    var sheet = body.slice(s, e < 0 ? body.length : e);
    var c = sheet.indexOf('<div class="cr"');
    return c < 0 ? sheet : sheet.slice(0, c);
  }

  // The preview shows the first sheet: the first one or two names, and of the document only the
  // settings reach a copy. Leaving out the rest gives the same sheet without building 500 copies.
  function pvJob(f, nm) {
    var g = {};
    Object.keys(f).forEach(function (k) { g[k] = f[k]; });
    g.names = nm.slice(0, 2).join("\n");
    return { data: { settings: D.settings }, form: g, personal: nm.length > 0, copies: 1 };
  }

  function renderPv() {
    if (pvT) { clearTimeout(pvT); pvT = null; }
    var f = cur(), fr = $("pvf"), pv = $("pv");
    // An empty white page over the grey ground would look like a broken preview.
    fr.hidden = !f;
    if (!f) {
      shrinkNote(1);
      $("pvInfo").textContent = "";
      fr.srcdoc = "";
      return;
    }
    var nm = Core.names(f);
    var k = Core.kitParts(pvJob(f, nm));
    $("pvInfo").textContent = nm.length ? "העותק של " + nm[0] + " (מתוך " + nm.length + ")" : "";
    pvScale = Math.min(1, (pv.clientWidth - 24) / PAGE_W);
    fr.style.transform = pvScale < 1 ? "scale(" + pvScale + ")" : "";
    fr.srcdoc = '<!DOCTYPE html><html lang="he" dir="rtl"><head><meta charset="utf-8"><style>' + k.css +
      "body{padding:12mm 14mm}.cr{position:static;margin-top:8mm}</style></head><body>" + firstSheet(k.body) +
      '<div class="cr">' + esc(Core.CREDIT) + "</div></body></html>";
  }

  function shrinkNote(scale) {
    var el = $("pvWarn");
    el.hidden = !(scale < SMALL_SCALE);
    el.textContent = el.hidden ? "" : "הטופס ארוך מחצי דף, ולכן הוא מוקטן ל-" + Math.round(scale * 100) +
      "% בהדפסה. כדאי לקצר אותו או להדפיס טופס אחד בדף.";
  }

  function pvLoaded() {
    var fr = $("pvf");
    try {
      var w = fr.contentWindow, d = fr.contentDocument;
      if (!d || !d.body || !d.body.firstChild) return;
      new w.Function(Core.FIT)();
      var least = 1;
      [].forEach.call(d.querySelectorAll(".half .copy > .in"), function (b) {
        var z = parseFloat(b.style.zoom);
        if (z > 0 && z < least) least = z;
      });
      shrinkNote(least);
      var h = d.documentElement.scrollHeight;
      fr.style.height = h + "px";
      fr.style.marginBottom = (12 - h * (1 - pvScale)) + "px";
    } catch (e) { /* the frame keeps its last height */ }
  }

  // ---- the form list, templates, sample ----

  function fillTemplates() {
    $("tList").innerHTML = Object.keys(Core.TEMPLATES).map(function (key) {
      var t = Core.TEMPLATES[key];
      return '<button type="button" data-t="' + esc(key) + '"><span class="ti">' + esc(t.icon) + "</span>" + esc(t.name) + "</button>";
    }).join("");
  }

  function newForm(key) {
    var t = templateOf(key);
    if (!t) return;
    var f = t.make();
    f.date = Core.today();
    D.forms.push(f);
    D.cur = f.id;
    save();
    Base.close("tDlg");
    drawAll();
    focusTitle(true);
  }

  function loadSample() {
    var s = Core.sample();
    s.forms.forEach(function (f) { D.forms.push(f); });
    D.cur = s.cur;
    if (!D.settings.org) D.settings = s.settings;
    save(true);
    drawAll();
    focusTitle();
  }

  function askSample() {
    Base.ask("להתחיל עם דוגמה?", "אפשר לראות אישור יציאה לטיול לדוגמה, עם עותק אישי ל-6 תלמידים. או לבחור טופס מוכן.",
      "🧪 עם דוגמה", loadSample, { label: "➕ טופס חדש", run: function () { Base.open("tDlg"); } });
  }

  function dupForm() {
    var f = cur();
    if (!f) return;
    var c = Core.form(JSON.parse(JSON.stringify(f)));
    c.id = Core.uid();
    c.title = Core.clean(f.title + " (עותק)", 120);
    c.fields.forEach(function (fd) { fd.id = Core.uid(); });
    D.forms.push(c);
    D.cur = c.id;
    save();
    drawAll();
    focusTitle();
  }

  function delForm() {
    var f = cur();
    if (!f) return;
    Base.ask("למחוק את הטופס?", "״" + f.title + "״ יימחק.", "🗑 מחיקה", function () {
      var i = D.forms.indexOf(f);
      if (i >= 0) D.forms.splice(i, 1);
      D.cur = D.forms.length ? D.forms[0].id : "";
      save(true);
      drawAll();
      focusEntry();
      Base.toast("הטופס ״" + f.title + "״ נמחק.", [{ label: UNDO, run: function () {
        if (Core.byId(D.forms, f.id)) return;
        D.forms.splice(Math.min(Math.max(i, 0), D.forms.length), 0, f);
        D.cur = f.id;
        save(true);
        drawAll();
      } }]);
    });
  }

  // ---- institution settings ----

  function drawOrg() {
    var s = D.settings;
    drawLists();
    ["oOrg", "oSub", "oAddr", "oPhone", "oSigner"].forEach(function (id) {
      var el = $(id);
      el.value = s[el.getAttribute("data-s")] || "";
    });
    var img = $("oLogoImg");
    if (s.logo) { img.src = s.logo; img.hidden = false; } else { img.removeAttribute("src"); img.hidden = true; }
    $("oLogoRm").hidden = !s.logo;
  }

  // ---- class lists ----

  var lsCur = "";

  function drawLists() {
    var l = Core.byId(D.lists, lsCur) || D.lists[0] || null;
    lsCur = l ? l.id : "";
    $("oLs").innerHTML = D.lists.map(function (x) {
      return '<option value="' + esc(x.id) + '"' + (x === l ? " selected" : "") + ">" + esc(x.name) + "</option>";
    }).join("");
    $("oLs").hidden = $("oLsDel").hidden = $("oLsEd").hidden = !l;
    $("oLsNone").hidden = !!l;
    $("oLsNew").disabled = D.lists.length >= Core.LISTS_MAX;
    if (l) {
      $("oLsName").value = l.name;
      $("oLsNames").value = l.names;
    }
    lsCount();
  }

  function lsCount() {
    var l = Core.byId(D.lists, lsCur), el = $("oLsCount");
    if (!l) { el.textContent = ""; return; }
    var n = Core.names(l).length, all = l.names.split("\n").filter(function (x) { return x.trim(); }).length;
    el.textContent = n + " שמות" + (all > n ? " · רק " + n + " השמות הראשונים נשמרים" : "");
  }

  function openLists() {
    drawOrg();
    Base.open("oDlg");
    // After the dialog has given the focus to its first field: the lists are what was asked for.
    setTimeout(function () {
      var to = $("oLs").hidden ? $("oLsNew") : $("oLs");
      to.focus();
      $("oLsL").scrollIntoView({ block: "start" });
    }, 40);
  }

  function newList() {
    if (D.lists.length >= Core.LISTS_MAX) return;
    var l = Core.classList({ name: "כיתה " + (D.lists.length + 1) });
    D.lists.push(l);
    lsCur = l.id;
    save();
    drawLists();
    drawListChoice();
    $("oLsName").select();
    $("oLsName").focus();
  }

  function delList() {
    var l = Core.byId(D.lists, lsCur);
    if (!l) return;
    Base.ask("למחוק את הרשימה?", "״" + l.name + "״ תימחק. טפסים שכבר מילאו ממנה את השמות שומרים אותם.", "🗑 מחיקה", function () {
      D.lists.splice(D.lists.indexOf(l), 1);
      lsCur = "";
      save(true);
      drawLists();
      drawListChoice();
    });
  }

  function listInput(ev) {
    var l = Core.byId(D.lists, lsCur);
    if (!l) return;
    if (ev.target.id === "oLsName") {
      l.name = Core.clean(ev.target.value, 60) || "רשימה";
      var o = $("oLs").options[$("oLs").selectedIndex];
      if (o) o.textContent = l.name;
    } else {
      l.names = ev.target.value.slice(0, 20000);
      lsCount();
    }
    save();
    drawListChoice();
  }

  function logoBad() { Base.toast("התמונה לא נפתחה. נסו PNG או JPG.", [], true); }

  function logoData(img) {
    var w = img.naturalWidth, h = img.naturalHeight;
    var k = Math.min(1, 400 / w, 200 / h), url = "";
    // A detailed picture can still be too long as PNG; it is then drawn smaller until it fits.
    for (var tries = 0; tries < 12; tries++) {
      var cv = document.createElement("canvas");
      cv.width = Math.max(1, Math.round(w * k));
      cv.height = Math.max(1, Math.round(h * k));
      cv.getContext("2d").drawImage(img, 0, 0, cv.width, cv.height);
      url = cv.toDataURL("image/png");
      if (url.length < MAXLOGO) return url;
      k *= 0.85;
    }
    return url;
  }

  function logoChosen() {
    var file = $("oLogo").files[0];
    if (!file) return;
    var src = URL.createObjectURL(file), img = new Image();
    img.onload = function () {
      URL.revokeObjectURL(src);
      if (!img.naturalWidth || !img.naturalHeight) { logoBad(); return; }
      var url;
      try { url = logoData(img); } catch (e) { logoBad(); return; }
      D.settings.logo = url;
      save();
      drawOrg();
      preview();
    };
    img.onerror = function () { URL.revokeObjectURL(src); logoBad(); };
    img.src = src;
  }

  // ---- output ----

  function printMode() {
    var p = document.querySelector('input[name="pm"]:checked');
    return p ? p.value : "n";
  }

  function printJob() {
    var m = printMode(), job = { data: D, form: cur(), personal: m === "p",
      copies: Math.round(Core.num($("prC").value, 1, 500, 1)) };
    if (m === "t") job.track = true;
    return job;
  }

  function openPrint() {
    var f = cur();
    if (!f) return;
    var n = Core.names(f).length, rp = document.querySelector('input[name="pm"][value="p"]');
    $("prP").textContent = n ? "עותק אישי לכל שם ברשימה (" + n + " עותקים)" :
      "עותק אישי לכל שם (קודם מדביקים שמות ב״👥 עותק אישי לכל שם״)";
    rp.disabled = !n;
    var rt = document.querySelector('input[name="pm"][value="t"]');
    $("prK").textContent = "📋 רשימת מעקב" + (n ? " (" + n + " שמות)" : " (קודם מדביקים שמות)");
    rt.disabled = !n;
    if (!(n && rt.checked)) (n ? rp : document.querySelector('input[name="pm"][value="n"]')).checked = true;
    printNote();
    Base.open("prDlg");
    // A PDF may follow: meanwhile the program readies the browser that prints it.
    Base.api("/api/pdfwarm", {}).catch(function () {});
  }

  // What the copies of the open form will lack, said before they are printed.
  function printNote() {
    var f = cur(), m = printMode(), notes = [];
    if (f && (m === "p" || m === "t") && Core.names(f, Infinity).length > Core.NAMES_MAX) notes.push(TOO_MANY + ".");
    if (f && m === "p" && !nameField(f)) notes.push(NO_NAME_FIELD);
    $("prNote").textContent = notes.join(" ");
    $("prNote").hidden = !notes.length;
  }

  // Typing a number of copies means blank copies.
  function copiesChosen() {
    document.querySelector('input[name="pm"][value="n"]').checked = true;
    printNote();
  }

  // The folder a file was saved in, as the toasts name it: on Windows its usual name, elsewhere
  // the path itself, kept left to right inside the Hebrew sentence.
  function savedIn(answer) {
    var p = answer && typeof answer.path === "string" ? answer.path : "";
    var cut = Math.max(p.lastIndexOf("/"), p.lastIndexOf("\\"));
    if (!p || /^[A-Za-z]:\\/.test(p) || cut <= 0) return "מסמכים\\__TITLE__";
    return "\u2068" + p.slice(0, cut) + "\u2069";
  }

  function doPrint() {
    if (!cur()) return;
    var job = printJob();
    Base.close("prDlg");
    Base.api("/api/print", { data: job, parts: [] }).catch(err);
  }

  // File names keep their first 60 characters: a long title is cut so that the tick-off list's file
  // still says what it is and does not pass for the form's own PDF.
  var FILE_NAME_MAX = 60, TRACK_SUFFIX = " - רשימת מעקב";
  function trackName(title) { return Core.clean(title, FILE_NAME_MAX - TRACK_SUFFIX.length) + TRACK_SUFFIX; }

  function doPdf() {
    var f = cur();
    if (!f) return;
    var job = printJob();
    Base.close("prDlg");
    Base.busy("מכינים PDF...");
    Base.api("/api/pdf", { name: job.track ? trackName(f.title) : f.title, data: job, parts: [] }).then(function (a) {
      Base.busy("");
      Base.toast('קובץ ה-PDF נשמר בתיקייה "' + savedIn(a) + '".', folderBtn());
    }, err);
  }

  // With names the Word file can also be one copy per name; without, it is the one form.
  function openWord() {
    var f = cur();
    if (!f) return;
    var n = Core.names(f).length;
    if (!n) { doWord(false); return; }
    $("wP").textContent = "עותק אישי לכל שם (" + n + " עותקים, כל אחד בעמוד משלו)";
    // Copies without a field for the name would all be alike.
    $("wWarn").hidden = nameField(f);
    document.querySelector('input[name="wm"][value="p"]').checked = true;
    Base.open("wDlg");
  }

  function doWord(personal) {
    var f = cur();
    if (!f) return;
    Base.close("wDlg");
    Base.busy("מכינים קובץ Word...");
    var doc;
    try { doc = Core.docx(D, f, personal ? Core.names(f) : null); } catch (e) { err(e); return; }
    Base.api("/api/docx", { name: f.title, doc: doc }).then(function (a) {
      Base.busy("");
      Base.toast('קובץ ה-Word נשמר בתיקייה "' + savedIn(a) + '" ונפתח.', folderBtn());
    }, err);
  }

  // ---- backups ----

  function saveBackup() {
    Base.api("/api/backupfile", { name: "גיבוי טפסים", data: D }).then(function (a) {
      Base.toast('קובץ הגיבוי נשמר בתיקייה "' + savedIn(a) + '".', folderBtn());
    }, err);
  }

  function backupChosen() {
    var file = $("bkFile").files[0];
    if (!file) return;
    file.text().then(function (t) {
      var v;
      try { v = JSON.parse(t); } catch (e) { Base.toast("הקובץ לא נראה כמו קובץ גיבוי.", [], true); return; }
      restore(v, "בקובץ");
    }, function () { Base.toast("הקובץ לא נראה כמו קובץ גיבוי.", [], true); });
  }

  // A daily backup is named by its day; the one kept before a replace adds the time, as _HHMMSS.
  function backupTime(day) {
    var t = day.length === 17 && day.charAt(10) === "_" ? day.slice(11) : "";
    return t ? t.slice(0, 2) + ":" + t.slice(2, 4) : "";
  }

  function autoBackups() {
    Base.api("/api/backups").then(function (list) {
      var l = Array.isArray(list) ? list.slice(0, 12) : [], el = $("bkList");
      el.innerHTML = l.length ? '<p class="mini">לחיצה על יום משחזרת את הטפסים מהגיבוי של אותו יום: אפשר לבחור להוסיף את מה שחסר או להחליף הכל.</p>' +
        l.map(function (b) {
          var day = b && b.day != null ? String(b.day) : "", shown = Core.dShow(day.slice(0, 10)), time = backupTime(day);
          var label = time ? shown + " " + time + " · לפני החלפה" : shown;
          var tip = time ? "שחזור הטפסים כפי שהיו לפני ההחלפה ב-" + shown + " בשעה " + time : "שחזור מהגיבוי של " + shown;
          return '<button type="button" class="btn sbtn" data-day="' + esc(day) + '"' + attr("title", tip) + ">" + esc(label) + "</button>";
        }).join("") : '<p class="mini">עוד אין גיבויים אוטומטיים.</p>';
      el.hidden = false;
    }, err);
  }

  function readBackup(day) {
    Base.api("/api/backupread", { day: day }).then(function (d) {
      var time = backupTime(day);
      restore(d, "בגיבוי מ-" + Core.dShow(day.slice(0, 10)) + (time ? " (לפני החלפה בשעה " + time + ")" : ""));
    }, err);
  }

  function missingOf(n) {
    return n.forms.filter(function (f) {
      return !D.forms.some(function (g) { return g.id === f.id; });
    });
  }

  // A replace offered for a file that holds no forms would delete every form for nothing.
  function restore(d, from) {
    if (!d || typeof d !== "object" || !Array.isArray(d.forms)) {
      Base.toast("בקובץ הזה אין רשימת טפסים, ולכן הוא לא קובץ גיבוי. לא השתנה כלום.", [], true);
      return;
    }
    var n = Core.normalize(d);
    if (!n.forms.length) {
      Base.toast(from + " אין טפסים. לא השתנה כלום.", [], true);
      return;
    }
    Base.ask("מה לעשות עם הגיבוי?",
      from + " יש " + n.forms.length + " טפסים. אפשר להוסיף את אלה שחסרים (" + missingOf(n).length +
        "), או להחליף הכל: הטפסים שיש עכשיו יימחקו, ועותק שלהם יישמר בגיבויים האוטומטיים.",
      "➕ להוסיף את מה שחסר", function () { addMissing(n); },
      { label: "🔁 להחליף הכל", run: function () { replaceAll(n); }, bad: true });
  }

  function addMissing(n) {
    var add = missingOf(n);
    add.forEach(function (f) { D.forms.push(f); });
    n.lists.forEach(function (l) {
      if (!Core.byId(D.lists, l.id) && D.lists.length < Core.LISTS_MAX) D.lists.push(l);
    });
    if (!cur() && D.forms.length) D.cur = D.forms[0].id;
    if (!D.settings.org) D.settings = n.settings;
    save(true);
    Base.close("bkDlg");
    drawAll();
    Base.toast(!add.length ? "כל הטפסים שבגיבוי כבר נמצאים כאן. לא נוסף כלום." :
      add.length === 1 ? "נוסף טופס אחד מהגיבוי." : "נוספו " + add.length + " טפסים מהגיבוי.");
  }

  function replaceAll(n) {
    var before = D;
    function back() { D = before; save(true); drawAll(); }
    D = n;
    // A replace that cannot first keep the stored forms does not happen.
    save(true, { keep: true, failed: function () { D = before; drawAll(); } });
    Base.close("bkDlg");
    drawAll();
    Base.toast((n.forms.length === 1 ? "הטפסים הוחלפו בטופס אחד מהגיבוי." : "הטפסים הוחלפו ב-" + n.forms.length + " הטפסים מהגיבוי.") +
      " הטפסים הקודמים נשמרו בגיבויים האוטומטיים.", [{ label: UNDO, run: back }]);
  }

  // ---- input and clicks in the editor column ----

  function formInput(f, el, k) {
    if (k === "tear" || k === "half") {
      f[k] = el.checked;
      save();
      drawEditor();
      refocus('[data-f="' + k + '"]');
      preview();
      return;
    }
    if (k === "intro") f.intro = el.value.slice(0, 2000);
    else if (k === "names") f.names = el.value.slice(0, 20000);
    else if (k === "tearText") f.tearText = el.value.slice(0, 600);
    else if (k === "date") f.date = el.value;
    else if (k === "title") f.title = Core.clean(el.value, 120) || "טופס";
    else if (k === "list") {
      if (listBrowsed) listBrowsed = false;
      else fillFromList(f, el);
      return;
    }
    else return;
    save();
    preview();
    if (k === "title") drawEntry(f);
    if (k === "names") { nCount(); drawEntry(f); }
  }

  function cardInput(f, el) {
    var fd = fdOf(el);
    if (!fd) return;
    var k = el.getAttribute("data-k");
    if (k === "type") {
      var i = f.fields.indexOf(fd), had = typesHad(fd.id);
      had[fd.type] = JSON.parse(JSON.stringify(fd));
      var back = had[el.value] || {};
      // The caption and the width go with the field from type to type; the rest is the type's own.
      var nf = Core.field(Object.assign({}, back, { id: fd.id, type: el.value, label: fd.label, half: fd.half }));
      f.fields[i] = nf;
      save();
      drawEditor();
      refocus(cardSel(nf, '[data-k="type"]'));
      preview();
      return;
    }
    if (k === "half" || k === "name") fd[k] = el.checked;
    else if (k === "lines") fd.lines = Math.round(Core.num(el.value, 1, 10, 1));
    else if (k === "rows") fd.rows = Math.round(Core.num(el.value, 1, 30, 4));
    else if (k === "label") {
      fd.label = el.value.slice(0, 400);
      el.closest(".fc").setAttribute("aria-label", cardName(fd, f.fields.indexOf(fd)));
    }
    else if (k === "value") fd.value = el.value.slice(0, 200);
    else if (el.hasAttribute("data-o")) {
      var o = Number(el.getAttribute("data-o"));
      if (!fd.options || !(o >= 0 && o < fd.options.length)) return;
      fd.options[o] = el.value.slice(0, 80);
    } else if (el.hasAttribute("data-c")) {
      var c = Number(el.getAttribute("data-c"));
      if (!fd.cols || !(c >= 0 && c < fd.cols.length)) return;
      fd.cols[c] = el.value.slice(0, 40);
    } else return;
    save();
    preview();
    if (k === "name") nCount();
  }

  // The arrow keys on a field's type choice change the type at every press. What the field had as
  // each type it left is kept here, by field id, so that coming back brings its options, columns
  // and the rest back as they were. The stored document keeps only the present type's keys.
  var typesKept = { doc: null, byId: null };
  function typesHad(id) {
    // A document taken whole from elsewhere starts with nothing kept.
    if (typesKept.doc !== D) typesKept = { doc: D, byId: Object.create(null) };
    return typesKept.byId[id] || (typesKept.byId[id] = Object.create(null));
  }

  function editorInput(ev) {
    var f = cur(), el = ev.target;
    if (!f || !el || !el.getAttribute) return;
    var k = el.getAttribute("data-f");
    if (k) formInput(f, el, k); else cardInput(f, el);
  }

  // A new field goes after the field being edited; without one, before the signatures that close
  // the form.
  function placeFor(f) {
    var fd = lastCard && Core.byId(f.fields, lastCard);
    if (fd) return f.fields.indexOf(fd) + 1;
    var at = f.fields.length;
    while (at > 0 && f.fields[at - 1].type === "sign") at--;
    return at;
  }

  function addField(f, type) {
    if (f.fields.length >= MAXF || TYPES.indexOf(type) < 0) return;
    var nf = Core.field({ type: type, label: CARDS[type].label || "" });
    f.fields.splice(placeFor(f), 0, nf);
    save();
    drawEditor();
    drawList();
    preview();
    var t = $("editor").querySelector(cardSel(nf, '[data-k="label"]'));
    if (!t) return;
    t.focus({ preventScroll: true });
    t.closest(".fc").scrollIntoView({ block: "center" });
  }

  function fieldGone(f, fd, at) {
    Base.toast(fd.label ? "השדה ״" + Core.clean(fd.label, 60) + "״ נמחק." : "השדה נמחק.", [{ label: UNDO, run: function () {
      var g = Core.byId(D.forms, f.id);
      if (!g || g.fields.length >= MAXF || Core.byId(g.fields, fd.id)) return;
      g.fields.splice(Math.min(at, g.fields.length), 0, fd);
      D.cur = g.id;
      save();
      drawAll();
    } }]);
  }

  // The field trades places with its neighbour; false when there is none that way.
  function moveField(f, fd, dir) {
    var i = f.fields.indexOf(fd), j = i + dir;
    if (i < 0 || j < 0 || j >= f.fields.length) return false;
    f.fields.splice(i, 1);
    f.fields.splice(j, 0, fd);
    return true;
  }

  function cardClick(f, b) {
    var fd = fdOf(b);
    if (!fd) return;
    var i = f.fields.indexOf(fd), focus = null;
    if (b.hasAttribute("data-mv")) {
      var dir = Number(b.getAttribute("data-mv"));
      if (!moveField(f, fd, dir)) return;
      focus = cardSel(fd, '[data-mv="' + dir + '"]');
    } else if (b.hasAttribute("data-dup")) {
      if (f.fields.length >= MAXF) return;
      var c = Core.field(JSON.parse(JSON.stringify(fd)));
      c.id = Core.uid();
      f.fields.splice(i + 1, 0, c);
      focus = cardSel(c, '[data-k="label"]');
    } else if (b.hasAttribute("data-del")) {
      f.fields.splice(i, 1);
      fieldGone(f, fd, i);
      var near = f.fields[i] || f.fields[i - 1];
      focus = near ? cardSel(near, "[data-del]") : "[data-add]";
    } else if (b.hasAttribute("data-ins")) {
      if (f.fields.length >= MAXF) return;
      var nf = Core.field({ type: "line", label: "" });
      f.fields.splice(i + 1, 0, nf);
      focus = cardSel(nf, '[data-k="type"]');
    } else if (b.hasAttribute("data-oadd")) {
      if (!fd.options || fd.options.length >= 10) return;
      fd.options.push("");
      focus = cardSel(fd, '[data-o="' + (fd.options.length - 1) + '"]');
    } else if (b.hasAttribute("data-cadd")) {
      if (!fd.cols || fd.cols.length >= 6) return;
      fd.cols.push("");
      focus = cardSel(fd, '[data-c="' + (fd.cols.length - 1) + '"]');
    } else return;
    save();
    drawEditor();
    drawList();
    refocus(focus);
    preview();
  }

  function editorClick(ev) {
    var b = ev.target.closest ? ev.target.closest("button") : null;
    if (!b || !$("editor").contains(b) || b.disabled) return;
    if (b.id === "eRetry") { load(); return; }
    if (b.id === "e1") { Base.open("tDlg"); return; }
    if (b.id === "e2") { loadSample(); return; }
    var f = cur();
    if (!f) return;
    if (b.id === "eSave") saveNow();
    else if (b.id === "eDup") dupForm();
    else if (b.id === "eDel") delForm();
    else if (b.hasAttribute("data-add")) addField(f, b.getAttribute("data-add"));
    else cardClick(f, b);
  }

  // ---- keys ----

  // Alt+↑ and Alt+↓ move the field whose card holds the focus; the focus stays on the same control.
  function moveFocused(el, dir) {
    var f = cur(), card = el && el.closest ? el.closest("#editor .fc") : null, fd = card && fdOf(card);
    var at = card ? [].indexOf.call(card.querySelectorAll(CONTROLS), el) : -1;
    var caret = typeof el.selectionStart === "number" ? [el.selectionStart, el.selectionEnd] : null;
    if (!fd || !moveField(f, fd, dir)) return;
    save();
    drawEditor();
    preview();
    var moved = $("editor").querySelector(cardSel(fd, "")), next = moved && moved.querySelectorAll(CONTROLS)[at];
    if (!next || next.disabled) next = moved && moved.querySelector('[data-k="type"]');
    if (!next) return;
    next.focus();
    if (caret && typeof next.setSelectionRange === "function") next.setSelectionRange(caret[0], caret[1]);
  }
  var CONTROLS = "input,select,textarea,button";

  function saveNow() {
    if (saveT) clearTimeout(saveT);
    send().then(function (ok) { if (ok) Base.toast("הכול נשמר."); });
  }

  function layerUp() { return !!document.querySelector(".overlay:not([hidden]), .busy:not([hidden])"); }

  // Letters are taken by their place on the keyboard, so the keys work with the Hebrew layout too;
  // AltGr (Ctrl+Alt) types letters and is left alone. Each key is named in its button's title.
  var KEYS = {
    "Ctrl+KeyP": function () { if (!layerUp()) openPrint(); },
    "Ctrl+KeyS": saveNow,
    "Alt+KeyN": function () { if (!layerUp()) Base.open("tDlg"); },
    "Alt+ArrowUp": function (e) { if (!layerUp()) moveFocused(e.target, -1); },
    "Alt+ArrowDown": function (e) { if (!layerUp()) moveFocused(e.target, 1); }
  };
  function onKey(e) {
    if (e.ctrlKey === e.altKey || e.shiftKey || e.metaKey) return;
    var run = KEYS[(e.ctrlKey ? "Ctrl+" : "Alt+") + (/^Key[A-Z]$/.test(e.code) ? e.code : e.key)];
    if (!run) return;
    e.preventDefault();
    if (phase === "ready") run(e);
  }

  // ---- start ----

  function attach() {
    $("editor").addEventListener("input", editorInput);
    $("editor").addEventListener("click", editorClick);
    $("editor").addEventListener("focusin", function (ev) {
      var c = ev.target.closest(".fc");
      if (c) lastCard = c.getAttribute("data-id");
      else if (!ev.target.closest("[data-add]")) lastCard = null;
    });
    $("editor").addEventListener("keydown", listKey);
    $("editor").addEventListener("focusout", listLeft);
    $("eQ").addEventListener("input", drawList);
    $("eList").addEventListener("click", function (ev) {
      var b = ev.target.closest("[data-e]");
      if (!b) return;
      D.cur = b.getAttribute("data-e");
      save();
      drawAll();
      focusEntry();
    });
    $("eNew").addEventListener("click", function () { Base.open("tDlg"); });
    $("tList").addEventListener("click", function (ev) {
      var b = ev.target.closest("[data-t]");
      if (b) newForm(b.getAttribute("data-t"));
    });
    $("orgBtn").addEventListener("click", function () { drawOrg(); Base.open("oDlg"); });
    $("oDlg").addEventListener("input", function (ev) {
      var el = ev.target, k = el.getAttribute && el.getAttribute("data-s");
      if (!k) return;
      D.settings[k] = Core.clean(el.value, Number(el.getAttribute("maxlength")));
      save();
      preview();
    });
    $("oLogoBtn").addEventListener("click", function () { $("oLogo").value = ""; $("oLogo").click(); });
    $("oLogo").addEventListener("change", logoChosen);
    $("oLogoRm").addEventListener("click", function () {
      D.settings.logo = "";
      save();
      drawOrg();
      preview();
    });
    $("aboutBtn").addEventListener("click", function () { Base.showAbout(false); });
    $("updTop").addEventListener("click", function () { Base.showAbout(false); $("updBtn").click(); });
    $("prBtn").addEventListener("click", openPrint);
    $("prGo").addEventListener("click", doPrint);
    $("prC").addEventListener("focus", copiesChosen);
    $("prC").addEventListener("input", copiesChosen);
    $("prDlg").addEventListener("change", function (ev) { if (ev.target.name === "pm") printNote(); });
    $("prPdf").addEventListener("click", doPdf);
    $("wordBtn").addEventListener("click", openWord);
    $("wGo").addEventListener("click", function () {
      var w = document.querySelector('input[name="wm"]:checked');
      doWord(!!w && w.value === "p");
    });
    $("oLs").addEventListener("change", function () { lsCur = $("oLs").value; drawLists(); });
    $("oLsNew").addEventListener("click", newList);
    $("oLsDel").addEventListener("click", delList);
    $("oLsName").addEventListener("input", listInput);
    $("oLsNames").addEventListener("input", listInput);
    $("bkBtn").addEventListener("click", function () { $("bkList").hidden = true; Base.open("bkDlg"); });
    $("bkSave").addEventListener("click", saveBackup);
    $("bkOpen").addEventListener("click", function () { $("bkFile").value = ""; $("bkFile").click(); });
    $("bkFile").addEventListener("change", backupChosen);
    $("bkAuto").addEventListener("click", autoBackups);
    $("bkList").addEventListener("click", function (ev) {
      var b = ev.target.closest("[data-day]");
      if (b) readBackup(b.getAttribute("data-day"));
    });
    $("pvf").addEventListener("load", pvLoaded);
    document.addEventListener("keydown", onKey);
    addEventListener("resize", preview);
  }

  // The page's own controls; the dialogs need no hold, since only these open them. Held controls
  // are dimmed only once the wait is long enough to be seen, so a quick start does not flicker.
  function hold() {
    [].forEach.call(document.querySelectorAll(".top > button, .wrap > *"), function (el) {
      el.inert = phase === "wait" || (phase === "failed" && el.id !== "editor");
    });
    document.body.classList.toggle("held", phase === "failed" || (phase === "wait" && slowLoad));
  }

  function load() {
    phase = "wait";
    slowLoad = false;
    hold();
    drawAll();
    var slow = setTimeout(function () {
      slowLoad = true;
      if (phase !== "wait") return;
      hold();
      drawEditor();
    }, 500);
    Base.start(ABOUT, { firstRunDone: askSample }).then(function (st) {
      clearTimeout(slow);
      var r = st && typeof st.rev === "number" ? st.rev : 0;
      // Another window may have saved a newer document meanwhile, and this one took it.
      if (!(rev > r)) {
        D = Core.normalize(st ? st.data : null);
        rev = r;
      }
      phase = "ready";
      hold();
      drawAll();
    }, function (e) {
      clearTimeout(slow);
      phase = "failed";
      loadError = e && e.message ? e.message : String(e);
      Base.busy("");
      Base.toast(LOAD_FAILED + ": " + loadError, [], true);
      hold();
      drawAll();
      var again = $("eRetry");
      if (again) again.focus();
    });
  }

  fillTemplates();
  attach();
  load();
})();
