// Where the game lives: the game server's host and port and the web host and its port. The
// built-in hosts and the default ports can be replaced through the environment
// (QUENDRIS_SERVER_HOST, QUENDRIS_WEB_HOST, QUENDRIS_SERVER_PORT, QUENDRIS_WEB_PORT) for
// tests and local play, e.g. against tools/game_server.py and tools/http_server.py.
// Layer: client_core (no toolkit). Read from the GUI thread.
#pragma once

constexpr const char* game_server_builtin_host = "game.quendris.net";
constexpr const char* game_web_builtin_host = "www.quendris.net";
constexpr int game_server_default_port = 3020;
constexpr int game_web_default_port = 80;

// The environment's value when it is set and non-empty, else the built-in host.
const char* game_server_host();
const char* game_web_host();
// The port a connection without one goes to: QUENDRIS_SERVER_PORT when it holds a port
// number (1 to 65535), else the default port; any other value is logged and passed over.
int game_server_port();
// The web host's HTTP port (the soundpack's downloads): QUENDRIS_WEB_PORT read the same way.
int game_web_port();
