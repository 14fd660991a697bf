/*
 * Builds the widgets and timers that online host pages have in common and returns plain pointers
 * to them, all parented to the host and so deleted with it. Both timers and the tab host's serve
 * call end in the one tick callback, which tells them apart by its argument. The timers are
 * created stopped, so they have to be started through the returned frame.
 */
#include "cards/routing/online_host_frame.h"

#include "cards/card_sheet.h"
#include "widgets/clabel.h"
#include "widgets/control_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace routing {

OnlineHostFrame BuildOnlineHostFrame(QWidget* host, const QString& readText, const QString& readName,
                                     const std::function<void(OnlineTick)>& tick) {
    OnlineHostFrame f;
    auto* layout = new QVBoxLayout(host);
    auto* top = new QHBoxLayout;
    f.read = Numbered(new QPushButton(readText, host), 1783);
    if (!readName.isEmpty()) f.read->setAccessibleName(readName);
    f.read->setAutoDefault(false);
    f.status = Numbered(new QLabel(host), 1884);
    f.newInfo = Numbered(new CLabel(QStringLiteral("There are new service information!"), host), 1885);
    top->addWidget(f.read);
    top->addWidget(f.status, 1);
    top->addWidget(f.newInfo);
    layout->addLayout(top);
    f.outputs = new cards::OutputTabHost(host);
    layout->addWidget(f.outputs, 1);
    // The three lambdas hold their own copies of tick, so the caller's function object may go away
    // after this returns.
    f.outputs->serve = [tick](cards::CardPage*) { tick(kTick106); };
    f.measure = new QTimer(host);
    f.measure->setObjectName(QStringLiteral("timer114"));
    f.measure->setInterval(1500);
    QObject::connect(f.measure, &QTimer::timeout, host, [tick] { tick(kTick114); });
    f.poll = new QTimer(host);
    f.poll->setObjectName(QStringLiteral("timer119"));
    f.poll->setInterval(10000);
    QObject::connect(f.poll, &QTimer::timeout, host, [tick] { tick(kTick119); });
    return f;
}

} // namespace routing
