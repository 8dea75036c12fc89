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

  // The entries of a list of options or columns that show: texts with more than blanks.
  function shown(list) {
    var out = [];
    for (var i = 0; i < list.length; i++) {
      if (typeof list[i] === "string" && list[i].trim()) out.push(list[i]);
    }
    return out;
  }
