#include "app/talvtool.h"

// Placeholder until the screen is built: back to the main menu.
int16_t Set_TALV() {
  return 0;
}
