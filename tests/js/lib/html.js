"use strict";
// A tiny reader for the markup the copies are made of: double-quoted attributes, no comments,
// escaped text. It throws on anything else, so malformed markup fails the test that reads it.

const VOID = new Set(["br", "img"]);
const ENT = { "&amp;": "&", "&lt;": "<", "&gt;": ">", "&quot;": '"', "&#39;": "'" };

function decode(t) {
  return t.replace(/&[^;]*;/g, (e) => {
    if (!(e in ENT)) throw new Error("unknown entity " + e);
    return ENT[e];
  });
}

function readTag(raw) {
  let i = 0;
  while (i < raw.length && raw[i] !== " ") i++;
  const el = { tag: raw.slice(0, i), attrs: [], children: [] };
  while (i < raw.length) {
    if (raw[i] === " ") { i++; continue; }
    const eq = raw.indexOf("=", i);
    if (eq < 0 || raw[eq + 1] !== '"') throw new Error("attribute without a quoted value in <" + raw + ">");
    const close = raw.indexOf('"', eq + 2);
    if (close < 0) throw new Error("unclosed attribute in <" + raw + ">");
    el.attrs.push([raw.slice(i, eq), decode(raw.slice(eq + 2, close))]);
    i = close + 1;
  }
  return el;
}

function parse(html) {
  const root = { tag: "#root", attrs: [], children: [] };
  const stack = [root];
  let i = 0;
  while (i < html.length) {
    if (html[i] === "<") {
      const end = html.indexOf(">", i);
      if (end < 0) throw new Error("unclosed tag at " + i);
      const raw = html.slice(i + 1, end);
      if (raw[0] === "/") {
        const top = stack.pop();
        if (!top || top.tag !== raw.slice(1)) {
          throw new Error("</" + raw.slice(1) + "> closes <" + (top && top.tag) + "> at " + i);
        }
      } else {
        const el = readTag(raw);
        stack[stack.length - 1].children.push(el);
        if (!VOID.has(el.tag)) stack.push(el);
      }
      i = end + 1;
    } else {
      let j = html.indexOf("<", i);
      if (j < 0) j = html.length;
      stack[stack.length - 1].children.push({ text: decode(html.slice(i, j)) });
      i = j;
    }
  }
  if (stack.length !== 1) throw new Error("unclosed <" + stack[stack.length - 1].tag + ">");
  return root;
}

function attr(el, name) {
  const a = el.attrs && el.attrs.find((p) => p[0] === name);
  return a ? a[1] : undefined;
}

const cls = (el) => attr(el, "class");
const kids = (el) => el.children.filter((c) => c.tag);

// Text with every br read as a line feed.
function text(el) {
  if (el.text !== undefined) return el.text;
  if (el.tag === "br") return "\n";
  return el.children.map(text).join("");
}

function all(el, pred, out = []) {
  for (const c of el.children || []) {
    if (c.tag) {
      if (pred(c)) out.push(c);
      all(c, pred, out);
    }
  }
  return out;
}

const byClass = (el, c) => all(el, (x) => cls(x) === c);

// A compact picture of an element's shape: "div.ln[b,span]".
function shape(el) {
  const c = cls(el);
  const me = el.tag + (c ? "." + c.replace(/ /g, ".") : "");
  const k = kids(el);
  return k.length ? me + "[" + k.map(shape).join(",") + "]" : me;
}

module.exports = { parse, attr, cls, kids, text, all, byClass, shape };
