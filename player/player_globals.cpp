// player_globals.cpp - the player's process-wide state (`player`) and
// init_player_globals.
#include "player/player_globals.h"

PlayerGlobals player;  // member initialisers hold the values before main

void init_player_globals() { player = PlayerGlobals{}; }
