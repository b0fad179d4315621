/*
 * Checks how a Document is written to and read from JSON, how its line breaks are converted and
 * how languages are looked up. The reading tests start from minimalDocument(), which holds just
 * the four required members, and change or erase one member at a time, so a failure points at that
 * member. The line break and language tests need no JSON and call the record and its helper
 * functions directly.
 */
#include "records/Document.h"

#include <gtest/gtest.h>

using namespace ulvo;

namespace {

OrderedJson minimalDocument()
{
    // Language 2 reads as JSON, and 4 is the number under which utf8 is stored, as the tests below
    // show.
    return OrderedJson::parse(R"({"language": 2, "body": "{}", "encoding": 4, "flags": []})");
}

} // namespace

TEST(DocumentRecordTest, NewDocumentAndItsStoredForm)
{
    const Document document(DocumentLang::Text, QString(), StringEncoding::utf8);
    EXPECT_EQ(document.flags,
              (QList<OptionFlag>{OptionFlag::variable, OptionFlag::wrap, OptionFlag::autoPair}));
    // Comparing the text fixes the order of the members as well. Optional members are written out
    // as null or 0 although reading does not need them.
    EXPECT_EQ(document.toJson().dump(),
              R"({"language":0,"body":"","encoding":4,"flags":[2,4,5],"createdBy":null,)"
              R"("lineEnding":0,"lastEditPosition":0})");

    // Apart from the flags, each field gets a value that a new document does not have, so one that
    // fell back to its default on reading would differ.
    Document full(DocumentLang::TypeScript, QStringLiteral("a\r\nb"),
                  StringEncoding::utf16BigEndian);
    full.createdBy = QStringLiteral("Script~k3x9qa");
    full.lineEnding = DocumentLineEnding::CRLF;
    full.lastEditPosition = 3;
    const auto back = Document::fromJson(OrderedJson::parse(full.toJson().dump()));
    ASSERT_TRUE(back.ok()) << back.error().message().toStdString();
    EXPECT_EQ(*back, full);
    // The 64-bit number of UTF-16 big endian and numbers no table knows survive unchanged.
    EXPECT_EQ(full.toJson()["encoding"].get<std::uint64_t>(), 0x90000100u);
    OrderedJson unknown = minimalDocument();
    // This number takes 40 bits; cut to 32 it would come back as 0xFFFFFF12.
    unknown["encoding"] = 0xFFFFFFFF12ULL;
    const auto kept = Document::fromJson(unknown);
    ASSERT_TRUE(kept.ok());
    EXPECT_EQ(kept->toJson()["encoding"].get<std::uint64_t>(), 0xFFFFFFFF12ULL);
}

TEST(DocumentRecordTest, ReadingTolerance)
{
    const auto minimal = Document::fromJson(minimalDocument());
    ASSERT_TRUE(minimal.ok());
    EXPECT_EQ(minimal->language, DocumentLang::JSON);
    EXPECT_FALSE(minimal->createdBy.has_value());
    EXPECT_EQ(minimal->lineEnding, DocumentLineEnding::LF);
    EXPECT_EQ(minimal->lastEditPosition, 0);
    EXPECT_TRUE(minimal->flags.isEmpty());

    struct Case
    {
        const char *name;
        const char *member;
        OrderedJson value;
        bool readable;
    };
    // The optional lineEnding falls back to LF when it makes no sense, whereas a required member
    // that does not fit makes the whole document unreadable. Thus 33 and -1 are refused as
    // languages, but 4.0 is accepted as an encoding because it is a whole number.
    const std::vector<Case> cases{
        {"line ending 7 reads as LF", "lineEnding", 7, true},
        {"line ending as text reads as LF", "lineEnding", "CRLF", true},
        {"null creator is absent", "createdBy", nullptr, true},
        {"encoding written as 4.0", "encoding", 4.0, true},
        {"language 33", "language", 33, false},
        {"language -1", "language", -1, false},
        {"negative encoding", "encoding", -4, false},
        {"encoding as text", "encoding", "utf-8", false},
        {"flags not an array", "flags", 2, false},
        {"body not text", "body", 1, false},
    };
    for (const Case &c : cases) {
        // A fresh copy for each case keeps one bad member from spoiling the next case.
        OrderedJson json = minimalDocument();
        json[c.member] = c.value;
        EXPECT_EQ(Document::fromJson(json).ok(), c.readable) << c.name;
    }
    for (const char *required : {"language", "body", "encoding", "flags"}) {
        OrderedJson json = minimalDocument();
        json.erase(required);
        EXPECT_FALSE(Document::fromJson(json).ok()) << required;
    }

    // Flags are kept as the 64-bit integers stored, not cut to 32 bits (which makes 2^32 + 2 a 2).
    OrderedJson wide = minimalDocument();
    wide["flags"] = OrderedJson::parse("[4294967298]");
    const auto read = Document::fromJson(wide);
    ASSERT_TRUE(read.ok());
    EXPECT_FALSE(OptionFlag::has(read->flags, OptionFlag::variable));
    EXPECT_EQ(read->toJson().at("flags").dump(), "[4294967298]");
}

