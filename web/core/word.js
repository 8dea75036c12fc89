  var CUT = "\u2702" + new Array(49).join(" -");

  // Width and height in pixels of a PNG or JPEG data URL, or null.
  function picSize(url) {
    var b64 = url.slice(url.indexOf(",") + 1), bin;
    try { bin = atob(url.indexOf("data:image/png;") === 0 ? b64.slice(0, 44) : b64); } catch (e) { return null; }
    var u = function (i) { return bin.charCodeAt(i); };
    if (bin.slice(1, 4) === "PNG" && bin.length >= 24) {
      return { w: ((u(16) << 24) | (u(17) << 16) | (u(18) << 8) | u(19)) >>> 0, h: ((u(20) << 24) | (u(21) << 16) | (u(22) << 8) | u(23)) >>> 0 };
    }
    // JPEG: walk the segments to the first frame header.
    for (var i = 2; u(0) === 0xFF && u(1) === 0xD8 && i + 9 < bin.length;) {
      if (u(i) !== 0xFF) return null;
      var m = u(i + 1);
      if (m >= 0xC0 && m <= 0xCF && m !== 0xC4 && m !== 0xC8 && m !== 0xCC) {
        return { w: (u(i + 7) << 8) | u(i + 8), h: (u(i + 5) << 8) | u(i + 6) };
      }
      i += 2 + ((u(i + 2) << 8) | u(i + 3));
    }
    return null;
  }

  // The logo as on paper: at most 30 mm wide and 16 mm high (85 by 45 points), never enlarged
  // beyond its own size (a pixel is three quarters of a point).
  function logoPts(url) {
    var px = picSize(url);
    if (!px || !px.w || !px.h) return { w: 45, h: 45 };
    var k = Math.min(0.75, 85 / px.w, 45 / px.h);
    return { w: Math.max(1, Math.round(px.w * k)), h: Math.max(1, Math.round(px.h * k)) };
  }

  // The printed letterhead, right to left: the logo, the name block beside it, the date at the
  // left edge, and a navy rule under them. A table without lines holds them side by side; the
  // logo is one picture of the document, however many copies show it.
  function wordLetterhead(s, f, pics) {
    if (!hasLetterhead(s)) return null;
    var row = [], widths = [];
    if (s.logo) {
      if (!pics.length) pics.push(s.logo);
      var pt = logoPts(s.logo);
      row.push({ paras: [[{ pic: 1, w: pt.w, h: pt.h }]] });
      widths.push(Math.ceil((pt.w + 12) * 100 / 510));
    }
    var under = [s.sub, s.address, s.phone].filter(function (v) { return !!v; }).join(" · ");
    var name = { paras: [[{ text: s.org, b: true, size: 14, color: "0B1D49" }]] };
    if (under) name.paras.push([{ text: under, size: 10, color: "5A6788" }]);
    row.push(name);
    widths.push(0);
    if (f.date) {
      row.push({ align: "end", paras: [[{ text: dShow(f.date), size: 10, color: "5A6788" }], [{ text: heb(f.date), size: 10, color: "5A6788" }]] });
      widths.push(24);
    }
    var used = widths.reduce(function (a, b) { return a + b; }, 0);
    widths[s.logo ? 1 : 0] = 100 - used;
    return { t: "table", border: "none", rule: "0B1D49", widths: widths, rows: [row] };
  }

  // One copy of the form; the copy's name goes into the fields marked for it, as on paper.
  function copyBlocks(s, f, nm, pics) {
    var blocks = [];
    var lh = wordLetterhead(s, f, pics);
    if (lh) blocks.push(lh);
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
      var entry = typeEntry(fields[i].type);
      if (entry) entry.word(fields[i], blocks, nm);
    }
    return blocks;
  }

  // One form to edit further, or with a list of names one copy per name, each on a page of its own.
  function docx(d, f, list) {
    var s = (d && d.settings) || {};
    var pics = [], blocks = [];
    var copies = Array.isArray(list) && list.length ? list : [""];
    for (var i = 0; i < copies.length; i++) {
      if (i) blocks.push({ t: "break" });
      Array.prototype.push.apply(blocks, copyBlocks(s, f, copies[i], pics));
    }
    var doc = { title: f.title, credit: CREDIT, blocks: blocks };
    if (pics.length) doc.pics = pics;
    return doc;
  }
