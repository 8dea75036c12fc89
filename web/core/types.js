  // One entry per field type, in the order the editor offers them: its icon and caption, the keys
  // only its records carry, its markup on a copy and its blocks in Word. `bound` adds its own keys to
  // the record r made from x; `html` gets the escaped label and the copy's name; `word` pushes onto
  // the list of blocks, with the copy's name for a personal copy.
  var TYPES = {
    line: {
      icon: "\u270F\uFE0F",
      name: "שדה למילוי",
      bound: function (r, x) {
        r.lines = Math.round(num(at(x, "lines"), 1, 10, 1));
      },
      html: function (fd, lb, nm) {
        var o = fillHtml(fd, lb, nm);
        for (var i = 1; i < fd.lines; i++) o += '<div class="ln2"></div>';
        return o;
      },
      word: function (fd, blocks, nm) {
        fillWord(fd, blocks, nm);
        for (var k = 1; k < fd.lines; k++) blocks.push({ t: "p", runs: [{ text: U61 }] });
      }
    },
    date: {
      icon: "\uD83D\uDCC5",
      name: "תאריך",
      bound: function () {},
      html: fillHtml,
      word: fillWord
    },
    check: {
      icon: "\u2611\uFE0F",
      name: "תיבות סימון",
      bound: function (r, x) {
        var options = at(x, "options");
        r.options = Array.isArray(options) ? strList(options, 10, 80) : ["", ""];
      },
      html: function (fd, lb) {
        var opts = shown(fd.options || []);
        var o = '<div class="ck"><b>' + lb + ":</b>";
        for (var i = 0; i < opts.length; i++) o += "<span><i></i>" + esc(opts[i]) + "</span>";
        return o + "</div>";
      },
      word: function (fd, blocks) {
        blocks.push({
          t: "p", runs: [
            { text: fd.label + ":   ", b: true },
            { text: shown(fd.options || []).map(function (o) { return "\u2610 " + o; }).join("     ") }
          ]
        });
      }
    },
    yesno: {
      icon: "\uD83D\uDC4D",
      name: "מאשר / לא מאשר",
      bound: function () {},
      html: function (fd, lb) {
        return '<div class="ck"><b>' + lb + ":</b><span><i></i>כן</span><span><i></i>לא</span></div>";
      },
      word: function (fd, blocks) {
        blocks.push({ t: "p", runs: [{ text: fd.label + ":   ", b: true }, { text: "\u2610 כן      \u2610 לא" }] });
      }
    },
    text: {
      icon: "\uD83D\uDCC3",
      name: "טקסט",
      bound: function () {},
      html: function (fd, lb) {
        return "<div>" + lb.split("\n").join("<br>") + "</div>";
      },
      word: function (fd, blocks) {
        blocks.push({ t: "p", runs: [{ text: fd.label }] });
      }
    },
    heading: {
      icon: "\uD83D\uDD20",
      name: "כותרת משנה",
      bound: function () {},
      html: function (fd, lb) {
        return '<div class="hd2">' + lb + "</div>";
      },
      word: function (fd, blocks) {
        blocks.push({ t: "h2", runs: [{ text: fd.label }] });
      }
    },
    table: {
      icon: "\u25A6",
      name: "טבלה",
      bound: function (r, x) {
        var cols = at(x, "cols");
        r.cols = Array.isArray(cols) ? strList(cols, 6, 40) : ["", ""];
        r.rows = Math.round(num(at(x, "rows"), 1, 30, 4));
      },
      html: function (fd, lb) {
        var cols = shown(fd.cols || []), o = "", i;
        var n = cols.length || 1;
        if (fd.label) o += "<b>" + lb + ":</b>";
        o += "<table><thead><tr>";
        if (cols.length) for (i = 0; i < cols.length; i++) o += "<th>" + esc(cols[i]) + "</th>";
        else o += "<th></th>";
        o += "</tr></thead><tbody>";
        var row = "<tr>" + new Array(n + 1).join("<td></td>") + "</tr>";
        for (i = 0; i < fd.rows; i++) o += row;
        return o + "</tbody></table>";
      },
      word: function (fd, blocks) {
        var cols = shown(fd.cols || []);
        if (!cols.length) cols = [""];
        if (fd.label) blocks.push({ t: "p", keep: true, runs: [{ text: fd.label + ":", b: true }] });
        var rows = [cols.map(function (c) { return { paras: [[{ text: c, b: true }]], shade: "EEF1F8" }; })];
        for (var k = 0; k < fd.rows; k++) {
          rows.push(cols.map(function () { return { paras: [[{ text: "" }]] }; }));
        }
        blocks.push({ t: "table", head: true, height: 22, rows: rows });
      }
    },
    sign: {
      icon: "\uD83D\uDD8A\uFE0F",
      name: "חתימה",
      bound: function () {},
      html: function (fd, lb) {
        return '<div class="sg"><div><b>תאריך:</b><span></span></div><div><b>' +
          (fd.label ? lb : "חתימה") + ":</b><span></span></div></div>";
      },
      word: function (fd, blocks) {
        blocks.push({
          t: "p", space: 10,
          runs: [{ text: "תאריך: " + U14 + "          " + (fd.label || "חתימה") + ": " + U22 }]
        });
      }
    }
  };

  // What the editor shows of each type: an icon and a caption each, read-only.
  var FT = {};
  Object.keys(TYPES).forEach(function (k) { FT[k] = Object.freeze([TYPES[k].icon, TYPES[k].name]); });
  Object.freeze(FT);

  // The entry of a type key, or null for anything that is not exactly one of them.
  function typeEntry(t) {
    return typeof t === "string" && own(TYPES, t) ? TYPES[t] : null;
  }

  // Line and date fields print alike: the caption and a line holding the copy's name or the fixed fill.
  function fillHtml(fd, lb, nm) {
    var fill = fd.name && nm ? nm : fd.value;
    return '<div class="ln"><b>' + lb + ':</b><span>' + esc(fill) + "</span></div>";
  }

  function fillWord(fd, blocks, nm) {
    blocks.push({ t: "p", runs: [{ text: fd.label + ": ", b: true }, { text: (fd.name && nm) || fd.value || U38 }] });
  }

  var U14 = "______________", U22 = "______________________";
  var U38 = "______________________________________";
  var U61 = "_____________________________________________________________";
