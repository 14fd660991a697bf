/*
 * Plays the controller end of a TCP link: it collects the bytes of each client, cuts them into
 * frames, answers the session commands itself and passes other telegrams to the bus. OnReadable
 * feeds Handle, whose replies go through Answer and Write, where the settings in faults can delay,
 * repeat or split them. Files live in memory, shared by the connections, while the state of a
 * transfer belongs to one client. A client object dies with its connection, even in the middle of
 * a call, so code running after a possible disconnect checks clients_ or a QPointer first.
 */
#include "tools/headend-sim/controller_session.h"

#include <QBitArray>
#include <QHostAddress>
#include <QPointer>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <utility>

namespace headend_sim {

namespace {

constexpr uint8_t kAddress = 0xF2;
// The most file bytes in one block. With the 3-byte offset and the four other counted bytes
// (address, command, status, checksum) a full block makes 1024, exactly 8 units of 128, so it
// needs no padding.
constexpr int kBlock = 1017;

// Both this and the address must match for a frame to be handled here; another command sent to
// kAddress still goes to the bus.
bool IsSessionCommand(uint8_t command) {
    return command == 0xD6 || command == 0xD7 || command == 0xD9 || command == 0xDA || command == 0xDB;
}

// Gives the whole frame size from the length byte, which does not count itself or the two start
// bytes. Up to 0xF0 it is a plain count (0x10 gives 19 bytes); from 0xF1 its low four bits count
// units of 128, so 0xF8 gives 8 * 128 + 3 = 1027.
int FrameLength(uint8_t len) {
    return len >= 0xF1 ? (len & 0x0F) * 128 + 3 : len + 3;
}

uint8_t SumOf(const QByteArray& bytes, int from, int to) {
    unsigned sum = 0;
    for (int i = from; i < to; ++i)
        sum += uint8_t(bytes[i]);
    return uint8_t(sum);
}

uint32_t Get24(const QByteArray& b, int at) {
    return uint32_t(uint8_t(b[at])) << 16 | uint32_t(uint8_t(b[at + 1])) << 8 | uint8_t(b[at + 2]);
}

QByteArray Put24(uint32_t v) {
    QByteArray b(3, '\0');
    b[0] = char(v >> 16);
    b[1] = char(v >> 8);
    b[2] = char(v);
    return b;
}

// A name the controller keeps: no folders, no control characters.
bool PlainName(const QByteArray& name) {
    if (name.isEmpty() || name == "." || name == "..") return false;
    for (char c : name)
        if (c == '/' || c == '\\' || c == ':' || uint8_t(c) < 0x20) return false;
    return true;
}

// Cuts a fixed-width field at its first zero byte; a field filled to its last byte has none and is
// taken whole.
QByteArray Text(const QByteArray& field) {
    const int end = field.indexOf('\0');
    return end < 0 ? field : field.left(end);
}

} // namespace

struct ControllerServer::Client {
    QTcpSocket* socket = nullptr;
    QByteArray buffer;
    bool loggedIn = false;
    QString fileName; // the file opened last, for reading or writing
    // The file being written by the program, and which of its bytes came.
    QString exportName;
    QByteArray exportBytes;
    // One bit for each byte of exportBytes, so that blocks sent twice or out of order do not make
    // a file look complete too early.
    QBitArray exportWritten;
    QString importName;          // the file the read blocks come from
    int64_t lastReadOffset = -1; // the offset of the last read block answered
    QByteArray readBuffer;       // the block buffer of read answers, kept between blocks
    QByteArray lateCopy;         // a repeated answer held back until the next answer
    // A late answer is on its way: what is answered meanwhile waits behind it.
    bool held = false;
    QList<QByteArray> waiting;
};

// The length counts the body and four more bytes. Above 240 it must be a multiple of 128, so the
// body is filled with zeros: 237 bytes count as 241, become 2 units (256) with 15 zeros added, and
// the length byte is 0xF2. The unit count has four bits, which limits a body to 1916 bytes.
QByteArray BuildSessionAnswer(uint8_t command, uint8_t status, const QByteArray& data) {
    QByteArray body = data;
    int n = int(body.size()) + 4;
    uint8_t len = uint8_t(n);
    if (n > 0xF0) {
        const int units = (n + 127) / 128;
        body.append(QByteArray(units * 128 - n, '\0'));
        n = units * 128;
        len = uint8_t(0xF0 | units);
    }
    QByteArray answer;
    answer.append(char(0xAA)).append(char(0x55)).append(char(len)).append(char(kAddress));
    answer.append(char(command)).append(char(status)).append(body);
    // The negated sum makes everything from the length byte to the checksum add up to 0 modulo
    // 256. It is taken last because it covers the padding too.
    answer.append(char(-SumOf(answer, 2, int(answer.size()))));
    return answer;
}

ControllerServer::ControllerServer(Bus* bus, QObject* parent)
    : QObject(parent), bus_(bus), server_(new QTcpServer(this)) {
    connect(server_, &QTcpServer::newConnection, this, &ControllerServer::OnConnection);
    if (bus_) {
        // Answers of the bus go back to the client that passed the telegram on.
        busTransmit_ = bus_->transmit;
        // Each telegram passed on earns its client one answer: busClient_ is cleared after it, and
        // further bus output goes to the handler that was installed before.
        bus_->transmit = [this](const QByteArray& bytes) {
            if (busClient_ && clients_.contains(busClient_)) {
                Write(busClient_, bytes);
                busClient_ = nullptr;
            } else if (busTransmit_) {
                busTransmit_(bytes);
            }
        };
    }
}

ControllerServer::~ControllerServer() {
    // Puts the earlier handler back, since the installed one captures this object. The bus must
    // therefore outlive the server.
    if (bus_) bus_->transmit = busTransmit_;
    qDeleteAll(clients_);
}

bool ControllerServer::Listen(uint16_t port) {
    // Reachable from this machine only. With port 0 the system picks a free port, which Port()
    // then tells.
    return server_->listen(QHostAddress::LocalHost, port);
}

uint16_t ControllerServer::Port() const {
    return server_->serverPort();
}

void ControllerServer::PutFile(const QString& name, const QByteArray& bytes) {
    // The lower-case key makes names case-insensitive, while the pair keeps the spelling given
    // last for FileNames().
    files_.insert(name.toLower(), {name, bytes});
}
QByteArray ControllerServer::File(const QString& name) const {
    // A file that does not exist also gives empty bytes; HasFile tells the two apart.
    return files_.value(name.toLower()).second;
}
bool ControllerServer::HasFile(const QString& name) const {
    return files_.contains(name.toLower());
}
QStringList ControllerServer::FileNames() const {
    QStringList names;
    for (const auto& f : files_)
        names << f.first;
    names.sort();
    return names;
}
void ControllerServer::RemoveFile(const QString& name) {
    files_.remove(name.toLower());
}

void ControllerServer::OnConnection() {
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
        auto* client = new Client;
        client->socket = socket;
        clients_.append(client);
        ++connections_;
        Log(QStringLiteral("controller: connection from port %1").arg(socket->peerPort()));
        connect(socket, &QTcpSocket::readyRead, this, [this, client] { OnReadable(client); });
        connect(socket, &QTcpSocket::disconnected, this, [this, client] {
            Log(QStringLiteral("controller: connection closed"));
            // Taken off the list before it is deleted, because the contains() checks elsewhere
            // decide by this list whether a client pointer may still be used.
            clients_.removeAll(client);
            if (busClient_ == client) busClient_ = nullptr;
            client->socket->deleteLater();
            delete client;
        });
    }
}

