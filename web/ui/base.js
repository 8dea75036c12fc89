var TOKEN = "__TOKEN__";
var Base = (function () {
  "use strict";

  var SITE = "https://quorvell.example/";
  var FAILED = "משהו לא הצליח. נסו שוב.";
  var GONE = "התוכנה לא עונה. אולי היא נסגרה? פתחו אותה שוב.";
  var FOCUSABLE = "input:not([type=hidden]),textarea,select,button:not(.x)";

  var toastTimer = null;
  var lastFocus = [];
  var news = null;
  var heartbeat = null;
  var ready = null;
  var pressedOn = null;

  function $(id) { return document.getElementById(id); }
  function ignore() {}
  function on(id, type, fn) { var el = $(id); if (el) el.addEventListener(type, fn); }
  function text(v) { return v === undefined || v === null ? "" : String(v); }

  // Texts are cut at UTF-16 units and may end in half an emoji; the server refuses a lone surrogate,
  // and every later save of that document would fail with it.
  function wellFormed(s) {
    if (typeof s.toWellFormed === "function") return s.toWellFormed();
    var out = "", from = 0, i, c, n;
    for (i = 0; i < s.length; i++) {
      c = s.charCodeAt(i);
      if (c < 0xd800 || c > 0xdfff) continue;
      n = i + 1 < s.length ? s.charCodeAt(i + 1) : 0;
      if (c <= 0xdbff && n >= 0xdc00 && n <= 0xdfff) { i++; continue; }
      out += s.slice(from, i) + "\ufffd";
      from = i + 1;
    }
    return from ? out + s.slice(from) : s;
  }

  function wellFormedValue(key, value) {
    if (typeof value === "string") return wellFormed(value);
    if (value && typeof value === "object" && !Array.isArray(value)) {
      var keys = Object.keys(value), mended = null, i, k;
      for (i = 0; i < keys.length; i++) {
        if (wellFormed(keys[i]) !== keys[i]) { mended = Object.create(null); break; }
      }
      if (mended) {
        for (i = 0; i < keys.length; i++) { k = keys[i]; mended[wellFormed(k)] = value[k]; }
        return mended;
      }
    }
    return value;
  }

  // JSON.stringify writes a lone surrogate as a lowercase \ud… escape, so a body without one is
  // already well formed and skips the slower walk.
  function bodyText(body) {
    var json = JSON.stringify(body);
    if (json === undefined || json.indexOf("\\ud") < 0) return json;
    return JSON.stringify(body, wellFormedValue);
  }

  function api(path, body) {
    var init = { method: "GET", headers: { "X-Token": TOKEN, "Content-Type": "application/json" } };
    if (body !== undefined) {
      init.method = "POST";
      init.body = bodyText(body);
    }
    return fetch(path, init).then(function (res) {
      return res.text().catch(function () { return ""; }).then(function (t) {
        var value;
        try { value = JSON.parse(t); } catch (e) { value = {}; }
        if (res.status >= 200 && res.status <= 299) return value;
        var msg = value && typeof value.error === "string" && value.error ? value.error : FAILED;
        throw new Error(msg);
      });
    }, function () {
      throw new Error(GONE);
    });
  }

  function hideToast() {
    clearTimeout(toastTimer);
    toastTimer = null;
    $("toast").hidden = true;
  }

  function toast(msg, buttons, bad) {
    var list = Array.isArray(buttons) ? buttons : [];
    var row = $("toastBtns");
    $("toastText").textContent = text(msg);
    row.textContent = "";
    list.forEach(function (entry) {
      var b = document.createElement("button");
      b.type = "button";
      b.className = "btn";
      b.textContent = text(entry && entry.label);
      b.addEventListener("click", function () {
        hideToast();
        if (entry && typeof entry.run === "function") entry.run();
      });
      row.appendChild(b);
    });
    $("toast").classList.toggle("bad", bad === true);
    $("toast").hidden = false;
    clearTimeout(toastTimer);
    toastTimer = setTimeout(hideToast, list.length ? 12000 : 5000);
  }

  function busy(msg) {
    var s = text(msg);
    $("busyText").textContent = s || "רגע...";
    $("busy").hidden = !s;
  }

  function openDialog(d) {
    // A second open of a shown dialog would push a focus it can never give back.
    if (!d || !d.hidden) return;
    lastFocus.push(document.activeElement);
    d.hidden = false;
    setTimeout(function () {
      if (d.hidden) return;
      var first = d.querySelector(FOCUSABLE) || d.querySelector("button");
      if (first) first.focus();
    }, 30);
  }

  function closeDialog(d) {
    if (!d || d.hidden) return;
    d.hidden = true;
    var back = lastFocus.pop();
    if (back && back.isConnected && typeof back.focus === "function") back.focus();
  }

  function open(id) { openDialog($(id)); }
  function close(id) { closeDialog($(id)); }

  var askRun = null, altRun = null;

  function ask(title, msg, yes, run, alt) {
    $("askTitle").textContent = text(title);
    $("askText").textContent = text(msg);
    $("askYes").textContent = text(yes) || "כן";
    askRun = run;
    var b = $("askAlt");
    if (alt) {
      b.textContent = text(alt.label);
      b.hidden = false;
      altRun = alt.run;
    } else {
      b.hidden = true;
      altRun = null;
    }
    open("askDlg");
  }

  function showAbout(first) {
    $("firstRun").hidden = !first;
    $("aboutX").hidden = !!first;
    open("about");
  }

  function openOutside(url) { api("/api/link", { url: url }).catch(ignore); }

  @@include:news.js@@

  function start(aboutText, onReady) {
    $("aboutText").textContent = text(aboutText);
    if (!heartbeat) {
      heartbeat = setInterval(function () {
        fetch("/alive", { cache: "no-store" }).catch(ignore);
      }, 5000);
    }
    return api("/api/state").then(function (state) {
      ready = function () {
        api("/api/accept", {}).catch(ignore);
        close("about");
        if (onReady && typeof onReady.firstRunDone === "function") onReady.firstRunDone();
      };
      if (!state || !state.prefs || state.prefs.accepted !== true) showAbout(true);
      setTimeout(function () { checkUpdates(true); }, 1500);
      return state;
    });
  }

  on("askYes", "click", function () {
    var run = askRun;
    close("askDlg");
    if (typeof run === "function") run();
  });
  on("askAlt", "click", function () {
    var run = altRun;
    close("askDlg");
    if (typeof run === "function") run();
  });
  on("toastX", "click", hideToast);
  on("aboutX", "click", function () { close("about"); });
  on("agree", "change", function () { $("startBtn").disabled = !$("agree").checked; });
  on("startBtn", "click", function () { if (ready) ready(); });
  on("siteBtn", "click", function () { openOutside(SITE); });
  on("updBtn", "click", function () { checkUpdates(false); });

  // A press that starts inside a dialog box and ends on the backdrop (selecting text, say) is no
  // click on the backdrop.
  document.addEventListener("pointerdown", function (e) { pressedOn = e.target; }, true);

  document.addEventListener("click", function (e) {
    var t = e.target, pressed = pressedOn;
    pressedOn = null;
    if (!t || typeof t.closest !== "function") return;
    var closer = t.closest("[data-close]");
    if (closer) {
      close(closer.getAttribute("data-close"));
      return;
    }
    if (t.classList.contains("overlay") && t.id !== "about") {
      if (pressed === null || pressed === t) closeDialog(t);
      return;
    }
    var a = t.closest("a[href^='https://']");
    if (a) {
      e.preventDefault();
      openOutside(a.href);
    }
  });

  document.addEventListener("keydown", function (e) {
    if (e.key !== "Escape") return;
    var shown = [].filter.call(document.querySelectorAll(".overlay"), function (o) { return !o.hidden; });
    var top = shown[shown.length - 1];
    var firstRun = $("firstRun");
    if (top && !(top.id === "about" && firstRun && !firstRun.hidden)) {
      closeDialog(top);
      e.preventDefault();
    } else if ($("toast") && !$("toast").hidden) {
      hideToast();
    }
  });

  return {
    $: $, api: api, toast: toast, busy: busy, open: open, close: close,
    ask: ask, showAbout: showAbout, start: start
  };
})();
