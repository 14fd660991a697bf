/*
 * Builds two oversized but consistently encoded answers: each count byte matches the entries that
 * follow it, so a reader stays in step while the amounts exceed its limits.
 */
#include "tools/headend-sim/quad_sf_card.h"

namespace headend_sim {
namespace {

void U16(QByteArray& b, int v) {
    b += char(v >> 8);
    b += char(v);
}

} // namespace

QByteArray HostileStreamInfo(int input) {
    QByteArray v;
    v += char(input);
    // Bit 0x20 is left out, so each stream below is three bytes, a type and a PID, with no
    // language field.
    v += char(0xD1); // types, CA list and ECM lists, no languages
    U16(v, 0x0700 + input);
    U16(v, 0x0001);
    v += char(40); // CA list entries
    for (int k = 0; k < 40; ++k) {
        U16(v, 0x0B00 + k);
        U16(v, 0x0100 + k);
    }
    v += char(200); // services
    for (int k = 0; k < 200; ++k) {
        U16(v, 0x1000 + k);
        v += char(1);
        // Service 0 alone gets the long name, the 70 streams and the ECMs; the other 199 just make
        // up the number.
        const QByteArray name = k == 0 ? QByteArray(60, 'N') : QByteArray("S") + QByteArray::number(k);
        v += char(name.size());
        v += name;
        U16(v, k == 0 ? 0x0100 : 0);
        U16(v, 0);
        const int streams = k == 0 ? 70 : 0;
        v += char(streams);
        for (int m = 0; m < streams; ++m) {
            v += char(m % 2 ? 0x04 : 0x02);
            U16(v, 0x0200 + m);
        }
        const int ecms = k == 0 ? 3 : 0;
        v += char(ecms);
        for (int m = 0; m < ecms; ++m) {
            U16(v, 0x0B00 + m);
            U16(v, 0x0300 + m);
        }
    }
    return v;
}

QByteArray HostileDataRates(int input) {
    QByteArray v(1, char(input));
    // The values run from 1000 to 2099, which makes 2201 bytes with the input byte.
    for (int k = 0; k < 1100; ++k)
        U16(v, 1000 + k);
    return v;
}

} // namespace headend_sim
