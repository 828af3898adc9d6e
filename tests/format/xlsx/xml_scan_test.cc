// The fast XML scanner against expat: whatever the scanner takes must give exactly expat's
// events, and whatever expat would refuse (or the scanner does not know) must be left to expat.
#include "format/xlsx/xml_scan.h"

#include <gtest/gtest.h>

#include <string>

#include "format/xlsx/xml.h"
#include "util/quote.h"

namespace corvane::format::xlsx {
namespace {

// Events as one line; adjacent text pieces are joined (expat splits text where it likes).
class Recorder : public XmlHandler {
 public:
  void Start(std::string_view name, XmlAttributes attrs) override {
    flush();
    log += "<" + std::string(name);
    for (int i = 0; attrs[i] != nullptr; i += 2) {
      log += " " + std::string(attrs[i]) + "=" + util::Quote(attrs[i + 1]);
    }
    log += ">";
  }
  void End(std::string_view name) override {
    flush();
    log += "</" + std::string(name) + ">";
  }
  void Text(std::string_view text) override { pending += text; }
  std::string Events() {
    flush();
    return log;
  }

 private:
  void flush() {
    if (!pending.empty()) log += util::Quote(pending);
    pending.clear();
  }
  std::string log, pending;
};

struct Outcome {
  bool fast;
  std::string events;
};

Outcome scan(const std::string& doc) {
  Recorder r;
  bool fast = ScanSimpleXml(doc, r) == ScanResult::kDone;
  return {fast, r.Events()};
}

std::string expat(const std::string& doc, bool& ok) {
  Recorder r;
  ok = static_cast<bool>(ParseXmlWithExpat(doc, "doc", r));
  return r.Events();
}

TEST(XmlScanTest, PlainDocumentsGiveExpatsEvents) {
  const std::string docs[] = {
      "<a/>",
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<a x=\"1\"/>",
      "\xEF\xBB\xBF<?xml version='1.0' encoding='utf-8'?><a/>",
      "<?xml version=\"1.0\"  standalone='no' ?>  <a/>  \n",
      "<x:sheet xmlns:x=\"urn:x\"><x:row r=\"1\"><x:c r=\"A1\" t='s'><x:v>0</x:v></x:c></x:row>"
      "</x:sheet>",
      "<a b = \"1\"\tc='2'\n d=\"&lt;&amp;&gt;&quot;&apos;\">t&#65;&#x42;&#x1F600;</a>",
      "<a v=\"tab\tnl\ncr\rcrlf\r\nref&#10;&#9;\">line\r\nnext\rlast\n</a>",
      "<a>µ € 😀 \x7F ]] > ] ]></a>",
      "<a><b/><b></b><c>x<d>y</d>z</c></a>",
      "<a>  <b> </b>  </a>",
      "<a x=\"'\" y='\"' z=\">\"/>",
      // prefixes kept in attribute names, stripped from element names; names of every shape
      "<r:a xmlns:r=\"urn:r\" r:id=\"rId1\" id=\"2\"><:b/><c.d-e_1:f/></r:a>",
      // character references to line ends stay as they are, in text and in attributes
      "<a x=\"&#60;&#13;&#10;&#x9;\">&#13;&#xD;&#0000065;</a>",
      // the ends of the character range: U+0085, U+FFFD, U+1FFFE, U+10FFFF
      "<a x=\"\xC2\x85\">\xEF\xBF\xBD\xF0\x9F\xBF\xBE\xF4\x8F\xBF\xBF</a>",
  };
  for (const auto& doc : docs) {
    Outcome o = scan(doc);
    bool ok = false;
    std::string want = expat(doc, ok);
    ASSERT_TRUE(ok) << doc;
    EXPECT_TRUE(o.fast) << doc;
    EXPECT_EQ(o.events, want) << doc;
  }
}

std::string nested(int depth) {
  std::string doc;
  for (int i = 0; i < depth; ++i) doc += "<a>";
  for (int i = 0; i < depth; ++i) doc += "</a>";
  return doc;
}

TEST(XmlScanTest, LeavesEverythingElseToExpat) {
  const std::string docs[] = {
      // constructs the scanner does not take
      "<a><!-- note --></a>",
      "<a><![CDATA[x]]></a>",
      "<a><?pi x?></a>",
      "<!DOCTYPE a><a/>",
      "<?xml version=\"1.0\" encoding=\"UTF-16\"?><a/>",
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xE9</a>",
      "<?xml-stylesheet href=\"s\"?><a/>",
      "<a>&nbsp;</a>",
      "<\xC3\xA9/>",
      "<a>&#x0000000041;</a>",
      "<a/><!-- after -->",
      "<?xml version=\"1.0\" standalone=\"yes\" encoding=\"UTF-8\"?><a/>",
      "\xEF\xBB\xBF <?xml version=\"1.0\"?><a/>",
      std::string("\xFF\xFE<\0a\0/\0>\0", 10),
      nested(300),  // deeper than the scanner goes
      // errors
      "",
      "<a>",
      "<a></b>",
      "<a/><b/>",
      "<a/>text",
      "text<a/>",
      "<a x=\"1\" x=\"2\"/>",
      "<a x=\"1\"y=\"2\"/>",
      "<a x=1/>",
      "<a x=\"<\"/>",
      "<a>]]></a>",
      "<a>&#0;</a>",
      "<a>&#xD800;</a>",
      "<a>&#x110000;</a>",
      "<a>&amp</a>",
      "<a>\x01</a>",
      "<a>\xFF</a>",
      "<a>\xEF\xBF\xBE</a>",
      "<a>\xED\xA0\x80</a>",
      "<a>\xC0\x80</a>",
      "<a>\xF4\x90\x80\x80</a>",
      "<a>\xC3</a>",
      "<a>&#X41;</a>",
      "<a x='1\"/>",
      "<?xml version=\"1.0\"encoding=\"UTF-8\"?><a/>",
      "<a x=\"\x02\"/>",
      "<?xml version=\"1.1\"?><a/>",
      "<?xml encoding=\"UTF-8\"?><a/>",
      "< a/>",
      "<a/ >",
      "<1a/>",
  };
  for (const auto& doc : docs) {
    Outcome o = scan(doc);
    bool ok = false;
    std::string want = expat(doc, ok);
    if (o.fast) {
      // Taken by the scanner: then expat must agree on every event.
      EXPECT_TRUE(ok) << util::Quote(doc);
      EXPECT_EQ(o.events, want) << util::Quote(doc);
    }
    EXPECT_FALSE(o.fast) << util::Quote(doc);
    EXPECT_EQ(o.events, "") << util::Quote(doc);
  }
}

// The document fed to an XmlStreamScanner in pieces of `size` bytes: false when it was refused.
bool streamed(const std::string& doc, std::size_t size, Recorder& r) {
  XmlStreamScanner scanner(r);
  for (std::size_t at = 0; at < doc.size(); at += size) {
    if (!scanner.Feed(std::string_view(doc).substr(at, size))) return false;
  }
  return scanner.Finish();
}

TEST(XmlScanTest, StreamedInAnyPiecesGivesTheWholeScansEvents) {
  const std::string docs[] = {
      "<a/>",
      "\xEF\xBB\xBF<?xml version='1.0' encoding='utf-8'?>\n<a x=\"1\"/>  \n",
      "<x:sheet xmlns:x=\"urn:x\"><x:row r=\"1\"><x:c r=\"A1\" t='s'><x:v>0</x:v></x:c></x:row>"
      "</x:sheet>",
      "<a b = \"1\"\tc='2' d=\"&lt;&amp;&gt;\">t&#65;&#x1F600;\r\nµ € ]] ></a>",
      "<a><b/><b></b><c>x<d>y</d>z</c></a>",
  };
  for (const auto& doc : docs) {
    Recorder whole;
    ASSERT_EQ(ScanSimpleXml(doc, whole), ScanResult::kDone) << doc;
    for (std::size_t size : {1, 2, 3, 7, 1000}) {
      Recorder r;
      EXPECT_TRUE(streamed(doc, size, r)) << doc << " in pieces of " << size;
      EXPECT_EQ(r.Events(), whole.Events()) << doc << " in pieces of " << size;
    }
  }
  // What the whole scan refuses, the streamed one refuses too, wherever the pieces break.
  const std::string refused[] = {
      "<a><!-- note --></a>", "<a/><!-- after -->", "<a>", "<a></b>", "<a/><b/>", "<a/>text",
      "text<a/>", "<a x=\"<\"/>", "<a>&amp</a>", "<a>\xC3</a>", "<a>]]></a>", "",
      "<?xml version=\"1.0\" encoding=\"UTF-16\"?><a/>", nested(300),
  };
  for (const auto& doc : refused) {
    for (std::size_t size : {1, 2, 3, 7, 1000}) {
      Recorder r;
      EXPECT_FALSE(streamed(doc, size, r)) << util::Quote(doc) << " in pieces of " << size;
    }
  }
}

TEST(XmlScanTest, StopsWhenTheHandlerFails) {
  class Failing : public Recorder {
   public:
    void Start(std::string_view name, XmlAttributes attrs) override {
      Recorder::Start(name, attrs);
      if (name == "b") status = util::Fail("no b");
    }
  };
  Failing f;
  EXPECT_EQ(ScanSimpleXml("<a><b/><c/></a>", f), ScanResult::kDone);
  EXPECT_EQ(f.status.error().message(), "no b");
  EXPECT_EQ(f.Events(), "<a><b>");

  Failing streamed_to;
  EXPECT_TRUE(streamed("<a><b/><c/></a>", 2, streamed_to));
  EXPECT_EQ(streamed_to.status.error().message(), "no b");
  EXPECT_EQ(streamed_to.Events(), "<a><b>");
}

}  // namespace
}  // namespace corvane::format::xlsx
