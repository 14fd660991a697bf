/*
 * Defines the decoder cards' shared run-time records, zeroed or null at start.
 */
#include "project/decoder_record.h"

namespace project {

CamStateRecord g_camState[2]{};
DecoderHardwareInfo g_decoderHardwareInfo{};
StreamInfoTable* g_streamInfoTable = nullptr;

} // namespace project
