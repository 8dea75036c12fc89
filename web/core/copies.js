  var CREDIT = "הופק בתוכנה החינמית \"Zemrilo\" של Quorvell · quorvell.example";

  var CSS = [
    // The browser prints its own date, address and title in the top and bottom margins of a page
    // when they have room. So the page has none there: every sheet, and every further page of a
    // long copy, carries those margins itself (print rules at the end).
    "@page{size:A4 portrait;margin:0 14mm}",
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
    ".lh.bare{border-bottom:0;padding-bottom:0;margin-bottom:2mm}",
    "h1{margin:0 0 3mm;font-size:17pt;color:#0b1d49;text-align:center}",
    ".half h1{font-size:14pt;margin-bottom:2mm}",
    ".intro{margin:0 0 4mm;white-space:pre-line}",
    ".half .intro{margin-bottom:2.5mm;font-size:10.5pt}",
    // A word longer than its line breaks where it must, so no caption, option or heading leaves the page.
    ".in{overflow-wrap:anywhere}",
    ".flds{display:grid;grid-template-columns:minmax(0,1fr) minmax(0,1fr);gap:3.2mm 8mm}",
    ".half .flds{gap:2mm 7mm}",
    ".f{grid-column:1/-1}",
    ".f.h{grid-column:auto}",
    // A caption too long for its line wraps, and the writing line follows on a line of its own.
    ".ln{display:flex;flex-wrap:wrap;gap:2mm;align-items:flex-end}",
    ".ln b{font-weight:600}",
    ".ln span{flex:1;min-width:30mm;border-bottom:1.2px solid #5a6788;min-height:6.5mm;padding:0 1mm;font-family:inherit;color:#0b1d49}",
    ".ln2{border-bottom:1.2px solid #5a6788;height:8mm}",
    ".hd2{font-size:12.5pt;font-weight:800;color:#0b1d49;border-bottom:1px solid #c9d0e0;padding-bottom:1mm;margin-top:1mm}",
    ".ck{display:flex;flex-wrap:wrap;gap:2mm 7mm;align-items:center}",
    ".ck i{display:inline-block;width:4.4mm;height:4.4mm;border:1.3px solid #5a6788;border-radius:1mm;margin-left:1.5mm;vertical-align:-.6mm}",
    "table{width:100%;border-collapse:collapse;margin-top:1mm}",
    "th{background:#eef1f8;border:1px solid #b9c1d6;padding:1mm 2mm;font-weight:600;text-align:right;font-size:10pt}",
    "td{border:1px solid #b9c1d6;height:8mm}",
    ".sg{display:flex;justify-content:space-between;gap:10mm;margin-top:2mm}",
    ".sg div{flex:1;display:flex;flex-wrap:wrap;gap:2mm;align-items:flex-end}",
    ".sg span{flex:1;min-width:20mm;border-bottom:1.2px solid #5a6788;height:8mm}",
    ".tear{margin-top:6mm;border-top:2px dashed #5a6788;padding-top:4mm;position:relative}",
    ".tear:before{content:'\u2702';position:absolute;top:-4.2mm;right:6mm;background:#fff;padding:0 1.5mm;font-size:12pt;color:#5a6788}",
    ".tear h2{margin:0 0 2mm;font-size:12pt;color:#0b1d49}",
    // Small and quiet, yet in the letterhead's grey-blue: a lighter grey is too faint to read.
    ".cr{position:fixed;bottom:-9mm;left:0;right:0;text-align:center;color:#5a6788;font-size:8pt}",
    "@media print{.pg{padding:12mm 0 14mm;-webkit-box-decoration-break:clone;box-decoration-break:clone}" +
      ".cr{bottom:5mm;line-height:1.5}}"
  ].join("");

  // Runs in the page that holds the copies, never at load time here. Both copies of a sheet take the
  // smaller of their scales, so the text of the two halves is of one size.
  var FIT = "var ss=document.querySelectorAll('.half');" +
    "for(var i=0;i<ss.length;i++){" +
    "var cs=ss[i].querySelectorAll('.copy'),k=1,j,c,b,st,s;" +
    "for(j=0;j<cs.length;j++){b=cs[j].firstElementChild;if(b)b.style.zoom='1';}" +
    "for(j=0;j<cs.length;j++){" +
    "c=cs[j];b=c.firstElementChild;if(!b)continue;" +
    "st=getComputedStyle(c);" +
    "s=(c.clientHeight-parseFloat(st.paddingTop)-parseFloat(st.paddingBottom)-2)/b.scrollHeight;" +
    "if(s>0&&s<k)k=s;}" +
    "if(k<1)for(j=0;j<cs.length;j++){b=cs[j].firstElementChild;if(b)b.style.zoom=k.toFixed(3);}" +
    "}";

  // The names of a form's list, at most max of them (NAMES_MAX when not given), in their order.
  function names(f, max) {
    return nameList(at(f, "names"), max === undefined ? NAMES_MAX : max);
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
    var date = f.date ? esc(dShow(f.date)) + "<br>" + esc(heb(f.date)) : "";
    // A date the form asks for heads the copy even without a letterhead: alone at the left, no rule.
    if (!hasLetterhead(s)) return date ? '<div class="lh bare"><div class="o"></div><div class="dt">' + date + "</div></div>" : "";
    var o = '<div class="lh">';
    if (s.logo) o += '<img alt="">';
    var under = [s.sub, s.address, s.phone].filter(function (v) { return !!v; }).join(" · ");
    o += '<div class="o"><b>' + esc(s.org) + "</b><span>" + esc(under) + "</span></div>";
    o += '<div class="dt">' + date + "</div>";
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
