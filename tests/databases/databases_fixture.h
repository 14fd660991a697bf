/*
 * Redirects the program to a temporary directory for the length of a test and offers file helpers
 * whose relative names resolve inside it. SetUp keeps three globals before overwriting them and
 * TearDown writes them back, so a derived fixture that overrides either has to call the base
 * version too. Dialogs and message boxes are answered from scripts, which a test must queue before
 * the action that opens them.
 */
#pragma once
// A program directory of its own for each database test, with the program
// state the dialogs touch saved and put back, and the answers to their boxes.
#include "project/project_state.h"
#include "project/sat_database.h"
#include "tests/support/message_boxes.h"
#include "tests/support/modal_dialogs.h"
#include "tests/support/qt_app_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

class DatabasesTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::EnsureQApplication();
        ASSERT_TRUE(dir_.isValid());
        savedDirectory_ = project::programDirectory;
        savedImported_ = project::importedSatDatabaseActive;
        savedHex_ = project::idFormatHex;
        project::programDirectory = dir_.path();
        project::importedSatDatabaseActive = 0;
        project::idFormatHex = 0;
    }
    void TearDown() override {
        modals_.Verify();
        project::programDirectory = savedDirectory_;
        project::importedSatDatabaseActive = savedImported_;
        project::idFormatHex = savedHex_;
    }

    QString PathOf(const QString& relative) const { return QDir(dir_.path()).filePath(relative); }
    void Put(const QString& relative, const QByteArray& bytes) const {
        const QString path = PathOf(relative);
        // mkpath also succeeds when the folder exists, so several files can go into one folder.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    QByteArray Read(const QString& relative) const {
        QFile file(PathOf(relative));
        // A file that cannot be opened reads as empty, just like an empty one; Exists tells the
        // two apart.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    bool Exists(const QString& relative) const { return QFile::exists(PathOf(relative)); }

    // Two analog programs, a DVB-S packet and a DVB-S2 transponder.
    static QByteArray Sample() {
        QFile file(QStringLiteral(TRIMVO_SOURCE_DIR "/fuzz/corpus/sat_database/seed-sample.sat"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static std::unique_ptr<project::SatDatabaseTables> Parse(const QByteArray& bytes) {
        auto tables = std::make_unique<project::SatDatabaseTables>();
        // EXPECT rather than ASSERT, because a fatal assertion cannot leave a function that
        // returns a value.
        EXPECT_EQ(project::ParseSatDatabase(bytes, *tables), project::SatFileResult::Ok);
        return tables;
    }

    // Answers the next text prompt (dialog 136) with `text`, or cancels it.
    void AnswerPrompt(const QString& text, bool ok = true) {
        // The answer runs after this method has returned, so text and ok are captured by value.
        modals_.Expect(QStringLiteral("dialog136"), [text, ok](QDialog* d) {
            d->findChild<QLineEdit*>(QStringLiteral("1102"))->setText(text);
            ok ? d->accept() : d->reject();
        });
    }

    QTemporaryDir dir_;
    testing_support::ScriptedMessageBoxes boxes_;
    testing_support::ModalDialogs modals_;

private:
    QString savedDirectory_;
    int savedImported_ = 0;
    int savedHex_ = 0;
};
