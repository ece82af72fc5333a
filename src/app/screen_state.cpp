/*
 * Defines five zero-initialized globals, separate objects from the like-named ScreenState members.
 */
#include "app/screen_state.h"

int16_t port;
int16_t Col;
int16_t Raw;
int16_t PortItem;
uint8_t changeflag;
