// kelvo benchmarks: the expat peer. Licensed under the project's licence.
//
// Parses the file, already in memory, with expat in one call and counts the
// elements and attributes it reports, plus the bytes of character data so
// that expat delivers text as a tree builder would need it. Expat builds no
// tree: against kelvo it is the cost of tokenizing the same XML.
#include "whole_read.hpp"

#include <expat.h>

#include <climits>
#include <memory>

namespace {

struct counts {
    unsigned long long elements = 0;
    unsigned long long attributes = 0;
    unsigned long long text_bytes = 0;
};

void XMLCALL on_start(void* data, const XML_Char*, const XML_Char** attributes) {
    auto* c = static_cast<counts*>(data);
    ++c->elements;
    for (const XML_Char** a = attributes; *a != nullptr; a += 2) ++c->attributes;
}

void XMLCALL on_text(void* data, const XML_Char*, int length) {
    static_cast<counts*>(data)->text_bytes += static_cast<unsigned long long>(length);
}

struct parser_deleter {
    void operator()(XML_ParserStruct* p) const { XML_ParserFree(p); }
};

}  // namespace

int main(int argc, char** argv) {
    return bench::run(argc, argv, [](const char* path) {
        const std::string text = bench::read_file(path);
        counts c;
        bench::stopwatch clock;
        std::unique_ptr<XML_ParserStruct, parser_deleter> parser(XML_ParserCreate(nullptr));
        if (!parser) throw std::runtime_error("cannot create an expat parser");
        XML_SetUserData(parser.get(), &c);
        XML_SetStartElementHandler(parser.get(), on_start);
        XML_SetCharacterDataHandler(parser.get(), on_text);
        // XML_Parse takes an int length: hand over files past 2 GiB in pieces.
        const char* at = text.data();
        std::size_t left = text.size();
        do {
            const int piece = left > INT_MAX / 2 ? INT_MAX / 2 : static_cast<int>(left);
            left -= static_cast<std::size_t>(piece);
            if (XML_Parse(parser.get(), at, piece, left == 0) != XML_STATUS_OK) {
                throw std::runtime_error(std::string("expat: ") +
                                         XML_ErrorString(XML_GetErrorCode(parser.get())) + " at line " +
                                         std::to_string(XML_GetCurrentLineNumber(parser.get())));
            }
            at += piece;
        } while (left > 0);
        const double seconds = clock.seconds();
        bench::report({{"elements", c.elements}, {"attributes", c.attributes}, {"text_bytes", c.text_bytes}},
                      seconds);
    });
}
