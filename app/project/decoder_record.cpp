/*
 * Defines the shared decoder records, zero-initialised, and the initially null stream table
 * pointer.
 */
#include "app/project/decoder_record.h"

namespace project {

SignalQualityRecord g_signalQuality{};
CamStateRecord g_camState[2]{};
DecoderHardwareInfo g_decoderHardwareInfo{};
StreamInfoTable* g_streamInfoTable = nullptr;

} // namespace project
