#pragma once
// The settings a card keeps from an earlier programming, as the head-end
// description gives them, so that a simulated head-end can start as a
// configured one: what the card then answers to its reads is what an
// installer stored in it before. Each function takes the value of one
// description key and returns an empty text, or the mistake.
//
//   card ... rfout=F1,F2,...
//       the frequencies (MHz, 0.1 MHz steps) of the card's RF outputs, all of
//       them switched on: the QAM outputs of parameter-stream cards (routers
//       and service filters among them) and of the classic digital cards from
//       0x60 (6.900 MS/s, 256 QAM, in the card image, with the output-options
//       block marked), the COFDM outputs of the service filters 0xFB and 0xFC
//       and of the encoder 0x6F (64 QAM, 8 MHz; the four-input service
//       filters with the program's channel-grid bits 3 beside the modulation;
//       0xF9, 0xFB, 0xC2, 0x96-0x98, 0x9A, 0xC3 and the encoders without a switched
//       RF filter, which the service filters and encoders tell in the image
//       as well: bit 6 of the channel flags), the picture
//       carriers of the satellite-to-PAL card (0x68), the DVB-T-to-PAL cards
//       (0x69-0x6C) and the twin decoder cards, and the analogue outputs of the four-input decoder cards
//       (their modulator sections, and outputs 1 and 2 in the card image of read card as well);
//       the four-channel modulator 0x58 takes 1A, 2A, 1B and 2B in this order
//   card ... routes=C:D,...
//       a router or service-filter card (0xF8, 0xC1, 0xC2, 0xC4, 0xF9-0xFC)
//       routes the whole services of input D (its tsinput lines) to output C,
//       which puts them out under the input's TS-ID and ON-ID (its RF
//       outputs mark them as identifiers of their own); each input
//       named is switched on and tuned as tuning= gives inputs 1 and 2, else
//       to 11494 MHz (SAT IF 1744), 27500 kS/s
//       (the two-output routers have both inputs wired to the unit's first
//       satellite input, item 16; on 0xC4 each routed ASI output is
//       switched on and puts out the transport stream, A or B, of its input
//       at 38 Mbit/s)
//   card ... locks=TSID:ONID[,TSID:ONID...]
//       a service-filter card (0xC4, 0xF9-0xFC) keeps these identifiers
//       (hexadecimal) to lock its inputs 1 (and 2) on, as the program sends
//       them (item 72 of an input routes= switched on), whatever stream the
//       input receives; a four-input service filter (0x95-0x9C, 0xC0, 0xC3)
//       those of its inputs 1-4 (1-2 on the two-input ones), in the input
//       item that tuning=, cable= or asi= switched on, and puts output N out
//       under the identifiers of input N (after rfout=)
//   card ... tuned=N
//       a satellite-to-PAL or -FM card (0x66, 0x68) has searched its
//       transponder and puts out program N with its first audio stream
//   card ... encoder=TSID:ONID[:NAME]
//       an audio/video encoder (0x6E, 0x6F) set up as its dialog sets a card
//       never set before (HDMI input, 0 dB, 5000 kbit/s, stereo audio at
//       128 kbit/s, service 256 with PMT PID 257, video and PCR PID 258,
//       audio PID 259, no provider name) puts its stream out under
//       TSID:ONID (hexadecimal) on its RF output (after rfout=) and on its
//       ASI output, switched on at 10000 kbit/s, and tells them to the
//       network-information query (0x42); its service list (0x50) names the
//       one service; NAME (up to 32 characters, none when left out) is the
//       service name typed into the dialog
//   card ... rds=PI:NAME[,PI:NAME]
//       an FM card with RDS (0x51) keeps this PI code (hexadecimal) and
//       programme service name (up to 8 characters) for channels A and B
//   stream barker=PID,...
//       a twin-4 card passes these PIDs of channel B (the barker) in place of
//       the same PIDs of channel A: they stand in its drop and pass lists
//   stream locks=TSID:ONID,TSID:ONID
//       the lock identifiers a twin-4 card keeps for channels A and B
//       (hexadecimal)
//   card ... tuning=IF/RATE[,IF/RATE]
//       a digital card (types from 0x60 that answer read card, the
//       satellite-to-PAL and -FM cards among them) is tuned on
//       channel A (and B) to the SAT IF IF (MHz) with the symbol rate RATE
//       (kS/s; the satellite-to-PAL and -FM cards also take a fifth digit,
//       22005, which they answer in the place of the program card's digit
//       byte); after Read System the program finds the channel's program by
//       it in the satellite database of the unit's input. The analog
//       satellite cards (0x40-0x45, 0x50, 0x51, 0x55, 0x57) take the SAT IF
//       alone: tuning=IF[,IF]. The four-input service filters take IF/RATE
//       for each satellite input (1-4 on 0x95-0x97, 0xC0, 0xC3; 1-2 on 0x98,
//       0x99): its frontend switched on and, on the four-channel cards,
//       channel N on RF input N, each RF input wired to the unit's first
//       satellite input. A four-input decoder card tells the same in
//       its document, its inputs on the unit's first satellite input (0xC8,
//       0xC9: wired to it, each feeding its own channel). The router and
//       service-filter cards with routes= keep it for their inputs 1 and 2
//   card ... netids=TSID:ONID[,...]
//       the identifiers (hexadecimal) of the transport streams the card
//       receives on channels A, B (3, 4), reported as valid to the
//       network-information query (0x42); channels not named report no
//       signal. A router or service-filter card reports, for each output its
//       routes= name, the identifiers of the input routed there
//   card ... rfin=F1[,F2]
//       a card with terrestrial or cable inputs (0x4A, 0x4C, 0x4D, 0x56, 0x69,
//       0x6A, 0x6D, 0x84, 0x90-0x94, 0xA0, 0xA1, 0xD0, 0xD4-0xD7, 0xDA,
//       0xDE-0xE1, 0xE3, 0xE7) receives on channel A (and B) the input channel
//       at F MHz (0.1 MHz steps; the cards taking a picture carrier at F +
//       0.05 MHz), the DVB-C ones at 6900 kS/s, the terrestrial converters
//       (0x6D, 0xA0, 0xA1) in the bandwidth their dialog gives the channel
//       (7 MHz below 300 MHz, 8 MHz above) with automatic gain control; a
//       DVB-T-to-PAL card puts out the first program found there
//   card ... cable=F1[,F2]
//       a cable/terrestrial four-input decoder card (0xCC, 0xCD) or service
//       filter (0x9A, 0x9B) receives DVB-C on its inputs 1 (and 2), switched
//       on, at F1 (F2) MHz (the service filter finding symbol rate and
//       modulation itself). With or without it, the service filters 0x9A and
//       0x9B report configuration bytes 0 and 1 (item 4) as 0x05, a cable or
//       terrestrial receiver in DVB-C, and 0x9C as 0x04, ASI inputs
//   card ... tsids=T1,...
//       a parameter-stream card without tsinput lines receives the streams
//       with these TS-IDs (hexadecimal, ON-ID 1) at inputs 1-4 (0x0401 ...
//       when not given)
//   card ... asi=D,...
//       the ASI inputs D (1, 2) of the four-input service filter 0x9C are
//       switched on
//   card ... decoders=S1,S2,...
//       a four-input decoder card decodes service Sn (hexadecimal) of input 1,
//       or with I:Sn of input I (1 or 2, 1-4 on 0xC8 and 0xC9, whose tuning=
//       tunes all four), with decoder n (its input selection
//       that input) (its first two audio streams), and its inputs 1 and 2
//       are switched on; applied once the card's service lines are read
//   card ... tpnames=A,B
//       a four-input decoder card keeps the names its inputs (1-4) were
//       programmed with (tuned by tuning= or cable= first)
//   card ... level=N
//       a satellite-to-PAL card (0x68) keeps its output level N (the value
//       read card answers in the place of the program card's level byte)
//   card ... norm=pal|secam
//       a satellite-to-PAL card (0x68) keeps this TV norm (its sub-commands
//       0x20 and 0x21 read and set it)
//   card ... ci
//       a service-filter card (0xC4, 0xF9-0xFC) has its CI option switched
//       on: bit 7 of its card configuration byte 2 (parameter item 4)
//   network [options=N] [id=N] [pid=N] [name=TEXT]
//       the network settings the head-end's cards were programmed with (one
//       line for the whole head-end): the network option bits (bit 0 the
//       CABLE-NIT is generated, bit 1 the network-ID and bit 2 the network
//       name replaced, bit 3 generated by the bus controller, bit 4 from one
//       transponder, bit 7 with LCN), the network-ID, the NIT PID and the
//       network name (up to 50 characters). The classic cards keep them as
//       sub-commands 0x35 and 0x39 leave them (no transport-stream list);
//       the parameter-stream cards keep the network item (32: the replace
//       bits, the network-ID, the name, no transport-stream entries) and,
//       for each output, the SI configuration (76) a programming leaves:
//       NIT processing and buffering (on the four-input service filters
//       0x95-0x9C with SI/PSI processing) with the NIT source (8 from the bus
//       controller, 16 else) and the NIT PID (the given one when it is taken
//       from one transponder, else 16) when the CABLE-NIT is generated, the
//       EIT PIDs 0x12 and the TDT/TOT taken from the output's own input.
#include <QByteArray>
#include <QString>

