  var CUT = "\u2702" + new Array(49).join(" -");

  function docx(d, f) {
    var s = (d && d.settings) || {};
    var blocks = [];
    if (s.org) {
      var under = [s.sub, s.address, s.phone].filter(function (v) { return !!v; }).join(" · ");
      blocks.push({
        t: "p", space: 10, runs: [
          { text: s.org, b: true, size: 14, color: "0B1D49" },
          { text: under ? "   " + under : "", color: "5A6788", size: 10 }
        ]
      });
    }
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
      if (entry) entry.word(fields[i], blocks);
    }
    return { title: f.title, credit: CREDIT, blocks: blocks };
  }
