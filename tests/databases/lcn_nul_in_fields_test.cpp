// LCN files with a NUL inside a number: the editor does not take the file as
// read whole, says what it does with such rows, and Close keeps both files
// byte for byte.
#include "databases/lcn_dlg.h"
#include "databases_fixture.h"

#include "project/project_record.h"

#include <QPushButton>
#include <QTest>

namespace lcn_nul_in_fields_test {

// A literal's bytes, NULs and all.
template <std::size_t N> QByteArray Bytes(const char (&text)[N]) {
    return QByteArray(text, qsizetype(N - 1));
}

class LcnNulFields : public DatabasesTest {
protected:
    void SetUp() override {
        DatabasesTest::SetUp();
        project::ResetProject();
        savedPath_ = project::projectPath;
        project::projectPath = PathOf(QStringLiteral("plan.w16"));
    }
    void TearDown() override {
        project::projectPath = savedPath_;
        DatabasesTest::TearDown();
    }
    QString savedPath_;
};

TEST_F(LcnNulFields, CloseKeepsBothFilesByteForByte) {
    const QByteArray header = ";LCN;TS-ID;ON-ID;Service-ID;Type;Program name\r\n"
                              "[ID-Format]\r\nhex\r\n[LCN-Tab]\r\n";
    // The service ID 6d<NUL>ca, read as 6d; the LCN 00<NUL>06, read as 0.
    const QByteArray planned = "[LCN-Mode]\r\n0\r\n" + header +
                               Bytes("0001;3fb;1;6d\0ca;1;Das Erste HD\r\n") +
                               Bytes("00\00006;3fb;1;2ee3;1;Arte\r\n");
    // The TS-ID 11<NUL>63, read as 0x11.
    const QByteArray selection = header + Bytes("0001;11\00063;1;2ee3;1;Arte\r\n");
    ASSERT_EQ(planned.count('\0'), 2);
    ASSERT_EQ(selection.count('\0'), 1);
    Put(QStringLiteral("plan.lcn"), planned);
    Put(QStringLiteral("Satelliten/lcn_database.dat"), selection);
    const auto named = [this](const char* what, const char* relative) {
        return QStringLiteral("The %1 could not be read whole:\n\n%2\n\nLines read only in part are kept "
                              "with what could be read: each number up to the first character that is "
                              "not part of it")
            .arg(QLatin1String(what), QDir::toNativeSeparators(PathOf(QLatin1String(relative))));
    };
    boxes_.Expect(named("LCN-Database for LCN-Selection", "Satelliten/lcn_database.dat"), platform::IDOK,
                  QStringLiteral("File Error!"));
    boxes_.Expect(named("LCN-Table", "plan.lcn"), platform::IDOK, QStringLiteral("File Error!"));
    LCN_Dlg d;
    d.show();
    boxes_.Verify();
    QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("1")), Qt::LeftButton);
    boxes_.Verify();
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(Read(QStringLiteral("plan.lcn")), planned);
    EXPECT_EQ(Read(QStringLiteral("Satelliten/lcn_database.dat")), selection);
    EXPECT_FALSE(Exists(QStringLiteral("Satelliten/lcn_database.old")));
}

} // namespace lcn_nul_in_fields_test
