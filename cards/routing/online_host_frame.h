#pragma once
// The frame shared by the online routing host pages: the row with the read
// button, the reading status and the new-information notice over the output
// tabs, and the host's measurement and poll timers.
#include <QString>
#include <functional>

class CLabel;
class QLabel;
class QPushButton;
class QTimer;
class QWidget;

namespace cards {
class OutputTabHost;
}

namespace routing {

// The host's timer work: the output tab host's serve (timer 106), the rate
// measurement (114) and the poll for new stream information (119).
enum OnlineTick { kTick106, kTick114, kTick119 };

struct OnlineHostFrame {
    QPushButton* read = nullptr;             // 1783
    QLabel* status = nullptr;                // 1884
    CLabel* newInfo = nullptr;               // 1885
    cards::OutputTabHost* outputs = nullptr; // the output pages
    QTimer* measure = nullptr;               // "timer114", 1.5 s
    QTimer* poll = nullptr;                  // "timer119", 10 s
};

// Lays the frame out in `host`. The read button says `readText` and, when
// `readName` is given, is named so for assistive technology. `tick` gets the
// serve calls and both timers' timeouts.
OnlineHostFrame BuildOnlineHostFrame(QWidget* host, const QString& readText, const QString& readName,
                                     const std::function<void(OnlineTick)>& tick);

} // namespace routing
