/*
 * Raises the link's pending flag and returns without sending anything itself.
 */
#include "core/settings_read_back.h"

#include "link/link.h"

void Read_Settings_Again() { read_settings_pending = 1; }
