// ParseSpec: decodes a transform spec's bytes into a Spec under the user-JSON rules of
// util::json::ObjectFields, then validates it. Tested by tests/model/spec_decode_test.cc.
//
// Two keys of an output are not decoded field by field:
// - `preamble` is kept as the value's verbatim text while the rest of the output decodes, then
//   read as a list of elements or as one object that stands for a single element; the older
//   `section.preamble` lines become the preamble when the output has none of its own.
// - `inject` may list `rows`, or give `names` plus `constants` as a shorthand for one row per
//   name; the shorthand is expanded here so the engine only ever sees rows.
// A nested object given twice is decoded over the earlier one (its fields merge, later wins);
// a list given twice is replaced.
#include <algorithm>
#include <optional>

#include "model/spec.h"
#include "util/json.h"
#include "util/quote.h"
#include "util/text.h"

namespace corvane::model {

namespace {

using util::Ok;
using util::Status;
using util::json::Kind;
using util::json::ObjectFields;
using util::json::Value;

using StringMap = std::vector<std::pair<std::string, std::string>>;

struct DecodeContext {
  std::string_view doc;
  // An error that must reach the caller without the key path the decoders add on the way out.
  std::optional<util::Error> unwrapped;
};

// Decodes a JSON array item by item into fresh elements; a null item gives a default element.
// Errors name the item's index.
template <class T, class Fn>
Status decodeItems(const Value& v, std::vector<T>* out, Fn decode_item) {
  if (v.IsNull()) return Ok();
  if (v.kind != Kind::kArray) {
    return util::Failf("cannot decode {} into a list", util::json::KindName(v.kind));
  }
  std::vector<T> items;
  items.reserve(v.items.size());
  for (std::size_t i = 0; i < v.items.size(); ++i) {
    T item{};
    if (!v.items[i].IsNull()) {
      if (auto st = decode_item(v.items[i], &item); !st) {
        return util::WrapFail(st.error(), fmt::format("[{}]: ", i));
      }
    }
    items.push_back(std::move(item));
  }
  *out = std::move(items);
  return Ok();
}

// Sets each entry of `src` in `dst`: a column already there takes the new value in place, a new
// one is appended.
void setEntries(const StringMap& src, StringMap* dst) {
  for (const auto& [key, value] : src) {
    auto it = std::find_if(dst->begin(), dst->end(), [&](const auto& e) { return e.first == key; });
    if (it != dst->end()) {
      it->second = value;
    } else {
      dst->emplace_back(key, value);
    }
  }
}

// An object of strings decoded over `out`, so a map given twice merges.
Status decodeStringMapOver(const Value& v, StringMap* out) {
  StringMap decoded;
  if (auto st = util::json::Decode(v, &decoded); !st) return st;
  setEntries(decoded, out);
  return Ok();
}

// Decodes `v` into the optional object, creating it on first sight and merging afterwards.
template <class T, class Fn>
Status decodeOptional(const Value& v, std::optional<T>* out, Fn decode) {
  if (!out->has_value()) out->emplace();
  return decode(v, &**out);
}

Status decodeColumn(const Value& v, Column* c) {
  return ObjectFields()
      .Bind("name", &c->name)
      .Bind("header", &c->header)
      .Bind("type", &c->type)
      .Bind("dateLayout", &c->date_layout)
      .DecodeObject(v);
}

Status decodeFixedWidthField(const Value& v, FixedWidthField* f) {
  return ObjectFields().Bind("name", &f->name).Bind("width", &f->width).DecodeObject(v);
}

Status decodeOptionalString(const Value& v, std::optional<std::string>* out) {
  std::string text;
  if (auto st = util::json::Decode(v, &text); !st) return st;
  *out = std::move(text);
  return Ok();
}

Status decodeOptionalInteger(const Value& v, std::optional<std::int64_t>* out) {
  std::int64_t n = 0;
  if (auto st = util::json::Decode(v, &n); !st) return st;
  *out = n;
  return Ok();
}

// "sheet": a name (string) or a 1-based position (integer).
Status decodeSheet(const Value& v, Schema* s) {
  if (v.kind == Kind::kString) {
    s->sheet_name = v.text;
    s->sheet_position.reset();
    return Ok();
  }
  if (v.kind != Kind::kNumber) {
    return util::Failf("cannot decode {} into a sheet name or position",
                       util::json::KindName(v.kind));
  }
  std::int64_t position = 0;
  if (auto st = util::json::Decode(v, &position); !st) return st;
  s->sheet_name.reset();
  s->sheet_position = position;
  return Ok();
}

// "pdfColumnAliases": an object of word lists; a column given twice keeps its first place and
// takes the later list.
Status decodeColumnAliases(const Value& v,
                           std::vector<std::pair<std::string, std::vector<std::string>>>* out) {
  if (v.kind != Kind::kObject) {
    return util::Failf("cannot decode {} into an object of word lists",
                       util::json::KindName(v.kind));
  }
  std::vector<std::pair<std::string, std::vector<std::string>>> aliases;
  for (const util::json::Member& m : v.members) {
    std::vector<std::string> words;
    if (auto st = util::json::Decode(m.value, &words); !st) {
      return util::WrapFail(st.error(), m.key + ": ");
    }
    auto it = std::find_if(aliases.begin(), aliases.end(),
                           [&](const auto& a) { return a.first == m.key; });
    if (it != aliases.end()) {
      it->second = std::move(words);
    } else {
      aliases.emplace_back(m.key, std::move(words));
    }
  }
  *out = std::move(aliases);
  return Ok();
}

Status decodePdfFlags(const Value& v, PdfFlags* f) {
  return ObjectFields()
      .Bind("column", &f->column)
      .Bind("values", &f->values)
      .Bind("critical", &f->critical)
      .DecodeObject(v);
}

Status decodePdfTarget(const Value& v, PdfTarget* p) {
  return ObjectFields()
      .Bind("letterheadImage", &p->letterhead_image)
      .Bind("letterheadLines", &p->letterhead_lines)
      .Bind("brandColor", &p->brand_color)
      .Bind("pageHeader", &p->page_header)
      .Add("pageFooter",
           [p](const Value& x) {
             std::string line;
             if (auto st = util::json::Decode(x, &line); !st) return st;
             p->page_footer = std::move(line);
             return Ok();
           })
      .Bind("layout", &p->layout)
      .Bind("pageSize", &p->page_size)
      .Bind("orientation", &p->orientation)
      .Add("flags", [p](const Value& x) { return decodeOptional(x, &p->flags, decodePdfFlags); })
      .DecodeObject(v);
}

Status decodeExcelTarget(const Value& v, ExcelTarget* e) {
  return ObjectFields()
      .Bind("styled", &e->styled)
      .Bind("cellTypes", &e->cell_types)
      .DecodeObject(v);
}

Status decodeJsonTarget(const Value& v, JsonTarget* j) {
  return ObjectFields()
      .Bind("pretty", &j->pretty)
      .Bind("cellTypes", &j->cell_types)
      .DecodeObject(v);
}

Status decodeSchema(const Value& v, Schema* s) {
  return ObjectFields()
      .Bind("format", &s->format)
      .Add("columns", [s](const Value& x) { return decodeItems(x, &s->columns, decodeColumn); })
      .Bind("headerRow", &s->header_row)
      .Bind("pdfTemplate", &s->pdf_template)
      .Bind("pdfTemplateFile", &s->pdf_template_file)
      .Add("pdfColumnAliases",
           [s](const Value& x) { return decodeColumnAliases(x, &s->pdf_column_aliases); })
      .Add("fixedWidthFields",
           [s](const Value& x) {
             return decodeItems(x, &s->fixed_width_fields, decodeFixedWidthField);
           })
      .Bind("skipLines", &s->skip_lines)
      .Add("delimiter", [s](const Value& x) { return decodeOptionalString(x, &s->delimiter); })
      .Add("encoding", [s](const Value& x) { return decodeOptionalString(x, &s->encoding); })
      .Bind("commentPrefix", &s->comment_prefix)
      .Bind("lazyQuotes", &s->lazy_quotes)
      .Add("sheet", [s](const Value& x) { return decodeSheet(x, s); })
      .Add("maxInputBytes",
           [s](const Value& x) { return decodeOptionalInteger(x, &s->max_input_bytes); })
      .Add("pdf", [s](const Value& x) { return decodeOptional(x, &s->pdf, decodePdfTarget); })
      .Add("excel", [s](const Value& x) { return decodeOptional(x, &s->excel, decodeExcelTarget); })
      .Add("json", [s](const Value& x) { return decodeOptional(x, &s->json, decodeJsonTarget); })
      .DecodeObject(v);
}

Status decodeMapping(const DecodeContext& ctx, const Value& v, Mapping* m) {
  return ObjectFields()
      .Bind("op", &m->op)
      .Bind("source", &m->source)
      .Bind("source_aliases", &m->source_aliases)
      .Bind("target", &m->target)
      .Bind("targets", &m->targets)
      .Add("config",
           [&ctx, m](const Value& x) {
             m->config = std::string(x.Raw(ctx.doc));
             return Ok();
           })
      .DecodeObject(v);
}

Status decodeMappings(const DecodeContext& ctx, const Value& v, std::vector<Mapping>* out) {
  return decodeItems(v, out,
                     [&ctx](const Value& x, Mapping* m) { return decodeMapping(ctx, x, m); });
}

Status decodePredicate(const Value& v, Predicate* p) {
  return ObjectFields()
      .Bind("field", &p->field)
      .Bind("op", &p->op)
      .Bind("value", &p->value)
      .Bind("values", &p->values)
      .Add("all", [p](const Value& x) { return decodeItems(x, &p->all, decodePredicate); })
      .Add("any", [p](const Value& x) { return decodeItems(x, &p->any, decodePredicate); })
      .Add("not",
           [p](const Value& x) {
             if (p->not_ == nullptr) p->not_ = std::make_shared<Predicate>();
             return decodePredicate(x, p->not_.get());
           })
      .DecodeObject(v);
}

Status decodeSection(const Value& v, Section* s) {
  return ObjectFields()
      .Bind("by", &s->by)
      .Bind("preamble", &s->preamble)
      .Bind("title_template", &s->title_template)
      .Bind("continuous_numbering", &s->continuous_numbering)
      .DecodeObject(v);
}

Status decodeSort(const Value& v, Sort* s) {
  return ObjectFields().Bind("by", &s->by).Bind("order", &s->order).DecodeObject(v);
}

Status decodeFooterMarker(const Value& v, FooterMarker* m) {
  return ObjectFields().Bind("text", &m->text).Bind("count", &m->count).DecodeObject(v);
}

Status decodeFooter(const Value& v, Footer* f) {
  return ObjectFields()
      .Bind("mode", &f->mode)
      .Bind("lines", &f->lines)
      .Add("marker",
           [f](const Value& x) { return decodeOptional(x, &f->marker, decodeFooterMarker); })
      .DecodeObject(v);
}

Status decodePreambleElement(const Value& v, PreambleElement* e) {
  return ObjectFields()
      .Bind("type", &e->type)
      .Bind("lines", &e->lines)
      .Bind("start_row", &e->start_row)
      .Bind("length", &e->length)
      .DecodeObject(v);
}

// The object form of a preamble: one element whose type is `mode`; it has no `length`.
Status decodePreambleObject(const Value& v, PreambleElement* e) {
  return ObjectFields()
      .Bind("mode", &e->type)
      .Bind("lines", &e->lines)
      .Bind("start_row", &e->start_row)
      .DecodeObject(v);
}

// The `inject` object as written, before the names/constants shorthand is expanded.
struct InjectJson {
  std::string dedup_on;
  std::vector<InjectRow> rows;
  bool per_section = false;
  std::vector<std::string> names;
  StringMap constants;
};

Status decodeInjectRow(const Value& v, InjectRow* r) {
  return ObjectFields()
      .Add("values", [r](const Value& x) { return decodeStringMapOver(x, &r->values); })
      .DecodeObject(v);
}

Status decodeInjectJson(const Value& v, InjectJson* j) {
  return ObjectFields()
      .Bind("dedup_on", &j->dedup_on)
      .Add("rows", [j](const Value& x) { return decodeItems(x, &j->rows, decodeInjectRow); })
      .Bind("per_section", &j->per_section)
      .Bind("names", &j->names)
      .Add("constants", [j](const Value& x) { return decodeStringMapOver(x, &j->constants); })
      .DecodeObject(v);
}

// Rows as given, or one row per name: dedup_on = the name, then every constant (a constant on
// the dedup_on column replaces the name).
Inject expandInject(InjectJson j) {
  Inject inject;
  inject.dedup_on = std::move(j.dedup_on);
  inject.per_section = j.per_section;
  if (!j.rows.empty()) {
    inject.rows = std::move(j.rows);
    return inject;
  }
  for (std::string& name : j.names) {
    InjectRow row;
    row.values.emplace_back(inject.dedup_on, std::move(name));
    setEntries(j.constants, &row.values);
    inject.rows.push_back(std::move(row));
  }
  return inject;
}

Status decodeOutput(DecodeContext& ctx, const Value& v, Output* o) {
  const Value* preamble = nullptr;
  std::optional<InjectJson> inject;
  auto st = ObjectFields()
                .Bind("name", &o->name)
                .Add("filter",
                     [o](const Value& x) { return decodeOptional(x, &o->filter, decodePredicate); })
                .Add("mappings",
                     [&ctx, o](const Value& x) { return decodeMappings(ctx, x, &o->mappings); })
                .Bind("pad_unrouted", &o->pad_unrouted)
                .Add("section",
                     [o](const Value& x) { return decodeOptional(x, &o->section, decodeSection); })
                .Add("inject",
                     [&inject](const Value& x) {
                       return decodeOptional(x, &inject, decodeInjectJson);
                     })
                .Add("sort", [o](const Value& x) { return decodeOptional(x, &o->sort, decodeSort); })
                .Add("preamble",
                     [&preamble](const Value& x) {
                       preamble = &x;
                       return Ok();
                     })
                .Add("footer",
                     [o](const Value& x) { return decodeOptional(x, &o->footer, decodeFooter); })
                .Add("target", [o](const Value& x) { return decodeSchema(x, &o->target); })
                .DecodeObject(v);
  if (!st) return st;
  if (inject) o->inject = expandInject(std::move(*inject));

  o->preamble.clear();
  if (preamble != nullptr) {
    switch (preamble->kind) {
      case Kind::kNull:
        break;
      case Kind::kArray:
        if (auto pst = decodeItems(*preamble, &o->preamble, decodePreambleElement); !pst) {
          return util::WrapFail(pst.error(), "preamble: ");
        }
        break;
      case Kind::kObject: {
        PreambleElement e;
        if (auto pst = decodePreambleObject(*preamble, &e); !pst) {
          return util::WrapFail(pst.error(), "preamble: ");
        }
        o->preamble.push_back(std::move(e));
        break;
      }
      default: {
        util::Error err(fmt::format("spec: output[{}].preamble must be a list or an object, got {}",
                                    util::Quote(o->name),
                                    util::TrimSpace(preamble->Raw(ctx.doc))));
        ctx.unwrapped = err;
        return util::Fail(std::move(err));
      }
    }
  }
  if (o->preamble.empty() && o->section && !o->section->preamble.empty()) {
    PreambleElement e;
    e.type = "lines";
    e.lines = std::move(o->section->preamble);
    o->section->preamble.clear();
    o->preamble.push_back(std::move(e));
  }
  return Ok();
}

Status decodeSpec(DecodeContext& ctx, const Value& v, Spec* spec) {
  return ObjectFields()
      .Bind("id", &spec->id)
      .Bind("version", &spec->version)
      .Add("source", [spec](const Value& x) { return decodeSchema(x, &spec->source); })
      .Add("mappings",
           [&ctx, spec](const Value& x) { return decodeMappings(ctx, x, &spec->mappings); })
      .Add("outputs",
           [&ctx, spec](const Value& x) {
             return decodeItems(x, &spec->outputs, [&ctx](const Value& item, Output* o) {
               return decodeOutput(ctx, item, o);
             });
           })
      .DecodeObject(v);
}

}  // namespace

util::Result<Spec> DecodeSpec(const util::json::Value& doc, std::string_view text) {
  DecodeContext ctx{text, std::nullopt};
  Spec spec;
  if (auto st = decodeSpec(ctx, doc, &spec); !st) {
    return util::WrapFail(ctx.unwrapped ? *ctx.unwrapped : st.error(), "spec: invalid JSON: ");
  }
  return spec;
}

util::Result<Spec> ParseSpec(std::string_view data) {
  auto doc = util::json::Parse(data);
  if (!doc) return util::WrapFail(doc.error(), "spec: invalid JSON: ");
  auto spec = DecodeSpec(*doc, data);
  if (!spec) return spec;
  if (auto st = spec->Validate(); !st) return tl::unexpected(st.error());
  return spec;
}

}  // namespace corvane::model