TEST(DocumentRecordTest, LineBreaksBecomeTheChosenEnding)
{
    struct Case
    {
        QString body;
        DocumentLineEnding ending;
        QString expected;
    };
    // CR LF counts as one break and a CR or LF on its own as one each, so "\r\r\n" holds two
    // breaks and becomes "\n\n". The Unicode separators U+2028 and U+2029 and the next-line
    // character U+0085 are breaks too. Mixed endings come out uniform.
    const std::vector<Case> cases{
        {"a\r\nb", DocumentLineEnding::LF, "a\nb"},
        {"a\r\nb", DocumentLineEnding::CR, "a\rb"},
        {"a\r\nb", DocumentLineEnding::CRLF, "a\r\nb"},
        {"a\n", DocumentLineEnding::CRLF, "a\r\n"},
        {"a\n\n", DocumentLineEnding::CR, "a\r\r"},
        {"\n", DocumentLineEnding::CRLF, "\r\n"},
        {"plain", DocumentLineEnding::CRLF, "plain"},
        {"1\n2\r3\r\n4", DocumentLineEnding::CRLF, "1\r\n2\r\n3\r\n4"},
        {QStringLiteral("a\u2028b\u2029c\u0085d"), DocumentLineEnding::LF, "a\nb\nc\nd"},
        {"\r\r\n", DocumentLineEnding::LF, "\n\n"},
        {"", DocumentLineEnding::CRLF, ""},
    };
    for (const Case &c : cases) {
        Document document(DocumentLang::Text, c.body, StringEncoding::utf8);
        document.lineEnding = c.ending;
        EXPECT_EQ(document.bodyWithLineEnding(), c.expected) << c.body.toStdString();
    }
    EXPECT_EQ(documentLineEndingFromRawValue(2), DocumentLineEnding::CRLF);
    // An unknown number gives no value here; the fallback to LF seen for 7 above is part of
    // reading a document.
    EXPECT_FALSE(documentLineEndingFromRawValue(3).has_value());
    EXPECT_EQ(shortTitle(DocumentLineEnding::CRLF), "CRLF");
}

TEST(DocumentRecordTest, Languages)
{
    // The lookup takes the exact title, which can differ from the enumerator's name: "shell" gives
    // Bash, while "Bash" gives nothing.
    EXPECT_EQ(documentLangFromTitle("markdown"), DocumentLang::MarkDown);
    EXPECT_EQ(documentLangFromTitle("json"), DocumentLang::JSON);
    EXPECT_EQ(documentLangFromTitle("---"), DocumentLang::Separator);
    EXPECT_EQ(documentLangFromTitle("shell"), DocumentLang::Bash);
    EXPECT_FALSE(documentLangFromTitle("Bash").has_value());
    EXPECT_FALSE(documentLangFromTitle("").has_value());
    EXPECT_EQ(basicFormats().size(), 5);
    EXPECT_EQ(additionalFormats().size(), 23);
    // The separator counts as an entry, so it is included in the size of 23 and shifts the
    // positions after it by one.
    EXPECT_EQ(additionalFormats().first(), DocumentLang::Separator);
    EXPECT_EQ(additionalFormats().at(19), DocumentLang::Bash);

    EXPECT_FALSE(commentPattern(DocumentLang::JSON).has_value());
    EXPECT_FALSE(commentPattern(DocumentLang::MarkDown).has_value());
    const auto python = commentPattern(DocumentLang::Python);
    ASSERT_TRUE(python.has_value());
    // Capture 1 is the text between the comment marks with its spaces kept, and a match may run
    // across a line break.
    EXPECT_EQ(python->match("x /* a\nb */ y").captured(1), " a\nb ");
    const auto xhtml = commentPattern(DocumentLang::XHTML);
    ASSERT_TRUE(xhtml.has_value());
    EXPECT_EQ(xhtml->match("<p><!-- c --></p>").captured(1), " c ");
}