void ControllerServer::OnReadable(Client* client) {
    // The answers to the frames read here leave at once, as from the
    // controller, not on the loop's next turn; and in one write, so that a
    // repeated answer does not wait behind its first copy for an acknowledgement.
    const QPointer<QTcpSocket> socket = client->socket;
    // Holds the socket and not the client, as the client may be deleted by the time this runs on
    // leaving the function.
    const auto flush = qScopeGuard([socket] {
        if (socket) socket->flush();
    });
    client->buffer += client->socket->readAll();
    QByteArray& b = client->buffer;
    for (;;) {
        const int start = int(b.indexOf("\x55\xAA"));
        if (start < 0) {
            // A 0x55 at the very end may be the first half of a start mark whose 0xAA is still to
            // come, so it stays; the rest cannot begin a frame.
            b = b.endsWith('\x55') ? QByteArray("\x55") : QByteArray();
            return;
        }
        b.remove(0, start);
        if (b.size() < 6) return;
        const uint8_t len = uint8_t(b[2]);
        const uint8_t address = uint8_t(b[3]);
        const uint8_t command = uint8_t(b[4]);
        if (address == kAddress && IsSessionCommand(command)) {
            const int n = FrameLength(len);
            if (b.size() < n) return;
            const QByteArray frame = b.left(n);
            b.remove(0, n);
            // A frame the controller cannot trust is dropped unanswered.
            if (SumOf(frame, 2, 6) != 0 || (len >= 4 && SumOf(frame, 2, n) != 0)) {
                // Byte 5 brings bytes 2 to 5 to 0 modulo 256 (03 F2 D6 needs 35), and a longer
                // frame must also sum to 0 over its whole length. The frame has already left the
                // buffer, so reading goes on behind it.
                Log(QStringLiteral("controller: checksum error, frame dropped"));
                continue;
            }
            Handle(client, command, frame);
            // Handle may have aborted the connection, which deletes the client and with it the
            // buffer b refers to. The pointer is only compared here, not followed.
            if (!clients_.contains(client)) return;
        } else {
            // A bus telegram: passed on to the bus as it came.
            const int n = len + 3;
            // The length is a plain count for telegrams, without units of 128: 0xF1 means 244
            // bytes here, but 131 in a session frame.
            if (b.size() < n) return;
            const QByteArray telegram = b.left(n);
            b.remove(0, n);
            if (bus_) {
                // Set before Receive, so that an answer transmitted from within that call already
                // finds its client.
                busClient_ = client;
                bus_->Receive(telegram);
            }
        }
    }
}

