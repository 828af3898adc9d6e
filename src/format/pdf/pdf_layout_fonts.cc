// The PDF builder's fonts: Liberation Sans regular and bold, built into the program, opened
// once per process with FreeType from memory and handed to cairo. Their glyph map and advance
// widths are copied into plain tables at the same time, so measuring text never touches
// FreeType (whose faces are not safe to share between threads) and always agrees with what
// cairo draws with metric hinting off.
//
// Tested by tests/format/pdf/pdf_layout_test.cc.
#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <string_view>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "format/pdf/pdf_layout_text.h"

namespace corvane::format::pdf::assets {
extern const std::string_view pdfAsset_LiberationSans_Regular_ttf;
extern const std::string_view pdfAsset_LiberationSans_Bold_ttf;
}  // namespace corvane::format::pdf::assets

namespace corvane::format::pdf::layout {
namespace {

struct FontSet {
  std::string error;
  SharedFont fonts[2];
};

util::Status loadFace(FT_Library library, std::string_view data, SharedFont& out) {
  FT_Face face = nullptr;
  FT_Error err = FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(data.data()),
                                    static_cast<FT_Long>(data.size()), 0, &face);
  if (err != 0) return util::Failf("fonts: FreeType error {} opening a built-in face", err);
  if (face->units_per_EM == 0 || !FT_IS_SCALABLE(face)) {
    return util::Fail("fonts: a built-in face is not scalable");
  }

  FontMetrics& m = out.metrics;
  m.units_per_em = face->units_per_EM;
  m.ascender = face->ascender;
  m.descender = face->descender < 0 ? -face->descender : face->descender;

  std::vector<FT_Fixed> advances(static_cast<std::size_t>(face->num_glyphs));
  err = FT_Get_Advances(face, 0, static_cast<FT_UInt>(face->num_glyphs), FT_LOAD_NO_SCALE,
                        advances.data());
  if (err != 0) return util::Failf("fonts: FreeType error {} reading advances", err);
  m.advances.assign(advances.begin(), advances.end());

  m.bmp.assign(0x10000, 0);
  FT_UInt glyph = 0;
  for (FT_ULong c = FT_Get_First_Char(face, &glyph); glyph != 0;
       c = FT_Get_Next_Char(face, c, &glyph)) {
    if (c < 0x10000) {
      m.bmp[c] = static_cast<std::uint16_t>(glyph);
    } else {
      m.astral.emplace(static_cast<char32_t>(c), glyph);
    }
  }

  out.face = cairo_ft_font_face_create_for_ft_face(face, FT_LOAD_NO_HINTING);
  if (cairo_font_face_status(out.face) != CAIRO_STATUS_SUCCESS) {
    return util::Failf("fonts: {}", cairo_status_to_string(cairo_font_face_status(out.face)));
  }
  return util::Ok();
}

// cairo allocates and frees a few hundred kilobytes for every page it compresses. With glibc's
// default settings each free hands the top of the heap back to the kernel and the next page
// faults it in again, which doubles the time to write a report. Keeping freed memory in the
// process (up to 64 MiB at the heap top) removes that; it is set once, before the first document.
void keepFreedMemory() {
#if defined(__GLIBC__)
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
}

// Never freed: see the header.
const FontSet& fontSet() {
  static const FontSet* set = [] {
    keepFreedMemory();
    auto* s = new FontSet();
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
      s->error = "fonts: cannot start FreeType";
      return s;
    }
    util::Status st = loadFace(library, assets::pdfAsset_LiberationSans_Regular_ttf, s->fonts[0]);
    if (st) st = loadFace(library, assets::pdfAsset_LiberationSans_Bold_ttf, s->fonts[1]);
    if (!st) s->error = st.error().message();
    return s;
  }();
  return *set;
}

}  // namespace

util::Result<const SharedFont*> FontFor(FontStyle style) {
  const FontSet& set = fontSet();
  if (!set.error.empty()) return util::Fail(set.error);
  return &set.fonts[style == FontStyle::kBold ? 1 : 0];
}

}  // namespace corvane::format::pdf::layout
