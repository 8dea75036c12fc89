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
