// Building Word packages: each template's description (tests/fixtures/docx, written from
// Core.docx of the template with the sample's letterhead), a 2000-paragraph document, the same
// one that bench/docx_npm.mjs builds with the npm package "docx", and the personal copies of 500
// names that bench/docx_personal.mjs writes (its file named by ZEMRILO_PERSONAL_BODY).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "docout/docx_description.h"
#include "docout/docx_package.h"

namespace {

// Each key names both a fixture file and a benchmark, such as trip.json and BM_Template/trip, so a
// new entry needs its JSON file as well.
const char* const templates[] = {"trip", "reg", "consent", "pay", "early", "health", "loan", "new", "empty"};

// Reads the file as raw bytes. A file that cannot be opened gives an empty string, and the
// caller's check of the parsed request has to catch it.
std::string fixture(const std::string& key) {
  std::ifstream in(std::string(ZEMRILO_SOURCE_DIR) + "/tests/fixtures/docx/" + key + ".json",
                   std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

DocRun textRun(std::string text) {
  DocRun r;
  r.text = std::move(text);
  return r;
}

// Builds 2001 blocks: a centred heading and 2000 paragraphs, each with a bold numbered label
// followed by a plain run of the same line.
Doc longDocument() {
  const std::string line =
      "ביום ___________ נצא לטיול ל___________. היציאה בשעה _______ והחזרה משוערת בשעה _______.";
  Doc doc;
  doc.title = "מסמך של 2000 פסקאות";
  doc.credit = "הופק בתוכנה החינמית \"Zemrilo\" של Quorvell · quorvell.example";
  DocBlock h1;
  h1.t = "h1";
  h1.align = "center";
  h1.runs = {textRun(doc.title)};
  doc.blocks.push_back(h1);
  for (int i = 1; i <= 2000; ++i) {
    DocBlock p;
    p.t = "p";
    DocRun label = textRun("פסקה " + std::to_string(i) + ": ");
    label.b = true;
    p.runs = {label, textRun(line)};
    doc.blocks.push_back(std::move(p));
  }
  return doc;
}

// Parses the fixture once, outside the loop, so the time covers makeDocx alone. An unreadable
// fixture is reported as an error of this benchmark and the others still run.
void buildTemplate(benchmark::State& state, const std::string& key) {
  auto req = readDocxRequest(fixture(key));
  if (!req) {
    state.SkipWithError(("fixture " + key + " unreadable").c_str());
    return;
  }
  std::size_t size = 0;
  for (auto _ : state) {
    auto out = makeDocx(req->doc.title, req->doc.credit, req->doc.blocks);
    size = out->size();
    // Nothing else reads the bytes, so this keeps the compiler from discarding the work being
    // timed.
    benchmark::DoNotOptimize(out->data());
  }
  state.counters["bytes"] = static_cast<double>(size);
}

// The Doc is ready before the loop starts, so the difference from BM_LongDocumentFromBody is the
// cost of reading the body.
void BM_LongDocument(benchmark::State& state) {
  Doc doc = longDocument();
  std::size_t size = 0;
  for (auto _ : state) {
    auto out = makeDocx(doc.title, doc.credit, doc.blocks);
    size = out->size();
    benchmark::DoNotOptimize(out->data());
  }
  state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_LongDocument)->Unit(benchmark::kMillisecond);

// The same document as the page would post it: reading the body is part of an export.
std::string longBody() {
  Doc doc = longDocument();
  // Escapes quotes and backslashes and copies other bytes unchanged. That is enough for this
  // document, whose texts hold no control characters; a text with a line break would need more.
  auto q = [](const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    return out + "\"";
  };
  std::string body = "{\"name\":" + q(doc.title) + ",\"doc\":{\"title\":" + q(doc.title) +
                     ",\"credit\":" + q(doc.credit) + ",\"blocks\":[";
  for (std::size_t i = 0; i < doc.blocks.size(); ++i) {
    const DocBlock& b = doc.blocks[i];
    if (i) body += ",";
    // Empty align and false b are left out, so the reader's defaults fill them in. A paragraph
    // comes out as {"t":"p","runs":[{"text":"...","b":true},{"text":"..."}]}.
    body += "{\"t\":" + q(b.t) + (b.align.empty() ? "" : ",\"align\":" + q(b.align)) + ",\"runs\":[";
    for (std::size_t k = 0; k < b.runs.size(); ++k) {
      if (k) body += ",";
      body += "{\"text\":" + q(b.runs[k].text) + (b.runs[k].b ? ",\"b\":true}" : "}");
    }
    body += "]}";
  }
  return body + "]}}";
}

// The body is built once before the loop, and each round parses it afresh before writing the
// package.
void BM_LongDocumentFromBody(benchmark::State& state) {
  std::string body = longBody();
  for (auto _ : state) {
    auto req = readDocxRequest(body);
    auto out = makeDocx(req->doc.title, req->doc.credit, req->doc.blocks);
    benchmark::DoNotOptimize(out->data());
  }
  state.counters["body_bytes"] = static_cast<double>(body.size());
}
BENCHMARK(BM_LongDocumentFromBody)->Unit(benchmark::kMillisecond);

// What an export of 500 personal copies does: read the posted body, build the package.
void BM_PersonalCopies500(benchmark::State& state) {
  // With the variable unset the file name is empty, the stream does not open and the body stays
  // empty.
  const char* file = std::getenv("ZEMRILO_PERSONAL_BODY");
  std::ifstream in(file ? file : "", std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  std::string body = s.str();
  // This trial read is outside the timing and lets the loop below use the parsed request without
  // testing it again.
  if (!readDocxRequest(body)) {
    state.SkipWithError("no personal body: run bench/docx_personal.mjs FILE and set ZEMRILO_PERSONAL_BODY");
    return;
  }
  std::size_t size = 0;
  for (auto _ : state) {
    auto req = readDocxRequest(body);
    // The pictures go along here because runs can show them by number instead of carrying their
    // own data URL.
    auto out = makeDocx(req->doc.title, req->doc.credit, req->doc.blocks, req->doc.pics);
    size = out->size();
    benchmark::DoNotOptimize(out->data());
  }
  state.counters["bytes"] = static_cast<double>(size);
  state.counters["body_bytes"] = static_cast<double>(body.size());
}
BENCHMARK(BM_PersonalCopies500)->Unit(benchmark::kMillisecond);

// The initialiser of this constant runs before main, which is when the templates must be
// registered to be found. The value itself is not used; it just gives the loop a place to run.
const int registered = [] {
  for (const char* key : templates) {
    // The key is passed on as a std::string and becomes the second argument of buildTemplate.
    benchmark::RegisterBenchmark((std::string("BM_Template/") + key).c_str(), buildTemplate,
                                 std::string(key))
        ->Unit(benchmark::kMicrosecond);
  }
  return 0;
}();

}  // namespace

BENCHMARK_MAIN();
