#pragma once
// The user's answers in single-step mode: each "Funktion ausführen?" box is
// answered by a rule that sees the telegram's bytes ("55", "AA", LEN, address,
// command, header checksum, data...), "Funktion wiederholen?" with No, any
// other box with its first button and kept for the test to name.
#include "platform/messagebox.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <utility>

namespace testing_support {

class SingleStepAnswers {
public:
    using Rule = std::function<int(const QStringList& bytes)>;
    explicit SingleStepAnswers(Rule rule) : rule_(std::move(rule)) {
        previous_ = platform::SetMessageBoxHandler([this](const platform::MessageBoxRequest& r) {
            if (r.title == QStringLiteral("Funktion ausführen?")) {
                const QStringList bytes = r.text.mid(4).split(u'-');
                const int answer = rule_(bytes);
                asked << bytes;
                if (answer == platform::IDNO) ++heldBack;
                if (answer == platform::IDCANCEL) ++cancelled;
                return answer;
            }
            if (r.title == QStringLiteral("Funktion wiederholen?")) return int(platform::IDNO);
            others << r.title + QStringLiteral(": ") + r.text;
            return platform::DefaultAnswer(r.flags);
        });
    }
    ~SingleStepAnswers() { platform::SetMessageBoxHandler(std::move(previous_)); }
    SingleStepAnswers(const SingleStepAnswers&) = delete;
    SingleStepAnswers& operator=(const SingleStepAnswers&) = delete;

    // Each telegram asked about, in order, as its bytes.
    QList<QStringList> asked;
    int heldBack = 0;
    int cancelled = 0;
    QStringList others;

    // Whether the telegram's bytes carry `text` (its Latin-1 bytes in a row).
    static bool Carries(const QStringList& bytes, const QByteArray& text) {
        QStringList hex;
        for (const char c : text)
            hex << QString::number(uint8_t(c), 16).toUpper().rightJustified(2, u'0');
        return bytes.join(u'-').contains(hex.join(u'-'));
    }
    // The telegram's command byte.
    static QString Command(const QStringList& bytes) { return bytes.size() > 4 ? bytes[4] : QString(); }

private:
    Rule rule_;
    platform::MessageBoxHandler previous_;
};

} // namespace testing_support
