// The simulated controller's file store and its answer faults, seen from a
// bare socket with frames built here from the frame layout
// (55 AA LEN F2 CMD HCHK [data DCHK] in, AA 55 LEN F2 CMD STATUS [data] CHK
// out; LEN 0xF1 ... 0xFF: (LEN & 0x0F) x 128 bytes after the head).
#include "tests/support/qt_app_fixture.h"
#include "tools/headend-sim/controller_session.h"

#include <QElapsedTimer>
#include <QTcpSocket>
#include <gtest/gtest.h>

namespace {

using headend_sim::ControllerServer;

int FrameLength(uint8_t len) {
    return len >= 0xF1 ? (len & 0x0F) * 128 + 3 : len + 3;
}

QByteArray Frame(uint8_t len, uint8_t command, const QByteArray& data) {
    QByteArray f(FrameLength(len), '\0');
    f[0] = char(0x55);
    f[1] = char(0xAA);
    f[2] = char(len);
    f[3] = char(0xF2);
    f[4] = char(command);
    f[5] = char(-(len + 0xF2 + command));
    f.replace(6, data.size(), data);
    unsigned sum = 0;
    for (int i = 2; i < f.size() - 1; ++i)
        sum += uint8_t(f[i]);
    f[f.size() - 1] = char(-sum);
    return f;
}

QByteArray Be24(uint32_t v) {
    const char b[] = {char(v >> 16), char(v >> 8), char(v)};
    return QByteArray(b, 3);
}

QByteArray Open(const QByteArray& name, bool write, uint32_t size = 0) {
    return Frame(uint8_t(name.size() + 9), 0xD9,
                 QByteArray(1, char(write ? 1 : 0)) + Be24(size) + char(name.size()) + name);
}
QByteArray WriteBlock(uint32_t offset, const QByteArray& bytes) {
    return Frame(0xF8, 0xDB, Be24(offset) + bytes);
}
QByteArray ReadBlock(uint32_t offset) {
    return Frame(7, 0xDA, Be24(offset));
}

QByteArray Pattern(int size) {
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char(i * 7 + 3);
    return bytes;
}

// A program's side of the session: sends frames, takes answers whole.
class ControllerSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::EnsureQApplication();
        ASSERT_TRUE(server_.Listen()); // no accounts: no login
        socket_.connectToHost(QHostAddress::LocalHost, server_.Port());
        ASSERT_TRUE(socket_.waitForConnected(5000));
    }
    void Send(const QByteArray& frame) {
        socket_.write(frame);
        socket_.flush();
    }
    // The next whole answer; empty when none comes within 5 s.
    QByteArray Next() {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 5000) {
            if (buffer_.size() >= 3 && buffer_.size() >= FrameLength(uint8_t(buffer_[2]))) {
                const QByteArray answer = buffer_.left(FrameLength(uint8_t(buffer_[2])));
                buffer_.remove(0, answer.size());
                return answer;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            buffer_ += socket_.readAll();
        }
        return {};
    }
    // The size an open for reading reports (bytes 7-9), -1 when refused.
    int SizeOnOpen(const QByteArray& name) {
        Send(Open(name, false));
        const QByteArray a = Next();
        if (a.size() < 11 || uint8_t(a[4]) != 0xD9 || a[5] != 0) return -1;
        return uint8_t(a[7]) << 16 | uint8_t(a[8]) << 8 | uint8_t(a[9]);
    }

    ControllerServer server_{nullptr};
    QTcpSocket socket_;
    QByteArray buffer_;
};

// A file written in blocks is stored once its last block came, an open for
// reading reports its size, and each read block carries that block's bytes
// and no more (the last one shorter).
TEST_F(ControllerSessionTest, StoresFilesAndReportsTheirSizes) {
    const QByteArray bytes = Pattern(1500);
    server_.PutFile("a.bin", "the old file");
    Send(Open("a.bin", true, 1500));
    ASSERT_EQ(uint8_t(Next()[5]), 0);
    EXPECT_EQ(SizeOnOpen("a.bin"), 0) << "the old file is gone once the new one is being written";
    Send(Open("a.bin", true, 1500));
    Next();
    Send(WriteBlock(0, bytes.left(1017)));
    EXPECT_EQ(uint8_t(Next()[5]), 0);
    Send(WriteBlock(1017, bytes.mid(1017)));
    EXPECT_EQ(uint8_t(Next()[5]), 0);
    EXPECT_EQ(server_.File("a.bin"), bytes);
    EXPECT_EQ(SizeOnOpen("A.BIN"), 1500);

    const struct {
        uint32_t offset;
        uint8_t len; // 3 offset bytes + the block, as the layout frames it
        int n;
    } blocks[] = {{0, 0xF8, 1017}, {1017, 0xF4, 483}};
    for (const auto& b : blocks) {
        SCOPED_TRACE(b.offset);
        Send(ReadBlock(b.offset));
        const QByteArray a = Next();
        ASSERT_EQ(a.size(), FrameLength(b.len));
        EXPECT_EQ(uint8_t(a[2]), b.len);
        EXPECT_EQ(a.mid(6, 3), Be24(b.offset));
        EXPECT_EQ(a.mid(9, b.n), bytes.mid(int(b.offset), b.n));
    }
    // A short block goes in a short frame.
    server_.PutFile("s.txt", "twelve bytes");
    SizeOnOpen("s.txt");
    Send(ReadBlock(0));
    EXPECT_EQ(Next(), QByteArray::fromHex("aa5513f2da00000000") + "twelve bytes" + QByteArray::fromHex("43"));
}

