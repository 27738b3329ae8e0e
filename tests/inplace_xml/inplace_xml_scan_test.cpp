// kelvo: tests of the in-place XML parser's run scanning, built twice: with
// the 16-byte block scan where the processor has one, and with
// KELVO_XML_SCALAR_SCAN, byte by byte.
//
// Every kind of run (element and attribute names, attribute values, text,
// whitespace, comments and CDATA sections) is made at each length from 0 to past three blocks and past
// the stretch the parser searches ahead for the end of the input, then ended
// by each byte that may end it, and by the end of the buffer. Where the run
// ends before the buffer does, a comment follows at the top level, so that
// the end falls into a block and not into the bytes read one at a time
// close to the end of the buffer. Each buffer is
// allocated with exactly its bytes and the NUL, so that the sanitizers catch
// a block read past it.
#include "kelvo/property_tree/detail/inplace_xml.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#ifdef KELVO_XML_SCALAR_SCAN
#define KELVO_SCAN_SUITE inplace_xml_scalar_scan
#else
#define KELVO_SCAN_SUITE inplace_xml_block_scan
#endif

namespace {

namespace ix = kelvo::property_tree::detail::inplace_xml;

constexpr int tidy = ix::flag_trim_data | ix::flag_collapse_spaces;

// Bytes that must not end a run: letters, a control byte (below 0x21, like
// whitespace) and the two bytes of a UTF-8 character (0x80 and up, which a
// signed compare would take for small ones).
std::string run(std::size_t length) {
  static const char cycle[] = "ab\x01" "c\xC3\xA9" "d";
  std::string text;
  for (std::size_t i = 0; i < length; ++i) text += cycle[i % 7];
  return text;
}

// Words between single spaces, which collapsing keeps where they stand.
std::string prose(std::size_t length) {
  static const char cycle[] = "ab c\xC3\xA9 d\x01 e ";
  std::string text;
  for (std::size_t i = 0; i < length; ++i) text += cycle[i % 11];
  return text;
}

std::string whitespace(std::size_t length) {
  static const char cycle[] = " \t\n\r";
  std::string text;
  for (std::size_t i = 0; i < length; ++i) text += cycle[i % 4];
  return text;
}

// Long enough to hold a block of its own.
const std::string tail = "<!--" + std::string(40, 'x') + "-->";

// Every length up to five blocks past the byte-by-byte head, so that a run
// ends at every offset of a block and a block starts at every distance from
// the end of the buffer; then lengths around the stretch searched ahead.
const std::vector<std::size_t> lengths = [] {
  std::vector<std::size_t> all;
  for (std::size_t k = 0; k <= 90; ++k) all.push_back(k);
  for (std::size_t k : {4094, 4095, 4096, 4097, 4098, 9000}) all.push_back(k);
  return all;
}();

// The input, NUL-terminated, in an allocation of exactly that size.
class exact_buffer {
 public:
  explicit exact_buffer(const std::string& text) : bytes_(new char[text.size() + 1]) {
    std::memcpy(bytes_.get(), text.c_str(), text.size() + 1);
  }
  char* data() const { return bytes_.get(); }

 private:
  std::unique_ptr<char[]> bytes_;
};

struct parsed {
  exact_buffer buffer;
  ix::xml_document<char> document;

