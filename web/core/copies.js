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
    return nameList(at(f, "names"), NAMES_MAX);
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

  function fieldHtml(fd, nm) {
    var o = fd.half ? '<div class="f h">' : '<div class="f">';
    var entry = typeEntry(fd.type);
    if (entry) o += entry.html(fd, esc(fd.label), nm);
    return o + "</div>";
  }

  // Both the printed copies and the Word file have a letterhead only with something to head.
  function hasLetterhead(s) {
    return !!(s.org || s.logo || s.phone);
  }

  // The logo is the picture of every letterhead's img through one rule of the stylesheet: written
  // into each copy, 500 copies made a page of hundreds of megabytes, and printed the same.
  function logoRule(logo) {
    return logo ? '.lh img{content:url("' + cssText(logo) + '")}' : "";
  }

  // Text for a CSS string: whatever could end the string, the url() or the style element that
  // holds it is written as an escape. A data address needs none.
  function cssText(v) {
    return v.replace(/[^A-Za-z0-9+\/=:;,._-]/g, function (c) { return "\\" + c.charCodeAt(0).toString(16) + " "; });
  }

  function letterhead(s, f) {
    if (!hasLetterhead(s)) return "";
    var o = '<div class="lh">';
    if (s.logo) o += '<img alt="">';
    var under = [s.sub, s.address, s.phone].filter(function (v) { return !!v; }).join(" · ");
    o += '<div class="o"><b>' + esc(s.org) + "</b><span>" + esc(under) + "</span></div>";
    o += '<div class="dt">' + (f.date ? esc(dShow(f.date)) + "<br>" + esc(heb(f.date)) : "") + "</div>";
    return o + "</div>";
  }

  // lh may carry the letterhead already made: it is the same for every copy of a job.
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

  function yes(p) {
    return !(p === false || p === 0 || p === "" || p === null || p === undefined);
  }

  function kitParts(job) {
    var d = normalize(at(job, "data"));
    var f = form(at(job, "form"));
    if (yes(at(job, "track"))) return trackParts(d, f, at(job, "copies"));
    var list = yes(at(job, "personal")) ? names(f) : [];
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
    return { title: f.title, css: CSS + logoRule(d.settings.logo), body: out.join("") };
  }