// Read answers as other controllers frame them: each a full block (LEN 0xF8,
// 1027 bytes), the bytes past the file what the block buffer held from the
// block before; and bytes 6-8 zero in place of the offset.
TEST_F(ControllerSessionTest, ReadAnswersPaddedToAFullBlockOrWithoutTheOffset) {
    const QByteArray bytes = Pattern(1030); // a full block and 13 bytes
    server_.PutFile("a.bin", bytes);
    const struct {
        const char* name;
        bool pad, zero;
    } kinds[] = {{"padded", true, false}, {"offsets zero", false, true}, {"both", true, true}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.name);
        server_.faults.padBlocks = k.pad;
        server_.faults.zeroBlockOffset = k.zero;
        ASSERT_EQ(SizeOnOpen("a.bin"), 1030);
        for (uint32_t offset : {0u, 1017u}) {
            SCOPED_TRACE(offset);
            Send(ReadBlock(offset));
            const QByteArray a = Next();
            const int n = offset == 0 ? 1017 : 13;
            ASSERT_EQ(a.size(), k.pad || n == 1017 ? 1027 : 23);
            EXPECT_EQ(a.left(6), QByteArray::fromHex(k.pad || n == 1017 ? "aa55f8f2da00" : "aa5514f2da00"));
            EXPECT_EQ(a.mid(6, 3), Be24(k.zero ? 0 : offset));
            EXPECT_EQ(a.mid(9, n), bytes.mid(int(offset), n));
            if (k.pad && n < 1017) {
                EXPECT_EQ(a.mid(9 + n, 1017 - n), bytes.mid(n, 1017 - n));
            }
            unsigned sum = 0;
            for (int i = 2; i < a.size(); ++i)
                sum += uint8_t(a[i]);
            EXPECT_EQ(sum & 0xFF, 0u);
        }
    }
}

// A block the controller never took (ignored, refused) leaves the file unstored.
TEST_F(ControllerSessionTest, FileWithAMissingBlockIsNotStored) {
    for (bool refuse : {false, true}) {
        SCOPED_TRACE(refuse ? "refused" : "ignored");
        server_.faults = {};
        server_.faults.blockFile = "b.bin";
        (refuse ? server_.faults.refuseBlock : server_.faults.ignoreBlock) = 1;
        Send(Open("b.bin", true, 2000));
        Next();
        Send(WriteBlock(0, Pattern(1017)));
        Next();
        Send(WriteBlock(1017, Pattern(983)));
        if (refuse) {
            EXPECT_EQ(uint8_t(Next()[5]), 1);
        }
        EXPECT_EQ(SizeOnOpen("b.bin"), 0);
        EXPECT_FALSE(server_.HasFile("b.bin"));
    }
}

// A copy of a block's answer that leaves on its own while the next block's
// answer is late: the copy comes between them, and what is asked after the
// late block is answered after it, in order.
TEST_F(ControllerSessionTest, LateCopyComesWhileTheNextAnswerIsHeldBack) {
    server_.faults = headend_sim::ControllerFaults::LateCopyOfFirstBlock("c.bin", 50, 150, true);
    // Another file's blocks are not counted: answered once each, at once.
    server_.PutFile("other.bin", Pattern(3000));
    Send(Open("other.bin", false));
    Next();
    Send(ReadBlock(0));
    Send(ReadBlock(1017));
    EXPECT_EQ(Next().mid(6, 3), Be24(0));
    EXPECT_EQ(Next().mid(6, 3), Be24(1017));

    Send(Open("c.bin", true, 2000));
    Next();
    Send(WriteBlock(0, Pattern(1017)));
    Send(WriteBlock(1017, Pattern(983)));
    Send(Open("c.bin", false));
    const QByteArray ok = QByteArray::fromHex("aa5504f2db002f");
    EXPECT_EQ(Next(), ok);                                            // block 0
    EXPECT_EQ(Next(), ok);                                            // its copy
    EXPECT_EQ(Next(), QByteArray::fromHex("aa5504f2db012e"));         // block 1 refused, late
    EXPECT_EQ(Next(), QByteArray::fromHex("aa5508f2d900000000002d")); // nothing stored
}

} // namespace
