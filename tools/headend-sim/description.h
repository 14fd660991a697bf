#pragma once
// The text file that describes a simulated head-end. One device per line;
// "card" and "input" lines belong to the device above them. '#' starts a
// comment. Numbers are decimal or hexadecimal with 0x. A value with blanks
// stands in double quotes. Addresses and slots are those on the wire.
//
//   unit ADDRESS model=CODE [firmware=B1,B2] [supplies=1|2] [description=TEXT]
//        [temperature=A,B] [fault=N] [FAULTS]
//       temperature: the two sensors (degrees); fault: the fault bits of the
//       status answer (bits 0, 1 power supplies A, B; bit 3 the fan)
//       CODE: 0x6001 five slots, 0x6004 sixteen inputs, 0x6005 eight slots,
//             0x6006 two slots, 0x6008 one slot
//   card SLOT type=T [hw=N] [sw=N] [option=LETTER] [extra=N] [clock=TIME] [CARD FAULTS]
//       SLOT 1 ... the unit's slot count; hw, sw, option and extra are the
//       bytes answered to card identification after the type; clock= the
//       time the card answers to its time query: HH:MM, HH:MM/MJD or none
//       (the FM cards with RDS clock time: their last synchronisation)
//       CARD FAULTS (parameter-stream and XML cards): busy[=N] | badcrc[=N]
//       busy answers N frames (all) "busy", badcrc spoils the CRC of N (all)
//       further answers; parameter-stream cards: endless announces an answer
//       that never ends; XML cards (0xC6-0xCE): unclosed read answers never
//       close, noac3 reports no AC-3 decoder in the hardware information
//   measure INPUT KEY=VALUE ...
//       what the card above measures at input 1-4 (keys in measurement.h)
//   card ... [status=B0,B1] [notready=N] [logentries=N] [tlvstatus=B0,...]
//       status: the card's first two status bytes; notready: log-book requests
//       answered without data first; logentries: N entries of event 1 whose
//       time stamp is their number; tlvstatus: the first (up to 16) bytes of
//       a parameter-stream card's status item: module status 0-3, the inputs'
//       extra bytes 4-7, the outputs' status bytes 8-11, the input error pair
//       12-13 and the module error pair 14-15
//   card ... [fmout=F1,F2,...]
//       the card's FM output frequencies in MHz (87.50 to 108.00, 10 kHz
//       steps), as the program reads them back: the first two are channels A
//       and B of the card image (one only on cards answering 14 parameters),
//       the third to eighth the further programs of the cards with several FM
//       programs (auxiliary block). An output not given reads 100.00 MHz.
//   card ... [subtype=C] [sound=F1,F2]
//       analog cards (0x40-0x58): subtype the character the card keeps in
//       its subtype byte (0x43, 0x4B: '1', '2', '6', '8'); sound the two sound
//       carriers in MHz (5.000 to 9.999) of both channels. The single-channel
//       cards answer their firmware version (0x80 | sw) in the input byte on
//       the units with X/Y inputs, 0x4C and 0x4D their first status byte in the
//       subtype byte.
//   card ... [programs=LIST]
//       satellite-to-PAL and -FM cards (0x66, 0x68): the programs a channel
//       search finds, NAME[/R][/S] separated by commas (radio, scrambled), or
//       a count N for "Program 1" ... "Program N"; three programs when not
//       given. After a search the card puts out the first program found.
//   log STAMP EVENT [P1 [P2 [P3]]]
//       one more log-book entry of the card above; STAMP is the 32-bit time
//       stamp as sent (classic cards: day << 16 | packed time; four-input and
//       router cards: seconds since 1970)
//   service INPUT ID [type=N] [scrambled] name=TEXT
//       one more service the card above (a card with parameter streams)
//       receives at input 1-4, answered to stream-information queries and to
//       the service-list pages of sub-command 0x50; \xNN in TEXT stands for
//       any byte (up to 255 of them). Inputs without service lines carry three
//       sample services.
//   input INDEX name=TEXT [band=LETTER] [lnb=TEXT]
//       a satellite input entry of the unit or splitter above (splitter: 0 = X, 1 = Y)
//   splitter ADDRESS [firmware=B1,B2] [modules=1|2] [currents=X,Y,MAX] [temperature=A,B]
//            [status=N] [FAULTS]
//       currents X and Y in 10 mA, MAX in 50 mA
//   controller [type=CODE] [firmware=B1,B2] [code=TEXT] [FAULTS]
//       the bus controller at 242; CODE 0x1001 ... 0x1004; code= the
//       identification code it accepts (any when not given)
//   modem [number=DIGITS] [guard=MS] [silent] [slow=MS]
//       a Hayes modem in front of the bus; number= the only number that
//       connects; guard= the silence around "+++" (1000 when not given)
//
// FAULTS: silent | echo | badsum | fragment | busy[=N[:STATUS]] | refuse=STATUS[:CMD] | slow=MS
//   busy answers STATUS (2 when not given) N times (always when N is not given),
//   refuse answers STATUS (above 128) to command CMD or to every command.
#include "tools/headend-sim/device.h"
#include "tools/headend-sim/modem.h"

#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace headend_sim {

struct HeadEndDescription {
    std::vector<std::unique_ptr<Device>> devices;
    std::optional<ModemSettings> modem;
};

// Parses `text`; on a mistake returns nothing and puts "line N: ..." in `error`.
std::optional<HeadEndDescription> ParseDescription(const QString& text, QString* error);
std::optional<HeadEndDescription> LoadDescription(const QString& path, QString* error);

} // namespace headend_sim
