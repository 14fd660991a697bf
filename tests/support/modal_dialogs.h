#pragma once
// Scripted answers for the modal dialogs a test expects, in the spirit of the
// scripted message boxes. While the script lives, every dialog that the code
// under test runs with exec() is handed to the next answer, which must close
// it. A dialog that opens with no answer queued, or under another name than
// the next answer's, fails the test and is rejected; so is one that its answer
// left open. Answers never used fail the test when the script ends. Dialogs
// the test shows itself (show(), open()) are left to the test.
#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QString>
#include <deque>
#include <functional>
#include <vector>

namespace testing_support {

class ModalDialogs {
public:
    ModalDialogs();
    ~ModalDialogs();
    ModalDialogs(const ModalDialogs&) = delete;
    ModalDialogs& operator=(const ModalDialogs&) = delete;

    // The next modal dialog must carry `objectName`; `answer` gets it from
    // inside its modal loop. An answer may itself open and answer further
    // dialogs.
    ModalDialogs& Expect(const QString& objectName, std::function<void(QDialog*)> answer);
    // How many dialogs have been answered.
    int Answered() const { return answered_; }
    // True when every queued answer has been used.
    bool Done() const { return pending_.empty(); }
    // Fails when answers are left over; clears them.
    void Verify();

private:
    struct Pending {
        QString objectName;
        std::function<void(QDialog*)> answer;
    };
    void Poll();
    void PollSoon();

    QObject lifetime_; // ends the polls still queued with the script
    std::deque<Pending> pending_;
    std::vector<QPointer<QDialog>> answering_; // dialogs whose answers are running, innermost last
    int answered_ = 0;
};

} // namespace testing_support
