var Core = (function () {
  "use strict";

  // Each concern of the model lives in a file of its own, joined in here at build time. Together
  // they are one scope: a later file may use what an earlier one defines.

  // ---- Text and numbers -------------------------------------------------
@@include:text.js@@

  // ---- Field types ------------------------------------------------------
@@include:types.js@@

  // ---- Records ----------------------------------------------------------
@@include:records.js@@

  // ---- Names and class lists ---------------------------------------------
@@include:lists.js@@

  // ---- Dates ------------------------------------------------------------
@@include:dates.js@@

  // ---- Templates --------------------------------------------------------
@@include:templates.js@@

  // ---- Printable copies -------------------------------------------------
@@include:copies.js@@

  // ---- Tick-off list ----------------------------------------------------
@@include:track.js@@

  // ---- Word export ------------------------------------------------------
@@include:word.js@@

  return {
    esc: esc,
    clean: clean,
    num: num,
    uid: uid,
    byId: byId,
    FT: FT,
    field: field,
    form: form,
    blank: blank,
    normalize: normalize,
    classList: classList,
    LISTS_MAX: LISTS_MAX,
    TEMPLATES: TEMPLATES,
    sample: sample,
    today: today,
    dShow: dShow,
    heb: heb,
    names: names,
    NAMES_MAX: NAMES_MAX,
    kitParts: kitParts,
    FIT: FIT,
    CREDIT: CREDIT,
    unpack: unpack,
    docx: docx
  };
})();
if (typeof module === "object" && module) module.exports = Core;
