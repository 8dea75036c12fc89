var TOKEN = "__TOKEN__";
var Base = (function () {
  "use strict";

  var SITE = "https://quorvell.example/";
  var FAILED = "משהו לא הצליח. נסו שוב.";
  var GONE = "התוכנה לא עונה. אולי היא נסגרה? פתחו אותה שוב.";
  var FOCUSABLE = "input:not([type=hidden]),textarea,select,button:not(.x)";
  var TABBABLE = "a[href],button,input:not([type=hidden]),select,textarea,iframe,[tabindex]";

  var toastTimer = null;
  var lastFocus = [];
  var news = null;
  var heartbeat = null;
  var ready = null;
  var pressedOn = null;
  var shielded = [];
  var beforeToast = null;
  var beforeBusy = null;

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

  // A caller that keeps the body's text too (made by bodyText) hands it over as text, so that a
  // document of megabytes is written out once.
  function api(path, body, text) {
    var init = { method: "GET", headers: { "X-Token": TOKEN, "Content-Type": "application/json" } };
    if (body !== undefined) {
      init.method = "POST";
      init.body = text !== undefined ? text : bodyText(body);
    }
    return fetch(path, init).then(function (res) {
      return res.text().catch(function () { return ""; }).then(function (t) {
        var value;
        try { value = JSON.parse(t); } catch (e) { value = {}; }
        if (res.status >= 200 && res.status <= 299) return value;
        var msg = value && typeof value.error === "string" && value.error ? value.error : FAILED;
        var e = new Error(msg);
        e.status = res.status;
        throw e;
      });
    }, function () {
      throw new Error(GONE);
    });
  }

  function hideToast() {
    clearTimeout(toastTimer);
    toastTimer = null;
    var t = $("toast"), had = t.contains(document.activeElement);
    t.hidden = true;
    // A focus left inside the hidden toast would fall to the page body. The page stays where it is
    // scrolled: a click on the toast is no reason to jump back to where the user last typed.
    if (had) focusBack(beforeToast, true);
  }

  function toastHeld() {
    var t = $("toast");
    return t.contains(document.activeElement) || t.matches(":hover");
  }

  // A toast that holds the focus or the pointer is being read or used: it stays, and goes a little
  // after it is let go.
  function hideLater(ms) {
    clearTimeout(toastTimer);
    toastTimer = setTimeout(function due() {
      if (!toastHeld()) { hideToast(); return; }
      toastTimer = setTimeout(function wait() {
        var held = toastHeld();
        toastTimer = setTimeout(held ? wait : due, held ? 250 : 2000);
      }, 250);
    }, ms);
  }

  // A screen reader hears a live region change, not an element that appears; the text is put in a
  // moment after the region is emptied, so the same message twice is heard twice.
  function say(msg) {
    var el = $("say");
    if (!el) return;
    el.textContent = "";
    setTimeout(function () { el.textContent = msg; }, 60);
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
    say(text(msg));
    hideLater(list.length ? 12000 : 5000);
  }

  function busy(msg) {
    var s = text(msg), b = $("busy"), was = !b.hidden;
    if (s && !was) beforeBusy = document.activeElement;
    $("busyText").textContent = s || "רגע...";
    b.hidden = !s;
    shield();
    if (s && !was) {
      b.firstElementChild.focus();
    } else if (!s && was && (b.contains(document.activeElement) || document.activeElement === document.body)) {
      focusBack(beforeBusy);
    }
  }

  // ---- layers: the busy overlay or the top dialog holds the focus, the rest of the page is inert ----

  function overlays() {
    return [].filter.call(document.querySelectorAll(".overlay"), function (o) { return !o.hidden; });
  }
  function topLayer() {
    var b = $("busy"), list = overlays();
    return b && !b.hidden ? b : list[list.length - 1] || null;
  }

  // Everything beside the top layer and beside each of its ancestors is made inert, so no click,
  // Tab or screen reader reaches it; a toast over a dialog stays usable.
  function shield() {
    var top = topLayer(), toastEl = $("toast");
    shielded.forEach(function (el) { el.inert = false; });
    shielded = [];
    for (var n = top; n && n.parentElement && n !== document.body; n = n.parentElement) {
      [].forEach.call(n.parentElement.children, function (el) {
        if (el === n || el.inert || (el === toastEl && top.id !== "busy")) return;
        el.inert = true;
        shielded.push(el);
      });
    }
  }

  function shown(el) { return el.getClientRects().length > 0 && !el.closest("[inert]"); }

  // The places Tab stops at, in order; of a group of radio buttons only the checked one.
  function tabStops(root) {
    return [].filter.call(root.querySelectorAll(TABBABLE), function (el) {
      if (el.disabled || el.tabIndex < 0 || !shown(el)) return false;
      if (el.type === "radio" && el.name) {
        var group = [].filter.call(root.querySelectorAll('input[type=radio]'), function (r) {
          return r.name === el.name && !r.disabled && shown(r);
        });
        var on = group.filter(function (r) { return r.checked; })[0];
        return el === (on || group[0]);
      }
      return true;
    });
  }

  function firstFocus(d) {
    var marked = [].filter.call(d.querySelectorAll("[autofocus]"), function (el) { return !el.disabled && shown(el); })[0];
    if (marked) return marked;
    var list = [].filter.call(d.querySelectorAll(FOCUSABLE), function (el) { return !el.disabled && shown(el); });
    var first = list[0] || [].filter.call(d.querySelectorAll("button"), shown)[0];
    if (first && first.type === "radio" && first.name) {
      var on = [].filter.call(d.querySelectorAll("input[type=radio]"), function (r) {
        return r.name === first.name && r.checked && !r.disabled;
      })[0];
      if (on) return on;
    }
    return first || null;
  }

  function canFocus(el) {
    return !!el && el !== document.body && el.isConnected && typeof el.focus === "function" &&
      !el.disabled && shown(el);
  }

  // Gives the focus back, or when that element is gone, to the top layer, so it never falls to the body.
  function focusBack(el, stay) {
    if (canFocus(el)) { el.focus({ preventScroll: !!stay }); if (document.activeElement === el) return; }
    var top = topLayer();
    var next = top && (firstFocus(top) || tabStops(top)[0]);
    if (next) next.focus();
  }

  function openDialog(d) {
    // A second open of a shown dialog would push a focus it can never give back.
    if (!d || !d.hidden) return;
    lastFocus.push(document.activeElement);
    d.hidden = false;
    shield();
    // The page behind is inert now and has lost the focus: it goes into the dialog at once, and once
    // more a moment later should the dialog's content have been drawn after opening.
    var enter = function () {
      var first = !d.hidden && firstFocus(d);
      if (first) first.focus();
    };
    enter();
    setTimeout(function () { if (!d.contains(document.activeElement)) enter(); }, 30);
  }

  function closeDialog(d) {
    if (!d || d.hidden) return;
    // The browser lets go of a focus inside a hidden element only at its next drawing.
    if (d.contains(document.activeElement)) document.activeElement.blur();
    d.hidden = true;
    shield();
    focusBack(lastFocus.pop());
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
    // When the alternative is the choice that destroys, it wears the danger look and the first,
    // focused choice the plain one.
    var danger = !!(alt && alt.bad);
    $("askYes").className = danger ? "btn" : "btn btn--bad";
    b.className = danger ? "btn btn--bad" : "btn btn--gold";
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

  // Tab and Shift+Tab go round inside the top layer; the browser's own order does the rest.
  document.addEventListener("keydown", function (e) {
    if (e.key !== "Tab" || e.ctrlKey || e.altKey || e.metaKey) return;
    var top = topLayer();
    if (!top) return;
    var stops = tabStops(top), at = document.activeElement;
    if (!stops.length) { e.preventDefault(); return; }
    var first = stops[0], last = stops[stops.length - 1];
    if (!top.contains(at)) {
      e.preventDefault();
      (e.shiftKey ? last : first).focus();
    } else if (e.shiftKey && (at === first || at === top)) {
      e.preventDefault();
      last.focus();
    } else if (!e.shiftKey && at === last) {
      e.preventDefault();
      first.focus();
    }
  });

  // The browser scrolls to a focused element only when it lies outside the window, so one under the
  // sticky top bar or the signature at the foot would count as seen.
  function keepInSight(el) {
    if (!el.getBoundingClientRect || el.closest(".top,.sig,.overlay,.toast,.busy")) return;
    var bar = document.querySelector(".top");
    var floor = bar && getComputedStyle(bar).position === "sticky" ? bar.getBoundingClientRect().bottom : 0;
    var r = el.getBoundingClientRect(), foot = innerHeight - 80;
    if (r.bottom <= 0 || r.top >= innerHeight) return;
    if (r.top < floor + 4) scrollBy(0, r.top - floor - 12);
    else if (r.bottom > foot && r.height < foot - floor) scrollBy(0, r.bottom - foot);
  }

  document.addEventListener("focusin", function (e) {
    var t = $("toast");
    // The last place the focus had outside the toast, to go back to when the toast goes.
    if (t && !t.contains(e.target) && e.target !== document.body) beforeToast = e.target;
    keepInSight(e.target);
  });

  // Dialogs that other code shows or hides by their attribute are shielded too.
  new MutationObserver(function (list) {
    if (list.some(function (m) { return m.target.classList && m.target.classList.contains("overlay"); })) shield();
  }).observe(document.body, { subtree: true, attributes: true, attributeFilter: ["hidden"] });

  document.addEventListener("keydown", function (e) {
    if (e.key !== "Escape") return;
    // Nothing is closed under the busy overlay.
    if (!$("busy").hidden) { e.preventDefault(); return; }
    var top = overlays().pop();
    var firstRun = $("firstRun");
    if (top && !(top.id === "about" && firstRun && !firstRun.hidden)) {
      closeDialog(top);
      e.preventDefault();
    } else if ($("toast") && !$("toast").hidden) {
      hideToast();
    }
  });

  return {
    $: $, api: api, bodyText: bodyText, toast: toast, busy: busy, open: open, close: close,
    ask: ask, showAbout: showAbout, start: start
  };
})();
