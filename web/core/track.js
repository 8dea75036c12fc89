  // The secretary's list for the slips that come back: one row per name, boxes to tick and room
  // for a note. The header row repeats on every printed page.
  var TRACK_CSS = [
    ".track h1{margin-bottom:1mm}",
    ".track .sub{margin:0 0 3mm;text-align:center;color:#5a6788;font-size:10pt}",
    ".track table{table-layout:fixed}",
    ".track thead{display:table-header-group}",
    ".track tr{break-inside:avoid}",
    ".track td{height:9mm;padding:0 2mm}",
    ".track .n{width:11mm;text-align:center;color:#5a6788}",
    ".track .nm{width:64mm}",
    ".track .c{width:17mm;text-align:center}",
    ".track td i{display:inline-block;width:4.4mm;height:4.4mm;border:1.3px solid #5a6788;border-radius:1mm;vertical-align:-.6mm}"
  ].join("");

  // A form asks for money when it has an amount to write in or a way of paying to tick.
  var PAY_WORDS = /סכום|₪|תשלום|שולם|לשלם/;
  function asksPayment(f) {
    return f.fields.some(function (fd) {
      return (fd.type === "line" || fd.type === "check" || fd.type === "yesno") && PAY_WORDS.test(fd.label);
    });
  }

  function trackCols(f) {
    var cols = [["n", "#"], ["nm", "שם"], ["c", "הוחזר"]];
    if (asksPayment(f)) cols.push(["c", "שולם"]);
    cols.push(["", "הערות"]);
    return cols;
  }

  // Without names the list has as many numbered empty rows as copies asks for.
  function trackParts(d, f, copies) {
    var list = names(f);
    if (!list.length) {
      var n = Math.round(num(copies, 1, 500, 1));
      for (var c = 0; c < n; c++) list.push("");
    }
    var cols = trackCols(f), i, k;
    var o = '<div class="track">' + letterhead(d.settings, f) + "<h1>" + esc(f.title) + "</h1>" +
      '<p class="sub">רשימת מעקב · ' + list.length + (list.length === 1 ? " שם" : " שמות") + "</p><table><thead><tr>";
    for (k = 0; k < cols.length; k++) o += "<th" + (cols[k][0] ? ' class="' + cols[k][0] + '"' : "") + ">" + cols[k][1] + "</th>";
    o += "</tr></thead><tbody>";
    for (i = 0; i < list.length; i++) {
      o += '<tr><td class="n">' + (i + 1) + "</td><td>" + esc(list[i]) + "</td>";
      for (k = 2; k < cols.length - 1; k++) o += '<td class="c"><i></i></td>';
      o += "<td></td></tr>";
    }
    o += "</tbody></table></div>";
    return { title: f.title, css: CSS + TRACK_CSS + logoRule(d.settings.logo), body: o + '<div class="cr">' + esc(CREDIT) + "</div>" };
  }
