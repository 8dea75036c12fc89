#include "docout/docx_description.h"

#include <rapidjson/document.h>

#include "common/text.h"
#include "server/body.h"

namespace {

using Value = rapidjson::Value;

bool keyIs(const Value& key, std::string_view want) {
  return keyMatches(std::string_view(key.GetString(), key.GetStringLength()), want);
}

// Each reader leaves its target alone for null and gives false for a value of another JSON type.
bool readText(const Value& v, std::string& out) {
  if (v.IsNull()) return true;
  if (!v.IsString()) return false;
  out.assign(v.GetString(), v.GetStringLength());
  return true;
}

bool readFlag(const Value& v, bool& out) {
  if (v.IsNull()) return true;
  if (!v.IsBool()) return false;
  out = v.GetBool();
  return true;
}

// Only integer literals within 64 bits count: 12.5, 12.0 and 1e2 are not integers here.
bool readInt(const Value& v, int64_t& out) {
  if (v.IsNull()) return true;
  if (!v.IsInt64()) return false;
  out = v.GetInt64();
  return true;
}

template <class T, class Read>
bool readList(const Value& v, std::vector<T>& out, Read read) {
  if (v.IsNull()) return true;
  if (!v.IsArray()) return false;
  out.clear();
  out.reserve(v.Size());
  for (const Value& item : v.GetArray()) {
    out.emplace_back();
    if (!read(item, out.back())) return false;
  }
  return true;
}

// Walks an object's members in order; field(key, value) gives false for a wrong type. Members it
// does not know are skipped without a look.
template <class Field>
bool readObject(const Value& v, Field field) {
  if (v.IsNull()) return true;
  if (!v.IsObject()) return false;
  for (const auto& m : v.GetObject()) {
    if (!field(m.name, m.value)) return false;
  }
  return true;
}

bool readRun(const Value& v, DocRun& run) {
  return readObject(v, [&](const Value& k, const Value& m) {
    if (keyIs(k, "text")) return readText(m, run.text);
    if (keyIs(k, "img")) return readText(m, run.img);
    if (keyIs(k, "w")) return readInt(m, run.w);
    if (keyIs(k, "h")) return readInt(m, run.h);
    if (keyIs(k, "b")) return readFlag(m, run.b);
    if (keyIs(k, "color")) return readText(m, run.color);
    if (keyIs(k, "size")) return readInt(m, run.size);
    if (keyIs(k, "pic")) return readInt(m, run.pic);
    return true;
  });
}

bool readRuns(const Value& v, std::vector<DocRun>& runs) { return readList(v, runs, readRun); }

bool readCell(const Value& v, DocCell& cell) {
  return readObject(v, [&](const Value& k, const Value& m) {
    if (keyIs(k, "paras")) return readList(m, cell.paras, readRuns);
    if (keyIs(k, "shade")) return readText(m, cell.shade);
    if (keyIs(k, "align")) return readText(m, cell.align);
    return true;
  });
}

bool readRow(const Value& v, std::vector<DocCell>& row) { return readList(v, row, readCell); }

// Every member is read whatever the kind, so a wrong type fails the body even where the writer
// would not use the member.
bool readBlock(const Value& v, DocBlock& block) {
  return readObject(v, [&](const Value& k, const Value& m) {
    if (keyIs(k, "t")) return readText(m, block.t);
    if (keyIs(k, "runs")) return readRuns(m, block.runs);
    if (keyIs(k, "align")) return readText(m, block.align);
    if (keyIs(k, "rows")) return readList(m, block.rows, readRow);
    if (keyIs(k, "head")) return readFlag(m, block.head);
    if (keyIs(k, "widths")) return readList(m, block.widths, readInt);
    if (keyIs(k, "height")) return readInt(m, block.height);
    if (keyIs(k, "border")) return readText(m, block.border);
    if (keyIs(k, "rule")) return readText(m, block.rule);
    if (keyIs(k, "space")) return readInt(m, block.space);
    if (keyIs(k, "keep")) return readFlag(m, block.keep);
    if (keyIs(k, "center")) return readFlag(m, block.center);
    return true;
  });
}

bool readDoc(const Value& v, Doc& doc) {
  return readObject(v, [&](const Value& k, const Value& m) {
    if (keyIs(k, "title")) return readText(m, doc.title);
    if (keyIs(k, "credit")) return readText(m, doc.credit);
    if (keyIs(k, "blocks")) return readList(m, doc.blocks, readBlock);
    if (keyIs(k, "pics")) return readList(m, doc.pics, readText);
    return true;
  });
}

}  // namespace

std::optional<DocxRequest> readDocxRequest(std::string_view body) {
  auto span = firstJsonValue(body);
  if (!span) return std::nullopt;
  rapidjson::Document json;
  // Iterative, so a deeply nested body cannot exhaust the stack.
  json.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag>(
      body.data() + span->begin, span->end - span->begin);
  if (json.HasParseError() || !json.IsObject()) return std::nullopt;
  DocxRequest req;
  bool ok = readObject(json, [&](const Value& k, const Value& m) {
    if (keyIs(k, "name")) return readText(m, req.name);
    if (keyIs(k, "doc")) return readDoc(m, req.doc);
    return true;
  });
  if (!ok) return std::nullopt;
  return req;
}
