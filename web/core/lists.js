  // One name per line. Names copied from a spreadsheet come with a tab between the columns
  // (family name, first name), which reads as one space.
  var NAMES_MAX = 500;
  var NAME_TABS = /[ ]*\t[\t ]*/g;
  function nameList(t, max) {
    var out = [];
    if (typeof t !== "string") return out;
    var lines = t.split("\n");
    for (var i = 0; i < lines.length && out.length < max; i++) {
      var nm = lines[i].replace(NAME_TABS, " ").replace(/[\u0000-\u001F]/g, "").replace(WS_ENDS, "");
      if (nm) out.push(nm);
    }
    return out;
  }

  // A class list is pasted once and copied into a form's names; the form keeps its own copy, so
  // what was printed stays as it was when the list changes later.
  var LISTS_MAX = 100;
  function classList(x) {
    return {
      id: str(at(x, "id"), 30) || uid(),
      name: clean(at(x, "name"), 60) || "רשימה",
      names: nameList(str(at(x, "names"), 20000), NAMES_MAX).join("\n")
    };
  }

  function classLists(v) {
    var out = [];
    if (!Array.isArray(v)) return out;
    var n = Math.min(v.length, LISTS_MAX);
    for (var i = 0; i < n; i++) out.push(classList(v[i]));
    return out;
  }
