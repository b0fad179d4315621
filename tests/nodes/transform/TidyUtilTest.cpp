#include "nodes/transform/TidyUtil.h"
#include "tests/support/MemoryWatch.h"
#include "tests/support/QStringPrinter.h"
#include "tests/support/RealisticMarkup.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

using namespace ulvo;
using namespace ulvo::test;

namespace {

// Every Tidy run of this suite goes through the helper this build made.
const bool kBuildsHelperNamed =
    (HelperRun::setProgramPath(TidyUtil::kHelperProgram, QStringLiteral(ULVO_TIDY_EXECUTABLE)),
     true);

QString repeated(const char *text, int times)
{
    return QString::fromUtf8(text).repeated(times);
}

// What the tidy command prints for `text` with the options TidyUtil pins.
QString tidyCommand(const QString &text, TidyUtil::OutputType type)
{
    QProcess tidy;
    tidy.start(QStringLiteral("tidy"), TidyUtil::commandLineOptions(type));
    tidy.write(text.toUtf8());
    tidy.closeWriteChannel();
    EXPECT_TRUE(tidy.waitForFinished(30000)) << tidy.errorString().toStdString();
    return QString::fromUtf8(tidy.readAllStandardOutput());
}

} // namespace

TEST(TidyUtilTest, CleansLikeTheTidyCommandWithTheSameOptions)
{
    ASSERT_TRUE(kBuildsHelperNamed);
    const QString html = QStringLiteral(
        "<html><head><title>Caf\u00e9</title></head><body><p>one<p>two <b>bold <i>both</b> "
        "italic</i><br><img src=x.png><ul><li>a<li>b</ul></body></html>");
    const QString xml = QStringLiteral("<?xml version=\"1.0\"?><list><item a=\"1\">x</item>"
                                       "<item/><empty></empty></list>");
    const struct
    {
        TidyUtil::OutputType type;
        QString input;
    } cases[] = {
        {TidyUtil::OutputType::HTML, html},
        {TidyUtil::OutputType::XHTML, html},
        {TidyUtil::OutputType::XML, xml},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.type));
        const auto cleaned = TidyUtil::tidyString(c.input, c.type);
        ASSERT_TRUE(cleaned) << int(cleaned.error().kind);
        EXPECT_FALSE(cleaned.value().isEmpty());
        EXPECT_EQ(cleaned.value(), tidyCommand(c.input, c.type));
    }
    EXPECT_TRUE(TidyUtil::tidyString(html, TidyUtil::OutputType::XHTML).value().contains("<br />"));
}

// Lists, paragraphs, cells and options whose inline elements are left open are everyday
// hand-written and generated HTML. libtidy closes them at the next item and nests them a few
// levels deep; counting their copies into the depth of every later element refused such pages at
// 45 items. They are cleaned as the tidy command cleans them, at a thousand items too.
TEST(TidyUtilTest, PagesLeavingInlineElementsOpenInEachItemAreCleaned)
{
    const struct
    {
        const char *item;
        int times;
    } cases[] = {
        {"<li><b>item", 45},    {"<li><b>item", 1000},           {"<li><a href=x>item", 1000},
        {"<p><b>bold", 1000},   {"<a name=x>text<p>para", 1000}, {"<dd><i>x", 1000},
        {"<option>x<b>", 1000}, {"<tr><td><font>x", 1000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.item) + " x" + std::to_string(c.times));
        const QString page = repeated(c.item, c.times);
        const auto cleaned = TidyUtil::tidyString(page, TidyUtil::OutputType::HTML);
        ASSERT_TRUE(cleaned)
            << cleaned.error().reasonLeftUncleaned().value_or("failed").toStdString();
        EXPECT_EQ(cleaned.value(), tidyCommand(page, TidyUtil::OutputType::HTML));
    }
}