bool ControllerServer::CountBlock(Client* client) {
    // With a limit of 3, three blocks pass and the fourth request cuts the connection; a negative
    // limit turns this off. The count runs across all clients. After false the client is gone, so
    // the caller must return at once.
    if (faults.dropAfterBlocks >= 0 && blocks_++ >= faults.dropAfterBlocks) {
        Log(QStringLiteral("controller: connection dropped"));
        client->socket->abort();
        return false;
    }
    return true;
}

void ControllerServer::Handle(Client* client, uint8_t command, const QByteArray& f) {
    // Without accounts the file commands need no login, although a login attempt is then still
    // refused.
    const bool gateway = accounts.isEmpty();
    switch (command) {
    case 0xD6: {
        QByteArray data(1, char(statusFlags));
        // Exactly 12 characters: shorter text is filled with '0' on the right, longer text is cut.
        // The project number follows as hexadecimal digits, so 0x1A2B becomes 00001A2B.
        data += nextSwitching.leftJustified(12, '0', true);
        data += projectId ? QByteArray::number(projectId, 16).toUpper().rightJustified(8, '0')
                          : QByteArray(8, '0');
        Answer(client, command, 0, data);
        return;
    }
    case 0xD7: {
        if (f.size() < 59) return Answer(client, command, 1, {});
        const QString user = QString::fromLatin1(Text(f.mid(6, 15)));
        const QString password = QString::fromLatin1(Text(f.mid(21, 15)));
        loginUsers_ << user;
        const bool ok = !faults.refuseLogin && accounts.contains(user) && accounts.value(user) == password;
        Log(QStringLiteral("controller: login of \"%1\" %2").arg(user, ok ? "accepted" : "refused"));
        // A refused attempt leaves loggedIn as it was, so a client that logged in earlier stays
        // logged in.
        if (!ok) return Answer(client, command, 1, {});
        client->loggedIn = true;
        ++logins_;
        QByteArray data;
        for (uint16_t v : minimumVersion)
            data.append(char(v >> 8)).append(char(v));
        Answer(client, command, 0, data);
        return;
    }
    default:
        break;
    }

    if (!client->loggedIn && !gateway) return Answer(client, command, 1, {});
    if (command == 0xD9) {
        // The open request holds the direction in bit 0 of byte 6 (set for writing), the file size
        // in bytes 7 to 9, the name length in byte 10 and the name from byte 11. With the checksum
        // that takes at least 12 + n bytes.
        const int n = uint8_t(f[10]);
        const QByteArray name = f.mid(11, n);
        if (faults.refuseOpen || f.size() < 12 + n || !PlainName(name)) return Answer(client, command, 1, {});
        const QString fileName = QString::fromLatin1(name);
        client->fileName = fileName;
        // Each opening of the watched file starts its block numbers at 0 again, so a block fault
        // strikes once more on a second transfer.
        if (fileName.compare(faults.blockFile, Qt::CaseInsensitive) == 0) fileBlock_ = 0;
        if (uint8_t(f[6]) & 1) {
            client->exportName = fileName;
            client->exportBytes = QByteArray(int(Get24(f, 7)), '\0');
            client->exportWritten = QBitArray(int(client->exportBytes.size()));
            // Written anew: what was stored under the name is gone.
            RemoveFile(fileName);
            // An empty file gets no blocks that could complete it, so it is stored right away.
            if (client->exportBytes.isEmpty()) PutFile(fileName, {});
            Log(QStringLiteral("controller: receiving %1 (%2 bytes)")
                    .arg(fileName)
                    .arg(client->exportBytes.size()));
            return Answer(client, command, 0, QByteArray(4, '\0'));
        }
        // Opening for reading gives up an unfinished upload: its bytes are not stored, and later
        // write blocks get status 1.
        client->exportName.clear();
        client->importName = fileName;
        client->lastReadOffset = -1;
        // A missing file is answered like an empty one, with status 0 and size 0.
        const uint32_t size = HasFile(fileName) ? uint32_t(File(fileName).size()) : 0;
        Log(QStringLiteral("controller: sending %1 (%2 bytes)").arg(fileName).arg(size));
        return Answer(client, command, 0, QByteArray(1, '\0') + Put24(size));
    }
    if (command == 0xDA || command == 0xDB) {
        if (!CountBlock(client)) return;
        // Answer reads this number to pick the block faults. An ignored block uses up its number,
        // so the same request sent again counts as the next block and gets through.
        currentBlock_ = BlockNumber(client);
        const bool counted = currentBlock_ >= 0;
        if (counted && currentBlock_ == faults.ignoreBlock)
            Log(QStringLiteral("controller: block %1 ignored").arg(currentBlock_));
        else if (counted && currentBlock_ == faults.refuseBlock)
            Answer(client, command, 1, {});
        else
            AnswerBlock(client, command, f);
        // Back to -1, or the block faults would also strike the answers to other commands.
        currentBlock_ = -1;
    }
}

