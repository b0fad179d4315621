/*
 * Checks what a payload answers when its value type offers nothing special, and how content kinds
 * and languages map to MIME texts and raw numbers. The first test sets a string payload, which
 * renders with the given attributes, against an int payload, which falls back to defaults. The
 * second calls free functions and needs no payload.
 */
#include "records/Payload.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using namespace ulvo;

TEST(PayloadTest, BaseAnswers)
{
    TextAttributes attributes;
    attributes.character.setFontItalic(true);
    const PayloadFormattingOptions options;

    const Payload<QString> text(QStringLiteral("hello"));
    const AttributedText rendered = text.render(attributes, options);
    EXPECT_EQ(rendered.text(), "hello");
    ASSERT_FALSE(rendered.runs().empty());
    EXPECT_TRUE(rendered.runs().front().format.fontItalic());
    EXPECT_EQ(text.text(), "hello");

    const Payload<int> number(42);
    // Rendering an int gives a fixed fallback text, while text() still converts the value to 42.
    EXPECT_EQ(number.render(attributes, options).text(), "Invalid String");
    EXPECT_EQ(number.text(), "42");
    EXPECT_EQ(number.contentType(), ContentType::Text);
    EXPECT_EQ(number.language(), std::nullopt);
    EXPECT_FALSE(number.preview().has_value());
    EXPECT_EQ(number.bodyText(), "");
    EXPECT_TRUE(number.curlArguments().isEmpty());
    EXPECT_FALSE(number.showsLineNumbers());
    EXPECT_EQ(Payload<bool>(true).text(), "true");

    const QString first = number.suggestedFileName();
    const QString second = number.suggestedFileName();
    // Each call makes a new name, so a caller that needs the same file twice has to keep the first
    // answer.
    EXPECT_NE(first, second);
    EXPECT_TRUE(first.endsWith(".dat"));
    EXPECT_EQ(first.size(), 36 + 4);
    // Upper-casing also turns .dat into .DAT, so the extension is put back; equality then means
    // the stem has no lower-case letter.
    EXPECT_EQ(first, first.toUpper().replace(".DAT", ".dat"));

    // A payload that cannot export itself succeeds without writing anything.
    const QString target = QDir::temp().filePath(first);
    number.write(target, false);
    EXPECT_FALSE(QFile::exists(target));

    // Printed without an Out node, every switch but line numbers is on.
    EXPECT_TRUE(options.highlightEnabled && options.renderMarkdown && options.prettify);
}

TEST(PayloadTest, MimeTextsOfKindsAndLanguages)
{
    EXPECT_EQ(mimeType(ContentType::Text), "text/plain");
    EXPECT_EQ(mimeType(ContentType::Collection), "ulvo/collection");
    EXPECT_EQ(mimeType(ContentType::Unsupported), "Unsupported");
    EXPECT_EQ(mimeType(ContentType::AnyType), "AnyType");
    EXPECT_EQ(mimeType(DocumentLang::XHTML), "text/xml");
    EXPECT_EQ(mimeType(DocumentLang::Python), "text/plain");
    EXPECT_FALSE(hasHighlighterName(DocumentLang::URL));
    EXPECT_TRUE(hasHighlighterName(DocumentLang::JSON));
    EXPECT_EQ(documentLangFromRawValue(32), DocumentLang::TypeScript);
    // 32 still maps to a language, but 33 comes back empty.
    EXPECT_FALSE(documentLangFromRawValue(33).has_value());
}
