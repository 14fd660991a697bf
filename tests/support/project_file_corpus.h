#pragma once
// The project-file corpus replayed through a load, save, load and save: each
// file is refused or saves stably, and `check` looks at the two saved images
// of every file that loaded. `loaded` counts those files.
#include "fuzz/project_round_trip.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>

namespace testing_support {

inline void ReplayProjectFileCorpus(const std::function<void(const QByteArray&, const QByteArray&)>& check,
                                    int& loaded) {
    loaded = 0;
    const QDir corpus(QStringLiteral(TRIMVO_SOURCE_DIR "/fuzz/corpus/project_file"));
    const QStringList files = corpus.entryList(QDir::Files, QDir::Name);
    ASSERT_FALSE(files.isEmpty());
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        QFile file(corpus.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        project::ResetProject();
        QByteArray first;
        QByteArray second;
        const auto outcome = project_round_trip::LoadSaveLoadSave(file.readAll(), &first, &second);
        if (outcome == project_round_trip::Outcome::Refused) continue;
        ++loaded;
        EXPECT_EQ(outcome, project_round_trip::Outcome::Stable);
        check(first, second);
    }
}

} // namespace testing_support