// Only what libtidy itself nests past the bound is refused: its own tree is measured before it
// cleans, so neither the end tags it supplies nor the elements it drops count.
TEST(TidyUtilTest, RefusesWhatLibtidyNestsDeeperThanTheBound)
{
    using Type = TidyUtil::OutputType;
    // libtidy puts html and body around an HTML page: two of the levels.
    const int divs = TidyUtil::kMaximumDepth - 2;
    const struct
    {
        const char *name;
        QString text;
        Type type;
        bool refused;
    } cases[] = {
        {"as deep as the bound", repeated("<div>x", divs), Type::HTML, false},
        {"a level deeper", repeated("<div>x", divs + 1), Type::HTML, true},
        {"a level deeper, as XHTML", repeated("<div>x", divs + 1), Type::XHTML, true},
        {"ten thousand levels", repeated("<div>x", 10'000), Type::HTML, true},
        {"empty elements libtidy drops", repeated("<div>", 3000), Type::HTML, false},
        {"HTML leaves br empty", repeated("<br>x", 3000), Type::HTML, false},
        {"XML: every element holds what follows", repeated("<br>x", 3000), Type::XML, true},
        {"a processing instruction that may end at \">\" or \"?>\"",
         QStringLiteral("<p><?x a><b>c?>d</p>"), Type::HTML, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto cleaned = TidyUtil::tidyString(c.text, c.type);
        if (!c.refused) {
            ASSERT_TRUE(cleaned)
                << cleaned.error().reasonLeftUncleaned().value_or("failed").toStdString();
            EXPECT_FALSE(cleaned.value().isEmpty());
            continue;
        }
        ASSERT_FALSE(cleaned);
        EXPECT_EQ(cleaned.error().kind, TidyError::Kind::TooDeep);
        EXPECT_EQ(cleaned.error().reasonLeftUncleaned(), "it is nested more than 1000 levels deep");
    }
}

// Pages of a few hundred kilobytes made libtidy copy an element with a long attribute into each of
// 100,000 paragraphs (the application was killed at 3.1 GB), compare 60,000 attributes pairwise
// (11 seconds, and no way to stop it), or nest 100,000 levels (minutes). Each now ends the helper
// at one of its limits within seconds, says which, and the application's memory stays where it
// was. Where the helper failed on markup nested past the bound, the warning says that instead.
TEST(TidyUtilTest, HostilePagesEndTheHelperAtItsLimitsNotTheApplication)
{
    const auto limits = [](const QString &page) {
        return TidyUtil::limitsFor(page.toUtf8().size());
    };
    QString attributes = QStringLiteral("<p");
    for (int i = 0; i < 60'000; ++i)
        attributes += QStringLiteral(" a%1").arg(i);
    attributes += QStringLiteral(">x");
    const QString longFont =
        QStringLiteral("<font class=\"%1\">").arg(QString(40'000, QLatin1Char('x'))) +
        repeated("<p>x", 100'000);
    const QString font =
        QStringLiteral("<font class=\"%1\">").arg(QString(20'000, QLatin1Char('x'))) +
        repeated("<p>x", 100'000);
    const QString divs = repeated("<div>", 100'000);
    const struct
    {
        const char *name;
        QString page;
        TidyError::Kind kind;
        QString reason;
    } cases[] = {
        {"an unclosed font with a 40,000-character class before 100,000 paragraphs", longFont,
         TidyError::Kind::OutOfMemory,
         QStringLiteral("cleaning it would take more than %1 MB of memory")
             .arg(limits(longFont).addressSpace >> 20)},
        {"the same with 20,000 characters", font, TidyError::Kind::OutOfMemory,
         QStringLiteral("cleaning it would take more than %1 MB of memory")
             .arg(limits(font).addressSpace >> 20)},
        {"one element with 60,000 attributes", attributes, TidyError::Kind::OutOfTime,
         QStringLiteral("cleaning it would take more than %1 seconds of processor time")
             .arg(limits(attributes).cpuSeconds)},
        {"100,000 nested divs", divs, TidyError::Kind::TooDeep,
         QStringLiteral("it is nested more than 1000 levels deep")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Should the page reach this process after all, the suite fails rather than the machine.
        const MemoryCeiling ceiling(qint64(1) << 20);
        const qint64 before = memoryKiB("VmRSS");
        ASSERT_TRUE(resetPeakMemory());
        const auto cleaned = TidyUtil::tidyString(c.page, TidyUtil::OutputType::HTML);
        EXPECT_LT(memoryKiB("VmHWM") - before, 200 * 1024);
        ASSERT_FALSE(cleaned);
        EXPECT_EQ(cleaned.error().kind, c.kind);
        EXPECT_EQ(cleaned.error().reasonLeftUncleaned(), c.reason);
    }
}

// The helper is fed hostile input, so nothing it says is taken on trust: its answer is bounded
// here whatever it was told, only its exit status makes the answer whole, and a helper that is
// missing, crashes, stops reading or ends in a way it never ends by itself is a warning, not a
// hang or a signal in the application. Stand-in helpers show each; they take the real one's
// arguments and ignore them.
TEST(TidyUtilTest, WhatTheHelperAnswersIsCheckedNotTrusted)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const auto helper = [&folder](const char *name, const char *script) {
        const QString path = folder.filePath(QString::fromLatin1(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArrayLiteral("#!/bin/sh\n") + script + '\n');
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    };
    // More than a socket's buffer, so writing it blocks until the helper reads.
    const QString page = repeated("<p>para", 50'000);
    struct RealHelperAgain
    {
        ~RealHelperAgain()
        {
            HelperRun::setProgramPath(TidyUtil::kHelperProgram,
                                      QStringLiteral(ULVO_TIDY_EXECUTABLE));
        }
    } realHelperAgain;
    const struct
    {
        const char *name;
        QString executable;
        qsizetype answerLimit;
        std::optional<TidyError::Kind> kind;
        QString answer;
    } cases[] = {
        {"a missing helper",
         folder.filePath(QStringLiteral("none")),
         TidyUtil::kMaximumOutputSize,
         TidyError::Kind::NotStarted,
         {}},
        {"an end by a signal",
         helper("signal", "kill -TERM $$"),
         TidyUtil::kMaximumOutputSize,
         TidyError::Kind::Crashed,
         {}},
        {"a status it never exits with",
         helper("odd", "exit 77"),
         TidyUtil::kMaximumOutputSize,
         TidyError::Kind::Crashed,
         {}},
        {"an answer past the bound it was given",
         helper("long", "head -c 2000 /dev/zero"),
         1000,
         TidyError::Kind::TooLarge,
         {}},
        {"an answer cut short by a crash",
         helper("cut", "printf partial; kill -KILL $$"),
         TidyUtil::kMaximumOutputSize,
         TidyError::Kind::Crashed,
         {}},
        {"nothing, said to be whole",
         helper("empty", "exit 0"),
         TidyUtil::kMaximumOutputSize,
         TidyError::Kind::Failed,
         {}},
        {"an answer without reading the page", helper("rude", "printf cleaned"),
         TidyUtil::kMaximumOutputSize, std::nullopt, QStringLiteral("cleaned")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HelperRun::setProgramPath(TidyUtil::kHelperProgram, c.executable);
        const auto cleaned =
            TidyUtil::tidyString(page, TidyUtil::OutputType::HTML, {}, c.answerLimit);
        if (!c.kind) {
            ASSERT_TRUE(cleaned);
            EXPECT_EQ(cleaned.value(), c.answer);
            continue;
        }
        ASSERT_FALSE(cleaned);
        EXPECT_EQ(cleaned.error().kind, *c.kind);
    }

    TidyError missing{TidyError::Kind::NotStarted, 0, QStringLiteral("posix_spawn: No such file")};
    EXPECT_EQ(missing.reasonLeftUncleaned(),
              "the cleaning process could not be started (posix_spawn: No such file)");
    EXPECT_EQ(TidyError{TidyError::Kind::Crashed}.reasonLeftUncleaned(),
              "the cleaning process stopped unexpectedly");
    EXPECT_EQ(TidyError{TidyError::Kind::Failed}.reasonLeftUncleaned(), std::nullopt);
}

// What real documents hold stays clean: scripts and styles full of "<", comments, CDATA, loose
// ends that libtidy closes, and a few hundred levels of nesting.
TEST(TidyUtilTest, OrdinaryDocumentsOfMegabytesAreCleaned)
{
    const QString page = realisticPage(2'000'000, 300);
    const auto html = TidyUtil::tidyString(page, TidyUtil::OutputType::HTML);
    ASSERT_TRUE(html) << int(html.error().kind);
    EXPECT_TRUE(html.value().contains(QStringLiteral("class=\"w299\"")));
    EXPECT_GT(html.value().size(), page.size());

    const QString feed = realisticFeed(1'000'000);
    const auto xml = TidyUtil::tidyString(feed, TidyUtil::OutputType::XML);
    ASSERT_TRUE(xml) << int(xml.error().kind);
    EXPECT_TRUE(xml.value().contains(QStringLiteral("<![CDATA[<p>Intro<br>")));
}

// A page can still clean to more than the answer may hold: the helper stops as it reaches the
// bound.
TEST(TidyUtilTest, DropsAnAnswerLongerThanItsBound)
{
    const QString text = repeated("<div>", 500) + repeated("<p>x</p>", 20);
    const auto whole = TidyUtil::tidyString(text, TidyUtil::OutputType::HTML);
    ASSERT_TRUE(whole);
    const qsizetype size = whole.value().toUtf8().size();
    EXPECT_GT(size, 20 * 1000);

    const auto atTheBound = TidyUtil::tidyString(text, TidyUtil::OutputType::HTML, {}, size);
    ASSERT_TRUE(atTheBound);
    EXPECT_EQ(atTheBound.value(), whole.value());
    const auto pastIt = TidyUtil::tidyString(text, TidyUtil::OutputType::HTML, {}, size - 1);
    ASSERT_FALSE(pastIt);
    EXPECT_EQ(pastIt.error().kind, TidyError::Kind::TooLarge);
    EXPECT_EQ(pastIt.error().reasonLeftUncleaned(), "cleaned, it would be more than 64 MB");
}
