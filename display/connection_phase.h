// Where the player's connection stands, for the session and the panels that act
// differently while the player is in the game.
// Layer: display model (no toolkit), so both the client's session and the panels can
// name it.
#pragma once

enum class connection_phase {
  logged_out,   // not logged in; also after every end of a connection
  creating,     // creating a new character (event "newcreate")
  playing,      // in the game (tag "login")
  logging_off,  // leaving the game (event "logoff")
};
