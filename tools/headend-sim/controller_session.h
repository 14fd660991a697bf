#pragma once
// The networked bus controller's session on loopback TCP, as the controller
// sees it: user accounts, a file store (projects, their files, the
// replacement list), the status flags, and bus telegrams passed on to the
// simulated bus. Session frames are
//   55 AA LEN F2 CMD HCHK [data... DCHK]
// where LEN 0xF1 ... 0xFF announces a body of (LEN & 0x0F) x 128 bytes.
// Answers are AA 55 LEN F2 CMD STATUS [data...] CHK in the same length rule.
#include "tools/headend-sim/bus.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <array>
#include <functional>

class QTcpServer;
class QTcpSocket;

namespace headend_sim {

struct ControllerFaults {
    bool refuseLogin = false;  // every login is refused
    bool splitAnswers = false; // answers leave in several TCP segments
    bool refuseOpen = false;   // opening any file is refused
    int dropAfterBlocks = -1;  // the connection is cut at this read or write block
    // Read and write blocks are counted from 0 over the server's life.
    // With a name, blocks are counted from 0 within each transfer of that
    // file only, and the faults below touch no other file's blocks.
    QString blockFile;
    int refuseBlock = -1; // this block is answered with a refusal
    int ignoreBlock = -1; // this block is neither stored nor answered, as a frame that came damaged
    int repeatBlock = -1; // the answer to this block leaves twice
    // The answer to this block leaves `delayMs` late, and the answers to the
    // requests after it wait behind it, as from a controller that does one
    // thing at a time.
    int delayBlock = -1;
    int delayMs = 0;
    // How a controller may answer read blocks, each as some controllers do:
    // bytes 6-8 zero instead of the offset echoed; every answer a full block,
    // the bytes past the file (the last block's rest) what the controller's
    // block buffer held from the block before (zeros at first).
    bool zeroBlockOffset = false;
    bool padBlocks = false;
    QByteArray repeatCommands; // answers to these commands (0xD9, 0xDA, 0xDB) leave twice
    // A repeated answer's copy leaves just before the next answer, so that it
    // reaches the program after the program sent its next request.
    bool repeatLate = false;
    // Instead: the copy leaves this many milliseconds after the answer, on its
    // own, whatever waits behind a late answer.
    int repeatAfterMs = 0;
    int staleBlock = -1; // this read block is answered with the block read before it, offset and data

    // Block 0 of `file` answered, a copy of that answer `copyAfterMs` later,
    // block 1 answered `delayMs` late (`refuse`: with a refusal).
    static ControllerFaults LateCopyOfFirstBlock(const QString& file, int copyAfterMs, int delayMs,
                                                 bool refuse) {
        ControllerFaults f;
        f.blockFile = file;
        f.repeatBlock = 0;
        f.repeatAfterMs = copyAfterMs;
        f.delayBlock = 1;
        f.delayMs = delayMs;
        if (refuse) f.refuseBlock = 1;
        return f;
    }
};

class ControllerServer : public QObject {
    Q_OBJECT
public:
    // Telegrams that are no session commands go to `bus` (may be null).
    explicit ControllerServer(Bus* bus, QObject* parent = nullptr);
    ~ControllerServer() override;

    // Listens on the loopback address; port 0 picks a free one.
    bool Listen(uint16_t port = 0);
    uint16_t Port() const;

    // user -> password; without accounts the controller is an IP gateway
    // that takes its commands without a login.
    QHash<QString, QString> accounts;
    // The file store; names compare without regard to case. A file being
    // written is there once all its bytes have come; opening a file for
    // writing drops the one stored under its name.
    void PutFile(const QString& name, const QByteArray& bytes);
    QByteArray File(const QString& name) const;
    bool HasFile(const QString& name) const;
    QStringList FileNames() const;
    void RemoveFile(const QString& name);

    uint8_t statusFlags = 0;  // bit 0 updates, bit 1 time-shared channel, bit 2 replacements
    QByteArray nextSwitching; // twelve characters DDMMYYYYhhmm
    uint32_t projectId = 0;   // answered with the status; 0 = none
    std::array<uint16_t, 3> minimumVersion{7, 0, 0};
    ControllerFaults faults;

    int Logins() const { return logins_; }
    int Connections() const { return connections_; }
    // The user names that tried to log in (never the passwords).
    const QStringList& LoginUsers() const { return loginUsers_; }

    std::function<void(const QString&)> log;

private:
    struct Client;
    void OnConnection();
    void OnReadable(Client* client);
    void Handle(Client* client, uint8_t command, const QByteArray& frame);
    void Answer(Client* client, uint8_t command, uint8_t status, const QByteArray& data);
    void Write(Client* client, const QByteArray& bytes);
    void Release(QTcpSocket* socket);
    bool CountBlock(Client* client);
    int BlockNumber(Client* client);
    void AnswerBlock(Client* client, uint8_t command, const QByteArray& frame);
    void Log(const QString& text) const;

    Bus* bus_;
    QTcpServer* server_;
    QHash<QString, std::pair<QString, QByteArray>> files_; // lower-case name -> (name, bytes)
    QList<Client*> clients_;
    Client* busClient_ = nullptr; // the client whose telegram the bus is answering
    std::function<void(const QByteArray&)> busTransmit_;
    int logins_ = 0;
    int connections_ = 0;
    int blocks_ = 0;
    int blockNumber_ = 0;
    int fileBlock_ = 0;     // the next block of the file `faults.blockFile`
    int currentBlock_ = -1; // the block being answered, -1 for other commands and files
    QStringList loginUsers_;
};

// A session answer: LEN = data + 4, or a long frame padded to 128-byte units.
QByteArray BuildSessionAnswer(uint8_t command, uint8_t status, const QByteArray& data);

} // namespace headend_sim