namespace headend_sim {

struct Card;

struct NetworkSettings {
    int options = 0;
    int networkId = 0;
    int nitPid = 0x10;
    QByteArray name;
};

QString ConfigureRfOutputs(Card& card, const QString& value);
// Applied once the card's inputs are described (after the whole description).
QString ConfigureRoutes(Card& card, const QString& value);
QString ConfigureTuned(Card& card, const QString& value);
QString ConfigureEncoder(Card& card, const QString& value);
// Applied after routes=.
QString ConfigureInputLocks(Card& card, const QString& value);
QString ConfigureRds(Card& card, const QString& value);
QString ConfigureBarker(Card& card, const QString& value);
QString ConfigureLockIds(Card& card, const QString& value);
QString ConfigureDecoders(Card& card, const QString& value);
QString ConfigureTuning(Card& card, const QString& value);
QString ConfigureCableInputs(Card& card, const QString& value);
QString ConfigureAsiInputs(Card& card, const QString& value);
QString ConfigureStreamIds(Card& card, const QString& value);
QString ConfigureLevel(Card& card, const QString& value);
void ConfigureCiOption(Card& card);
// Applied to every card once the whole description is read: what a
// programming leaves beside the described settings (the routers 0xF8, 0xC1
// and 0xC2 with tsinput lines hold the standard repetition rates in each
// output, item 71, and 0xF8 its ASI outputs 3 and 4 switched on, item 70).
void FinishConfiguredCard(Card& card);
// Applied to every card once the whole description is read.
void ConfigureNetwork(Card& card, const NetworkSettings& network);
QString ConfigureRfInputs(Card& card, const QString& value);
QString ConfigureNetworkIds(Card& card, const QString& value);
QString ConfigureInputNames(Card& card, const QString& value);

} // namespace headend_sim