// Without a watched file, blocks are numbered across all files and clients. With one, only its
// blocks count, and -1 exempts the others from the faults that go by number.
int ControllerServer::BlockNumber(Client* client) {
    if (faults.blockFile.isEmpty()) return blockNumber_++;
    if (client->fileName.compare(faults.blockFile, Qt::CaseInsensitive) != 0) return -1;
    return fileBlock_++;
}

void ControllerServer::AnswerBlock(Client* client, uint8_t command, const QByteArray& f) {
    if (command == 0xDA) {
        uint32_t offset = Get24(f, 6);
        if (currentBlock_ >= 0 && currentBlock_ == faults.staleBlock && client->lastReadOffset >= 0) {
            Log(QStringLiteral("controller: block %1 answered with the block before it").arg(currentBlock_));
            // Both the offset and the bytes become those of the previous block: a request for 1017
            // after one for 0 gets block 0 again. The first read after opening has no predecessor
            // and is answered normally.
            offset = uint32_t(client->lastReadOffset);
        }
        client->lastReadOffset = offset;
        // The block's bytes and no more (the last block of a file is shorter),
        // or the whole block buffer with them at its start.
        QByteArray block = File(client->importName).mid(int(offset), kBlock);
        if (faults.padBlocks) {
            if (client->readBuffer.isEmpty()) client->readBuffer = QByteArray(kBlock, '\0');
            // Only the start of the buffer is overwritten. A last block of 100 bytes thus goes out
            // as 1017, the other 917 being left from earlier blocks, or zeros if there were none.
            block = client->readBuffer.replace(0, block.size(), block);
        }
        return Answer(client, command, 0, Put24(faults.zeroBlockOffset ? 0 : offset) + block);
    }
    if (command == 0xDB) {
        const uint32_t offset = Get24(f, 6);
        if (client->exportName.isEmpty() || offset >= uint32_t(client->exportBytes.size()))
            return Answer(client, command, 1, {});
        // Counted from the announced file size and not from the frame, whose end may be padding:
        // of 1100 bytes, the block at offset 1017 holds 83.
        const int n = std::min<int>(kBlock, int(client->exportBytes.size() - offset));
        client->exportBytes.replace(int(offset), n, f.mid(9, n));
        client->exportWritten.fill(true, int(offset), int(offset) + n);
        // The file appears in the store only once its every byte has arrived. Clearing the name
        // then makes any further write block fail with status 1.
        if (client->exportWritten.count(true) == client->exportBytes.size()) {
            PutFile(client->exportName, client->exportBytes);
            Log(QStringLiteral("controller: stored %1").arg(client->exportName));
            client->exportName.clear();
        }
        return Answer(client, command, 0, {});
    }
}

