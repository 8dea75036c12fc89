  function fieldOf(type, label, o) {
    o = o || {};
    o.type = type;
    o.label = label;
    return field(o);
  }

  // Fresh settings on every use, since fieldOf writes the type and label into them.
  function halfNamed() { return { half: true, name: true }; }
  function halfWidth() { return { half: true }; }

  function tpl(icon, name, build) {
    return { icon: icon, name: name, make: function () { return form(build()); } };
  }

  var TEMPLATES = {
    trip: tpl("\uD83D\uDE8C", "אישור יציאה לטיול", function () {
      return {
        kind: "trip",
        title: "אישור הורים ליציאה לטיול",
        intro: "הורים יקרים,\n" +
          "ביום ___________ נצא לטיול ל___________. היציאה בשעה _______ והחזרה משוערת בשעה _______.\n" +
          "נא למלא את הספח ולהחזיר עד ___________.",
        tear: true,
        tearText: "אני מאשר לבני להשתתף בטיול.",
        fields: [
          fieldOf("line", "שם התלמיד", halfNamed()),
          fieldOf("line", "כיתה", halfWidth()),
          fieldOf("line", "שם ההורה", halfWidth()),
          fieldOf("line", "טלפון לשעת חירום", halfWidth()),
          fieldOf("yesno", "אני מאשר לבני להשתתף בטיול"),
          fieldOf("line", "הערות (רגישויות, תרופות)", { lines: 2 }),
          fieldOf("sign", "חתימת ההורה")
        ]
      };
    }),
    reg: tpl("\uD83D\uDCDD", "טופס רישום", function () {
      return {
        kind: "reg",
        title: "טופס רישום",
        intro: "נא למלא את כל הפרטים בכתב ברור.",
        fields: [
          fieldOf("heading", "פרטי התלמיד"),
          fieldOf("line", "שם מלא", halfNamed()),
          fieldOf("date", "תאריך לידה", halfWidth()),
          fieldOf("line", "כיתה", halfWidth()),
          fieldOf("line", "בית ספר / תלמוד תורה", halfWidth()),
          fieldOf("line", "כתובת"),
          fieldOf("heading", "פרטי ההורים"),
          fieldOf("line", "שם האב", halfWidth()),
          fieldOf("line", "טלפון", halfWidth()),
          fieldOf("line", "שם האם", halfWidth()),
          fieldOf("line", "טלפון נוסף", halfWidth()),
          fieldOf("line", "דואר אלקטרוני (לא חובה)"),
          fieldOf("heading", "חשוב לדעת"),
          fieldOf("line", "רגישויות, תרופות או הערות", { lines: 2 }),
          fieldOf("check", "איך שמעתם עלינו", { options: ["חברים", "בית הספר", "מודעה", "אחר"] }),
          fieldOf("sign", "חתימת ההורה")
        ]
      };
    }),
    consent: tpl("\u2705", "אישור הורים כללי", function () {
      return {
        kind: "consent",
        title: "אישור הורים",
        intro: "הורים יקרים,\nאנו מבקשים את אישורכם ל___________________________.\nתודה על שיתוף הפעולה.",
        tear: true,
        tearText: "קראתי את המכתב ואני מאשר.",
        fields: [
          fieldOf("line", "שם התלמיד", halfNamed()),
          fieldOf("line", "כיתה", halfWidth()),
          fieldOf("yesno", "אני מאשר"),
          fieldOf("line", "שם ההורה", halfWidth()),
          fieldOf("sign", "חתימת ההורה")
        ]
      };
    }),
    pay: tpl("\uD83D\uDCB3", "טופס תשלום", function () {
      return {
        kind: "pay",
        title: "טופס תשלום",
        intro: "התשלום עבור ___________ הוא ______ ₪.",
        fields: [
          fieldOf("line", "שם התלמיד", halfNamed()),
          fieldOf("line", "כיתה", halfWidth()),
          fieldOf("line", "סכום ₪", halfWidth()),
          fieldOf("check", "אופן התשלום", { options: ["מזומן", "צ׳קים", "העברה בנקאית", "אשראי"] }),
          fieldOf("table", "פרטי הצ׳קים", { cols: ["מספר צ׳ק", "בנק", "תאריך", "סכום"], rows: 3 }),
          fieldOf("line", "שם המשלם", halfWidth()),
          fieldOf("sign", "חתימה")
        ]
      };
    }),
    early: tpl("\uD83D\uDD50", "אישור יציאה מוקדמת", function () {
      return {
        kind: "early",
        title: "בקשה ליציאה מוקדמת",
        intro: "",
        fields: [
          fieldOf("line", "שם התלמיד", halfNamed()),
          fieldOf("line", "כיתה", halfWidth()),
          fieldOf("date", "בתאריך", halfWidth()),
          fieldOf("line", "בשעה", halfWidth()),
          fieldOf("line", "הסיבה"),
          fieldOf("check", "איך יוצא", { options: ["ההורה יאסוף", "מבוגר אחר יאסוף", "יוצא לבד באישור ההורה"] }),
          fieldOf("line", "שם האוסף וטלפון"),
          fieldOf("sign", "חתימת ההורה")
        ]
      };
    }),
    health: tpl("\uD83E\uDE7A", "הצהרת בריאות לפעילות", function () {
      return {
        kind: "health",
        title: "הצהרת הורים על מצב בריאות",
        intro: "לקראת ___________ נבקש למלא את ההצהרה.",
        fields: [
          fieldOf("line", "שם התלמיד", halfNamed()),
          fieldOf("line", "כיתה", halfWidth()),
          fieldOf("yesno", "בני בריא ויכול להשתתף בכל הפעילות"),
          fieldOf("line", "מגבלות, רגישויות או תרופות קבועות", { lines: 2 }),
          fieldOf("line", "טלפון לשעת חירום", halfWidth()),
          fieldOf("line", "שם ההורה", halfWidth()),
          fieldOf("sign", "חתימת ההורה")
        ]
      };
    }),
    loan: tpl("\uD83D\uDCE6", "טופס השאלה (גמ״ח)", function () {
      return {
        kind: "loan",
        title: "טופס השאלה",
        intro: "הציוד מושאל בחינם ויש להחזירו שלם ונקי עד התאריך שנקבע.",
        fields: [
          fieldOf("line", "שם השואל", halfNamed()),
          fieldOf("line", "טלפון", halfWidth()),
          fieldOf("line", "כתובת"),
          fieldOf("table", "מה הושאל", { cols: ["פריט", "כמות", "מצב"], rows: 4 }),
          fieldOf("date", "תאריך השאלה", halfWidth()),
          fieldOf("date", "להחזיר עד", halfWidth()),
          fieldOf("line", "פיקדון / ערבות"),
          fieldOf("text", "אני מתחייב להחזיר את הציוד בזמן ובמצב שקיבלתי אותו, ולשלם על נזק או אובדן."),
          fieldOf("sign", "חתימת השואל")
        ]
      };
    }),
    "new": tpl("\uD83C\uDF92", "פרטים לתלמיד חדש", function () {
      return {
        kind: "new",
        title: "דף פרטים אישיים",
        intro: "",
        fields: [
          fieldOf("line", "שם מלא", halfNamed()),
          fieldOf("date", "תאריך לידה", halfWidth()),
          fieldOf("line", "כתובת"),
          fieldOf("line", "שם האב", halfWidth()),
          fieldOf("line", "טלפון", halfWidth()),
          fieldOf("line", "שם האם", halfWidth()),
          fieldOf("line", "טלפון", halfWidth()),
          fieldOf("line", "אחים ואחיות (שמות וגילאים)", { lines: 2 }),
          fieldOf("line", "מוסד קודם", halfWidth()),
          fieldOf("line", "כיתה קודמת", halfWidth()),
          fieldOf("line", "דברים שחשוב שנדע", { lines: 3 }),
          fieldOf("sign", "חתימת ההורה")
        ]
      };
    }),
    empty: tpl("\uD83D\uDCC4", "טופס ריק", function () {
      return {
        kind: "empty",
        title: "טופס חדש",
        intro: "",
        fields: [
          fieldOf("line", "שם", halfNamed()),
          fieldOf("line", "טלפון", halfWidth()),
          fieldOf("sign", "חתימה")
        ]
      };
    })
  };

  var SAMPLE_NAMES = ["יוסף כהנוביץ", "משה אלבז", "אהרן פרידמן", "דוד טננבאום", "שמואל עזרא", "יעקב רוזנטל"];

  function sample() {
    var d = blank();
    d.settings.org = "תלמוד תורה ״נטעי אורה״";
    d.settings.sub = "הנהלת המוסד";
    d.settings.phone = "02-5371846";
    d.settings.address = "רחוב הרקפות 17";
    d.settings.signer = "הנהלת התלמוד תורה";
    var trip = TEMPLATES.trip.make();
    trip.intro = "הורים יקרים,\n" +
      "ביום שלישי, י״ז בטבת, נצא עם כיתה ה׳ לטיול לגן לאומי עין חמד. היציאה בשעה 8:30 והחזרה משוערת בשעה 14:00.\n" +
      "יש להצטייד בכובע, בבקבוק מים ובארוחת צהריים.\n" +
      "נא למלא את הספח ולהחזיר עד יום ראשון.";
    trip.date = today();
    trip.names = SAMPLE_NAMES.join("\n");
    d.forms.push(trip);
    var reg = TEMPLATES.reg.make();
    reg.title = "טופס רישום לחוג משניות";
    reg.date = today();
    d.forms.push(reg);
    d.cur = trip.id;
    return d;
  }