  template <int Flags>
  static std::unique_ptr<parsed> from(const std::string& text) {
    auto result = std::unique_ptr<parsed>(new parsed{exact_buffer(text), {}});
    result->document.parse<Flags>(result->buffer.data());
    return result;
  }
  const ix::xml_node<char>& root() const { return *document.first_child(); }
};

template <int Flags>
std::string value_of_text(const std::string& text) {
  auto p = parsed::from<Flags>(text);
  const ix::xml_node<char>* data = p->root().first_child();
  if (!data) return "(none)";
  EXPECT_EQ(data->next_sibling(), nullptr);
  return std::string(data->value(), data->value_size());
}

// The message and offset of the failure, or "no error".
template <int Flags>
std::string failure(const std::string& text) {
  exact_buffer buffer(text);
  ix::xml_document<char> document;
  try {
    document.parse<Flags>(buffer.data());
  } catch (const ix::parse_error& e) {
    return std::string(e.what()) + " at " + std::to_string(e.where() - buffer.data());
  }
  return "no error";
}

std::string at(const char* message, std::size_t offset) {
  return std::string(message) + " at " + std::to_string(offset);
}

TEST(KELVO_SCAN_SUITE, element_names_end_at_every_offset) {
  for (std::size_t k : lengths) {
    SCOPED_TRACE(k);
    const std::string name = "n" + run(k);
    for (const char* after : {"/>", "></x>", " />", "\t/>", "\n/>", "\r/>"}) {
      auto p = parsed::from<0>("<" + name + after + tail);
      EXPECT_EQ(std::string(p->root().name()), name);
      EXPECT_EQ(p->root().name_size(), name.size());
    }
    EXPECT_EQ(failure<0>("<" + name + "?>" + tail), at("expected >", 1 + name.size()));
    EXPECT_EQ(failure<0>("<" + name), at("expected >", 1 + name.size()));
    // An end tag's name is scanned too, and whitespace after it.
    EXPECT_EQ(failure<0>("<e></" + name + whitespace(k) + "/>" + tail),
              at("expected >", 5 + name.size() + k));
  }
}

TEST(KELVO_SCAN_SUITE, attribute_names_end_at_every_offset) {
  for (std::size_t k : lengths) {
    SCOPED_TRACE(k);
    const std::string name = "a" + run(k);
    for (const char* after : {"='v'/>", " = 'v'/>", "\n='v'/>"}) {
      auto p = parsed::from<0>("<e " + name + after + tail);
      const ix::xml_attr<char>* a = p->root().first_attribute();
      ASSERT_NE(a, nullptr);
      EXPECT_EQ(std::string(a->name()), name);
      EXPECT_STREQ(a->value(), "v");
    }
    for (const char* after : {"!", "/", "<", ">", "?"})
      EXPECT_EQ(failure<0>("<e " + name + after + tail), at("expected =", 3 + name.size()));
    EXPECT_EQ(failure<0>("<e " + name), at("expected =", 3 + name.size()));
  }
}

TEST(KELVO_SCAN_SUITE, attribute_values_end_at_every_offset) {
  for (std::size_t k : lengths) {
    SCOPED_TRACE(k);
    for (char quote : {'"', '\''}) {
      const char other = quote == '"' ? '\'' : '"';
      const std::string q(1, quote);
      const std::string value = run(k) + other + run(k);
      auto p = parsed::from<tidy>("<e a=" + q + value + q + "/>" + tail);
      EXPECT_EQ(std::string(p->root().first_attribute()->value()), value);

      // A reference at each offset hands over to the rewriting loop.
      p = parsed::from<tidy>("<e a=" + q + run(k) + "&amp;" + run(k) + q + " b='2'/>" + tail);
      const ix::xml_attr<char>* a = p->root().first_attribute();
      EXPECT_EQ(std::string(a->value(), a->value_size()), run(k) + "&" + run(k));
      EXPECT_STREQ(a->next_attribute()->value(), "2");

      EXPECT_EQ(failure<tidy>("<e a=" + q + run(k)), at("expected ' or \"", 6 + k));
    }
  }
}

TEST(KELVO_SCAN_SUITE, text_ends_at_every_offset) {
  for (std::size_t k : lengths) {
    SCOPED_TRACE(k);
    const std::string text = "t" + run(k);
    EXPECT_EQ(value_of_text<0>("<e>" + text + "</e>" + tail), text);
    EXPECT_EQ(value_of_text<tidy>("<e>" + text + "</e>" + tail), text);
    EXPECT_EQ(value_of_text<0>("<e>" + text + "&lt;" + text + "</e>" + tail), text + "<" + text);
    // Under collapsing, a single space stays where it is and a longer run
    // of whitespace is rewritten; either way one space remains.
    EXPECT_EQ(value_of_text<tidy>("<e>" + text + " " + text + " </e>" + tail), text + " " + text);
    EXPECT_EQ(value_of_text<tidy>("<e>" + text + " \n" + text + "</e>" + tail), text + " " + text);
    EXPECT_EQ(value_of_text<tidy>("<e>" + text + " " + text + "\t" + text + "</e>" + tail),
              text + " " + text + " " + text);
    // Single spaces at every offset of a block, and a run of whitespace to
    // collapse after them.
    std::string words = text + prose(k);
    const std::string kept = words.back() == ' ' ? words.substr(0, words.size() - 1) : words;
    EXPECT_EQ(value_of_text<tidy>("<e>" + words + "</e>" + tail), kept);
    EXPECT_EQ(value_of_text<tidy>("<e>" + words + "\t\n" + words + "</e>" + tail),
              kept + " " + kept);
    // Whitespace is kept byte for byte without collapsing.
    EXPECT_EQ(value_of_text<0>("<e>" + whitespace(k) + text + "</e>" + tail),
              whitespace(k) + text);

    EXPECT_EQ(failure<0>("<e>" + text), at("unexpected end of data", 3 + text.size()));
    EXPECT_EQ(failure<tidy>("<e>" + text), at("unexpected end of data", 3 + text.size()));
    EXPECT_EQ(failure<tidy>("<e>" + text + " "), at("unexpected end of data", 4 + text.size()));
  }
}

TEST(KELVO_SCAN_SUITE, comments_and_cdata_end_at_every_offset) {
  constexpr int keep = ix::flag_keep_comments;
  for (std::size_t k : lengths) {
    SCOPED_TRACE(k);
    // A first delimiter byte, two of them, and one right before the end.
    const std::string comment = run(k) + "-x" + run(k) + "--x" + run(k) + "-";
    const std::string cdata = run(k) + "]x" + run(k) + "]]x" + run(k) + "]";
    auto p = parsed::from<keep>("<e><!--" + comment + "--><![CDATA[" + cdata + "]]></e>" + tail);
    const ix::xml_node<char>* c = p->root().first_child();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->kind(), ix::kind_comment);
    EXPECT_EQ(std::string(c->value(), c->value_size()), comment);
    ASSERT_NE(c->next_sibling(), nullptr);
    EXPECT_EQ(std::string(c->next_sibling()->value()), cdata);

    EXPECT_EQ(failure<0>("<!--" + run(k)), at("unexpected end of data", 4 + k));
    EXPECT_EQ(failure<0>("<![CDATA[" + run(k)), at("unexpected end of data", 9 + k));
    EXPECT_EQ(failure<0>("<!--" + comment), at("unexpected end of data", 4 + comment.size()));
    EXPECT_EQ(failure<keep>("<!--" + comment + "-"),
              at("unexpected end of data", 5 + comment.size()));
    EXPECT_EQ(failure<0>("<![CDATA[" + cdata + "]"),
              at("unexpected end of data", 10 + cdata.size()));
  }
}

TEST(KELVO_SCAN_SUITE, whitespace_ends_at_every_offset) {
  for (std::size_t k : lengths) {
    SCOPED_TRACE(k);
    const std::string ws = whitespace(k);
    auto p = parsed::from<tidy>(ws + "<e>" + ws + "<f/>" + ws + "</e>" + ws + tail + ws);
    const ix::xml_node<char>* f = p->root().first_child();
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(f->name(), "f");
    EXPECT_EQ(f->next_sibling(), nullptr);
    EXPECT_EQ(p->root().next_sibling(), nullptr);  // the comment is dropped

    EXPECT_EQ(failure<tidy>(ws), "no error");
    EXPECT_EQ(failure<tidy>("<e>" + ws), at("unexpected end of data", 3 + k));
    EXPECT_EQ(failure<tidy>(ws + "x"), at("expected <", k));
  }
}

}  // namespace
