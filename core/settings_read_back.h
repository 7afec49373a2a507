// Asking the booster for its settings again, as the connect asks: a front
// end that changes one setting at a time confirms it by what comes back.
#pragma once

// The settings request goes with the link's next poll.
void Read_Settings_Again();
