/*
 * Holds the single definitions of project-wide tables and one integer.
 */
#include "project/router_record.h"
#include "project/online_tables.h"

namespace project {

CollectedServiceFilters g_collectedServiceFilters;
OnlineTables g_online;
int extendedStreamInfo = 0;

} // namespace project
