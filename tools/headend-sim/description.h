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
//       that never ends, hostile answers stream information (65) and data
//       rates (68) with counts above every bound (200 services, 70 streams,
//       40 CA entries, 60-character names, 1100 rates); XML cards (0xC6-0xCE): unclosed read answers never
//       close, noac3 reports no AC-3 decoder in the hardware information
//   card ... [rfout=F,...] [rfin=F,...] [tuning=IF/RATE,...] [cable=F,...] [routes=C:D,...]
//        [tuned=N] [rds=PI:NAME,...] [decoders=S,...] [netids=TSID:ONID,...]
//        [encoder=TSID:ONID[:NAME]] [locks=TSID:ONID,...] [tpnames=A,B]
//       what an earlier programming left in the card: its RF outputs, its
//       inputs' tuning, routes, lock and network identifiers (configured_state.h)
//   card ... [streamwait=N]
//       XML cards: the first N stream-information reads find no services yet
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
//   card ... [programs=A,B] [searchbusy=N] [namedelay=N] [searchzero] [ci]
//       twin decoder cards (0x5B, 0x5C, 0x81, 0xD1-0xDB, 0xDE-0xE7): A and B
//       programs named "Program n" on inputs A and B (three sample programs
//       each when neither this nor program lines say otherwise); a channel
//       search answers "busy" to its first N polls (2 when not given), then
//       "running" once, then the number of programs; namedelay: after a search
//       each program's name reads "???" N times first; searchzero: every
//       report after the search's first says 0 programs. An input without
//       programs reports no signal, a channel decoding no program or a
//       scrambled one "service not present" (unless status= is given); ci:
//       a CI expansion is fitted. The baseband and terrestrial ones start as
//       their dialog programs an empty channel (dvb_pal_card.h).
//   program INPUT [radio] [scrambled] name=TEXT [audio=LANG:PID,...] [subtitles=LANG,...]
//       one more program that input 1 (A) or 2 (B) of the decoder card above
//       receives; the card decodes the first program of each input at start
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
//   card ... [inputs=F:NAME,...]
//       the FM converter (0xA2): inputs 1-4 receive F MHz (87.50 to 108.00)
//       and read back NAME (up to 20 characters) as their programme; its
//       outputs then start in "Auto" at 0,0 dB
//   card ... [programs=LIST] [programsb=LIST] [tsid=A,B]
//       multi-output FM cards (0x80, 0x82-0x84, 0xDC, 0xDD): the programs a
//       channel search finds on tuner A and tuner B, names separated by
//       commas (an empty name is a program without one), with service ids
//       0x0101, 0x0102 ... (A) and 0x0201 ... (B); three and two programs
//       when not given. tsid: the two transport stream ids (hexadecimal,
//       0401,0402 when not given). The first two polls of a search answer
//       "busy".
//   card ... [outputs=An|Bn,...]
//       multi-output FM cards: the program each FM output carries from output
//       1 on, as an earlier programming left it: the n-th program of tuner A
//       or B (after programs= and programsb= on the same line); the card then
//       knows its programs without a new search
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
//   stream [service=ID name=TEXT pids=TYPE/PID,...] [pidsA=PID,...] [pidsB=PID,...]
//          [ids=TSID,ONID] [nosignal] [nosignalB] [newinfo] [fifo=BYTES] [maxfill=BYTES]
//          [lost=N] [output=Y,X] [shares=A,B] [pidshares=A,B] [mode=A,B] [notready=N]
//          [announce=SERVICES,PIDSA,PIDSB]
//       what the twin-4 card above (0x75, 0x76, 0xF4, 0xF7) receives and
//       measures; the keys are explained in twin4_card.h. Without stream
//       lines the card reports no signal.
//   card ... [searchpolls=N] [switchwait=N]
//       DVB-T-to-PAL cards (0x69-0x6C): N search polls answered busy before
//       the result (2 when not given); N switch requests after a search
//       answered "not switched" (0 when not given)
//   program CHANNEL [name=TEXT] [radio] [scrambled] [audio=PID:LANG,...] [subtitles=LANG,...]
//       one more program the DVB-T-to-PAL card above finds on the input
//       channel whose frequency has the four BCD digits CHANNEL (4740 for
//       474,0 MHz; the MHz of the SAT IF on 0x6B/0x6C); a line without name=
//       is a channel with a signal and no program. The card puts out the first
//       program of a newly programmed channel.
//       sample services. Below a decoder card (0xC6-0xCE) also
//       [audio=LANG/PID/TYPE,...] [subtitles=LANG,...]: the service's audio
//       streams and subtitles in its stream information; type=1 is TV
//   tsinput INPUT tsid=N onid=N [cat=CAID:EMMPID,...] [pids=P,...] [rates=PID:UNITS,...]
//           [dynremap=OUTPUT:OLD:NEW,...]
//       input 1-4 of the router card above (0xF8, 0xC1, 0xC2; the service-filter
//       cards 0xC4, 0xF9-0xFC too) carries a stream
//       described by the lines that follow: its identities, its CAT, further
//       TS PIDs (tables), and the data rates the card measures (units of
//       752 bit/s; not given: 4000 for video, 256 for other components, 40
//       for the rest), and the PID conflicts the card solved itself on an
//       output (the TS-PID answer then has flag bit 7). Its service lines (below it) get PMT PIDs 0x100 *
//       INPUT
//       + 0x20 * n unless a component line says otherwise.
//   component INPUT SID [pmt=PID] [pcr=PID] [ecm=CAID:PID,...] [type=T pid=P [lang=ABC]] [scrambled]
//       the PMT, PCR, ECMs and (with type= and pid=) one more elementary
//       stream of a service of such an input
//   gain INPUT SID after=N type=T pid=P [lang=ABC]
//       after N status queries the service gains that stream: the card
//       reports new stream information (status bit 2) until the input's
//       services are read again
//   cam SLOT [removed] [uninitialised] [fault] [overlong] [words=W1,W2] [tsid=N onid=N services=SID,...]
//       CI slot 1 or 2 of the service-filter card above (0xC4, 0xF9-0xFC); without
//       cam lines both CAMs are installed and initialised. removed: no CAM in the
//       slot; uninitialised: the CAM does not start; fault: decryption fault;
//       words: the two words of the CAM state the program does not show;
//       overlong: the state announces 200 services of 200 streams (and carries
//       32 services of 72 streams). A CAM descrambles what item 135 (n, n)
//       selects: the streams named, or every stream of a whole service.
//       services= (with the transport stream's tsid= and onid=): the whole
//       services an earlier programming left the CAM to descramble.
//   input INDEX name=TEXT [band=LETTER] [lnb=TEXT]
//       a satellite input entry of the unit or splitter above (splitter: 0 = X, 1 = Y)
//   splitter ADDRESS [firmware=B1,B2] [modules=1|2] [currents=X,Y,MAX] [temperature=A,B]
//            [status=N] [FAULTS]
//       currents X and Y in 10 mA, MAX in 50 mA
//   controller [type=CODE] [firmware=B1,B2] [code=TEXT] [FAULTS]
//       the bus controller at 242; CODE 0x1001 ... 0x1004; code= the
//       identification code it accepts (any when not given)
//   network [options=N] [id=N] [pid=N] [name=TEXT]
//       the network settings every card of the head-end was programmed with:
//       the network option bits, network-ID, NIT PID and network name of the
//       project, kept by the cards as configured_state.h says
//   modem [number=DIGITS] [guard=MS] [silent] [slow=MS]
//       a Hayes modem in front of the bus; number= the only number that
//       connects; guard= the silence around "+++" (1000 when not given)
//
// FAULTS: silent | echo | badsum | fragment | busy[=N[:STATUS]] | refuse=STATUS[:CMD[:SUB]] | slow=MS
//   busy answers STATUS (2 when not given) N times (always when N is not given),
//   refuse answers STATUS (above 128) to command CMD or to every command; with
//   CMD 0xE7 and SUB only to the card sub-command SUB.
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
