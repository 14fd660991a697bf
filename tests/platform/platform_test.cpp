#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/keys.h"
#include "platform/messagebox.h"
#include "platform/numbers.h"
#include "tests/support/message_boxes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <clocale>
#include <cstring>
#include <gtest/gtest.h>

namespace {

QCoreApplication& app() {
    static int argc = 1;
    static char name[] = "platform_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* instance = new QCoreApplication(argc, argv);
    return *instance;
}

TEST(CodePage, Windows1252BytesAboveAsciiRoundTrip) {
    struct Case {
        unsigned char byte;
        char16_t unicode;
    } cases[] = {{0x80, 0x20AC}, {0x8A, 0x0160}, {0x9F, 0x0178}, {0xA0, 0x00A0}, {0xC4, 0x00C4},
                 {0xDF, 0x00DF}, {0xFC, 0x00FC}, {0x81, 0x0081}, {0x41, u'A'}};
    for (const auto& c : cases) {
        EXPECT_EQ(platform::CodePageToUnicode(platform::CodePage::Cp1252, c.byte), c.unicode) << int(c.byte);
        EXPECT_EQ(platform::UnicodeToCodePage(platform::CodePage::Cp1252, c.unicode), c.byte) << int(c.byte);
    }
    EXPECT_EQ(platform::ToCp1252(QStringLiteral("Grüße €")), QByteArray("Gr\xFC\xDF"
                                                                        "e \x80"));
    EXPECT_EQ(platform::ToCp1252(QStringLiteral("Ж")), QByteArray("?"));
}

TEST(CodePage, Windows1251Cyrillic) {
    using platform::CodePage;
    EXPECT_EQ(platform::FromCodePage(CodePage::Cp1251, "\xCF\xF0\xE8\xE2\xE5\xF2"), QStringLiteral("Привет"));
    EXPECT_EQ(platform::CodePageToUnicode(CodePage::Cp1251, 0xA8), u'Ё');
    EXPECT_EQ(platform::CodePageToUnicode(CodePage::Cp1251, 0xB8), u'ё');
    EXPECT_EQ(platform::CodePageToUnicode(CodePage::Cp1251, 0xB9), u'№');
    EXPECT_EQ(platform::ToCodePage(CodePage::Cp1251, QStringLiteral("Ёж")), QByteArray("\xA8\xE6"));
}

TEST(CodePage, FieldsStayTerminatedAndBounded) {
    char field[6];
    std::memset(field, 'x', sizeof field);
    platform::SetFieldText(field, QStringLiteral("COM123456"));
    EXPECT_STREQ(field, "COM12");
    platform::SetFieldText(field, "AB");
    EXPECT_EQ(QByteArray(field, 6), QByteArray("AB\0\0\0\0", 6));

    const char unterminated[4] = {'a', 'b', 'c', 'd'};
    EXPECT_EQ(platform::FieldText(unterminated), QStringLiteral("abcd"));
    EXPECT_EQ(platform::FieldLength(unterminated, 4), 4u);
}

TEST(Numbers, FormattingAndParsingIgnoreTheLocale) {
    // Qt takes the locale from the environment; a German one must change nothing.
    const bool german = std::setlocale(LC_ALL, "de_DE.UTF-8") || std::setlocale(LC_ALL, "de_DE");
    EXPECT_EQ(platform::FormatC("%.2f", 27.5), "27.50");
    EXPECT_EQ(platform::FormatC("%4.0f", 474.0), " 474");
    EXPECT_DOUBLE_EQ(platform::AtofC("87.5 MHz"), 87.5);
    EXPECT_EQ(platform::AtoiC("  12abc"), 12);
    EXPECT_EQ(platform::AtoiC("abc"), 0);
    struct Case {
        const char* text;
        bool ok;
        double value;
    } cases[] = {{"87,5", true, 87.5}, {"87.5", true, 87.5}, {" 6,900 ", true, 6.9}, {"12", true, 12},
                 {"1,2,3", false, 0},  {"1.2,3", false, 0},  {"", false, 0},         {"8x", false, 0}};
    for (const auto& c : cases) {
        double v = -1;
        EXPECT_EQ(platform::ParseDecimal(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(v, c.value) << c.text;
        }
    }
    std::setlocale(LC_ALL, "C");
    if (!german) GTEST_SKIP() << "no German locale installed; the C-locale paths were checked";
}

TEST(Files, NamesMatchWithoutRegardToCase) {
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("NORM_TV.CFG")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_EQ(platform::ResolveCaseInsensitive(dir.path(), QStringLiteral("norm_tv.cfg")), file.fileName());
    EXPECT_EQ(platform::ResolveCaseInsensitive(dir.path(), QStringLiteral("missing.TVN")),
              dir.filePath(QStringLiteral("missing.TVN")));

    for (const char* bad : {"", ".", "..", "a/b", "a\\b", "c:x", "tab\there"})
        EXPECT_FALSE(platform::IsPlainFileName(QString::fromUtf8(bad))) << bad;
    EXPECT_TRUE(platform::IsPlainFileName(QStringLiteral("Astra 19.2E.sat")));
}

TEST(MessageBoxes, ScriptedAnswersAndDefaults) {
    using namespace platform;
    EXPECT_EQ(DefaultAnswer(MB_YESNOCANCEL), IDYES);
    EXPECT_EQ(DefaultAnswer(MB_YESNO | MB_DEFBUTTON2), IDNO);
    EXPECT_EQ(DefaultAnswer(MB_OKCANCEL), IDOK);
    testing_support::ScriptedMessageBoxes boxes;
    boxes.Expect(QStringLiteral("Save current data?"), IDCANCEL, QStringLiteral("Possible loss of data!"));
    EXPECT_EQ(MessageBox(QStringLiteral("Save current data?"), QStringLiteral("Possible loss of data!"),
                         MB_YESNOCANCEL | MB_ICONQUESTION),
              IDCANCEL);
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].flags, unsigned(MB_YESNOCANCEL | MB_ICONQUESTION));
}

TEST(Waits, PumpTimersAndStopEarly) {
    app();
    platform::SetWaitScale(1.0);
    int fired = 0;
    QTimer::singleShot(5, [&] { ++fired; });
    EXPECT_FALSE(platform::PumpEvents(40));
    EXPECT_EQ(fired, 1) << "timer events must pass during a wait";

    platform::SetKeyHeld(platform::HeldKey::A, true);
    EXPECT_TRUE(platform::PumpEvents(60000, [] { return platform::IsKeyHeld(platform::HeldKey::A); }));
    platform::SetKeyHeld(platform::HeldKey::A, false);

    platform::SetWaitScale(0.0);
    EXPECT_FALSE(platform::PumpEvents(60000)); // scaled to nothing
    platform::SetWaitScale(1.0);
    EXPECT_FALSE(platform::InputHeldBack());
}

TEST(Waits, TickCountAdvances) {
    const uint32_t before = platform::TickCount();
    platform::AdvanceClock(290001);
    EXPECT_GE(platform::TickCount() - before, 290001u);
}

} // namespace
