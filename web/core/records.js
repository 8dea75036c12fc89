  function field(x) {
    var t = at(x, "type");
    var type = typeEntry(t) ? t : "line";
    var r = {
      id: str(at(x, "id"), 30) || uid(),
      type: type,
      label: str(at(x, "label"), 400),
      half: bool(at(x, "half"), false),
      value: str(at(x, "value"), 200),
      name: bool(at(x, "name"), false)
    };
    TYPES[type].bound(r, x);
    return r;
  }

  function isDateKey(v) {
    if (typeof v !== "string" || v.length !== 10) return false;
    for (var i = 0; i < 10; i++) {
      var c = v.charCodeAt(i);
      if (i === 4 || i === 7) {
        if (c !== 45) return false;
      } else if (c < 48 || c > 57) {
        return false;
      }
    }
    return true;
  }

  function form(x) {
    var list = at(x, "fields"), fields = [];
    if (Array.isArray(list)) {
      var n = Math.min(list.length, 80);
      for (var i = 0; i < n; i++) fields.push(field(list[i]));
    }
    var date = at(x, "date");
    return {
      id: str(at(x, "id"), 30) || uid(),
      title: clean(at(x, "title"), 120) || "טופס",
      kind: str(at(x, "kind"), 30),
      intro: str(at(x, "intro"), 2000),
      fields: fields,
      tear: bool(at(x, "tear"), false),
      tearText: str(at(x, "tearText"), 600),
      half: bool(at(x, "half"), false),
      names: str(at(x, "names"), 20000),
      date: isDateKey(date) ? date : "",
      updated: Math.round(num(at(x, "updated"), 0, 9e15, Date.now()))
    };
  }

  function blank() {
    return {
      forms: [],
      cur: "",
      settings: { org: "", sub: "", phone: "", address: "", logo: "", signer: "" },
      lists: []
    };
  }

  function logoOf(v) {
    if (typeof v !== "string" || v.length >= 400000) return "";
    if (v.indexOf("data:image/png;base64,") === 0 || v.indexOf("data:image/jpeg;base64,") === 0) return v;
    return "";
  }

  function normalize(x) {
    var d = blank();
    if (x === null || typeof x !== "object") return d;
    var list = at(x, "forms");
    if (Array.isArray(list)) {
      var n = Math.min(list.length, 2000);
      for (var i = 0; i < n; i++) d.forms.push(form(list[i]));
    }
    var cur = at(x, "cur");
    d.cur = byId(d.forms, cur) ? cur : d.forms.length ? d.forms[0].id : "";
    var s = at(x, "settings");
    d.settings = {
      org: clean(at(s, "org"), 80),
      sub: clean(at(s, "sub"), 120),
      phone: clean(at(s, "phone"), 40),
      address: clean(at(s, "address"), 120),
      logo: logoOf(at(s, "logo")),
      signer: clean(at(s, "signer"), 60)
    };
    d.lists = classLists(at(x, "lists"));
    return d;
  }