void ControllerServer::Answer(Client* client, uint8_t command, uint8_t status, const QByteArray& data) {
    const QByteArray answer = BuildSessionAnswer(command, status, data);
    const bool block = currentBlock_ >= 0;
    if (block && currentBlock_ == faults.delayBlock) {
        Log(QStringLiteral("controller: block %1 answered %2 ms late")
                .arg(currentBlock_)
                .arg(faults.delayMs));
        // Queued first, so that it leaves before what is answered meanwhile.
        client->held = true;
        // As held is already set, Write puts the answer in the waiting list instead of sending it,
        // and Release sends the list in order.
        Write(client, answer);
        const QPointer<QTcpSocket> socket = client->socket;
        QTimer::singleShot(faults.delayMs, this, [this, socket] { Release(socket); });
        return;
    }
    if (!client->lateCopy.isEmpty()) {
        // The copy kept from an earlier answer goes out just ahead of the new one, so the program
        // reads an outdated answer first.
        Write(client, client->lateCopy);
        client->lateCopy.clear();
    }
    Write(client, answer);
    if ((block && currentBlock_ == faults.repeatBlock) || faults.repeatCommands.contains(char(command))) {
        Log(QStringLiteral("controller: answer to 0x%1 leaves twice%2")
                .arg(command, 2, 16, QLatin1Char('0'))
                .arg(faults.repeatLate || faults.repeatAfterMs > 0 ? QStringLiteral(", the copy late")
                                                                   : QString()));
        if (faults.repeatAfterMs > 0) {
            // The copy goes out on its own, also past a late answer.
            const QPointer<QTcpSocket> socket = client->socket;
            QTimer::singleShot(faults.repeatAfterMs, this, [socket, answer] {
                if (!socket) return;
                // Written straight to the socket, so neither held nor splitAnswers affects the
                // copy.
                socket->write(answer);
                socket->flush();
            });
        } else if (faults.repeatLate) {
            client->lateCopy = answer;
        } else {
            Write(client, answer);
        }
    }
}

void ControllerServer::Release(QTcpSocket* socket) {
    for (Client* client : std::as_const(clients_)) {
        if (client->socket != socket) continue;
        // Cleared before the loop, otherwise Write would queue the same answers again. If the
        // connection has closed meanwhile, the socket is null, no client matches and nothing is
        // sent.
        client->held = false;
        for (const QByteArray& bytes : std::exchange(client->waiting, {}))
            Write(client, bytes);
        socket->flush();
        return;
    }
}

// Bus answers pass through here as well, so they too wait behind a late answer and are split.
void ControllerServer::Write(Client* client, const QByteArray& bytes) {
    if (client->held) {
        client->waiting.append(bytes);
        return;
    }
    if (!faults.splitAnswers || bytes.size() < 2) {
        client->socket->write(bytes);
        return;
    }
    // The head now, the rest in a later segment.
    client->socket->write(bytes.left(4));
    client->socket->flush();
    QTcpSocket* socket = client->socket;
    const QByteArray rest = bytes.mid(4);
    // With the socket as its context the timer is dropped when the socket is destroyed, so the
    // lambda cannot write to a dead one.
    QTimer::singleShot(5, socket, [socket, rest] { socket->write(rest); });
}

void ControllerServer::Log(const QString& text) const {
    if (log) log(text);
}

} // namespace headend_sim
