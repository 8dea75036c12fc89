  // The site channel: the newer-version check and the announcement bar. It lives inside Base and
  // keeps the last answer of /api/news in Base's `news`.

  function checkUpdates(quiet) {
    var out = $("updText");
    if (!quiet && out) {
      out.hidden = false;
      out.textContent = "בודקים...";
    }
    return api("/api/news").then(function (answer) {
      news = answer && typeof answer === "object" ? answer : null;
      var found = news || {};
      var latest = typeof found.latest === "string" ? found.latest : "";
      var notes = typeof found.notes === "string" ? found.notes : "";
      var url = typeof found.url === "string" ? found.url : "";
      var download = function () { api("/api/link", { url: url }).catch(function () {}); };
      if (!quiet && out) {
        if (found.error) out.textContent = "לא הצלחנו לבדוק עכשיו. אולי אין חיבור לאינטרנט.";
        else if (found.newer) out.textContent = "יש גרסה חדשה: " + latest + (notes ? ". " + notes : "");
        else out.textContent = "יש לכם את הגרסה החדשה ביותר.";
        if (found.newer === true) {
          var get = document.createElement("button");
          get.type = "button";
          get.className = "btn btn--gold";
          get.textContent = "⬇ להורדת הגרסה החדשה";
          get.addEventListener("click", download);
          out.appendChild(document.createElement("br"));
          out.appendChild(get);
        }
      } else if (quiet && found.newer === true) {
        toast("יש גרסה חדשה של התוכנה (" + latest + "). העבודות השמורות יישארו.",
          [{ label: "⬇ להורדה", run: download }]);
      }
      showAd();
    }, function () {
      if (!quiet && out) out.textContent = "לא הצלחנו לבדוק עכשיו.";
    });
  }

  function showAd() {
    var bar = $("news");
    var list = news && Array.isArray(news.ads) ? news.ads : [];
    if (!bar) return;
    if (!list.length) {
      bar.hidden = true;
      return;
    }
    var first = list[0];
    var shown = first && typeof first === "object" ? first : {};
    var plain = function (v) { return typeof v === "string" ? v : v === undefined || v === null ? "" : String(v); };
    bar.textContent = "";

    var horn = document.createElement("span");
    horn.textContent = "📣";
    horn.style.fontSize = "22px";
    horn.setAttribute("aria-hidden", "true");
    bar.appendChild(horn);

    var p = document.createElement("p");
    if (plain(shown.title)) {
      var title = document.createElement("b");
      title.textContent = plain(shown.title);
      p.appendChild(title);
      p.appendChild(document.createTextNode(" "));
    }
    p.appendChild(document.createTextNode(plain(shown.text)));
    bar.appendChild(p);

    if (plain(shown.link)) {
      var more = document.createElement("button");
      more.type = "button";
      more.className = "btn btn--gold";
      more.textContent = plain(shown.label) || "לפרטים";
      more.addEventListener("click", function () {
        api("/api/link", { url: plain(shown.link) }).catch(function () {});
      });
      bar.appendChild(more);
    }

    var x = document.createElement("button");
    x.type = "button";
    x.className = "x";
    x.setAttribute("aria-label", "סגירת ההודעה");
    x.textContent = "×";
    x.addEventListener("click", function () {
      api("/api/adseen", { id: plain(shown.id) }).catch(function () {});
      // A check may have replaced the list while this one was on screen; take out this one only.
      var now = news && Array.isArray(news.ads) ? news.ads : [];
      var at = now.indexOf(first);
      if (at >= 0) now.splice(at, 1);
      showAd();
    });
    bar.appendChild(x);
    bar.hidden = false;
  }
